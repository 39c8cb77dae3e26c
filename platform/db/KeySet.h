#pragma once
// The rowids of a live result in result order, kept compact: a run of consecutive rowids costs
// nothing per row, other rowids one to eight bytes each, depending on how far apart they are.
// Ten million rows of a table read in rowid order take a few kilobytes.
#include <QtGlobal>
#include <string>
#include <vector>

class KeySet {
public:
    qint64 size() const { return sealedCount_ + qint64(tail_.size()); }
    qint64 at(qint64 index) const;
    void push_back(qint64 key);
    void set(qint64 index, qint64 key);
    void insert(qint64 index, qint64 key);
    void erase(qint64 index);
    // The bytes the keys take, for the memory figures.
    size_t MemoryBytes() const;

private:
    static constexpr qint64 ChunkKeys = 4096;
    // A sealed chunk: count keys, either base, base + 1, … (width 0), base, base - 1, …
    // (width -1) or base plus a delta of width bytes each.
    struct Chunk {
        qint64 base = 0;
        qint64 count = 0;
        int width = 0;
        std::string deltas;
    };
    static Chunk encode(const std::vector<qint64>& keys);
    static qint64 keyOf(const Chunk& c, qint64 offset);
    static std::vector<qint64> decode(const Chunk& c);
    // The sealed chunk holding index, with the index inside it; or -1 for the tail.
    qint64 chunkOf(qint64 index, qint64* offset) const;
    // Applies change to the keys of sealed chunk c and stores them again.
    template <typename Change>
    void rewrite(qint64 c, Change change);
    void renumber(size_t from);

    std::vector<Chunk> chunks_;
    std::vector<qint64> starts_;  // index of each sealed chunk's first key
    qint64 sealedCount_ = 0;
    std::vector<qint64> tail_;    // the newest keys, not yet sealed
};
