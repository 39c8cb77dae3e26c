#pragma once
// Prepares a statement for a result set and decides, once, whether its rows can be written
// back: the statement's shape says whether it can be, SQLite's column metadata confirms which
// table and columns the result comes from. A live result carries each row's rowid in a last,
// hidden field.
#include "db/DB.h"
#include <functional>
#include <optional>
#include <vector>

struct sqlite3_stmt;

struct LiveTable {
    QString Schema;     // the database the table is in: main, temp or an attached one
    QString Table;
    QString RowIdName;  // rowid, _rowid_ or oid: whichever no column of the table hides
};

struct PreparedResult {
    sqlite3_stmt* Stmt = nullptr;
    std::vector<TField> Fields;
    std::optional<LiveTable> Live;
    // Live results: prepares a statement that yields only their rowids, in the same order.
    std::function<sqlite3_stmt*()> KeyScan;
    // Live results: whether the result is every row of its table in rowid order.
    std::function<bool()> WholeTableInRowIdOrder;
};

// The statement prepared by the session; with requestLive, made live where it can be.
PreparedResult PrepareResult(const QString& sql, bool requestLive);

// The fields a prepared statement yields, each read-only for the reason given.
std::vector<TField> DescribeFields(sqlite3_stmt* stmt, TReadOnlyReason readOnlyReason);
