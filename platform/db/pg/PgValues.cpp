/*
 * Turns what libpq hands over for a result column, its type oid and its text, into the program's
 * field types and row values. PgFieldType and PgValue each switch on the oid and share no state,
 * so a type added to one has to be considered in the other. Numerics take the longest way: they
 * come out as an integer, a double or text depending on their digits, so one column can mix all
 * three.
 */
#include "db/pg/PgValues.h"
#include <libpq-fe.h>
#include <cctype>
#include <cmath>
#include <limits>

namespace {

// Type oids of the built-in types, fixed by the server's catalogue.
enum : PgOid {
    BoolOid = 16,
    ByteaOid = 17,
    NameOid = 19,
    Int8Oid = 20,
    Int2Oid = 21,
    Int4Oid = 23,
    TextOid = 25,
    OidOid = 26,
    Float4Oid = 700,
    Float8Oid = 701,
    BpcharOid = 1042,
    VarcharOid = 1043,
    NumericOid = 1700,
};

// The server writes special reals as NaN, Infinity and -Infinity.
double realFromText(const QByteArray& text)
{
    if (text == "NaN")
        return std::numeric_limits<double>::quiet_NaN();
    if (text == "Infinity")
        return std::numeric_limits<double>::infinity();
    if (text == "-Infinity")
        return -std::numeric_limits<double>::infinity();
    return text.toDouble();
}

// A numeric's text has no exponent: [-]digits[.digits], or NaN / Infinity / -Infinity.
QVariant numericValue(const QByteArray& text)
{
    const qsizetype point = text.indexOf('.');
    const QByteArray whole = point < 0 ? text : text.left(point);
    const QByteArray fraction = point < 0 ? QByteArray() : text.mid(point + 1);
    const bool digitsOnly = !whole.isEmpty() && (whole.front() == '-' || std::isdigit(uchar(whole.front())));
    if (!digitsOnly)
        return realFromText(text);
    // An empty fraction passes too, so 12 and 12.00 both become the integer 12.
    if (fraction.count('0') == fraction.size()) {
        bool fits = false;
        const qint64 integer = whole.toLongLong(&fits);
        if (fits)
            return integer;
    }
    // Significant digits: leading zeros of the whole part and trailing zeros of the fraction
    // say nothing.
    QByteArray digits = whole + fraction;
    // The sign is no digit and would also stop the skipping of leading zeros: -0.5 gives 05, one
    // significant digit.
    digits.replace('-', "");
    qsizetype first = 0;
    while (first < digits.size() && digits[first] == '0')
        ++first;
    qsizetype last = digits.size();
    while (last > first && digits[last - 1] == '0')
        --last;
    // The limit is 15 for an IEEE double: 1234567890.12345 becomes a double, while
    // 1234567890.1234567, with 17 digits, stays text.
    if (last - first <= std::numeric_limits<double>::digits10)
        return text.toDouble();
    return QString::fromLatin1(text);
}

}  // namespace

TFieldType PgFieldType(PgOid type)
{
    switch (type) {
    case Int2Oid:
    case Int4Oid:
    case Int8Oid:
    case OidOid:
        return TFieldType::ftInteger;
    case Float4Oid:
    case Float8Oid:
        return TFieldType::ftFloat;
    case NumericOid:
        return TFieldType::ftNumeric;
    case TextOid:
    case VarcharOid:
    case BpcharOid:
    case NameOid:
        return TFieldType::ftString;
    // Booleans and bytea land here as well, although PgValue decodes both.
    default:
        return TFieldType::ftUnknown;
    }
}

QVariant PgValue(PgOid type, const char* text, int length)
{
    // Wraps the caller's buffer without copying, so no returned value may keep hold of these
    // bytes.
    const QByteArray bytes = QByteArray::fromRawData(text, length);
    switch (type) {
    case Int2Oid:
    case Int4Oid:
    case Int8Oid:
    case OidOid:
        return bytes.toLongLong();
    case Float4Oid:
    case Float8Oid:
        return realFromText(bytes);
    case NumericOid:
        return numericValue(bytes);
    case BoolOid:
        return qint64(bytes == "t" ? 1 : 0);
    case ByteaOid: {
        size_t size = 0;
        // Relies on the text's terminating zero, not on length.
        unsigned char* raw = PQunescapeBytea(reinterpret_cast<const unsigned char*>(text), &size);
        if (!raw)
            throw EDatabaseError(QStringLiteral("Pro čtení binární hodnoty není dost paměti"));
        QByteArray value(reinterpret_cast<const char*>(raw), qsizetype(size));
        // The buffer belongs to libpq's allocator; value already has its own copy.
        PQfreemem(raw);
        return value;
    }
    default:
        return QString::fromUtf8(text, length);
    }
}
