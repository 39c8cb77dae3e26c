#pragma once
// The engine on a PostgreSQL server: one connection, the program's dialect made PostgreSQL's,
// read-only results kept in a row store as a stream of rows delivers them, live results read
// and written by primary key. While the program waits for the user the session is idle, never
// in a transaction of the program's: statements run without one, and a stream still running
// is let go of before any other command.
//
// Inside a transaction the user began, every statement runs within a savepoint, so that a
// failing one (or one stopped by Esc) fails alone and the transaction goes on, as with a file.
#include "db/Engine.h"
#include "db/pg/PgConnection.h"
#include "db/pg/PgLockWatch.h"
#include <functional>
#include <memory>

class TSession;

class PgEngine : public Engine, public std::enable_shared_from_this<PgEngine> {
public:
    PgEngine(TSession& session, QString conninfo);
    ~PgEngine() override;

    EngineText StatementText(const QString& text, bool paramCheck) const override;
    OpenedResult OpenResult(const QString& sql, bool requestLive, bool queryOnly) override;
    void Execute(const QString& sql) override;
    bool InTransaction() const override;
    void EndTransaction(bool commit) override;
    void Close() override;
    std::unique_ptr<CheckRead> BeginCheckRead() override;
    QString TableWritten(const QString& changeSql) override;
    std::unique_ptr<ChangeSandbox> TakeSandbox(const QString& table) override;
    bool TextHoldsNul() const override { return false; }  // libpq's texts end at a NUL

    TSession& Session() const { return session_; }
    // The connection, for a command of the program's own: the stream running on it (a
    // read-only result's) is let go of first. Throws EDatabaseError if the connection broke
    // since the last command: the command after this one connects again.
    PgConnection& Command();
    // Runs fn, a command of the program's own or the user's, so that a failure inside the
    // user's transaction fails the command alone; a lost connection fails it as a lost
    // transaction where one was open.
    template <typename Fn>
    auto Guarded(Fn fn) -> decltype(fn());

    // A read-only result's stream: started for owner, which is told through stopped when
    // another command lets it go.
    QList<PgColumn> StartStream(const void* owner, const QString& sql, std::function<void()> stopped);
    // Ends owner's stream (cancelling what is left of it) if it still runs.
    void StopStream(const void* owner);
    // The stream's next row; false at its end, which ends the stream.
    bool NextRow(TRow& row);

private:
    // Lets go of the stream running, if one runs; fails on nothing.
    void stopStream();
    // The stream is over: its savepoint ended as for a statement.
    void endStream(bool failed);
    void beginStatement();
    // After a statement: its savepoint ended, and what the transaction is now noted.
    void endStatement(bool failed);
    void endSavepoint(bool failed);
    // Whether the user's transaction is open, as the connection last told it; kept when the
    // connection breaks, so that the next command can say the transaction is gone.
    void noteTransaction();
    [[noreturn]] void fail(const EDatabaseError& error, bool wasInTransaction);

    TSession& session_;
    PgConnection conn_;
    PgLockWatch lockWatch_;  // on conn_'s session, while a command waits
    const void* streamOwner_ = nullptr;
    std::function<void()> streamStopped_;
    bool streamInTransaction_ = false;  // the user's transaction was open when the stream started
    bool inSavepoint_ = false;  // a statement runs inside the savepoint of the user's transaction
    bool transactionOpen_ = false;  // see noteTransaction
};

template <typename Fn>
auto PgEngine::Guarded(Fn fn) -> decltype(fn())
{
    const bool wasInTransaction = InTransaction();
    try {
        beginStatement();  // meets a connection lost meanwhile first
        if constexpr (std::is_void_v<decltype(fn())>) {
            fn();
            endStatement(false);
        } else {
            auto result = fn();
            endStatement(false);
            return result;
        }
    } catch (const EDatabaseError& e) {
        endStatement(true);
        fail(e, wasInTransaction);
    }
}
