#pragma once
// The engine's one connection to the default database, opened when the first statement runs.
// A command that runs long can be stopped: by a time limit, or by the user through the wait
// hooks that keep the windows painted meanwhile.
#include "db/Connection.h"
#include "db/DB.h"
#include "db/Engine.h"
#include "db/OpenReader.h"
#include "db/Statement.h"
#include <QPointer>
#include <QElapsedTimer>
#include <functional>
#include <map>
#include <set>
#include <vector>

class QObject;
struct sqlite3;
struct sqlite3_stmt;

class TSession {
public:
    static constexpr const char* DefaultDatabase = "quervo.db";

    TSession();
    ~TSession();

    // The database file to work on from now on (the next statement opens it); an empty path
    // stands for quervo.db in the working directory. A relative path is taken from the working
    // directory now. A PostgreSQL connection string (postgresql://… or key=value settings)
    // names a server instead: the next statement connects to it.
    void SetDatabase(const QString& path);
    // The engine the query component's statements go to: the file's or the server's.
    ::Engine& Engine() { return server_ ? *server_ : *file_; }
    bool OnServer() const { return server_ != nullptr; }
    // The connection statements go to now; opens the database file if needed. Throws
    // EDatabaseError when the session works on a server: what needs a file is not available.
    ::Connection& Current();
    sqlite3* Connection() { return Current().Handle(); }
    // Before a statement of the user's or a write: if quervo.db was deleted or replaced since
    // the connection opened it, what runs from now on goes to the file the name stands for now,
    // never to the old one. Cursors still reading the old file keep it until they end.
    void FollowFile();
    // Prepares exactly one statement on the current connection, once it follows the file:
    // fails if the text is empty, faulty, holds a further statement, or has a parameter in any
    // of SQLite's forms.
    Statement Prepare(const QString& sql);
    // The same on a given connection.
    static Statement PrepareOne(sqlite3* db, const QString& sql);
    // Runs a prepared statement to its end, discarding any rows. If the engine rolled back a
    // transaction the user had begun (a stopped statement that writes does that), the error
    // says so and every OnTransactionLost callback runs.
    void RunToEnd(Statement& stmt);
    // Whether the engine is inside a transaction: one the user began, or a write of ours.
    bool InTransaction() const { return server_ ? server_->InTransaction() : FileInTransaction(); }
    bool FileInTransaction() const;
    // Fails with the engine's latest message on db, adding that the transaction was rolled back if
    // it was open before (wasInTransaction) and is not any more.
    [[noreturn]] void FailStatement(sqlite3* db, bool wasInTransaction);
    // Called when the engine has rolled back a transaction the user began, so that what is
    // shown from it can be read again.
    using Callback = std::function<void()>;
    int AddTransactionLost(Callback callback);
    // Tells them: an engine found the user's transaction gone.
    void TransactionWasLost() { transactionLost(); }
    void RemoveTransactionLost(int id);
    // Ends the open transaction: commits it or rolls it back. Throws EDatabaseError (the
    // transaction stays open) if the engine refuses.
    void EndTransaction(bool commit) { Engine().EndTransaction(commit); }
    void EndFileTransaction(bool commit);

    // What the windows do while the engine works; the data-aware controls set it.
    struct WaitHooks {
        std::function<void()> WorkBegins;  // a command that may run long starts
        std::function<void()> WorkEnds;
        // From 100 ms into a command, every 50 ms: keeps the windows painted with the user's
        // input held off; true when the user asked to stop the statement.
        std::function<bool()> KeepPainted;
    };
    void SetWaitHooks(WaitHooks hooks) { hooks_ = std::move(hooks); }
    // Whether a temporary table or view may exist on the connection: one has been created
    // since it opened (the temporary database is made only when first used).
    bool TempObjectsMayExist() const { return tempObjects_; }
    // Ends the connection; the next statement opens it again.
    void Close();
    void CloseFile();
    // For a connection of the engine's beside the file's: stops a command as the session's own
    // progress handler does, true to go on.
    bool KeepGoing() { return progress(this) == 0; }

