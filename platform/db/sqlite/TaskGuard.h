#pragma once
// While it lives, a connection refuses what a task's statement may not do: attach or detach a
// file, or run a pragma (one that sets a value changes the connection for the user; reading
// ones are refused with them, a task has no use for them). It notes the tables a statement
// being prepared writes. The connection's own authorizer still decides everything else, and is
// back in place when the guard goes.
#include "db/TaskCheck.h"
#include "db/sqlite/Statement.h"
#include <optional>
#include <QStringList>

class SqliteEngine;
struct sqlite3;

class TaskGuard {
public:
    // engine: the engine whose authorizer db carries, or nullptr for a connection of our own
    // that has none.
    TaskGuard(sqlite3* db, SqliteEngine* engine);
    ~TaskGuard();
    TaskGuard(const TaskGuard&) = delete;
    TaskGuard& operator=(const TaskGuard&) = delete;

    // Prepares exactly one statement of engine text. Throws ETaskRefused when it attaches,
    // detaches or runs a pragma, EDatabaseError when it cannot be prepared.
    Statement Prepare(const QString& engineSql);
    // The tables of the main database the last statement prepared writes itself (not through
    // a trigger), each once.
    const QStringList& Written() const { return written_; }
    // The tables of the main database the last statement's triggers read or write, each once.
    const QStringList& Reached() const { return reached_; }
    // Whether it creates, drops or alters a table, index, view or trigger.
    bool ChangesSchema() const { return schema_; }

private:
    static int check(void* guard, int action, const char* arg1, const char* arg2, const char* database,
                     const char* trigger);

    sqlite3* db_;
    SqliteEngine* engine_;
    std::optional<ETaskRefused> refusal_;
    QStringList written_;
    QStringList reached_;
    bool schema_ = false;
};
