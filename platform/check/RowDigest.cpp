#include "check/RowDigest.h"
#include <QHash>
#include <bit>
#include <cmath>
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

bool exactInteger(double d, qint64* v)
{
    if (!(d >= -9.2e18 && d <= 9.2e18) || d != std::floor(d))
        return false;
    *v = qint64(d);
    return true;
}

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

// Numbers below 2^21 are coarsely quantised whether integer or real: exact for an integer, and
// a real within the tolerance of another shares its bucket but for one time in ~10^3 or more.
// Larger integral numbers keep their own hash, so that large keys still spread over the
// partitions; a non-integral real close to one of them may then land apart from it.
constexpr double CoarseRange = 2097152.0;

quint64 numberPartition(double d)
{
    qint64 v = 0;
    if (std::fabs(d) >= CoarseRange && exactInteger(d, &v))
        return tagged(IntegerTag, quint64(v));
    return tagged(CoarseTag, quantised(d, CoarseBits));
}

quint64 partitionHash(const CheckedValue& value, quint64 fine)
{
    switch (value.kind) {
    case Kind::Integer: {
        const qint64 v = value.integer;
        if (v <= -qint64(CoarseRange) || v >= qint64(CoarseRange))
            return tagged(IntegerTag, quint64(v));
        return numberPartition(double(v));
    }
    case Kind::Real:
        return numberPartition(value.real);
    default:
        return fine;
    }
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

bool ValuesEqual(const QVariant& a, const QVariant& b)
{
    if (!a.isValid() || !b.isValid())
        return a.isValid() == b.isValid();
    const int ta = a.typeId();
    const int tb = b.typeId();
    const bool na = ta == QMetaType::LongLong || ta == QMetaType::Double;
    const bool nb = tb == QMetaType::LongLong || tb == QMetaType::Double;
    if (na && nb) {
        if (ta == QMetaType::LongLong && tb == QMetaType::LongLong)
            return a.toLongLong() == b.toLongLong();
        const double x = a.toDouble();
        const double y = b.toDouble();
        return x == y || std::fabs(x - y) <= RealTolerance * std::max(std::fabs(x), std::fabs(y));
    }
    if (ta != tb)
        return false;
    if (ta == QMetaType::QByteArray)
        return a.toByteArray() == b.toByteArray();
    return a.toString() == b.toString();
}

bool RowsEqual(const TRow& a, const TRow& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (!ValuesEqual(a[i], b[i]))
            return false;
    return true;
}

void RowHasher::Hash(const std::vector<CheckedValue>& row)
{
    fine_ = 0;
    quint64 partition = 0;
    for (int i = 0; i < int(terms_.size()); ++i) {
        const CheckedValue& value = row[i];
        const quint64 place = quint64(i + 1) * Golden;
        const quint64 fine = fineHash(value);
        reals_[i] = value.kind == Kind::Real;
        terms_[i] = Mix(fine + place);
        fine_ += terms_[i];
        partition += Mix(partitionHash(value, fine) + place);
    }
    partition_ = Mix(partition);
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
