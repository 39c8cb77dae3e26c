#pragma once
// One connection to a PostgreSQL server through libpq. A statement is prepared first, so that
// one with a parameter or more than one statement fails before anything runs; then it runs
// with its rows arriving one at a time (single-row mode) and leaves the session idle, never in
// a transaction it opened itself. A lost connection fails its command; the next command
// connects again.
#include "db/DB.h"
#include "db/pg/PgValues.h"
#include <QList>
#include <QString>
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

struct pg_conn;
struct pg_result;
struct pg_cancel;

// A result column: its name and type, and where it comes from when it is a plain column of a
// table (TableOid 0 and TableColumn 0 otherwise).
struct PgColumn {
    QString Name;
    PgOid TypeOid = 0;
    TFieldType DataType = TFieldType::ftUnknown;
    PgOid TableOid = 0;
    int TableColumn = 0;  // the column's number in its table, from 1
};

struct PgResult {
    QList<PgColumn> Columns;
    std::vector<TRow> Rows;
    qint64 RowsAffected = -1;  // for insert, update, delete …; -1 where the command tells none
};

// The session's transaction as libpq sees it between commands.
enum class PgTransaction { Idle, Active, InTransaction, InFailedTransaction, Unknown };

class PgConnection {
public:
    // Called for each row as it arrives; returning false stops reading (the rest is cancelled),
    // and so does an exception, which then passes on to Run's caller.
    using RowHandler = std::function<bool(const TRow&)>;
    // Called about every ProgressInterval ms while waiting for the server, and every so many
    // rows of a stream that does not wait; returning false cancels the statement.
    using Progress = std::function<bool()>;
    static constexpr int ProgressInterval = 50;

    // conninfo: a libpq URI (postgresql://…) or key=value string; nothing connects yet. The
    // server lists the session under applicationName unless conninfo names one.
    explicit PgConnection(QString conninfo, QByteArray applicationName = "quervo");
    ~PgConnection();
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;

    // Connects unless connected; connects anew if the connection was lost. Throws
    // EDatabaseError with libpq's message, any password taken out of it. The progress
    // callback may stop the wait for the server.
    void Connect();
    bool Connected() const;
    // Whether the connection broke since it was made; Close forgets it.
    bool Lost() const;
    // The error a command meets on a lost connection: libpq's word on it, any password taken out.
    EDatabaseError LostError() const;
    void Close();

    // Prepares statement text without running it and tells its columns. Throws EDatabaseError
    // if the server cannot prepare it, if it has a parameter, or if it is more than one
    // statement; Offset is a place in sql where one is known.
    QList<PgColumn> Describe(const QString& sql);
    // Prepares and runs sql, handing each row to onRow. Returns the columns and what the
    // command reports, without rows. Throws EDatabaseError as Describe does, and with the
    // server's message when running fails or is cancelled (not when onRow stopped it).
    PgResult Run(const QString& sql, const RowHandler& onRow);
    // Run, keeping every row.
    PgResult Query(const QString& sql);
    // Runs a statement of the program's own, with $1, $2 … bound to values (NULL, numbers, text;
    // a QByteArray as bytea), keeping every row. Throws EDatabaseError with the server's message.
    PgResult Exec(const QString& sql, const QList<QVariant>& values = {});

    // A statement's rows taken one at a time: Start prepares and sends sql as Run does and
    // tells its columns; NextRow gives each row, false after the last. Nothing else may run on
    // the connection until then, or until Stop cancels the rest. A failure ends the stream.
    QList<PgColumn> Start(const QString& sql);
    bool NextRow(TRow& row);
    void Stop();
    bool Streaming() const { return streaming_; }

    void SetProgress(Progress progress) { progress_ = std::move(progress); }
    // Why the program stops a statement (the progress callback's false, or Cancel): the user
    // unless this tells otherwise. A failure of one stopped so is of that kind.
    using StopKind = std::function<TErrorKind()>;
    void SetStopKind(StopKind why) { stopKind_ = std::move(why); }
    // Asks the server to cancel the statement running now; safe from any thread, and does
    // nothing when no statement runs.
    void Cancel();

    PgTransaction Transaction() const;
    // The server process serving this connection, 0 when not connected.
    int BackendPid() const;

private:
    void ensureConnected();
    // Waits until conn has connected or failed; false if the progress callback stopped it.
    bool awaitConnection(pg_conn* conn);
    void keepStandardStrings();
    TErrorKind stopKind() const;
    // Notes a notice that says why the server ends the session, and passes every notice on.
    static void noticed(void* self, const pg_result* notice);
    // The failure a result reports, its place in sql.
    EDatabaseError failure(const pg_result* result, const QString& sql) const;
    void prepare(const QString& sql);
    QList<PgColumn> describePrepared(const QString& sql);
    // The next result of the command sent, waiting on the socket and calling the progress
    // callback meanwhile; nullptr when the command has no more results.
    pg_result* nextResult();
    // Reads and drops the rest of the command's results, so that the next command may start.
    void drain();
    [[noreturn]] void failConnection();
    void setRunning(bool running);
    // Throws the cancel's failure if one was asked for: one that reached the server between two
    // of the statement's round trips found nothing to stop there.
    void stopIfCancelled() const;
    // Sends the prepared statement in single-row mode.
    void sendPrepared();
    // Takes the next result of the stream: a row into row (true), or its end (false).
    bool takeNext(TRow* row);
    void endStream();

    QString conninfo_;
    QByteArray applicationName_;
    pg_conn* conn_ = nullptr;
    Progress progress_;
    StopKind stopKind_;
    QByteArray endedBy_;  // the SQLSTATE of the server's notice that it ends the session
    void (*passNotice_)(void*, const pg_result*) = nullptr;  // libpq's own receiver
    static constexpr int ResultsPerProgress = 1024;
    int sinceProgress_ = 0;  // results taken since the progress callback was last asked
    std::atomic<bool> cancelled_ = false;  // a cancel was asked for the command running now

    mutable std::mutex cancelMutex_;  // guards cancel_ and running_ against Cancel() from elsewhere
    pg_cancel* cancel_ = nullptr;
    bool running_ = false;

    // The stream Start began.
    bool streaming_ = false;
    QString streamSql_;
    QList<PgColumn> streamColumns_;
    bool stopping_ = false;  // Stop cancelled it: the cancel's own error is no failure
    std::optional<EDatabaseError> streamFailure_;
    qint64 streamRowsAffected_ = -1;
};
