#include "db/RowBlockCache.h"

std::vector<TRow>* RowBlockCache::Find(qint64 b)
{
    auto found = blocks_.find(b);
    if (found == blocks_.end())
        return nullptr;
    lru_.splice(lru_.begin(), lru_, found->second.lruPos);
    return &found->second.rows;
}

std::vector<TRow>* RowBlockCache::Store(qint64 b, std::vector<TRow> rows)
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
    return &stored.rows;
}

TRow* RowBlockCache::CachedRow(qint64 index)
{
    auto found = blocks_.find(index / BlockRows);
    if (found == blocks_.end() || index % BlockRows >= qint64(found->second.rows.size()))
        return nullptr;
    return &found->second.rows[index % BlockRows];
}

void RowBlockCache::Clear()
{
    blocks_.clear();
    lru_.clear();
}
