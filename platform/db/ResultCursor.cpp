#include "db/ResultCursor.h"
#include "db/Session.h"
#include <sqlite3.h>

ResultCursor::ResultCursor(sqlite3_stmt* stmt, std::vector<TField> fields, RowReader reread, KeyScan keyScan)
    : stmt_(stmt), fields_(std::move(fields)), reread_(std::move(reread)), keyScan_(std::move(keyScan))
{
    Session->RegisterCursor(this);
}

ResultCursor::~ResultCursor()
{
    Session->UnregisterCursor(this);
    sqlite3_finalize(stmt_);
}

void ResultCursor::Park()
{
    sqlite3_reset(stmt_);
    stmtPos_ = 0;
    if (Keyed() && !done_) {
        rerun_ = true;
        onRow_ = false;
    }
}

ResultCursor::Row ResultCursor::Decode(sqlite3_stmt* stmt, int columns)
{
    Row row;
    row.reserve(columns);
    for (int i = 0; i < columns; ++i) {
        switch (sqlite3_column_type(stmt, i)) {
        case SQLITE_INTEGER:
            row.emplace_back(qlonglong(sqlite3_column_int64(stmt, i)));
            break;
        case SQLITE_FLOAT:
            row.emplace_back(sqlite3_column_double(stmt, i));
            break;
        case SQLITE_TEXT:
            row.emplace_back(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, i)),
                                               sqlite3_column_bytes(stmt, i)));
            break;
        case SQLITE_BLOB:
            row.emplace_back(QByteArray(static_cast<const char*>(sqlite3_column_blob(stmt, i)),
                                        sqlite3_column_bytes(stmt, i)));
            break;
        default:
            row.emplace_back();
        }
    }
    return row;
}

ResultCursor::Block* ResultCursor::store(qint64 b, std::vector<Row> rows)
{
    if (rows.empty())
        return nullptr;
    if (blocks_.size() >= MaxBlocks) {
        blocks_.erase(lru_.back());
        lru_.pop_back();
    }
    lru_.push_front(b);
    Block& stored = blocks_[b];
    stored.rows = std::move(rows);
    stored.lruPos = lru_.begin();
    return &stored;
}

const ResultCursor::Row* ResultCursor::RowAt(qint64 index)
{
    if (index < 0)
        return nullptr;
    const qint64 known = KnownCount();
    if (known >= 0 && index >= known)
        return nullptr;
    const qint64 b = index / BlockRows;
    Block* blk;
    auto found = blocks_.find(b);
    if (found != blocks_.end()) {
        lru_.splice(lru_.begin(), lru_, found->second.lruPos);
        blk = &found->second;
    } else {
        blk = Keyed() ? keyedBlock(b) : block(b);
    }
    if (!blk)
        return nullptr;
    const qint64 offset = index % BlockRows;
    if (offset >= qint64(blk->rows.size()))
        return nullptr;
    Row& row = blk->rows[offset];
    if (row.empty() && Keyed() && !reread_(keys_.at(index), row)) {
        // Gone from the table behind our back: its place stays, empty.
        row.assign(fields_.size(), QVariant());
        row.back() = qlonglong(keys_.at(index));
    }
    return &row;
}

qint64 ResultCursor::KnownCount() const
{
    if (Keyed())
        return done_ ? keys_.size() : -1;
    return count_;
}

qint64 ResultCursor::Count()
{
    if (Keyed()) {
        if (!done_ && !scanKeys())
            while (!done_ && stepKeyed(nullptr)) {
            }
        return keys_.size();
    }
    if (count_ < 0) {
        while (step()) {
        }
    }
    return count_;
}

// --- read-only results ---------------------------------------------------------------------

bool ResultCursor::step()
{
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) {
        ++stmtPos_;
        return true;
    }
    if (rc == SQLITE_DONE) {
        count_ = stmtPos_;
        sqlite3_reset(stmt_);  // the end is known; release the read lock at once
        stmtPos_ = 0;
        return false;
    }
    fail(stmt_);
}

void ResultCursor::fail(sqlite3_stmt* stmt)
{
    const QString message = QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(stmt)));
    Park();
    throw EDatabaseError(message);
}

void ResultCursor::seek(qint64 index)
{
    if (stmtPos_ > index)
        Park();
    while (stmtPos_ < index)
        if (!step())
            return;
}

ResultCursor::Block* ResultCursor::block(qint64 b)
{
    const qint64 start = b * BlockRows;
    if (count_ >= 0 && start >= count_)
        return nullptr;
    seek(start);
    if (stmtPos_ != start)
        return nullptr;  // the result ended before this block
    std::vector<Row> rows;
    rows.reserve(BlockRows);
    while (qint64(rows.size()) < BlockRows && step())
        rows.push_back(Decode(stmt_, int(fields_.size())));
    return store(b, std::move(rows));
}

// --- keyed results -------------------------------------------------------------------------

bool ResultCursor::takenBefore(qint64 rowId, qint64 skipped) const
{
    // Rows in rowid order are recognised by rowid, which stays right whatever the grid changed;
    // in any other order by counting the rows the grid has not written, whose order stays.
    if (ascending_ && yieldedAny_)
        return rowId <= lastRowId_;
    return skipped < passed_;
}

