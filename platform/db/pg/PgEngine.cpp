#include "db/pg/PgEngine.h"
#include "db/pg/PgCheck.h"
#include "db/ResultCursor.h"
#include "db/Session.h"
#include "db/pg/PgDialect.h"
#include "db/pg/PgLiveResult.h"
#include "db/pg/PgRowStream.h"
#include "db/StoredSource.h"
#include "sql/SqlTokens.h"

namespace {

const char StatementSavepoint[] = "quervo_statement";

// Whether a statement that yields columns only reads: none of its words writes rows (insert …
// returning, or a data-modifying WITH).
bool readsOnly(const QString& sql)
{
    const std::vector<SqlText::Token> tokens = SqlText::Tokenize(sql);
    for (size_t i = 0; i < tokens.size(); ++i) {
        if (!tokens[i].isWordAmong(sql, {"insert", "update", "delete", "merge", "call", "do", "copy"}))
            continue;
        // FOR UPDATE and FOR NO KEY UPDATE lock the rows a query reads; they write none.
        if (i > 0 && tokens[i].is(sql, "update") && tokens[i - 1].isWordAmong(sql, {"for", "key"}))
            continue;
        return false;
    }
    return true;
}

// Whether a statement ends the transaction or works on its savepoints (SAVEPOINT, RELEASE,
// ROLLBACK TO, COMMIT AND CHAIN …): afterwards the statement's own savepoint lies below the
// user's new one, or went with the one the user released or rolled back to.
bool handlesSavepoints(const QString& sql)
{
    const std::vector<SqlText::Token> tokens = SqlText::Tokenize(sql);
    return !tokens.empty()
           && tokens.front().isWordAmong(sql, {"savepoint", "release", "rollback", "commit", "end", "abort"});
}

std::vector<TField> fieldsOf(const QList<PgColumn>& columns, TReadOnlyReason reason)
{
    std::vector<TField> fields;
    for (const PgColumn& column : columns) {
        TField field;
        field.FieldName = column.Name;
        field.DataType = column.DataType;
        field.ReadOnlyReason = reason;
        fields.push_back(field);
    }
    return fields;
}

}  // namespace

PgEngine::PgEngine(TSession& session, QString conninfo)
    : session_(session), conn_(conninfo), lockWatch_(std::move(conninfo), [this] { return session_.KeepGoing(); })
{
    // Esc and the time limit stop a statement on the server as they stop one on a file. A
    // command that waits for another user's lock says so meanwhile.
    conn_.SetProgress([this] {
        if (const auto waiting = lockWatch_.Check(conn_.BackendPid(), session_.WorkElapsedMs()))
            session_.SetLockWait(*waiting);
        return session_.KeepGoing();
    });
    conn_.SetStopKind([this] { return session_.StopKind(); });
}

PgEngine::~PgEngine()
{
    Close();
}

EngineText PgEngine::StatementText(const QString& text, bool paramCheck) const
{
    return ToEngineText(text, paramCheck, &PgDialect::ToPostgres);
}

PgConnection& PgEngine::Command()
{
    stopStream();
    // Broken since the last command, as a stream was let go of or a savepoint ended: this
    // command fails, saying so (and that the user's transaction is gone), and the next one
    // connects again. Connecting again at once would run it outside that transaction.
    if (conn_.Lost())
        fail(conn_.LostError(), transactionOpen_);
    return conn_;
}

void PgEngine::stopStream()
{
    if (!streamOwner_)
        return;
    const std::function<void()> stopped = std::move(streamStopped_);
    StopStream(streamOwner_);
    if (stopped)
        stopped();
}

void PgEngine::noteTransaction()
{
    if (conn_.Connected() && conn_.Transaction() != PgTransaction::Active)
        transactionOpen_ = InTransaction();
}

void PgEngine::beginStatement()
{
    if (inSavepoint_ || conn_.Transaction() != PgTransaction::InTransaction)
        return;
    conn_.Exec(QStringLiteral("SAVEPOINT %1").arg(QLatin1String(StatementSavepoint)));
    inSavepoint_ = true;
}

void PgEngine::endStatement(bool failed)
{
    endSavepoint(failed);
    noteTransaction();
}

void PgEngine::endSavepoint(bool failed)
{
    if (!inSavepoint_)
        return;
    inSavepoint_ = false;
    const PgTransaction now = conn_.Transaction();
    if (now != PgTransaction::InTransaction && now != PgTransaction::InFailedTransaction)
        return;  // the statement ended the transaction, or the connection is gone
    try {
        if (failed || now == PgTransaction::InFailedTransaction)
            conn_.Exec(QStringLiteral("ROLLBACK TO SAVEPOINT %1").arg(QLatin1String(StatementSavepoint)));
        conn_.Exec(QStringLiteral("RELEASE SAVEPOINT %1").arg(QLatin1String(StatementSavepoint)));
    } catch (const EDatabaseError&) {
        // The user's own statement released or rolled back past it: nothing of ours is left.
    }
}

