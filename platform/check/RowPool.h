#pragma once
// Decoded rows of one result as a multiset in which a row is found by any row equal to it
// within the tolerance: for the rows of two results that have not met their partner yet.
#include "check/RowDigest.h"
#include <QHash>
#include <vector>

class RowPool {
public:
    struct Entry {
        TRow row;
        RowDigest::Values values;  // the row's values, pointing into row
        qint64 count = 0;
        qint64 first = 0;  // where it first came in its result
    };

    explicit RowPool(int columns) : columns_(columns), hasher_(columns) {}
    // Adds count times the row (of at least the pool's columns), the index-th of its result.
    void Add(TRow row, qint64 index, qint64 count = 1);
    // Takes one row equal to values within the tolerance out of the pool; false when none is.
    bool Take(const RowDigest::Values& values);
    // Takes out of both pools the rows they share, as many times as both hold them.
    void CancelWith(RowPool& other);
    // Rows held, repeats counted, and distinct rows held.
    qint64 Size() const { return size_; }
    qint64 Distinct() const { return qint64(slots_.size() - free_.size()); }
    bool Empty() const { return size_ == 0; }
    // The rows held, in the order they first came.
    std::vector<const Entry*> Left() const;

private:
    void drop(int slot);
    int find(const RowDigest::Values& values);

    int columns_;
    RowDigest::RowHasher hasher_;
    std::vector<Entry> slots_;
    std::vector<int> free_;
    QHash<quint64, int> exact_;                    // by fine hash
    QHash<quint64, std::vector<int>> partitions_;  // by partition hash
    std::vector<quint64> near_;
    qint64 size_ = 0;
};
