#include "db/sqlite/SqliteEngine.h"
#include "db/ResultCursor.h"
#include "db/Session.h"
#include "db/sqlite/CheckRows.h"
#include "db/sqlite/KeyedSource.h"
#include "db/sqlite/LiveResult.h"
#include "db/sqlite/StatementStream.h"
#include "db/sqlite/SqliteError.h"
#include "db/sqlite/TableCopy.h"
#include "db/sqlite/TableRows.h"
#include "sql/SqlTokens.h"
#include <QDir>
#include <algorithm>
#include <sqlite3.h>

SqliteEngine::SqliteEngine(TSession& session, const QString& path)
    : session_(session), database_(path.isEmpty() ? QString() : QDir::current().absoluteFilePath(path))
{
}

SqliteEngine::~SqliteEngine()
{
    Close();
}

SqliteEngine& SqliteEngine::Of(TSession& session)
{
    auto* engine = dynamic_cast<SqliteEngine*>(&session.Engine());
    if (!engine)
        throw EDatabaseError(TErrorKind::Other, QStringLiteral("To jde jen s databázovým souborem, ne se serverem"));
    return *engine;
}

EngineText SqliteEngine::StatementText(const QString& text, bool paramCheck) const
{
    return ToEngineText(text, paramCheck);
}

OpenedResult SqliteEngine::OpenResult(const QString& sql, bool requestLive, bool queryOnly)
{
    PreparedResult prepared = PrepareResult(*this, sql, requestLive);
    if (queryOnly && !prepared.Stmt.IsQuery())
        throw NotRunAgain();
    if (prepared.Fields.empty()) {
        // Carried out, then reported: a statement without a re-readable result set cannot back
        // a grid.
        session_.ReleaseReaders();
        RunToEnd(prepared.Stmt);
        throw NoResultSet();
    }
    OpenedResult opened;
    opened.Writable = prepared.Writable;
    if (prepared.Live) {
        auto rows = std::make_unique<TableRows>(*this, prepared.Stmt.Connection(), *prepared.Live, prepared.Fields);
        opened.Source = std::make_unique<KeyedSource>(std::move(prepared.Stmt), std::move(prepared.Fields), *rows,
                                                      std::move(prepared.Plan));
        opened.Rows = std::move(rows);
    } else {
        const int columns = int(prepared.Fields.size());
        opened.Source = std::make_unique<StoredSource>(std::make_unique<StatementStream>(std::move(prepared.Stmt), columns),
                                                       std::move(prepared.Fields), ResultCursor::BlockRows);
    }
    return opened;
}

void SqliteEngine::Execute(const QString& sql)
{
    Statement statement = Prepare(sql);
    session_.ReleaseReaders();
    RunToEnd(statement);
}

bool SqliteEngine::InTransaction() const
{
    return current_ && current_->InTransaction();
}

void SqliteEngine::EndTransaction(bool commit)
{
    if (!current_)
        return;
    session_.ReleaseReaders();
    current_->Exec(commit ? "COMMIT" : "ROLLBACK");
}

void SqliteEngine::Close()
{
    current_.reset();  // statements still open keep their connection until they end
    retired_.clear();
}

::Connection& SqliteEngine::Current()
{
    if (!current_) {
        const QString file = database_.isEmpty() ? QDir::current().absoluteFilePath(TSession::DefaultDatabase) : database_;
        current_ = std::make_unique<::Connection>(file, &SqliteEngine::progress, &SqliteEngine::authorize, this);
        tempObjects_ = false;
        session_.ReleaseWhenIdle();  // the read that proved the file a database
    }
    return *current_;
}

void SqliteEngine::FollowFile()
{
    if (!current_ || !current_->HasMoved())
        return;
    session_.ParkReadersOf(current_->Handle());
    current_->LetGoRead();
    retired_.push_back(std::move(current_));
    closeRetired();
}

void SqliteEngine::HoldRead()
{
    FollowFile();
    Current().HoldRead();
}

void SqliteEngine::LetGoRead()
{
    if (current_)
        current_->LetGoRead();
    for (const auto& retired : retired_)
        retired->LetGoRead();
}

void SqliteEngine::closeRetired()
{
    std::erase_if(retired_, [this](const std::unique_ptr<::Connection>& retired) { return !session_.Reads(retired->Handle()); });
}

Statement SqliteEngine::Prepare(const QString& sql)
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

Statement SqliteEngine::PrepareOne(sqlite3* db, const QString& sql)
{
    // The engine would end the text at a NUL and quietly leave out what follows it.
    if (sql.contains(QChar(u'\0')))
        throw EDatabaseError(TErrorKind::NulCharacter, QStringLiteral("Příkaz obsahuje znak NUL"),
                             sql.indexOf(QChar(u'\0')));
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
            throw SqliteError(db, rc, offset < 0 ? -1 : characterAt(text, (tail - begin) + offset));
        }
        if (next && stmt)
            throw EDatabaseError(TErrorKind::MultipleStatements, QStringLiteral("Najednou lze spustit jen jeden příkaz"),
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
        throw EDatabaseError(TErrorKind::NoStatement, QStringLiteral("Není zadán žádný příkaz SQL"));
    if (sqlite3_bind_parameter_count(stmt.Handle()) > 0)
        throw EDatabaseError(TErrorKind::Parameter, QStringLiteral("Příkaz obsahuje parametr bez hodnoty"),
                             parameterFrom(sql, characterAt(text, stmtTail - begin)));
    return stmt;
}

void SqliteEngine::RunToEnd(Statement& stmt)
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

void SqliteEngine::FailStatement(sqlite3* db, bool wasInTransaction)
{
    QString message = QString::fromUtf8(sqlite3_errmsg(db));
    if (wasInTransaction && sqlite3_get_autocommit(db)) {
        // A statement that writes and is stopped (or hits a full disk) takes the whole
        // transaction with it: the engine cannot undo only the statement.
        message += QStringLiteral("; transakce byla vrácena zpět a její změny jsou ztraceny");
        session_.TransactionWasLost();
    }
    EDatabaseError error = SqliteError(db, sqlite3_extended_errcode(db)).Retold(message);
    error.TransactionLost = wasInTransaction && sqlite3_get_autocommit(db);
    throw error;
}

int SqliteEngine::authorize(void* engine, int action, const char* arg1, const char* arg2, const char* database, const char*)
{
    switch (action) {
    case SQLITE_CREATE_TEMP_TABLE:
    case SQLITE_CREATE_TEMP_VIEW:
        static_cast<SqliteEngine*>(engine)->tempObjects_ = true;
        break;
    case SQLITE_CREATE_TABLE:
    case SQLITE_CREATE_VIEW:
        if (database && qstricmp(database, "temp") == 0)
            static_cast<SqliteEngine*>(engine)->tempObjects_ = true;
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

int SqliteEngine::progress(void* engine)
{
    return static_cast<SqliteEngine*>(engine)->session_.KeepGoing() ? 0 : 1;
}

std::unique_ptr<CheckRead> SqliteEngine::BeginCheckRead()
{
    return std::make_unique<SqliteCheckRead>(*this);
}

QString SqliteEngine::TableWritten(const QString& changeSql)
{
    return SqliteTableCopy::TableWritten(*this, changeSql);
}

std::unique_ptr<ChangeSandbox> SqliteEngine::TakeSandbox(const QString& table)
{
    return SqliteTableCopy::Take(*this, table);
}
