#include "db/ResultCursor.h"
#include "db/StoredSource.h"
#include "db/Session.h"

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
    }
    if (!rows)
        return nullptr;
    const qint64 offset = index % BlockRows;
    if (offset >= qint64(rows->size()))
        return nullptr;
    Row& row = (*rows)[offset];
    if (row.empty()) {
        Session->ReleaseWhenIdle();
        source_->FillRow(index, row);
        cache_.Grew(index, qint64(RowBlockCache::BytesOf(row)));
    }
    return &row;
}

qint64 ResultCursor::Count()
{
    Session->ReleaseWhenIdle();
    return source_->Count();
}

void ResultCursor::ReplaceRow(qint64 index, Row row)
{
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
}

void ResultCursor::RemoveRow(qint64 index)
{
    keyed_->RemoveRow(index);
    cache_.Clear();
}
