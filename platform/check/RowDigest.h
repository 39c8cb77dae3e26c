#pragma once
// Hashes of result rows, for comparing two results as multisets of rows without keeping them.
// Values are equal as the engines compare them, except that reals (and a real beside an integer)
// are equal within a relative RealTolerance. Equal fine hashes mean equal rows (but for 64-bit
// collisions); rows equal within the tolerance may still hash apart when their reals straddle
// a bucket's edge, which is why a difference found by hashes is confirmed by RowsEqual.
// Hashes of text hold the bytes of its encoding: compare hashes only of rows read alike.
#include "db/TaskCheck.h"
#include <QtGlobal>
#include <vector>

namespace RowDigest {

constexpr double RealTolerance = 1e-9;

using Values = std::vector<CheckedValue>;

quint64 Mix(quint64 x);

// Whether two values are equal by the check's rules: NULL equals NULL, text and blobs by their
// bytes, integers exactly, reals (and a real beside an integer) within the tolerance; an
// infinity equals only itself.
bool ValuesEqual(const CheckedValue& a, const CheckedValue& b);
// The same for a row's first columns.
bool RowsEqual(const Values& a, const Values& b, int columns);

// The hashes of a row's first columns.
class RowHasher {
public:
    explicit RowHasher(int columns) : terms_(columns), parts_(columns), reals_(columns) {}
    void Hash(const std::vector<CheckedValue>& row);
    // Stands for the row's values in order: what the multiset digests add up.
    quint64 Fine() const { return Mix(fine_); }
    // The same with numbers quantised coarsely: rows of one fine hash always share it, rows
    // equal within the tolerance share it unless a number lies by its bucket's edge. It picks
    // the partition a row is compared in.
    quint64 Partition() const { return Mix(partition_); }
    // The partition hashes a row equal to the hashed one (values) within the tolerance may
    // have: its own, and for each number by its bucket's edge the neighbouring bucket's too.
    void PartitionsNear(const Values& values, std::vector<quint64>& out) const;
    // The fine hash of the row without one of its columns.
    quint64 Without(int column) const { return Mix(fine_ - terms_[column]); }
    // Whether the column held a real in this row.
    bool Real(int column) const { return reals_[column]; }

private:
    std::vector<quint64> terms_;
    std::vector<quint64> parts_;  // each column's share of partition_
    std::vector<char> reals_;
    quint64 fine_ = 0;
    quint64 partition_ = 0;
};

// A hash of values for telling sort keys apart: equal for values sorted as equal (an integer
// and the same real; text as the collation compares it).
using Collation = KeyCollation;
quint64 KeyHash(const CheckedValue& value, Collation collation);

// A result's rows as a multiset: a count and a sum of fine hashes per partition, and for each
// column the sum of the rows' hashes without that column.
class ResultDigest {
public:
    static constexpr int Partitions = 4096;
    explicit ResultDigest(int columns) : counts_(Partitions), sums_(Partitions), without_(columns), reals_(columns) {}
    void Add(const RowHasher& row);
    static int PartitionOf(quint64 partitionHash) { return int(partitionHash >> 52); }
    qint64 Count() const { return count_; }
    qint64 Count(int partition) const { return counts_[partition]; }
    bool SamePartition(const ResultDigest& other, int partition) const
    {
        return counts_[partition] == other.counts_[partition] && sums_[partition] == other.sums_[partition];
    }
    bool SameWithout(const ResultDigest& other, int column) const { return without_[column] == other.without_[column]; }
    // Whether any row held a real in the column: only reals can be equal with hashes apart.
    bool Reals(int column) const { return reals_[column]; }

private:
    qint64 count_ = 0;
    std::vector<qint64> counts_;
    std::vector<quint64> sums_;
    std::vector<quint64> without_;
    std::vector<char> reals_;
};

}  // namespace RowDigest
