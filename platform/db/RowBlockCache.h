#pragma once
// A bounded cache of blocks of rows, the least recently used dropped first: what a result
// keeps in memory whatever its size, in rows and in bytes (cells may be big).
#include "db/RowSource.h"
#include <list>
#include <unordered_map>

class RowBlockCache {
public:
    static constexpr qint64 BlockRows = 16;
    static constexpr size_t MaxBlocks = 128;
    static constexpr size_t MaxBytes = 16 << 20;  // the blocks just used stay even beyond it

    // The cached block b, now the most recently used; nullptr if it is not cached.
    std::vector<TRow>* Find(qint64 b);
    // Whether block b is cached; its place among the recently used stays.
    bool Has(qint64 b) const { return blocks_.count(b) != 0; }
    // Keeps rows as block b; nullptr (and nothing kept) for no rows.
    std::vector<TRow>* Store(qint64 b, std::vector<TRow> rows);
    // The row at index if its block is cached.
    TRow* CachedRow(qint64 index);
    // What a row takes in memory, about.
    static size_t BytesOf(const TRow& row);
    // The block of index holds this many bytes more (or fewer), after one of its rows was
    // filled or changed.
    void Grew(qint64 index, qint64 bytes);
    void Clear();

private:
    struct Block {
        std::vector<TRow> rows;
        size_t bytes = 0;
        std::list<qint64>::iterator lruPos;
    };

    void dropOldest();
    std::unordered_map<qint64, Block> blocks_;
    std::list<qint64> lru_;  // most recently used first
    size_t bytes_ = 0;
};
