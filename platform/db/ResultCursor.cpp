#include "db/ResultCursor.h"
#include "db/Session.h"
#include <sqlite3.h>

ResultCursor::ResultCursor(sqlite3_stmt* stmt, std::vector<TField> fields, RowReader reread)
    : stmt_(stmt), fields_(std::move(fields)), reread_(std::move(reread))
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

const ResultCursor::Block* ResultCursor::store(qint64 b, std::vector<Row> rows)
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
    const Block* blk;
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
    return offset < qint64(blk->rows.size()) ? &blk->rows[offset] : nullptr;
}

qint64 ResultCursor::KnownCount() const
{
    if (Keyed())
        return done_ ? qint64(keys_.size()) : -1;
    return count_;
}

qint64 ResultCursor::Count()
{
    if (Keyed()) {
        while (!done_ && stepKeyed(nullptr)) {
        }
        return qint64(keys_.size());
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
    const QString message = QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(stmt_)));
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

const ResultCursor::Block* ResultCursor::block(qint64 b)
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

void ResultCursor::resumeKeyed()
{
    // The statement starts again from its first row: pass over what was taken before. Rows
    // in rowid order are passed by rowid, which stays right whatever the grid changed.
    rerun_ = false;
    const int last = int(fields_.size()) - 1;
    qint64 skipped = 0;
    for (;;) {
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_DONE) {
            done_ = true;
            sqlite3_reset(stmt_);
            return;
        }
        if (rc != SQLITE_ROW)
            break;
        if (ascending_ ? sqlite3_column_int64(stmt_, last) > lastRowId_ : skipped >= stepped_) {
            onRow_ = true;
            return;
        }
        ++skipped;
    }
    const QString message = QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(stmt_)));
    Park();
    throw EDatabaseError(message);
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
            if (rc != SQLITE_ROW) {
                const QString message = QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(stmt_)));
                Park();
                throw EDatabaseError(message);
            }
        }
        onRow_ = false;
        const qint64 rowId = sqlite3_column_int64(stmt_, last);
        ++stepped_;
        if (touched_.count(rowId))
            continue;  // written by the grid: it already has its place
        if (yieldedAny_ && rowId <= lastRowId_)
            ascending_ = false;
        lastRowId_ = yieldedAny_ ? std::max(lastRowId_, rowId) : rowId;
        yieldedAny_ = true;
        keys_.push_back(rowId);
        if (decoded)
            *decoded = Decode(stmt_, int(fields_.size()));
        return true;
    }
}

const ResultCursor::Block* ResultCursor::keyedBlock(qint64 b)
{
    const qint64 start = b * BlockRows;
    const qint64 end = start + BlockRows;
    // Read on until the block's rows have rowids, decoding those that arrive now.
    std::vector<Row> fresh;
    qint64 freshStart = -1;
    while (!done_ && qint64(keys_.size()) < end) {
        const qint64 pos = qint64(keys_.size());
        Row row;
        if (!stepKeyed(pos >= start ? &row : nullptr))
            break;
        if (pos >= start) {
            if (freshStart < 0)
                freshStart = pos;
            fresh.push_back(std::move(row));
        }
    }
    const qint64 stop = std::min<qint64>(end, qint64(keys_.size()));
    if (start >= stop)
        return nullptr;
    std::vector<Row> rows;
    rows.reserve(stop - start);
    for (qint64 p = start; p < stop; ++p) {
        if (freshStart >= 0 && p >= freshStart) {
            rows.push_back(std::move(fresh[p - freshStart]));
            continue;
        }
        Row row;
        if (!reread_(keys_[p], row)) {
            // Gone from the table behind our back: its place stays, empty.
            row.assign(fields_.size(), QVariant());
            row.back() = qlonglong(keys_[p]);
        }
        rows.push_back(std::move(row));
    }
    return store(b, std::move(rows));
}

void ResultCursor::ReplaceRow(qint64 index, Row row)
{
    const qint64 rowId = row.back().toLongLong();
    keys_.at(index) = rowId;
    touched_.insert(rowId);
    auto found = blocks_.find(index / BlockRows);
    if (found != blocks_.end() && index % BlockRows < qint64(found->second.rows.size()))
        found->second.rows[index % BlockRows] = std::move(row);
}

void ResultCursor::InsertRow(qint64 index, Row row)
{
    const qint64 rowId = row.back().toLongLong();
    keys_.insert(keys_.begin() + index, rowId);
    touched_.insert(rowId);
    blocks_.clear();
    lru_.clear();
}

void ResultCursor::RemoveRow(qint64 index)
{
    keys_.erase(keys_.begin() + index);
    blocks_.clear();
    lru_.clear();
}
