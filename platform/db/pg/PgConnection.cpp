#include "db/pg/PgConnection.h"
#include "db/pg/PgConnInfo.h"
#include "db/pg/PgDialect.h"
#include "db/pg/PgError.h"
#include <libpq-fe.h>
#include <cerrno>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <poll.h>
#include <QLocale>
#include <QScopeGuard>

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

bool hasState(const PGresult* result, const char* sqlstate)
{
    const char* state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
    return state && std::strcmp(state, sqlstate) == 0;
}

QList<PgColumn> columnsOf(const PGresult* result)
{
    QList<PgColumn> columns;
    for (int c = 0; c < PQnfields(result); ++c) {
        PgColumn column;
        column.Name = QString::fromUtf8(PQfname(result, c));
        column.TypeOid = PQftype(result, c);
        column.DataType = PgFieldType(column.TypeOid);
        column.TableOid = PQftable(result, c);
        column.TableColumn = PQftablecol(result, c);
        columns.append(column);
    }
    return columns;
}

void readRow(const PGresult* result, int tuple, const QList<PgColumn>& columns, TRow& row)
{
    row.clear();
    row.reserve(columns.size());
    for (int c = 0; c < int(columns.size()); ++c)
        row.append(PQgetisnull(result, tuple, c)
                       ? QVariant()
                       : PgValue(columns[c].TypeOid, PQgetvalue(result, tuple, c), PQgetlength(result, tuple, c)));
}

bool succeeded(const PGresult* result)
{
    const ExecStatusType status = PQresultStatus(result);
    return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK || status == PGRES_SINGLE_TUPLE;
}

}  // namespace

PgConnection::PgConnection(QString conninfo, QByteArray applicationName)
    : conninfo_(std::move(conninfo)), applicationName_(std::move(applicationName))
{
}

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
    const char* values[] = {info.constData(), "UTF8", applicationName_.constData(), nullptr};
    PGconn* conn = PQconnectStartParams(keywords, values, 1);
    if (!conn)
        throw EDatabaseError(TErrorKind::CannotOpen, QStringLiteral("Pro připojení k serveru není dost paměti"));
    if (!awaitConnection(conn)) {
        PQfinish(conn);
        throw EDatabaseError(stopKind(), QStringLiteral("Připojování k serveru bylo zastaveno"));
    }
    if (PQstatus(conn) != CONNECTION_OK) {
        const QString message = WithoutPassword(trimmed(PQerrorMessage(conn)), conninfo_);
        PQfinish(conn);
        throw EDatabaseError(TErrorKind::CannotOpen, message);
    }
    conn_ = conn;
    endedBy_.clear();
    passNotice_ = PQsetNoticeReceiver(conn_, &PgConnection::noticed, this);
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

// A server that takes the connection and never answers would keep a blocking connect waiting
// for good: the wait is libpq's polling one, with the progress callback asked as a statement's.
bool PgConnection::awaitConnection(pg_conn* conn)
{
    PostgresPollingStatusType status = PGRES_POLLING_WRITING;  // as libpq says to begin
    while (PQstatus(conn) != CONNECTION_BAD && status != PGRES_POLLING_OK && status != PGRES_POLLING_FAILED) {
        // The socket may change as libpq tries the next address.
        pollfd socket{PQsocket(conn), short(status == PGRES_POLLING_READING ? POLLIN : POLLOUT), 0};
        const int ready = poll(&socket, 1, ProgressInterval);
        if (ready != 0)
            status = PQconnectPoll(conn);  // after a failed poll, libpq meets the socket's fault itself
        else if (progress_ && !progress_())
            return false;
    }
    return true;
}

bool PgConnection::Lost() const
{
    return conn_ && PQstatus(conn_) == CONNECTION_BAD;
}

EDatabaseError PgConnection::LostError() const
{
    const QString reason = WithoutPassword(trimmed(PQerrorMessage(conn_)), conninfo_);
    return PgConnectionError(conn_,
                             reason.isEmpty() ? QStringLiteral("Spojení se serverem se přerušilo")
                                              : QStringLiteral("Spojení se serverem se přerušilo: ") + reason,
                             endedBy_);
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
        throw failure(result.get(), QString());
}

PGresult* PgConnection::nextResult()
{
    // Rows that arrive faster than they are taken never wait on the socket: every so many of
    // them the progress callback is asked too, so that a long stream can be stopped.
    if (progress_ && !cancelled_ && ++sinceProgress_ >= ResultsPerProgress) {
        sinceProgress_ = 0;
        if (!progress_())
            Cancel();
    }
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
    throw PgConnectionError(conn_, WithoutPassword(trimmed(PQerrorMessage(conn_)), conninfo_), endedBy_);
}

