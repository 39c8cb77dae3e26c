#include "db/Session.h"
#include "db/SqliteEngine.h"
#include "db/Statement.h"
#include "db/pg/PgConnInfo.h"
#include "db/pg/PgEngine.h"
#include "sql/SqlTokens.h"
#include <QCoreApplication>
#include <QScopeGuard>
#include <QDir>
#include <QTimer>
#include <algorithm>
#include <sqlite3.h>


static TSession defaultSession;
TSession* Session = &defaultSession;

TSession::TSession() : file_(std::make_unique<SqliteEngine>(*this)) {}

TSession::~TSession()
{
    Close();
}

void TSession::FollowFile()
{
    if (!current_ || !current_->HasMoved())
        return;
    for (OpenReader* c : cursors_)
        if (c->Connection() == current_->Handle())
            c->Park();
    current_->LetGoRead();
    retired_.push_back(std::move(current_));
    closeRetired();
}

::Connection& TSession::Current()
{
    if (server_)
        throw EDatabaseError(QStringLiteral("This works only on a database file, not on a server"));
    if (!current_) {
        const QString file = database_.isEmpty() ? QDir::current().absoluteFilePath(DefaultDatabase) : database_;
        current_ = std::make_unique<::Connection>(file,
                                                  &TSession::progress, &TSession::authorize, this);
        tempObjects_ = false;
        ReleaseWhenIdle();  // the read that proved the file a database
    }
    return *current_;
}

void TSession::SetDatabase(const QString& path)
{
    Close();
    server_.reset();
    if (IsServerAddress(path)) {
        database_.clear();
        server_ = std::make_shared<PgEngine>(*this, path);
        return;
    }
    database_ = path.isEmpty() ? QString() : QDir::current().absoluteFilePath(path);
}

Statement TSession::Prepare(const QString& sql)
{
    FollowFile();
    return PrepareOne(Connection(), sql);
}

namespace {

// The character position in text of a byte offset in its UTF-8 form; -1 stays -1.
qsizetype characterAt(const QByteArray& utf8, qsizetype byteOffset)
{
    if (byteOffset < 0)
        return -1;
    return QString::fromUtf8(utf8.constData(), std::min(byteOffset, utf8.size())).size();
}

// Where the first token at or after position starts: a piece begins with what the previous
// one left, spaces and comments.
qsizetype firstTokenFrom(const QString& sql, qsizetype position)
{
    for (const SqlText::Token& token : SqlText::Tokenize(sql))
        if (token.pos >= position)
            return token.pos;
    return position;
}

// Where the first parameter of the engine's own forms (?, ?1, :x, @x, $x) lies at or after
// position; -1 if none is seen.
qsizetype parameterFrom(const QString& sql, qsizetype position)
{
    for (const SqlText::Token& token : SqlText::Tokenize(sql)) {
        if (token.pos < position || token.kind != SqlText::Token::Symbol)
            continue;
        const QChar c = sql[token.pos];
        if (c == u'?' || c == u':' || c == u'@' || c == u'$')
            return token.pos;
    }
    return -1;
}

}  // namespace

Statement TSession::PrepareOne(sqlite3* db, const QString& sql)
{
    // The engine would end the text at a NUL and quietly leave out what follows it.
    if (sql.contains(QChar(u'\0')))
        throw EDatabaseError(QStringLiteral("The statement contains a NUL character"), sql.indexOf(QChar(u'\0')));
    const QByteArray text = sql.toUtf8();
    const char* begin = text.constData();
    const char* end = begin + text.size();
    Statement stmt;
    const char* stmtTail = begin;  // where the statement's piece begins
    // Walk the text piece by piece: exactly one piece may be a statement, the others only
    // semicolons, spaces and comments.
    const char* tail = begin;
    while (tail < end) {
        sqlite3_stmt* prepared = nullptr;
        const char* rest = nullptr;
        const int rc = sqlite3_prepare_v2(db, tail, int(end - tail), &prepared, &rest);
        Statement next(prepared);
        if (rc != SQLITE_OK) {
            // The engine tells the byte where the fault lies within the piece it was given.
            const int offset = sqlite3_error_offset(db);
            throw EDatabaseError(QString::fromUtf8(sqlite3_errmsg(db)),
                                 offset < 0 ? -1 : characterAt(text, (tail - begin) + offset));
        }
        if (next && stmt)
            throw EDatabaseError(QStringLiteral("Only one statement can be run at a time"),
                                 firstTokenFrom(sql, characterAt(text, tail - begin)));
        if (next) {
            stmt = std::move(next);
            stmtTail = tail;
        }
        if (!rest || rest <= tail)
            break;
        tail = rest;
    }
    if (!stmt)
        throw EDatabaseError(QStringLiteral("No SQL statement available"));
    if (sqlite3_bind_parameter_count(stmt.Handle()) > 0)
        throw EDatabaseError(QStringLiteral("The statement has a parameter without a value"),
                             parameterFrom(sql, characterAt(text, stmtTail - begin)));
    return stmt;
}

