#pragma once
// The answer check on a PostgreSQL server. Its queries run as cursors within one read-only
// transaction (REPEATABLE READ, so that every pass sees the same data), or within a savepoint
// of the user's transaction made read-only: a query that would write, or any statement that
// is not a query, is refused, and what the check did is undone when it ends. A change task's
// sandbox is a temporary copy of the table on the server, numbering its rows from sequences of
// its own, in which the expected change runs within a transaction (or savepoint) that is rolled
// back.
#include "db/TaskCheck.h"

class PgEngine;
class PgConnection;

// Opens a transaction, or within the user's a savepoint, rolled back when it goes.
class PgUndone {
public:
    PgUndone(PgEngine& engine, bool readOnly);
    ~PgUndone();
    PgUndone(const PgUndone&) = delete;
    PgUndone& operator=(const PgUndone&) = delete;

private:
    PgConnection& conn_;
    bool savepoint_;
};

class PgCheckRead : public CheckRead {
public:
    explicit PgCheckRead(PgEngine& engine);
    std::unique_ptr<CheckedRows> Query(const QString& engineSql) override;
    // The column's own collation: deterministic ones hold only identical texts equal, and a
    // COLLATE would turn the number into a constant expression.
    QString ExactSortTerm(int column) const override { return QString::number(column); }

private:
    PgEngine& engine_;
    PgUndone read_;
    int cursors_ = 0;
};

// See Engine::TableWritten.
QString PgTableWritten(PgEngine& engine, const QString& changeSql);
// See Engine::TakeSandbox.
std::unique_ptr<ChangeSandbox> PgTakeSandbox(PgEngine& engine, const QString& table);
