#pragma once
// The engine's one connection to the default database, opened when the first statement runs.
#include "db/DB.h"
#include <set>

struct sqlite3;
struct sqlite3_stmt;
class ResultCursor;

class TSession {
public:
    static constexpr const char* DefaultDatabase = "quervo.db";

    ~TSession();

    // The open connection; opens quervo.db in the working directory if needed.
    sqlite3* Connection();
    // Prepares exactly one statement: fails if the text is empty, faulty, holds a further
    // statement, or has a parameter in any of SQLite's forms.
    sqlite3_stmt* Prepare(const QString& sql);
    // Prepares one statement of our own, which may carry parameters for bound values.
    sqlite3_stmt* PrepareBound(const QString& sql);
    // Runs a prepared statement to its end, discarding any rows.
    void RunToEnd(sqlite3_stmt* stmt);
    // Ends the connection; the next statement opens it again.
    void Close();

    // Open cursors park their statements before a write, so that no read lock they hold
    // stands in the write's way.
    void RegisterCursor(ResultCursor* c) { cursors_.insert(c); }
    void UnregisterCursor(ResultCursor* c) { cursors_.erase(c); }
    void ReleaseReaders();

    [[noreturn]] void Fail(const char* what = nullptr);

private:
    sqlite3* db_ = nullptr;
    std::set<ResultCursor*> cursors_;
};

extern TSession* Session;
