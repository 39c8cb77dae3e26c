#pragma once
// The engine on a SQLite file: one connection, opened when the first statement runs, its
// dialect, its handlers (Esc and the time limit through the session, the authorizer that
// keeps the journal safe), and live results read and written by rowid.
#include "db/Engine.h"
#include "db/sqlite/Connection.h"
#include "db/sqlite/Statement.h"
#include <memory>
#include <vector>

class TSession;
struct sqlite3;

class SqliteEngine : public Engine {
public:
    // path: the database file; empty for quervo.db in the working directory when it opens. A
    // relative path is taken from the working directory now.
    SqliteEngine(TSession& session, const QString& path);
    ~SqliteEngine() override;

    // The session's engine, which must be a file's: throws EDatabaseError on a server.
    static SqliteEngine& Of(TSession& session);

    EngineText StatementText(const QString& text, bool paramCheck) const override;
    OpenedResult OpenResult(const QString& sql, bool requestLive, bool queryOnly) override;
    void Execute(const QString& sql) override;
    bool InTransaction() const override;
    void EndTransaction(bool commit) override;
    void Close() override;
    std::unique_ptr<CheckRead> BeginCheckRead() override;
    QString TableWritten(const QString& changeSql) override;
    std::unique_ptr<ChangeSandbox> TakeSandbox(const QString& table) override;
    void HoldRead() override;
    void LetGoRead() override;
    void ReaderEnded() override { closeRetired(); }

    TSession& Session() const { return session_; }
    // The connection statements go to now; opens the database file if needed.
    ::Connection& Current();
    sqlite3* Connection() { return Current().Handle(); }
    // Before a statement of the user's or a write: if the file was deleted or replaced since
    // the connection opened it, what runs from now on goes to the file the name stands for now,
    // never to the old one. Results still reading the old file keep it until they end.
    void FollowFile();
    // Prepares exactly one statement on the current connection, once it follows the file:
    // fails if the text is empty, faulty, holds a further statement, or has a parameter in any
    // of SQLite's forms.
    Statement Prepare(const QString& sql);
    // The same on a given connection.
    static Statement PrepareOne(sqlite3* db, const QString& sql);
    // Runs a prepared statement to its end, discarding any rows. If the engine rolled back a
    // transaction the user had begun (a stopped statement that writes does that), the error
    // says so and the session's transaction-lost callbacks run.
    void RunToEnd(Statement& stmt);
    // Fails with the engine's latest message on db, adding that the transaction was rolled back if
    // it was open before (wasInTransaction) and is not any more.
    [[noreturn]] void FailStatement(sqlite3* db, bool wasInTransaction);
    // Whether a temporary table or view may exist on the connection: one has been created
    // since it opened (the temporary database is made only when first used).
    bool TempObjectsMayExist() const { return tempObjects_; }

    // The progress handler that stops a command through the session (context: the engine); a
    // connection of the engine's own beside its file's takes it too, so that Esc and the time
    // limit stop it.
    static int progress(void* engine);
    // The authorizer on the engine's connections (context: the engine); a check that installs
    // its own for a while passes on to it and puts it back afterwards.
    static int authorize(void* engine, int action, const char* arg1, const char* arg2, const char* database,
                         const char* trigger);

private:
    void closeRetired();

    TSession& session_;
    QString database_;  // empty: quervo.db in the working directory
    std::unique_ptr<::Connection> current_;
    // Connections to a file that was deleted or replaced: kept for the results still reading
    // from them, closed when the last one ends.
    std::vector<std::unique_ptr<::Connection>> retired_;
    bool tempObjects_ = false;
};