void PgConnection::prepare(const QString& sql)
{
    // libpq passes text up to its first NUL: what follows one would quietly go missing.
    if (sql.contains(QChar(u'\0')))
        throw EDatabaseError(TErrorKind::NulCharacter, QStringLiteral("Příkaz obsahuje znak NUL"),
                             sql.indexOf(QChar(u'\0')));
    if (const qsizetype at = PgDialect::ParameterAt(sql); at >= 0)
        throw EDatabaseError(TErrorKind::Parameter, QStringLiteral("Příkaz obsahuje parametr bez hodnoty"), at);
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
            throw EDatabaseError(TErrorKind::MultipleStatements, QStringLiteral("Najednou lze spustit jen jeden příkaz"),
                                 second);
    throw failure(result.get(), sql);
}

QList<PgColumn> PgConnection::describePrepared(const QString& sql)
{
    if (!PQsendDescribePrepared(conn_, ""))
        failConnection();
    Result result(nextResult());
    drain();
    if (PQresultStatus(result.get()) != PGRES_COMMAND_OK)
        throw failure(result.get(), sql);
    if (PQnparams(result.get()) > 0)
        throw EDatabaseError(TErrorKind::Parameter, QStringLiteral("Příkaz obsahuje parametr bez hodnoty"));
    return columnsOf(result.get());
}

void PgConnection::noticed(void* self, const PGresult* notice)
{
    auto* connection = static_cast<PgConnection*>(self);
    const QByteArray state(PQresultErrorField(notice, PG_DIAG_SQLSTATE));
    if (PgEndsSession(state))
        connection->endedBy_ = state;
    // libpq's own receiver hands the message to the notice processor; it takes no argument.
    if (connection->passNotice_)
        connection->passNotice_(nullptr, notice);
}

TErrorKind PgConnection::stopKind() const
{
    return stopKind_ ? stopKind_() : TErrorKind::StoppedByUser;
}

EDatabaseError PgConnection::failure(const pg_result* result, const QString& sql) const
{
    return PgResultError(result, conn_, sql, cancelled_ ? stopKind() : TErrorKind::Other, endedBy_);
}

void PgConnection::setRunning(bool running)
{
    std::lock_guard lock(cancelMutex_);
    running_ = running;
    if (running)
        cancelled_ = false;
}

QList<PgColumn> PgConnection::Describe(const QString& sql)
{
    ensureConnected();
    keepStandardStrings();
    setRunning(true);
    const auto done = qScopeGuard([this] { setRunning(false); });
    prepare(sql);
    stopIfCancelled();
    return describePrepared(sql);
}

void PgConnection::stopIfCancelled() const
{
    if (cancelled_)
        throw EDatabaseError(stopKind(), stopKind() == TErrorKind::StoppedByTimeLimit
                                             ? QStringLiteral("Příkaz zastavil časový limit")
                                             : QStringLiteral("Příkaz byl zastaven"));
}

void PgConnection::sendPrepared()
{
    if (!PQsendQueryPrepared(conn_, "", 0, nullptr, nullptr, nullptr, 0))
        failConnection();
    PQsetSingleRowMode(conn_);
}

QList<PgColumn> PgConnection::Start(const QString& sql)
{
    if (streaming_)
        Stop();
    ensureConnected();
    keepStandardStrings();
    // Running from preparing to the last row: a cancel asked for meanwhile is never lost.
    setRunning(true);
    try {
        prepare(sql);
        stopIfCancelled();
        streamColumns_ = describePrepared(sql);
        stopIfCancelled();
        sendPrepared();
    } catch (...) {
        setRunning(false);
        throw;
    }
    streaming_ = true;
    stopping_ = false;
    streamSql_ = sql;
    streamFailure_.reset();
    return streamColumns_;
}

bool PgConnection::takeNext(TRow* row)
{
    // Every result is read, whatever happens to one: the connection is ready for the next
    // command only once the last one has come.
    while (PGresult* next = nextResult()) {
        Result r(next);
        switch (PQresultStatus(r.get())) {
        case PGRES_SINGLE_TUPLE:
            if (stopping_ || streamFailure_ || !row)
                break;
            readRow(r.get(), 0, streamColumns_, *row);
            return true;
        case PGRES_TUPLES_OK:
            break;
        case PGRES_COMMAND_OK:
            if (const char* tuples = PQcmdTuples(r.get()); tuples && *tuples)
                streamRowsAffected_ = QByteArray(tuples).toLongLong();
            break;
        case PGRES_EMPTY_QUERY:
            streamFailure_ = EDatabaseError(TErrorKind::NoStatement, QStringLiteral("Není zadán žádný příkaz SQL"));
            break;
        case PGRES_COPY_IN:
            streamFailure_ = EDatabaseError(QStringLiteral("Příkaz COPY s daty od klienta tu nelze použít"));
            PQputCopyEnd(conn_, "COPY from the client is not available");
            break;
        case PGRES_COPY_OUT: {
            streamFailure_ = EDatabaseError(QStringLiteral("Příkaz COPY s výstupem ke klientovi tu nelze použít"));
            char* data = nullptr;
            while (PQgetCopyData(conn_, &data, 0) > 0)
                PQfreemem(data);
            break;
        }
        default:
            if (!streamFailure_ && !(stopping_ && hasState(r.get(), QueryCanceled)))
                streamFailure_ = failure(r.get(), streamSql_);
            break;
        }
    }
    return false;
}

