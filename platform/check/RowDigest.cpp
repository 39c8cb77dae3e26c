#include "check/RowDigest.h"
#include <QHash>
#include <bit>
#include <cmath>
#include <QAnyStringView>
#include <cstring>
#include <limits>
#include <string>

namespace RowDigest {

namespace {

enum Tag : quint64 { NullTag = 1, NumberTag, IntegerTag, TextTag, BlobTag, CoarseTag };

constexpr quint64 Golden = 0x9E3779B97F4A7C15ull;

quint64 tagged(Tag tag, quint64 value)
{
    return Mix(value ^ (quint64(tag) * Golden));
}

quint64 bytesHash(Tag tag, const void* data, size_t bytes)
{
    return tagged(tag, qHashBits(data, bytes, size_t(tag)));
}

// A real's bits rounded to keepBits of mantissa: a bucket spans 2^-keepBits of its values. Rounding, not cutting: round values (1,
// 0.5, 100) lie in a bucket's middle, so results a rounding error off them share its hash.
// Zero, subnormals, infinities stay exact.
quint64 quantised(double d, int keepBits)
{
    if (d == 0)
        return 0;  // -0 and +0
    const quint64 bits = std::bit_cast<quint64>(d);
    const int exponent = int((bits >> 52) & 0x7ff);
    if (exponent == 0 || exponent == 0x7ff)
        return bits;
    const quint64 drop = quint64(1) << (52 - keepBits);
    const quint64 rounded = (bits + drop / 2) & ~(drop - 1);  // may carry into the exponent
    return ((rounded >> 52) & 0x7ff) == 0x7ff ? bits & ~(drop - 1) : rounded;
}

// 30 bits: the values of a bucket lie at most 2^-30 (9.3e-10) apart relative to the larger,
// within the tolerance (a bucket around a power of two reaches only half as far below it).
constexpr int FineBits = 30;
constexpr int CoarseBits = 20;

quint64 integerFine(qint64 v)
{
    const double d = double(v);
    const quint64 q = quantised(d, FineBits);
    // A real rounded into the same bucket stands within the tolerance of it; an integer the
    // bucket would join with its neighbours keeps its own hash.
    if (qint64(d) == v && q == std::bit_cast<quint64>(d == 0 ? 0.0 : d))
        return tagged(NumberTag, q);
    return tagged(IntegerTag, quint64(v));
}

using Kind = CheckedValue::Kind;

// Text hashes its bytes in the stream's encoding: both sides of a comparison come from one engine.
quint64 fineHash(const CheckedValue& value)
{
    switch (value.kind) {
    case Kind::Integer:
        return integerFine(value.integer);
    case Kind::Real:
        return tagged(NumberTag, quantised(value.real, FineBits));
    case Kind::Utf8:
        return bytesHash(TextTag, value.data, size_t(value.size));
    case Kind::Utf16:
        return bytesHash(TextTag, value.data, size_t(value.size) * sizeof(char16_t));
    case Kind::Blob:
        return bytesHash(BlobTag, value.data, size_t(value.size));
    case Kind::Null:
        break;
    }
    return tagged(NullTag, 0);
}

// The coarse bucket of a number, taken from its fine bucket so that a fine hash decides the
// partition. A bucket spans ~2^-20 of its values, so numbers within the tolerance share it or lie
// in two neighbouring ones; subnormals share the smallest normal's bucket.
quint64 coarseBucket(double d)
{
    if (d != 0 && std::fabs(d) < std::numeric_limits<double>::min())
        d = std::copysign(std::numeric_limits<double>::min(), d);
    return quantised(quantised(d, FineBits), CoarseBits);
}

bool isNumber(const CheckedValue& value)
{
    return value.kind == Kind::Integer || value.kind == Kind::Real;
}

double numberOf(const CheckedValue& value)
{
    return value.kind == Kind::Integer ? double(value.integer) : value.real;
}

quint64 partitionTerm(quint64 bucketOrFine, bool number, quint64 place)
{
    return Mix((number ? tagged(CoarseTag, bucketOrFine) : bucketOrFine) + place);
}

bool numbersEqual(double x, double y)
{
    if (x == y || (x != x && y != y))  // a NaN (from a server) equals a NaN, as there
        return true;
    if (!std::isfinite(x) || !std::isfinite(y))
        return false;
    return std::fabs(x - y) <= RealTolerance * std::max(std::fabs(x), std::fabs(y));
}

// Text as a collation compares it: RTRIM without its trailing spaces, NOCASE with ASCII
// capitals (only those) made small. Char is the encoding's code unit.
template <typename Char>
quint64 collatedHash(const Char* text, qsizetype length, Collation collation)
{
    if (collation == Collation::RTrim)
        while (length > 0 && text[length - 1] == Char(' '))
            --length;
    if (collation != Collation::NoCase)
        return bytesHash(TextTag, text, size_t(length) * sizeof(Char));
    std::basic_string<Char> folded(text, size_t(length));
    for (Char& c : folded)
        if (c >= Char('A') && c <= Char('Z'))
            c = Char(c - Char('A') + Char('a'));
    return bytesHash(TextTag, folded.data(), size_t(length) * sizeof(Char));
}

}  // namespace

quint64 Mix(quint64 x)
{
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBull;
    x ^= x >> 31;
    return x;
}

bool ValuesEqual(const CheckedValue& a, const CheckedValue& b)
{
    if (isNumber(a) && isNumber(b)) {
        if (a.kind == Kind::Integer && b.kind == Kind::Integer)
            return a.integer == b.integer;
        return numbersEqual(numberOf(a), numberOf(b));
    }
    const auto text = [](const CheckedValue& v) {
        return v.kind == Kind::Utf8 ? QAnyStringView(QUtf8StringView(static_cast<const char*>(v.data), v.size))
                                    : QAnyStringView(QStringView(static_cast<const char16_t*>(v.data), v.size));
    };
    switch (a.kind) {
    case Kind::Null:
        return b.kind == Kind::Null;
    case Kind::Blob:
        return b.kind == Kind::Blob && a.size == b.size && (a.size == 0 || std::memcmp(a.data, b.data, size_t(a.size)) == 0);
    case Kind::Utf8:
    case Kind::Utf16:
        if (b.kind != Kind::Utf8 && b.kind != Kind::Utf16)
            return false;
        if (a.kind == b.kind)
            return a.size == b.size
                   && (a.size == 0 || std::memcmp(a.data, b.data, size_t(a.size) * (a.kind == Kind::Utf8 ? 1 : 2)) == 0);
        return QAnyStringView::compare(text(a), text(b)) == 0;
    default:
        return false;
    }
}

bool RowsEqual(const Values& a, const Values& b, int columns)
{
    for (int i = 0; i < columns; ++i)
        if (!ValuesEqual(a[i], b[i]))
            return false;
    return true;
}

void RowHasher::Hash(const std::vector<CheckedValue>& row)
{
    fine_ = 0;
    partition_ = 0;
    for (int i = 0; i < int(terms_.size()); ++i) {
        const CheckedValue& value = row[i];
        const quint64 place = quint64(i + 1) * Golden;
        const quint64 fine = fineHash(value);
        const bool number = isNumber(value);
        reals_[i] = value.kind == Kind::Real;
        terms_[i] = Mix(fine + place);
        fine_ += terms_[i];
        parts_[i] = partitionTerm(number ? coarseBucket(numberOf(value)) : fine, number, place);
        partition_ += parts_[i];
    }
}

void RowHasher::PartitionsNear(const Values& values, std::vector<quint64>& out) const
{
    // Sums of column shares, each number's own bucket or its neighbour's; a row with more
    // numbers by an edge than this looks in their first combinations only.
    constexpr size_t MostCombinations = 64;
    std::vector<quint64>& sums = out;
    sums.assign(1, partition_);
    for (int i = 0; i < int(parts_.size()); ++i) {
        if (!isNumber(values[i]))
            continue;
        const double d = numberOf(values[i]);
        const quint64 own = coarseBucket(d);
        // Every number within the tolerance of d lies between these; the buckets are monotone.
        for (const double bound : {d * (1 - RealTolerance), d / (1 - RealTolerance)}) {
            const quint64 bucket = coarseBucket(bound);
            if (bucket == own || !std::isfinite(bound))
                continue;
            const quint64 place = quint64(i + 1) * Golden;
            const quint64 shift = partitionTerm(bucket, true, place) - parts_[i];
            for (size_t k = 0, n = sums.size(); k < n && sums.size() < MostCombinations; ++k)
                sums.push_back(sums[k] + shift);
        }
    }
    for (quint64& sum : sums)
        sum = Mix(sum);
}

quint64 KeyHash(const CheckedValue& value, Collation collation)
{
    switch (value.kind) {
    case Kind::Integer: {
        const qint64 v = value.integer;
        const double d = double(v);
        return qint64(d) == v ? tagged(NumberTag, std::bit_cast<quint64>(d == 0 ? 0.0 : d)) : tagged(IntegerTag, quint64(v));
    }
    case Kind::Real: {
        const double d = value.real;
        return tagged(NumberTag, std::bit_cast<quint64>(d == 0 ? 0.0 : d));
    }
    case Kind::Utf8:
        return collatedHash(static_cast<const char*>(value.data), value.size, collation);
    case Kind::Utf16:
        return collatedHash(static_cast<const char16_t*>(value.data), value.size, collation);
    default:
        return fineHash(value);
    }
}

void ResultDigest::Add(const RowHasher& row)
{
    ++count_;
    const int p = PartitionOf(row.Partition());
    ++counts_[p];
    sums_[p] += row.Fine();
    for (int c = 0; c < int(without_.size()); ++c) {
        without_[c] += row.Without(c);
        reals_[c] |= row.Real(c);
    }
}

}  // namespace RowDigest
