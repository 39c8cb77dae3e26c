#pragma once
// A bounded cache of blocks of rows, the least recently used dropped first: what a result
// keeps in memory whatever its size.
#include "db/RowSource.h"
#include <list>
#include <unordered_map>

class RowBlockCache {
public:
    static constexpr qint64 BlockRows = 16;
    static constexpr size_t MaxBlocks = 128;

    // The cached block b, now the most recently used; nullptr if it is not cached.
    std::vector<TRow>* Find(qint64 b);
    // Keeps rows as block b; nullptr (and nothing kept) for no rows.
    std::vector<TRow>* Store(qint64 b, std::vector<TRow> rows);
    // The row at index if its block is cached.
    TRow* CachedRow(qint64 index);
    void Clear();

private:
    struct Block {
        std::vector<TRow> rows;
        std::list<qint64>::iterator lruPos;
    };
    std::unordered_map<qint64, Block> blocks_;
    std::list<qint64> lru_;  // most recently used first
};