void PgEngine::fail(const EDatabaseError& error, bool wasInTransaction)
{
    // Met while a result reads on, the broken connection is seen by nobody: it stays, for the
    // next command to tell.
    if (conn_.Lost() && session_.InReadOnSlice())
        throw error;
    if (conn_.Lost())
        conn_.Close();  // told now: the next command connects again
    if (!wasInTransaction || InTransaction()) {
        noteTransaction();
        throw error;
    }
    transactionOpen_ = false;
    EDatabaseError lost = error.Retold(error.Message + QStringLiteral("; transakce byla vrácena zpět a její změny jsou ztraceny"));
    lost.TransactionLost = true;
    session_.TransactionWasLost();
    throw lost;
}

QList<PgColumn> PgEngine::StartStream(const void* owner, const QString& sql, std::function<void()> stopped)
{
    PgConnection& pg = Command();
    streamInTransaction_ = InTransaction();
    QList<PgColumn> columns;
    try {
        beginStatement();
        columns = pg.Start(sql);
    } catch (const EDatabaseError& e) {
        endStatement(true);
        fail(e, streamInTransaction_);
    }
    streamOwner_ = owner;
    streamStopped_ = std::move(stopped);
    return columns;
}

void PgEngine::endStream(bool failed)
{
    streamOwner_ = nullptr;
    streamStopped_ = nullptr;
    endStatement(failed);
}

bool PgEngine::NextRow(TRow& row)
{
    try {
        if (conn_.NextRow(row))
            return true;
    } catch (const EDatabaseError& e) {
        endStream(true);
        fail(e, streamInTransaction_);
    }
    endStream(false);
    return false;
}

void PgEngine::StopStream(const void* owner)
{
    if (!owner || owner != streamOwner_)
        return;
    streamOwner_ = nullptr;  // first: stopping waits, and nothing meanwhile stops it again
    conn_.Stop();
    endStream(true);  // a cancel inside the user's transaction fails it up to the savepoint
}

OpenedResult PgEngine::OpenResult(const QString& sql, bool requestLive, bool queryOnly)
{
    PgConnection& pg = Command();
    const QList<PgColumn> columns = Guarded([&] { return pg.Describe(sql); });
    const bool query = !columns.isEmpty() && readsOnly(sql);
    if (queryOnly && !query)
        throw NotRunAgain();
    if (!query) {
        Execute(sql);
        throw NoResultSet();
    }
    TReadOnlyReason reason = TReadOnlyReason::ReadOnlyResult;
    if (requestLive)
        if (std::optional<OpenedResult> live = OpenLiveResult(*this, sql, columns, &reason))
            return std::move(*live);
    OpenedResult opened;
    opened.Source = std::make_unique<StoredSource>(std::make_unique<PgRowStream>(*this, sql), fieldsOf(columns, reason),
                                                   ResultCursor::BlockRows);
    return opened;
}

void PgEngine::Execute(const QString& sql)
{
    PgConnection& pg = Command();
    Guarded([&] {
        pg.Run(sql, [](const TRow&) { return true; });
        // Releasing the statement's savepoint now would release the user's new one with it,
        // or fail (and fail the transaction) because it is gone: it is left as it is.
        if (handlesSavepoints(sql))
            inSavepoint_ = false;
    });
}

bool PgEngine::InTransaction() const
{
    if (!conn_.Connected())
        return false;
    const PgTransaction now = conn_.Transaction();
    if (now == PgTransaction::Active)
        return transactionOpen_;  // a stream runs: libpq tells the transaction only between commands
    return now == PgTransaction::InTransaction || now == PgTransaction::InFailedTransaction;
}

void PgEngine::EndTransaction(bool commit)
{
    if (!InTransaction())
        return;
    PgConnection& pg = Command();
    try {
        pg.Exec(commit ? QStringLiteral("COMMIT") : QStringLiteral("ROLLBACK"));
    } catch (const EDatabaseError& e) {
        fail(e, true);  // a commit the server refuses ends the transaction all the same
    }
    noteTransaction();
}

void PgEngine::Close()
{
    stopStream();
    conn_.Close();
    lockWatch_.Close();
    inSavepoint_ = false;
    transactionOpen_ = false;
}

std::unique_ptr<CheckRead> PgEngine::BeginCheckRead()
{
    return std::make_unique<PgCheckRead>(*this);
}

QString PgEngine::TableWritten(const QString& changeSql)
{
    return PgTableWritten(*this, changeSql);
}

std::unique_ptr<ChangeSandbox> PgEngine::TakeSandbox(const QString& table)
{
    return PgTakeSandbox(*this, table);
}
