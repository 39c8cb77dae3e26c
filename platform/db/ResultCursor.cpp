#include "db/ResultCursor.h"
#include "db/Statement.h"
#include "db/Session.h"
#include <sqlite3.h>
#include <limits>

ResultCursor::ResultCursor(sqlite3_stmt* stmt, std::vector<TField> fields, KeyedAccess keyed)
    : stmt_(stmt), fields_(std::move(fields)), keyed_(std::move(keyed))
{
    Session->RegisterCursor(this);
}

ResultCursor::~ResultCursor()
{
    Session->UnregisterCursor(this);
    sqlite3_finalize(stmt_);
}

sqlite3* ResultCursor::Connection() const
{
    return sqlite3_db_handle(stmt_);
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
    return DecodeRow(stmt, columns);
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
    if (row.empty() && Keyed()) {
        const qint64 rowId = keyAt(index);
        if (vanished_.count(index)) {
            row.assign(fields_.size(), QVariant());  // counted, but gone before it was met
        } else if (!keyed_.Reread(rowId, row)) {
            // Gone from the table behind our back: its place stays, empty.
            row.assign(fields_.size(), QVariant());
            row.back() = qlonglong(rowId);
        }
    }
    return &row;
}

qint64 ResultCursor::KnownCount() const
{
    if (Keyed())
        return done_ ? keyCount() : -1;
    return count_;
}

qint64 ResultCursor::Count()
{
    if (Keyed()) {
        if (!done_ && !endFromTable() && !scanKeys())
            while (!done_ && stepKeyed(nullptr)) {
            }
        return keyCount();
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
    const auto prepare = std::move(keyed_.Scan);
    keyed_.Scan = {};
    Statement keys(prepare ? prepare() : nullptr);
    if (!keys)
        return false;
    sqlite3_reset(stmt_);
    onRow_ = false;
    rerun_ = false;
    qint64 skipped = 0;
    bool passing = passed_ > 0;
    for (;;) {
        bool more = false;
        try {
            more = keys.Step();
        } catch (const EDatabaseError&) {
            rerun_ = true;  // what was taken so far stays; the main statement goes on from there
            throw;
        }
        if (!more)
            break;
        const qint64 rowId = keys.Int64(0);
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

bool ResultCursor::endFromTable()
{
    const auto countAll = std::move(keyed_.CountAll);
    keyed_.CountAll = {};
    if (!countAll || !keyed_.RowIdsFrom || !ascending_)
        return false;
    const qint64 total = countAll();
    if (total < 0)
        return false;
    // Every row of the table is in the result once: those not taken yet form the gap.
    sqlite3_reset(stmt_);
    onRow_ = false;
    rerun_ = false;
    done_ = true;
    gap_ = std::max<qint64>(0, total - keys_.size());
    front_ = yieldedAny_ ? lastRowId_ : std::numeric_limits<qint64>::min();
    back_ = std::numeric_limits<qint64>::max();
    return true;
}

qint64 ResultCursor::keyCount() const
{
    return keys_.size() + gap_ + fromEnd_.size();
}

qint64 ResultCursor::keyAt(qint64 index)
{
    if (index < keys_.size())
        return keys_.at(index);
    if (index - keys_.size() < gap_)
        fillGap(index - keys_.size());
    if (index < keys_.size())
        return keys_.at(index);
    return fromEnd_.at(keyCount() - 1 - index);
}

void ResultCursor::fillGap(qint64 gapIndex)
{
    // From the nearer side, with some rows to spare for the next screen.
    constexpr qint64 Spare = 256;
    const bool backwards = gapIndex >= gap_ / 2;
    const qint64 wanted = std::min(gap_, (backwards ? gap_ - gapIndex : gapIndex + 1) + Spare);
    qint64 found = 0;
    qint64 from = backwards ? back_ : front_;
    while (found < wanted) {
        const qint64 asked = wanted - found;
        const std::vector<qint64> ids = keyed_.RowIdsFrom(from, backwards, asked);
        for (qint64 id : ids) {
            if (backwards ? id <= front_ : id >= back_)
                break;  // the other side's rows: the gap is closed
            from = id;
            if (touched(id))
                continue;  // written by the grid: it already has its place
            (backwards ? fromEnd_ : keys_).push_back(id);
            --gap_;
            ++found;
        }
        if (qint64(ids.size()) < asked || from != ids.back())
            break;  // no more rows on this side
    }
    (backwards ? back_ : front_) = from;
    if (found < wanted) {
        // Fewer rows than counted: another program deleted some. Their places stay, empty and
        // without a rowid (every 64-bit number is a rowid a table may hold).
        for (; found < wanted; ++found, --gap_) {
            vanished_.insert(backwards ? keyCount() - 1 - fromEnd_.size() : keys_.size());
            (backwards ? fromEnd_ : keys_).push_back(0);
        }
    }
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
    const qint64 stop = std::min<qint64>(end, done_ ? keyCount() : keys_.size());
    if (start >= stop)
        return nullptr;
    // Rows passed before are left empty here and read when they are asked for.
    std::vector<Row> rows(size_t(stop - start));
    if (freshStart >= 0)
        std::move(fresh.begin(), fresh.end(), rows.begin() + (freshStart - start));
    return store(b, std::move(rows));
}

void ResultCursor::shiftVanished(qint64 from, qint64 by)
{
    if (vanished_.empty())
        return;
    std::set<qint64> shifted;
    for (qint64 index : vanished_)
        shifted.insert(index < from ? index : index + by);
    vanished_ = std::move(shifted);
}

void ResultCursor::ReplaceRow(qint64 index, Row row)
{
    const qint64 rowId = row.back().toLongLong();
    vanished_.erase(index);
    noteWritten(keyAt(index));
    if (index < keys_.size())
        keys_.set(index, rowId);
    else
        fromEnd_.set(keyCount() - 1 - index, rowId);
    touched_.insert(rowId);
    auto found = blocks_.find(index / BlockRows);
    if (found != blocks_.end() && index % BlockRows < qint64(found->second.rows.size()))
        found->second.rows[index % BlockRows] = std::move(row);
}

void ResultCursor::InsertRow(qint64 index, Row row)
{
    const qint64 rowId = row.back().toLongLong();
    if (index < keyCount())
        keyAt(index);  // the row it goes before has its rowid
    if (index <= keys_.size())
        keys_.insert(index, rowId);
    else
        fromEnd_.insert(keyCount() - index, rowId);
    shiftVanished(index, 1);
    touched_.insert(rowId);
    blocks_.clear();
    lru_.clear();
}

void ResultCursor::RemoveRow(qint64 index)
{
    if (!vanished_.count(index))
        noteWritten(keyAt(index));
    if (index < keys_.size())
        keys_.erase(index);
    else
        fromEnd_.erase(keyCount() - 1 - index);
    vanished_.erase(index);
    shiftVanished(index + 1, -1);
    blocks_.clear();
    lru_.clear();
}
