#include "db/ResultCursor.h"
#include "db/Session.h"
#include <algorithm>

ResultCursor::ResultCursor(TSession& session, std::unique_ptr<RowSource> source)
    : session_(session), source_(std::move(source)), keyed_(dynamic_cast<EditableSource*>(source_.get()))
{
    session_.RegisterCursor(this);
}

ResultCursor::~ResultCursor()
{
    session_.UnregisterCursor(this);
}

const ResultCursor::Row* ResultCursor::RowAt(qint64 index)
{
    if (index < 0)
        return nullptr;
    const qint64 known = KnownCount();
    if (known >= 0 && index >= known)
        return nullptr;
    const qint64 b = index / BlockRows;
    std::vector<Row>* rows = cache_.Find(b);
    if (!rows)
        rows = readBlocks(b);
    if (!rows)
        return nullptr;
    const qint64 offset = index % BlockRows;
    if (offset >= qint64(rows->size()))
        return nullptr;
    Row& row = (*rows)[offset];
    if (row.empty())
        fill(index, row);
    return &row;
}

std::vector<ResultCursor::Row>* ResultCursor::readBlocks(qint64 b)
{
    // Each read of the file after the program was idle costs locks and a look at the journal,
    // more than decoding a page of rows: going on from the last block, the read takes more.
    // Stored rows are read without the file.
    const bool inOrder = b == lastBlockRead_ + 1;
    qint64 blocks = 1;
    if (inOrder && parked_ && keyed_) {
        readAhead_ = std::min(readAhead_ * 2, MaxReadAhead);
        blocks = readAhead_;
    } else if (!inOrder) {
        readAhead_ = 1;
    }
    while (blocks > 1 && cache_.Has(b + blocks - 1))
        --blocks;
    session_.ReleaseWhenIdle();
    std::vector<Row> read = fromSource([&] { return source_->ReadBlock(b * BlockRows, blocks * BlockRows); });
    if (std::any_of(read.begin(), read.end(), [](const Row& row) { return std::any_of(row.begin(), row.end(), IsPreview); }))
        readAhead_ = 1;
    parked_ = false;
    // The later blocks first, so that the one asked for is the most recently used and no
    // byte bound of the cache drops it.
    const qint64 got = std::min<qint64>(blocks, (qint64(read.size()) + BlockRows - 1) / BlockRows);
    std::vector<Row>* first = nullptr;
    for (qint64 i = got - 1; i >= 0; --i) {
        const auto from = read.begin() + i * BlockRows;
        const auto to = i + 1 < got ? from + BlockRows : read.end();
        std::vector<Row>* stored = i > 0 && cache_.Has(b + i) ? nullptr
            : cache_.Store(b + i, {std::make_move_iterator(from), std::make_move_iterator(to)});
        if (i == 0)
            first = stored;
        if (wholeIndex_ >= 0 && wholeIndex_ / BlockRows == b + i)
            forgetWhole(wholeIndex_);  // shown anew: it may show another row now
    }
    if (got > 0)
        lastBlockRead_ = b + got - 1;
    return first;
}

void ResultCursor::fill(qint64 index, Row& row)
{
    session_.ReleaseWhenIdle();
    const qint64 before = qint64(RowBlockCache::BytesOf(row));
    row.clear();
    fromSource([&] { source_->FillRow(index, row); });  // on a start over, row goes with the cache
    cache_.Grew(index, qint64(RowBlockCache::BytesOf(row)) - before);
    forgetWhole(index);
}

ResultCursor::Row ResultCursor::WholeRow(qint64 index)
{
    const Row* shown = RowAt(index);
    if (!shown)
        return {};
    if (std::none_of(shown->begin(), shown->end(), IsPreview))
        return *shown;
    if (wholeIndex_ != index) {
        session_.ReleaseWhenIdle();
        try {
            whole_ = source_->WholeRow(index, *shown);
        } catch (const EDatabaseError&) {
            // What is shown is out of date: the row shows as the table holds it now.
            if (Row* cached = keyed_ ? cache_.CachedRow(index) : nullptr)
                fill(index, *cached);
            throw;
        }
        wholeIndex_ = index;
    }
    return whole_;
}

void ResultCursor::forgetWhole(qint64 index)
{
    if (index == wholeIndex_) {
        wholeIndex_ = -1;
        whole_ = {};
    }
}

qint64 ResultCursor::Count()
{
    session_.ReleaseWhenIdle();
    return fromSource([&] { return source_->Count(); });
}

void ResultCursor::startedOver()
{
    ForgetRows();
    lastBlockRead_ = -1;
    readAhead_ = 1;
    ++runs_;
    if (OnStartedOver)
        OnStartedOver();
}

void ResultCursor::ReadOnUntil(qint64 sliceEndNs)
{
    const qint64 end = std::min(sliceEndNs, readOnUntilNs_);
    try {
        readingOn_ = source_->ReadOn([&] { return session_.NowNs() >= end; });
    } catch (const EDatabaseError&) {
        readingOn_ = false;  // the read that asks for these rows meets the failure again
    }
    // Done reading on, or out of time: nothing of the read stays.
    if (!readingOn_ || session_.NowNs() >= readOnUntilNs_)
        Park();
    if (KnownCount() >= 0 && OnEndReached)
        OnEndReached();
}

void ResultCursor::ReplaceRow(qint64 index, Row row)
{
    forgetWhole(index);
    keyed_->ReplaceRow(index, row);
    if (Row* cached = cache_.CachedRow(index)) {
        const qint64 before = qint64(RowBlockCache::BytesOf(*cached));
        *cached = std::move(row);
        cache_.Grew(index, qint64(RowBlockCache::BytesOf(*cached)) - before);
    }
}

void ResultCursor::InsertRow(qint64 index, Row row)
{
    keyed_->InsertRow(index, row);
    cache_.Clear();
    forgetWhole(wholeIndex_);
}

void ResultCursor::RemoveRow(qint64 index)
{
    keyed_->RemoveRow(index);
    cache_.Clear();
    forgetWhole(wholeIndex_);
}
