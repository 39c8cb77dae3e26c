#pragma once
// The session the query component's statements run in, whichever engine holds the database:
// the engine made from the address, the busy state of a command that may run long (stopped by
// a time limit, or by the user through the wait hooks that keep the windows painted
// meanwhile), the open results and when they let go of the database.
#include "db/DB.h"
#include "db/Engine.h"
#include "db/OpenReader.h"
#include <QPointer>
#include <QElapsedTimer>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

class QObject;

class TSession {
public:
    static constexpr const char* DefaultDatabase = "quervo.db";

    TSession();
    ~TSession();

    // The database to work on from now on (the next statement opens it): a database file (an
    // empty path stands for quervo.db in the working directory; a relative path is taken from
    // the working directory now), or a PostgreSQL connection string (postgresql://… or
    // key=value settings) naming a server.
    void SetDatabase(const QString& address);
    // The engine the query component's statements go to.
    ::Engine& Engine() { return *engine_; }
    // Whether the engine is inside a transaction: one the user began, or a write of ours.
    bool InTransaction() const { return engine_->InTransaction(); }
    // Called when the engine has rolled back a transaction the user began, so that what is
    // shown from it can be read again.
    using Callback = std::function<void()>;
    int AddTransactionLost(Callback callback);
    // Tells them: an engine found the user's transaction gone.
    void TransactionWasLost();
    void RemoveTransactionLost(int id);
    // Ends the open transaction: commits it or rolls it back. Throws EDatabaseError (the
    // transaction stays open) if the engine refuses.
    void EndTransaction(bool commit) { engine_->EndTransaction(commit); }

    // What the windows do while the engine works; the data-aware controls set it.
    struct WaitHooks {
        std::function<void()> WorkBegins;  // a command that may run long starts
        std::function<void()> WorkEnds;
        // From 100 ms into a command, every 50 ms: keeps the windows painted with the user's
        // input held off; true when the user asked to stop the statement.
        std::function<bool()> KeepPainted;
        // The command waits for rows another user of the database holds locked (true), or no
        // longer does (false); told again with false when the command ends.
        std::function<void(bool waiting)> LockWait;
    };
    void SetWaitHooks(WaitHooks hooks) { hooks_ = std::move(hooks); }
    // Ends the connection; the next statement opens it again.
    void Close();
    // Asked by the engine while a statement runs: false when it is to be stopped (by Esc, the
    // time limit, or a slice of reading on that has run long).
    bool KeepGoing();
    // Why the command running now was stopped: by the time limit, or by the user (Esc).
    TErrorKind StopKind() const { return stoppedByLimit_ ? TErrorKind::StoppedByTimeLimit : TErrorKind::StoppedByUser; }
    // How long the command running now has run, in milliseconds; -1 when none runs.
    qint64 WorkElapsedMs() const { return workDepth_ > 0 ? work_.elapsed() : -1; }
    // Told by the engine while a command runs: whether it waits for another user's lock.
    void SetLockWait(bool waiting);

    // Marks a command that may run long: from its start, the statements it runs can be
    // interrupted, by Esc and (timeLimited) by the time limit, or by limitMs when that is
    // given (above 0). Nests; the outermost decides.
    class Work {
    public:
        explicit Work(bool timeLimited = true, qint64 limitMs = 0);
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
    // Parks the results reading through the engine's connection given.
    void ParkReadersOf(const void* connection);
    // Whether a result still reads through it.
    bool Reads(const void* connection) const;
    // One read of the database as it is now, for the statements of the user's action, let go
    // of when the program is idle again (or before a write).
    void HoldRead();
    // After a cursor has read: once the program is back to waiting for the user, every cursor
    // lets go, so that no idle result holds a read lock or an old snapshot of the file. A
    // result that could go on later only by running its statement again first reads on within
    // the read it has, a slice at a time with the windows taking input between slices: to its
    // end, or until ReadOnBlockingNs have passed (ReadOnNs where its read does not stand in
    // the way of other programs' writes), or as long as its statement took to its first row if
    // that is longer, when it lets go too.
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

private:
    // The program waits for the user: results let go of the file, or read on.
    void becomeIdle();
    void queueReadOn();
    void readOnSlice();
    void queueDeferred();

    // Results opened on an engine keep it while they last.
    std::shared_ptr<::Engine> engine_;
    std::set<OpenReader*> cursors_;
    int workDepth_ = 0;
    bool workLimited_ = true;
    qint64 workLimitMs_ = 0;  // the outermost work's own limit; 0 for WorkLimitMs()
    QElapsedTimer work_;
    qint64 lastPump_ = 0;
    bool pumping_ = false;
    bool cancelled_ = false;
    bool stoppedByLimit_ = false;  // what cancelled_ was set by
    bool lockWait_ = false;
    std::map<int, Callback> transactionLost_;
    int nextCallback_ = 0;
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