void TSession::RunToEnd(Statement& stmt)
{
    sqlite3* db = stmt.Connection();
    const bool wasInTransaction = !sqlite3_get_autocommit(db);
    int rc;
    while ((rc = sqlite3_step(stmt.Handle())) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) {
        stmt.Reset();
        FailStatement(db, wasInTransaction);
    }
}

bool TSession::FileInTransaction() const
{
    return current_ && current_->InTransaction();
}

void TSession::FailStatement(sqlite3* db, bool wasInTransaction)
{
    QString message = QString::fromUtf8(sqlite3_errmsg(db));
    if (wasInTransaction && sqlite3_get_autocommit(db)) {
        // A statement that writes and is stopped (or hits a full disk) takes the whole
        // transaction with it: the engine cannot undo only the statement.
        message += QStringLiteral("; the transaction was rolled back, its changes are gone");
        transactionLost();
    }
    throw EDatabaseError(message);
}

int TSession::AddTransactionLost(Callback callback)
{
    transactionLost_.emplace(++nextCallback_, std::move(callback));
    return nextCallback_;
}

void TSession::RemoveTransactionLost(int id)
{
    transactionLost_.erase(id);
}

void TSession::transactionLost()
{
    const auto callbacks = transactionLost_;  // a callback may remove itself
    for (const auto& [id, callback] : callbacks)
        callback();
}

void TSession::EndFileTransaction(bool commit)
{
    if (!current_)
        return;
    ReleaseReaders();
    current_->Exec(commit ? "COMMIT" : "ROLLBACK");
}

int TSession::authorize(void* session, int action, const char* arg1, const char* arg2, const char* database, const char*)
{
    switch (action) {
    case SQLITE_CREATE_TEMP_TABLE:
    case SQLITE_CREATE_TEMP_VIEW:
        static_cast<TSession*>(session)->tempObjects_ = true;
        break;
    case SQLITE_CREATE_TABLE:
    case SQLITE_CREATE_VIEW:
        if (database && qstricmp(database, "temp") == 0)
            static_cast<TSession*>(session)->tempObjects_ = true;
        break;
    default:
        break;
    }
    // Journal modes that give up the rollback journal leave a file damaged when the program
    // or the machine stops in the middle of a write.
    if (action == SQLITE_PRAGMA && arg1 && arg2 && qstricmp(arg1, "journal_mode") == 0
        && (qstricmp(arg2, "memory") == 0 || qstricmp(arg2, "off") == 0))
        return SQLITE_DENY;
    return SQLITE_OK;
}

void TSession::ReleaseReaders()
{
    for (OpenReader* c : cursors_)
        c->Park();
    if (current_)
        current_->LetGoRead();
    for (const auto& retired : retired_)
        retired->LetGoRead();
}

void TSession::HoldRead()
{
    // The user's action reads what the file holds now, not what a result reading on still sees.
    for (OpenReader* c : cursors_)
        if (c->ReadingOn())
            c->Park();
    FollowFile();
    Current().HoldRead();
    ReleaseWhenIdle();
}

void TSession::ReleaseWhenIdle()
{
    if (releaseQueued_ || !QCoreApplication::instance())
        return;
    releaseQueued_ = true;
    QTimer::singleShot(0, QCoreApplication::instance(), [this] {
        releaseQueued_ = false;
        if (workDepth_ > 0)
            releaseAfterWork_ = true;  // a statement is being stepped below this event
        else
            becomeIdle();
    });
}

namespace {
// In WAL mode a read stands in the way of no other program's write; with a rollback journal it
// keeps them from committing.
bool readBlocksWriters(sqlite3* db)
{
    if (!db)
        return false;  // a server's: its readers stand in no writer's way
    try {
        Statement mode(db, QStringLiteral("PRAGMA main.journal_mode"));
        return !mode.Step() || mode.Text(0).compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0;
    } catch (const EDatabaseError&) {
        return true;
    }
}
}  // namespace

void TSession::becomeIdle()
{
    const qint64 now = NowNs();
    for (OpenReader* c : cursors_) {
        if (c->ReadingOn())
            continue;
        // As long as its first row took, at least: another program waits at most twice what
        // the statement already made it wait, and a sort is not done again.
        if (c->MayReadOn())
            c->StartReadingOn(now + std::max(c->FirstRowNs(),
                                             readBlocksWriters(c->Connection()) ? ReadOnBlockingNs : ReadOnNs));
        else
            c->Park();
    }
    if (current_)
        current_->LetGoRead();
    for (const auto& retired : retired_)
        retired->LetGoRead();
    if (ReadingOn())
        queueReadOn();
}