    // Marks a command that may run long: from its start, the statements it runs can be
    // interrupted, by Esc and (timeLimited) by the time limit. Nests; the outermost decides.
    class Work {
    public:
        explicit Work(bool timeLimited = true);
        ~Work();
        Work(const Work&) = delete;
        Work& operator=(const Work&) = delete;
    };
    // Whether the windows are being kept painted in the middle of a statement: nothing may use
    // the connection then.
    bool Pumping() const { return pumping_; }
    // Runs fn once no command of the engine's is running and the program is back in its event
    // loop (soon, if none runs); not at all if context is gone by then.
    void Defer(QObject* context, std::function<void()> fn);
    // How long one command may run before it is interrupted, in milliseconds; 0 for no limit.
    // QUERVO_STATEMENT_LIMIT gives it in seconds; the default is 60 s. Moving in a result (up
    // to its end) has no limit: the user waits for it in the window and Esc stops it.
    qint64 WorkLimitMs() const;

    // Open results park their statements before a write, so that no read lock they hold
    // stands in the write's way.
    void RegisterCursor(OpenReader* c) { cursors_.insert(c); }
    void UnregisterCursor(OpenReader* c);
    void ReleaseReaders();
    // One read of the file the name stands for now, for the statements of the user's action,
    // let go of when the program is idle again (or before a write).
    void HoldRead();
    // After a cursor has read: once the program is back to waiting for the user, every cursor
    // lets go, so that no idle result holds a read lock or an old snapshot of the file. A
    // result that could go on later only by running its statement again first reads on within
    // the read it has, a slice at a time with the windows taking input between slices: to its
    // end, or until ReadOnBlockingNs have passed (ReadOnNs in WAL mode, where a read does not
    // stand in the way of other programs' writes), or as long as its statement took to its
    // first row if that is longer, when it lets go too.
    void ReleaseWhenIdle();
    static constexpr qint64 ReadOnSliceNs = 5'000'000;
    static constexpr qint64 ReadOnBlockingNs = 500'000'000;
    static constexpr qint64 ReadOnNs = 10'000'000'000;
    // Whether a result is reading on while the program waits for the user.
    bool ReadingOn() const;
    // Whether a slice of reading on runs now: a failure in it reaches nobody.
    bool InReadOnSlice() const { return readOnStopNs_ > 0; }
    // Whether letting go of the file, or reading on, is still to come.
    bool IdleWorkPending() const { return releaseQueued_ || readOnQueued_ || ReadingOn(); }

    // The clock that times reading on, in nanoseconds; tests set their own (an empty one puts
    // back the steady clock).
    using Clock = std::function<qint64()>;
    void SetClock(Clock clock) { clock_ = std::move(clock); }
    qint64 NowNs() const;

    // The engine's authorizer on the session's connections (context: the session); a check that
    // installs its own for a while passes on to it and puts it back afterwards.
    // The progress handler that stops a command (context: the session); a connection of the
    // engine's own beside the session's takes it too, so that Esc and the time limit stop it.
    static int progress(void* session);
    static int authorize(void* session, int action, const char* arg1, const char* arg2, const char* database,
                         const char* trigger);


private:
    void transactionLost();
    void closeRetired();
    // The program waits for the user: results let go of the file, or read on.
    void becomeIdle();
    void queueReadOn();
    void readOnSlice();
    void queueDeferred();

    QString database_;  // empty: DefaultDatabase in the working directory
    std::unique_ptr<::Engine> file_;
    // When the session works on a server; results opened on it keep it while they last.
    std::shared_ptr<::Engine> server_;
    std::unique_ptr<::Connection> current_;
    // Connections to a file that was deleted or replaced: kept for the cursors still reading
    // from them, closed when the last one ends.
    std::vector<std::unique_ptr<::Connection>> retired_;
    std::set<OpenReader*> cursors_;
    int workDepth_ = 0;
    bool workLimited_ = true;
    QElapsedTimer work_;
    qint64 lastPump_ = 0;
    bool pumping_ = false;
    bool cancelled_ = false;
    std::map<int, Callback> transactionLost_;
    int nextCallback_ = 0;
    bool tempObjects_ = false;
    bool releaseQueued_ = false;
    bool releaseAfterWork_ = false;
    bool readOnQueued_ = false;
    qint64 readOnStopNs_ = 0;  // while a slice reads on: when a step still running is stopped
    Clock clock_;
    WaitHooks hooks_;
    std::vector<std::pair<QPointer<QObject>, std::function<void()>>> deferred_;
    bool deferredQueued_ = false;
};

extern TSession* Session;