void PgConnection::endStream()
{
    streaming_ = false;
    setRunning(false);
}

bool PgConnection::NextRow(TRow& row)
{
    if (!streaming_)
        return false;
    if (takeNext(&row))
        return true;
    endStream();
    if (streamFailure_) {
        const EDatabaseError failure = *streamFailure_;
        streamFailure_.reset();
        throw failure;
    }
    if (PQstatus(conn_) == CONNECTION_BAD)
        failConnection();
    return false;
}

void PgConnection::Stop()
{
    if (!streaming_)
        return;
    stopping_ = true;
    Cancel();
    takeNext(nullptr);
    endStream();
    streamFailure_.reset();
}

PgResult PgConnection::Run(const QString& sql, const RowHandler& onRow)
{
    PgResult result;
    result.Columns = Start(sql);
    streamRowsAffected_ = -1;
    TRow row;
    while (NextRow(row)) {
        bool more = false;
        try {
            more = onRow(row);
        } catch (...) {
            Stop();
            throw;
        }
        if (!more) {
            Stop();
            break;
        }
    }
    result.RowsAffected = streamRowsAffected_;
    return result;
}

namespace {

// A value as libpq takes a parameter: text, or bytes for bytea.
struct Parameter {
    QByteArray bytes;
    bool null = false;
    bool binary = false;
};

Parameter parameterOf(const QVariant& value)
{
    Parameter p;
    if (!value.isValid() || value.isNull()) {
        p.null = true;
        return p;
    }
    switch (value.typeId()) {
    case QMetaType::QByteArray:
        p.bytes = value.toByteArray();
        p.binary = true;
        break;
    case QMetaType::Double:
        // The shortest text that reads back as the same double: a numeric read as a double
        // (0.1) is bound as the same number, not as 0.10000000000000001.
        p.bytes = QByteArray::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
        break;
    case QMetaType::Bool:
        p.bytes = value.toBool() ? "1" : "0";
        break;
    default:
        p.bytes = value.toString().toUtf8();
        break;
    }
    return p;
}

}  // namespace

PgResult PgConnection::Exec(const QString& sql, const QList<QVariant>& values)
{
    if (streaming_)
        Stop();
    ensureConnected();
    keepStandardStrings();
    setRunning(true);
    const auto done = qScopeGuard([this] { setRunning(false); });
    std::vector<Parameter> parameters;
    std::vector<const char*> texts;
    std::vector<int> lengths, formats;
    std::vector<unsigned> types;
    for (const QVariant& v : values)
        parameters.push_back(parameterOf(v));
    for (const Parameter& p : parameters) {
        texts.push_back(p.null ? nullptr : p.bytes.constData());
        lengths.push_back(int(p.bytes.size()));
        formats.push_back(p.binary ? 1 : 0);
        types.push_back(p.binary ? 17u : 0u);  // bytea; the others as the statement needs them
    }
    if (!PQsendQueryParams(conn_, sql.toUtf8().constData(), int(parameters.size()), types.data(), texts.data(),
                           lengths.data(), formats.data(), 0))
        failConnection();
    PgResult result;
    std::optional<EDatabaseError> failed;
    while (PGresult* next = nextResult()) {
        Result r(next);
        const ExecStatusType status = PQresultStatus(r.get());
        if (status == PGRES_TUPLES_OK) {
            result.Columns = columnsOf(r.get());
            for (int i = 0; i < PQntuples(r.get()); ++i) {
                TRow row;
                readRow(r.get(), i, result.Columns, row);
                result.Rows.push_back(std::move(row));
            }
        }
        if (status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK) {
            if (const char* tuples = PQcmdTuples(r.get()); tuples && *tuples)
                result.RowsAffected = QByteArray(tuples).toLongLong();
        } else if (!failed) {
            failed = failure(r.get(), sql);
        }
    }
    if (failed)
        throw *failed;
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
