#pragma once
// Prepares a statement for a result set and decides, once, whether its rows can be written
// back: the statement's shape says whether it can be, SQLite's column metadata confirms which
// table and columns the result comes from. A live result carries each row's rowid in a last,
// hidden field.
#include "db/DB.h"
#include "db/sqlite/Statement.h"
#include <QStringList>
#include <optional>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;
class SqliteEngine;

struct LiveTable {
    QString Schema;     // the database the table is in: main, temp or an attached one
    QString Table;
    QString RowIdName;  // rowid, _rowid_ or oid: whichever no column of the table hides
    bool HasGeneratedColumns = false;
};

// How a live result can reach its end without decoding its rows.
struct LivePlan {
    sqlite3* Db = nullptr;  // the connection the result is read through
    QString WithRowId;    // the result's statement as it runs
    QStringList KeySqls;  // statements that yield only the same rows' rowids
    bool WholeTable = false;  // the text asks for every row of the table, in rowid order
    bool EveryRow = false;    // the same, or sorted by the rowid either way
    bool Descending = false;  // the text sorts by the rowid downwards
    QString BeyondRowId;      // the result's rows past the rowid ?1 in rowid order (none with LIMIT)
    QString BeyondRowIdKeys;  // the same rows' rowids alone
    // The first rowid-only statement the engine runs the way it runs the result's own, or
    // none.
    Statement PrepareKeyScan() const;
    // Whether the engine reads the result as every row of its table in rowid order, either way.
    bool EveryRowInRowIdOrder() const;
    // Whether the engine reads the result, and the rows past a rowid, by a plain scan of the
    // table in rowid order, so that those are the rest of the result.
    bool ReadsInRowIdOrder() const;
};

struct PreparedResult {
    Statement Stmt;
    std::vector<TField> Fields;  // none unless Stmt is a query
    // Each row is a row of this table, its rowid the last field: read again by rowid.
    std::optional<LiveTable> Live;
    bool Writable = false;  // and written back (not when the statement sorts the rows)
    LivePlan Plan;  // results with a table
};

// The statement prepared by the engine; with requestLive, made live where it can be. A
// sorted result of one table's rows is read by rowid too, but stays read-only.
PreparedResult PrepareResult(SqliteEngine& engine, const QString& sql, bool requestLive);

// The fields a prepared statement yields, each read-only for the reason given.
std::vector<TField> DescribeFields(sqlite3_stmt* stmt, TReadOnlyReason readOnlyReason);
