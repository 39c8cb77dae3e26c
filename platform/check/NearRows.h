#pragma once
// Rows of one result that met no partner by their hash, held compactly for matching within
// the tolerance: the row's partition hash, which stands for its values but for the numbers'
// low bits, and its numbers themselves. A row equal within the tolerance lies in the same
// partition or one PartitionsNear names, and its numbers confirm it.
#include "check/RowDigest.h"
#include <vector>

class NearRows {
    static constexpr quint32 Free = ~quint32(0);

public:
    explicit NearRows(int columns) : columns_(columns) {}
    // Where a row may come at most.
    static constexpr qint64 MostPlaces = Free - 1;
    // Adds the row hashed into h (its values), the index-th of its result (at most MostPlaces).
    void Add(const RowDigest::RowHasher& h, const RowDigest::Values& values, qint64 index);
    // Takes out one row equal within the tolerance to the row hashed into h; false when none is.
    bool Take(const RowDigest::RowHasher& h, const RowDigest::Values& values);
    bool Empty() const { return size_ == 0; }
    qint64 Size() const { return size_; }
    // About what the rows held take, in bytes.
    qsizetype Bytes() const;
    // Where the rows held came in their result, in order.
    std::vector<qint64> Places() const;

private:
    struct Slot {
        quint64 partition = 0;
        quint32 index = Free;
        qint32 next = -1;  // the next slot of the same partition
    };
        // A partition's first slot, in an open-addressing table.
    struct Head {
        quint64 partition = 0;
        qint32 slot = -1;  // -1: free
    };
    size_t probe(quint64 partition) const;
    void setHead(quint64 partition, int slot);
    void eraseHead(size_t at);
    bool matches(int slot, const RowDigest::Values& values) const;
    void unlink(int slot);

    int columns_;
    std::vector<Slot> slots_;
    // Each slot's values as far as the partition hash leaves them open: their kinds, and the
    // bits of the numbers among them; columns_ a slot.
    std::vector<CheckedValue::Kind> kinds_;
    std::vector<quint64> bits_;
    std::vector<int> free_;
    std::vector<Head> heads_ = std::vector<Head>(64);
    size_t headCount_ = 0;
    std::vector<quint64> near_;
    qint64 size_ = 0;
};
