/*
 * Keeps the block map, the recency list and the byte total in step: Store and Grew add the same
 * amount to a block and to the total, so dropping the block takes off exactly what it added.
 */
#include "db/RowBlockCache.h"

std::vector<TRow>* RowBlockCache::Find(qint64 b)
{
    auto found = blocks_.find(b);
    if (found == blocks_.end())
        return nullptr;
    // Splicing moves the node without invalidating lruPos.
    lru_.splice(lru_.begin(), lru_, found->second.lruPos);
    return &found->second.rows;
}

size_t RowBlockCache::BytesOf(const TRow& row)
{
    // Nulls and numbers sit inside the QVariant; text, blobs and previews add what they hold
    // outside it.
    size_t bytes = size_t(row.size()) * sizeof(QVariant);
    for (const QVariant& v : row) {
        switch (v.typeId()) {
        case QMetaType::UnknownType:
        case QMetaType::LongLong:
        case QMetaType::Double:
            break;
        case QMetaType::QString:
            bytes += size_t(static_cast<const QString*>(v.constData())->size()) * sizeof(QChar);
            break;
        case QMetaType::QByteArray:
            bytes += size_t(static_cast<const QByteArray*>(v.constData())->size());
            break;
        default:
            if (IsPreview(v))
                bytes += sizeof(TCellPreview) + size_t(static_cast<const TCellPreview*>(v.constData())->Head.size()) * sizeof(QChar);
        }
    }
    return bytes;
}

void RowBlockCache::dropOldest()
{
    const auto oldest = blocks_.find(lru_.back());
    bytes_ -= oldest->second.bytes;
    blocks_.erase(oldest);
    lru_.pop_back();
}

std::vector<TRow>* RowBlockCache::Store(qint64 b, std::vector<TRow> rows)
{
    if (rows.empty())
        return nullptr;
    size_t bytes = 0;
    for (const TRow& row : rows)
        bytes += BytesOf(row);
    // A screen may span a few blocks: those stay whatever they hold.
    constexpr size_t KeptAnyway = 4;
    // Too many bytes drop blocks only while at least 4 are cached: with 3, a fourth goes in
    // however big it is.
    while (!lru_.empty() && (blocks_.size() >= MaxBlocks || (bytes_ + bytes > MaxBytes && blocks_.size() >= KeptAnyway)))
        dropOldest();
    // b must not be cached yet, or lru_ would list it twice; callers check with Find or Has.
    lru_.push_front(b);
    Block& stored = blocks_[b];
    stored.rows = std::move(rows);
    stored.bytes = bytes;
    stored.lruPos = lru_.begin();
    bytes_ += bytes;
    return &stored.rows;
}

TRow* RowBlockCache::CachedRow(qint64 index)
{
    // Unlike Find, leaves the block's place in lru_ alone.
    auto found = blocks_.find(index / BlockRows);
    if (found == blocks_.end() || index % BlockRows >= qint64(found->second.rows.size()))
        return nullptr;
    return &found->second.rows[index % BlockRows];
}

void RowBlockCache::Grew(qint64 index, qint64 bytes)
{
    auto found = blocks_.find(index / BlockRows);
    if (found == blocks_.end())
        return;
    // bytes is negative when a row shrank, so the sum is signed.
    found->second.bytes = size_t(qint64(found->second.bytes) + bytes);
    bytes_ = size_t(qint64(bytes_) + bytes);
}

void RowBlockCache::Clear()
{
    blocks_.clear();
    lru_.clear();
    bytes_ = 0;
}