bool TSession::ReadingOn() const
{
    return std::any_of(cursors_.begin(), cursors_.end(), [](OpenReader* c) { return c->ReadingOn(); });
}

void TSession::queueReadOn()
{
    if (readOnQueued_ || !QCoreApplication::instance())
        return;
    readOnQueued_ = true;
    QTimer::singleShot(0, QCoreApplication::instance(), [this] { readOnSlice(); });
}

void TSession::readOnSlice()
{
    readOnQueued_ = false;
    if (workDepth_ > 0 || pumping_) {
        releaseAfterWork_ = true;  // a statement is being stepped below this event
        return;
    }
    const qint64 sliceEnd = NowNs() + ReadOnSliceNs;
    // A step that runs on long past the slice is stopped: the window would stop taking input,
    // and a rollback journal would keep others waiting.
    readOnStopNs_ = sliceEnd + ReadOnSliceNs;
    const auto sliceOver = qScopeGuard([this] { readOnStopNs_ = 0; });
    const std::vector<OpenReader*> cursors(cursors_.begin(), cursors_.end());
    for (OpenReader* c : cursors)
        if (cursors_.count(c) && c->ReadingOn())
            c->ReadOnUntil(sliceEnd);
    if (ReadingOn())
        queueReadOn();
}

qint64 TSession::NowNs() const
{
    if (clock_)
        return clock_();
    static QElapsedTimer steady = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return steady.nsecsElapsed();
}

void TSession::Close()
{
    if (server_)
        server_->Close();
    CloseFile();
}

void TSession::CloseFile()
{
    for (OpenReader* c : cursors_)
        c->Park();
    current_.reset();  // statements still open keep their connection until they end
    retired_.clear();
}

void TSession::UnregisterCursor(OpenReader* c)
{
    cursors_.erase(c);
    closeRetired();
}

void TSession::closeRetired()
{
    std::erase_if(retired_, [this](const std::unique_ptr<::Connection>& retired) {
        return std::none_of(cursors_.begin(), cursors_.end(),
                            [&](OpenReader* c) { return c->Connection() == retired->Handle(); });
    });
}

void TSession::Defer(QObject* context, std::function<void()> fn)
{
    deferred_.emplace_back(context, std::move(fn));
    queueDeferred();
}

void TSession::queueDeferred()
{
    if (deferredQueued_ || !QCoreApplication::instance())
        return;
    deferredQueued_ = true;
    QTimer::singleShot(0, QCoreApplication::instance(), [this] {
        deferredQueued_ = false;
        if (workDepth_ > 0)
            return;  // below this event a command runs; its end queues them again
        const auto due = std::move(deferred_);
        deferred_.clear();
        for (const auto& [context, fn] : due)
            if (context)
                fn();
    });
}

TSession::Work::Work(bool timeLimited)
{
    if (Session->workDepth_++ == 0) {
        Session->workLimited_ = timeLimited;
        Session->work_.start();
        Session->lastPump_ = 0;
        Session->cancelled_ = false;
        if (Session->hooks_.WorkBegins)
            Session->hooks_.WorkBegins();
    }
}

TSession::Work::~Work()
{
    if (--Session->workDepth_ > 0)
        return;
    if (Session->hooks_.WorkEnds)
        Session->hooks_.WorkEnds();
    if (Session->releaseAfterWork_) {
        Session->releaseAfterWork_ = false;
        Session->ReleaseWhenIdle();
    }
    if (!Session->deferred_.empty())
        Session->queueDeferred();
}

qint64 TSession::WorkLimitMs() const
{
    static const qint64 limit = [] {
        bool ok = false;
        const int seconds = qEnvironmentVariableIntValue("QUERVO_STATEMENT_LIMIT", &ok);
        return ok && seconds >= 0 ? qint64(seconds) * 1000 : qint64(60000);
    }();
    return limit;
}

int TSession::progress(void* session)
{
    auto* s = static_cast<TSession*>(session);
    if (s->readOnStopNs_ > 0)
        return s->NowNs() > s->readOnStopNs_ ? 1 : 0;
    if (s->workDepth_ == 0 || s->pumping_)
        return 0;
    const qint64 ms = s->work_.elapsed();
    if (ms - s->lastPump_ < 50)
        return s->cancelled_ ? 1 : 0;
    s->lastPump_ = ms;
    const qint64 limit = s->WorkLimitMs();
    if (limit > 0 && ms > limit && s->workLimited_)
        s->cancelled_ = true;
    if (!s->cancelled_ && ms >= 100 && s->hooks_.KeepPainted) {
        s->pumping_ = true;
        s->cancelled_ = s->hooks_.KeepPainted();
        s->pumping_ = false;
    }
    return s->cancelled_ ? 1 : 0;
}
