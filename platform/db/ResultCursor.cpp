#include "db/ResultCursor.h"
#include "db/StoredSource.h"
#include "db/Session.h"
#include <algorithm>

ResultCursor::ResultCursor(sqlite3_stmt* stmt, std::vector<TField> fields)
    : source_(std::make_unique<StoredSource>(stmt, std::move(fields), BlockRows))
{
    Session->RegisterCursor(this);
}

ResultCursor::ResultCursor(sqlite3_stmt* stmt, std::vector<TField> fields, KeyedTable& table, LivePlan plan)
{
    auto keyed = std::make_unique<KeyedSource>(stmt, std::move(fields), table, std::move(plan));
    keyed_ = keyed.get();
    source_ = std::move(keyed);
    Session->RegisterCursor(this);
}

ResultCursor::~ResultCursor()
{
    Session->UnregisterCursor(this);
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
    if (!rows) {
        Session->ReleaseWhenIdle();
        rows = cache_.Store(b, source_->ReadBlock(b * BlockRows, BlockRows));
        if (wholeIndex_ / BlockRows == b)
            forgetWhole(wholeIndex_);  // shown anew: it may show another row now
    }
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

void ResultCursor::fill(qint64 index, Row& row)
{
    Session->ReleaseWhenIdle();
    const qint64 before = qint64(RowBlockCache::BytesOf(row));
    row.clear();
    source_->FillRow(index, row);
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
        Session->ReleaseWhenIdle();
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
    Session->ReleaseWhenIdle();
    return source_->Count();
}

void ResultCursor::ReplaceRow(qint64 index, Row row)
{
    forgetWhole(index);
    keyed_->ReplaceRow(index, row.back().toLongLong());
    if (Row* cached = cache_.CachedRow(index)) {
        const qint64 before = qint64(RowBlockCache::BytesOf(*cached));
        *cached = std::move(row);
        cache_.Grew(index, qint64(RowBlockCache::BytesOf(*cached)) - before);
    }
}

void ResultCursor::InsertRow(qint64 index, Row row)
{
    keyed_->InsertRow(index, row.back().toLongLong());
    cache_.Clear();
    forgetWhole(wholeIndex_);
}

void ResultCursor::RemoveRow(qint64 index)
{
    keyed_->RemoveRow(index);
    cache_.Clear();
    forgetWhole(wholeIndex_);
}
