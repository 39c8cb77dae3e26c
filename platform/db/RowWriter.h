#pragma once
// Writes the grid's changes to one row of a live result's table and reads rows back by rowid.
// Values are bound, names quoted; every write is a transaction of its own (a savepoint, so
// it also nests inside a transaction the user has begun).
#include "db/LiveResult.h"
#include "db/ResultCursor.h"
#include <utility>

class RowWriter {
public:
    // fields: the live result's fields, the hidden rowid last.
    RowWriter(LiveTable table, std::vector<TField> fields);
    ~RowWriter();
    RowWriter(const RowWriter&) = delete;
    RowWriter& operator=(const RowWriter&) = delete;

    using Changes = std::vector<std::pair<int, QVariant>>;  // field index, value

    // Each returns the row's rowid afterwards; each throws EDatabaseError and changes nothing
    // if the engine refuses.
    qint64 Update(qint64 rowId, const Changes& changes);
    qint64 Insert(const Changes& values);
    void Delete(qint64 rowId);
    // The row's fields as the table holds them now, its rowid last; false if it is gone.
    bool Read(qint64 rowId, ResultCursor::Row& row);
    // The number of rows in the table.
    qint64 CountRows();
    // Up to limit rowids of the table after from in rowid order, or before it backwards.
    std::vector<qint64> RowIds(qint64 from, bool backwards, qint64 limit);

private:
    // Runs stmt inside a savepoint; returns the rowid it yields, or -1 when it yields none.
    qint64 write(sqlite3_stmt* stmt, bool needRow);
    QString target() const;
    void checkSameFile();

    LiveTable table_;
    std::vector<TField> fields_;
    sqlite3_stmt* read_ = nullptr;
    sqlite3* db_;  // the connection the result was read through
};