bool ResultCursor::touched(qint64 rowId) const
{
    return !touched_.empty() && touched_.count(rowId);
}

bool ResultCursor::takeKey(qint64 rowId)
{
    if (touched(rowId))
        return false;  // written by the grid: it already has its place
    if (yieldedAny_ && rowId <= lastRowId_)
        ascending_ = false;
    lastRowId_ = yieldedAny_ ? std::max(lastRowId_, rowId) : rowId;
    yieldedAny_ = true;
    keys_.push_back(rowId);
    ++passed_;
    return true;
}

void ResultCursor::noteWritten(qint64 rowId)
{
    // A row the statement gave that the grid now writes leaves the count of passed rows.
    if (touched_.insert(rowId).second)
        --passed_;
}

void ResultCursor::resumeKeyed()
{
    // The statement starts again from its first row: pass over what was taken before.
    rerun_ = false;
    const int last = int(fields_.size()) - 1;
    for (qint64 skipped = 0;;) {
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_DONE) {
            done_ = true;
            sqlite3_reset(stmt_);
            return;
        }
        if (rc != SQLITE_ROW)
            fail(stmt_);
        const qint64 rowId = sqlite3_column_int64(stmt_, last);
        if (touched(rowId))
            continue;
        if (!takenBefore(rowId, skipped++)) {
            onRow_ = true;
            return;
        }
    }
}

bool ResultCursor::stepKeyed(Row* decoded)
{
    const int last = int(fields_.size()) - 1;
    for (;;) {
        if (done_)
            return false;
        if (rerun_)
            resumeKeyed();
        if (done_)
            return false;
        if (!onRow_) {
            const int rc = sqlite3_step(stmt_);
            if (rc == SQLITE_DONE) {
                done_ = true;
                sqlite3_reset(stmt_);  // the end is known; release the read lock at once
                return false;
            }
            if (rc != SQLITE_ROW)
                fail(stmt_);
        }
        onRow_ = false;
        if (!takeKey(sqlite3_column_int64(stmt_, last)))
            continue;
        if (decoded)
            *decoded = Decode(stmt_, int(fields_.size()));
        return true;
    }
}

bool ResultCursor::scanKeys()
{
    // Only rowids are needed to reach the end: the rows come by rowid when they are shown.
    KeyScan prepare = std::move(keyScan_);
    keyScan_ = {};
    sqlite3_stmt* keys = prepare ? prepare() : nullptr;
    if (!keys)
        return false;
    struct Finalizer {
        sqlite3_stmt* stmt;
        ~Finalizer() { sqlite3_finalize(stmt); }
    } guard{keys};
    sqlite3_reset(stmt_);
    onRow_ = false;
    rerun_ = false;
    qint64 skipped = 0;
    bool passing = passed_ > 0;
    for (;;) {
        const int rc = sqlite3_step(keys);
        if (rc == SQLITE_DONE)
            break;
        if (rc != SQLITE_ROW) {
            rerun_ = true;  // what was taken so far stays; the main statement goes on from there
            const QString message = QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(keys)));
            throw EDatabaseError(message);
        }
        const qint64 rowId = sqlite3_column_int64(keys, 0);
        if (passing && !touched(rowId)) {
            if (takenBefore(rowId, skipped++))
                continue;
            passing = false;
        }
        takeKey(rowId);
    }
    done_ = true;
    return true;
}

ResultCursor::Block* ResultCursor::keyedBlock(qint64 b)
{
    const qint64 start = b * BlockRows;
    const qint64 end = start + BlockRows;
    // Read on until the block's rows have rowids, decoding those that arrive now.
    std::vector<Row> fresh;
    qint64 freshStart = -1;
    while (!done_ && keys_.size() < end) {
        const qint64 pos = keys_.size();
        Row row;
        if (!stepKeyed(pos >= start ? &row : nullptr))
            break;
        if (pos >= start) {
            if (freshStart < 0)
                freshStart = pos;
            fresh.push_back(std::move(row));
        }
    }
    const qint64 stop = std::min<qint64>(end, keys_.size());
    if (start >= stop)
        return nullptr;
    // Rows passed before are left empty here and read when they are asked for.
    std::vector<Row> rows(size_t(stop - start));
    if (freshStart >= 0)
        std::move(fresh.begin(), fresh.end(), rows.begin() + (freshStart - start));
    return store(b, std::move(rows));
}

void ResultCursor::ReplaceRow(qint64 index, Row row)
{
    const qint64 rowId = row.back().toLongLong();
    noteWritten(keys_.at(index));
    keys_.set(index, rowId);
    touched_.insert(rowId);
    auto found = blocks_.find(index / BlockRows);
    if (found != blocks_.end() && index % BlockRows < qint64(found->second.rows.size()))
        found->second.rows[index % BlockRows] = std::move(row);
}

void ResultCursor::InsertRow(qint64 index, Row row)
{
    const qint64 rowId = row.back().toLongLong();
    keys_.insert(index, rowId);
    touched_.insert(rowId);
    blocks_.clear();
    lru_.clear();
}

void ResultCursor::RemoveRow(qint64 index)
{
    noteWritten(keys_.at(index));
    keys_.erase(index);
    blocks_.clear();
    lru_.clear();
}
