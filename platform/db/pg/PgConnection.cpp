#include "db/pg/PgConnection.h"
#include "db/pg/PgConnInfo.h"
#include "db/pg/PgDialect.h"
#include <libpq-fe.h>
#include <cerrno>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <poll.h>

namespace {

struct ResultDeleter {
    void operator()(PGresult* result) const { PQclear(result); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

const char QueryCanceled[] = "57014";
const char SyntaxError[] = "42601";

QString trimmed(const char* message)
{
    return QString::fromUtf8(message ? message : "").trimmed();
}

// The server names a place as a 1-based count of characters; a QString counts UTF-16 units.
qsizetype offsetOf(const QString& sql, const char* position)
{
    if (!position)
        return -1;
    qsizetype characters = QByteArray(position).toLongLong() - 1;
    if (characters < 0)
        return -1;
    qsizetype i = 0;
    while (i < sql.size() && characters > 0) {
        i += sql[i].isHighSurrogate() && i + 1 < sql.size() ? 2 : 1;
        --characters;
    }
    return i;
}

bool hasState(const PGresult* result, const char* sqlstate)
{
    const char* state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
    return state && std::strcmp(state, sqlstate) == 0;
}

// The server's own sentence, without libpq's "ERROR:" and detail lines; libpq's whole
// message where the server sent none (the connection broke).
EDatabaseError resultError(const PGresult* result, const PGconn* conn, const QString& sql)
{
    if (const char* primary = PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY))
        return EDatabaseError(trimmed(primary), offsetOf(sql, PQresultErrorField(result, PG_DIAG_STATEMENT_POSITION)));
    QString message = trimmed(result ? PQresultErrorMessage(result) : nullptr);
    if (message.isEmpty())
        message = trimmed(PQerrorMessage(conn));
    return EDatabaseError(message);
}

bool succeeded(const PGresult* result)
{
    const ExecStatusType status = PQresultStatus(result);
    return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK || status == PGRES_SINGLE_TUPLE;
}

}  // namespace

PgConnection::PgConnection(QString conninfo) : conninfo_(std::move(conninfo)) {}

PgConnection::~PgConnection()
{
    Close();
}

void PgConnection::Connect()
{
    if (Connected())
        return;
    Close();
    const QByteArray info = conninfo_.toUtf8();
    // The string may be a URI or key=value settings (expanded from dbname); the session always
    // talks UTF-8, whatever the string or the environment says.
    const char* keywords[] = {"dbname", "client_encoding", "fallback_application_name", nullptr};
    const char* values[] = {info.constData(), "UTF8", "quervo", nullptr};
    PGconn* conn = PQconnectdbParams(keywords, values, 1);
    if (!conn)
        throw EDatabaseError(QStringLiteral("Out of memory connecting to the server"));
    if (PQstatus(conn) != CONNECTION_OK) {
        const QString message = WithoutPassword(trimmed(PQerrorMessage(conn)), conninfo_);
        PQfinish(conn);
        throw EDatabaseError(message);
    }
    conn_ = conn;
    {
        std::lock_guard lock(cancelMutex_);
        cancel_ = PQgetCancel(conn_);
    }
    keepStandardStrings();
}

bool PgConnection::Connected() const
{
    return conn_ && PQstatus(conn_) == CONNECTION_OK;
}

void PgConnection::Close()
{
    {
        std::lock_guard lock(cancelMutex_);
        PQfreeCancel(cancel_);
        cancel_ = nullptr;
    }
    PQfinish(conn_);
    conn_ = nullptr;
}

void PgConnection::ensureConnected()
{
    if (!Connected())
        Connect();
}

// The double-quote rewrite writes standard literals, where a backslash is an ordinary
// character: a session that turned standard_conforming_strings off gets it back on before
// its next statement. The server reports every change of it, so checking costs nothing.
void PgConnection::keepStandardStrings()
{
    const char* value = PQparameterStatus(conn_, "standard_conforming_strings");
    if (value && std::strcmp(value, "on") == 0)
        return;
    if (PQtransactionStatus(conn_) == PQTRANS_INERROR)
        return;  // nothing but a rollback runs there anyway
    Result result(PQexec(conn_, "SET standard_conforming_strings = on"));
    if (!succeeded(result.get()))
        throw resultError(result.get(), conn_, QString());
}

PGresult* PgConnection::nextResult()
{
    while (PQisBusy(conn_)) {
        pollfd socket{PQsocket(conn_), POLLIN, 0};
        if (poll(&socket, 1, ProgressInterval) < 0 && errno != EINTR)
            break;
        if (!PQconsumeInput(conn_))
            break;  // the connection broke: PQgetResult reports it
        if (progress_ && !cancelled_ && !progress_())
            Cancel();
    }
    return PQgetResult(conn_);
}

void PgConnection::drain()
{
    while (PGresult* more = nextResult())
        PQclear(more);
}

void PgConnection::failConnection()
{
    throw EDatabaseError(WithoutPassword(trimmed(PQerrorMessage(conn_)), conninfo_));
}

void PgConnection::prepare(const QString& sql)
{
    // libpq passes text up to its first NUL: what follows one would quietly go missing.
    if (sql.contains(QChar(u'\0')))
        throw EDatabaseError(QStringLiteral("The statement contains a NUL character"), sql.indexOf(QChar(u'\0')));
    if (const qsizetype at = PgDialect::ParameterAt(sql); at >= 0)
        throw EDatabaseError(QStringLiteral("The statement has a parameter without a value"), at);
    if (!PQsendPrepare(conn_, "", sql.toUtf8().constData(), 0, nullptr))
        failConnection();
    Result result(nextResult());
    drain();
    if (PQresultStatus(result.get()) == PGRES_COMMAND_OK)
        return;
    // The server refuses several commands in one prepared statement with a syntax error
    // that names no place; the text then tells where the second one starts.
    if (hasState(result.get(), SyntaxError) && !PQresultErrorField(result.get(), PG_DIAG_STATEMENT_POSITION))
        if (const qsizetype second = PgDialect::SecondStatementAt(sql); second >= 0)
            throw EDatabaseError(QStringLiteral("Only one statement can be run at a time"), second);
    throw resultError(result.get(), conn_, sql);
}

QList<PgColumn> PgConnection::describePrepared(const QString& sql)
{
    if (!PQsendDescribePrepared(conn_, ""))
        failConnection();
    Result result(nextResult());
    drain();
    if (PQresultStatus(result.get()) != PGRES_COMMAND_OK)
        throw resultError(result.get(), conn_, sql);
    if (PQnparams(result.get()) > 0)
        throw EDatabaseError(QStringLiteral("The statement has a parameter without a value"));
    QList<PgColumn> columns;
    for (int c = 0; c < PQnfields(result.get()); ++c) {
        PgColumn column;
        column.Name = QString::fromUtf8(PQfname(result.get(), c));
        column.TypeOid = PQftype(result.get(), c);
        column.DataType = PgFieldType(column.TypeOid);
        column.TableOid = PQftable(result.get(), c);
        column.TableColumn = PQftablecol(result.get(), c);
        columns.append(column);
    }
    return columns;
}

namespace {

// Marks the connection busy with a command for Cancel(), for as long as it lives; the command
// starts with no cancel asked for.
class RunningGuard {
public:
    RunningGuard(std::mutex& mutex, bool& running, std::atomic<bool>& cancelled)
        : mutex_(mutex), running_(running)
    {
        std::lock_guard lock(mutex_);
        running_ = true;
        cancelled = false;
    }
    ~RunningGuard()
    {
        std::lock_guard lock(mutex_);
        running_ = false;
    }

private:
    std::mutex& mutex_;
    bool& running_;
};

}  // namespace

QList<PgColumn> PgConnection::Describe(const QString& sql)
{
    ensureConnected();
    keepStandardStrings();
    RunningGuard running(cancelMutex_, running_, cancelled_);
    prepare(sql);
    return describePrepared(sql);
}

PgResult PgConnection::Run(const QString& sql, const RowHandler& onRow)
{
    ensureConnected();
    keepStandardStrings();
    // One guard from preparing to the last row: a cancel asked for meanwhile is never lost.
    RunningGuard running(cancelMutex_, running_, cancelled_);
    PgResult result;
    prepare(sql);
    result.Columns = describePrepared(sql);
    if (!PQsendQueryPrepared(conn_, "", 0, nullptr, nullptr, nullptr, 0))
        failConnection();
    PQsetSingleRowMode(conn_);
    const int columns = int(result.Columns.size());
    bool stopped = false;  // onRow asked for no more rows, or failed
    std::optional<EDatabaseError> failure;
    std::exception_ptr rowFailure;
    // Every result is read, whatever happens to one: the connection is ready for the next
    // command only once the last one has come.
    while (PGresult* next = nextResult()) {
        Result r(next);
        switch (PQresultStatus(r.get())) {
        case PGRES_SINGLE_TUPLE:
            if (stopped)
                break;
            try {
                TRow row;
                row.reserve(columns);
                for (int c = 0; c < columns; ++c)
                    row.append(PQgetisnull(r.get(), 0, c)
                                   ? QVariant()
                                   : PgValue(result.Columns[c].TypeOid, PQgetvalue(r.get(), 0, c), PQgetlength(r.get(), 0, c)));
                stopped = !onRow(row);
            } catch (...) {
                rowFailure = std::current_exception();
                stopped = true;
            }
            if (stopped)
                Cancel();
            break;
        case PGRES_TUPLES_OK:
            break;
        case PGRES_COMMAND_OK:
            if (const char* tuples = PQcmdTuples(r.get()); tuples && *tuples)
                result.RowsAffected = QByteArray(tuples).toLongLong();
            break;
        case PGRES_EMPTY_QUERY:
            failure = EDatabaseError(QStringLiteral("No SQL statement available"));
            break;
        case PGRES_COPY_IN:
            failure = EDatabaseError(QStringLiteral("COPY from the client is not available"));
            PQputCopyEnd(conn_, "COPY from the client is not available");
            break;
        case PGRES_COPY_OUT: {
            failure = EDatabaseError(QStringLiteral("COPY to the client is not available"));
            char* data = nullptr;
            while (PQgetCopyData(conn_, &data, 0) > 0)
                PQfreemem(data);
            break;
        }
        default:
            if (!failure && !(stopped && hasState(r.get(), QueryCanceled)))
                failure = resultError(r.get(), conn_, sql);
            break;
        }
    }
    if (rowFailure)
        std::rethrow_exception(rowFailure);
    if (failure)
        throw *failure;
    if (PQstatus(conn_) == CONNECTION_BAD)
        failConnection();
    return result;
}

PgResult PgConnection::Query(const QString& sql)
{
    std::vector<TRow> rows;
    PgResult result = Run(sql, [&rows](const TRow& row) {
        rows.push_back(row);
        return true;
    });
    result.Rows = std::move(rows);
    return result;
}

void PgConnection::Cancel()
{
    std::lock_guard lock(cancelMutex_);
    if (!cancel_ || !running_)
        return;
    cancelled_ = true;
    char error[256];
    PQcancel(cancel_, error, sizeof error);
}

PgTransaction PgConnection::Transaction() const
{
    if (!conn_)
        return PgTransaction::Unknown;
    switch (PQtransactionStatus(conn_)) {
    case PQTRANS_IDLE:
        return PgTransaction::Idle;
    case PQTRANS_ACTIVE:
        return PgTransaction::Active;
    case PQTRANS_INTRANS:
        return PgTransaction::InTransaction;
    case PQTRANS_INERROR:
        return PgTransaction::InFailedTransaction;
    default:
        return PgTransaction::Unknown;
    }
}

int PgConnection::BackendPid() const
{
    return conn_ ? PQbackendPID(conn_) : 0;
}
