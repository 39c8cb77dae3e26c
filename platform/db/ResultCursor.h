#pragma once
// Reads a result set on demand. Only the rows asked for are decoded and a bounded number of
// blocks of them is kept, so memory stays small whatever the result's size.
//
// A read-only result goes back to rows already passed by re-running the statement and skipping
// ahead without decoding. A keyed (live) result carries each row's rowid in its last column:
// the cursor keeps the rowids in result order and reads rows already passed by rowid, one row
// at a time as they are asked for, so the rows keep their places while the grid changes,
// inserts and deletes them. Reaching the end of a keyed result reads only rowids, through a
// statement of their own when one is given. A result that is a whole table in rowid order
// reaches its end from the table's row count: the rowids between the rows read from the start
// and those read from the end are looked up by rowid range when they are asked for.
#include "db/DB.h"
#include "db/KeySet.h"
#include <QVariant>
#include <functional>
#include <list>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

class ResultCursor {
public:
    using Row = std::vector<QVariant>;  // an invalid QVariant is NULL
    // Reads the row with this rowid as the table holds it now; false if it is gone.
    using RowReader = std::function<bool(qint64 rowId, Row& row)>;
    // How a keyed result reaches its rows by rowid.
    struct KeyedAccess {
        RowReader Reread;
        // Prepares a statement that yields only the rowids, in the same order; nullptr if none can.
        std::function<sqlite3_stmt*()> Scan;
        // The table's row count if the result is the whole table in rowid order, else -1.
        std::function<qint64()> CountAll;
        // Up to limit of the table's rowids after from, or before it going backwards.
        std::function<std::vector<qint64>(qint64 from, bool backwards, qint64 limit)> RowIdsFrom;
    };
    static constexpr qint64 BlockRows = 16;
    static constexpr size_t MaxBlocks = 128;

    // Takes over a prepared statement that yields these fields; keyed when keyed.Reread is given.
    ResultCursor(sqlite3_stmt* stmt, std::vector<TField> fields, KeyedAccess keyed = {});
    ~ResultCursor();
    ResultCursor(const ResultCursor&) = delete;
    ResultCursor& operator=(const ResultCursor&) = delete;

    const std::vector<TField>& Fields() const { return fields_; }
    // The row at index, or nullptr past the last row. Throws EDatabaseError if the engine fails.
    const Row* RowAt(qint64 index);
    // The number of rows, or -1 while the end has not been reached.
    qint64 KnownCount() const;
    // Reaches the end without decoding rows, if it is not known yet.
    qint64 Count();
    // Lets go of the statement's read lock; the next read re-runs it.
    void Park();
    // The connection the cursor reads through.
    sqlite3* Connection() const;

    // Keyed results: the grid's own changes, each row given with its rowid last.
    bool Keyed() const { return bool(keyed_.Reread); }
    void ReplaceRow(qint64 index, Row row);
    void InsertRow(qint64 index, Row row);
    void RemoveRow(qint64 index);

    static Row Decode(sqlite3_stmt* stmt, int columns);

private:
    struct Block {
        std::vector<Row> rows;  // keyed: an empty row is read by its rowid when asked for
        std::list<qint64>::iterator lruPos;
    };
    Block* block(qint64 b);
    Block* keyedBlock(qint64 b);
    Block* store(qint64 b, std::vector<Row> rows);
    void seek(qint64 index);
    bool step();
    bool stepKeyed(Row* decoded);
    void resumeKeyed();
    bool takenBefore(qint64 rowId, qint64 skipped) const;
    bool takeKey(qint64 rowId);
    bool touched(qint64 rowId) const;
    void noteWritten(qint64 rowId);
    bool scanKeys();
    bool endFromTable();
    qint64 keyCount() const;
    qint64 keyAt(qint64 index);
    void fillGap(qint64 gapIndex);
    // Moves the vanished places at from and after by one place up or down.
    void shiftVanished(qint64 from, qint64 by);
    [[noreturn]] void fail(sqlite3_stmt* stmt);

    sqlite3_stmt* stmt_;
    std::vector<TField> fields_;
    KeyedAccess keyed_;
    std::unordered_map<qint64, Block> blocks_;
    std::list<qint64> lru_;  // most recently used first

    // Read-only results.
    qint64 stmtPos_ = 0;  // index of the row the next step yields
    qint64 count_ = -1;

    // Keyed results.
    KeySet keys_;                       // rowid of each row, in result order, from the start
    // A whole table ended from its row count: gap_ rows of unknown rowid, between front_ and
    // back_, then the rows read from the end (back_, last row first).
    qint64 gap_ = 0;
    qint64 front_ = 0;
    qint64 back_ = 0;
    KeySet fromEnd_;
    std::unordered_set<qint64> touched_;  // rows the grid wrote; the scan may meet them again
    std::set<qint64> vanished_;           // places of counted rows another program deleted
    bool done_ = false;                 // the statement has yielded its last row
    bool rerun_ = false;                // parked: the next step re-runs and skips what was read
    bool onRow_ = false;                // the statement stands on a row not taken yet
    qint64 passed_ = 0;                 // rows taken from the statement that the grid has not written
    qint64 lastRowId_ = 0;              // the highest rowid taken so far
    bool yieldedAny_ = false;
    bool ascending_ = true;             // rowids came in increasing order so far
};
