#include "db/DB.h"
#include <QLocale>
#include <algorithm>
#include <charconv>
#include <cmath>

TFieldType FieldTypeFromDeclared(const QString& declared)
{
    const QString t = declared.trimmed().toUpper();
    // STRICT tables' ANY keeps every value as it is given, like a column of no type.
    if (t.isEmpty() || t == u"ANY")
        return TFieldType::ftUnknown;
    if (t.contains(u"INT"))
        return TFieldType::ftInteger;
    if (t.contains(u"CHAR") || t.contains(u"CLOB") || t.contains(u"TEXT"))
        return TFieldType::ftString;
    if (t.contains(u"REAL") || t.contains(u"FLOA") || t.contains(u"DOUB"))
        return TFieldType::ftFloat;
    if (t.contains(u"BLOB"))
        return TFieldType::ftUnknown;
    // NUMERIC affinity. Dates and times are written as text ('2024-05-01 10:30'), which the
    // engine keeps as it is.
    if (t.contains(u"DATE") || t.contains(u"TIME"))
        return TFieldType::ftString;
    return TFieldType::ftNumeric;
}

bool IsPreview(const QVariant& value)
{
    return value.typeId() == qMetaTypeId<TCellPreview>();
}

namespace {

// A whole number as QString::number writes it, without going through the locale.
char* integerText(char* text, qint64 n)
{
    return std::to_chars(text, text + TNumberText::Room, n).ptr;
}

// scaled / 10^decimals written out, without the zeros its decimals end in.
char* decimalText(char* text, qint64 scaled, int decimals)
{
    char* end = text;
    if (scaled < 0)
        *end++ = '-';
    const quint64 size = scaled < 0 ? 0 - quint64(scaled) : quint64(scaled);
    quint64 unit = 1;
    for (int i = 0; i < decimals; ++i)
        unit *= 10;
    end = std::to_chars(end, text + TNumberText::Room, size / unit).ptr;
    *end++ = '.';
    for (quint64 rest = size % unit; unit > 1; rest %= unit) {
        unit /= 10;
        *end++ = char('0' + rest / unit);
    }
    while (end[-1] == '0')
        --end;
    if (end[-1] == '.')
        --end;
    return end;
}

char* latin1Text(char* text, const QString& written)
{
    const QByteArray latin1 = written.toLatin1();
    return std::copy_n(latin1.constData(), std::min<qsizetype>(latin1.size(), TNumberText::Room), text);
}

// A real to up to 15 significant digits, as QString::number(d, 'g', 15) writes it.
char* realText(char* text, double d)
{
    // From 1 on, below 10^15, that is the shortest exact form written out without an exponent,
    // when it has at most 15 digits: made far quicker here than through the locale's formatting.
    if (const double size = std::abs(d); size >= 1 && size < 1e15) {
        if (d == std::trunc(d))
            return integerText(text, qint64(d));
        // Most reals people keep have a few decimals. When the value times 10, 100 or 1000 comes
        // out whole and below 10^15, the value is within a relative 2^-53 of that whole number
        // over 10, 100 or 1000, far closer than half the 15th digit: those are its 15 digits.
        double scale = 1;
        for (int decimals = 1; decimals <= 3; ++decimals) {
            scale *= 10;
            const double scaled = d * scale;
            if (std::abs(scaled) >= 1e15)
                break;
            if (scaled == std::trunc(scaled))
                return decimalText(text, qint64(scaled), decimals);
        }
        const auto [end, failed] = std::to_chars(text, text + TNumberText::Room, d, std::chars_format::fixed);
        if (failed == std::errc() && std::count_if(text, end, [](char c) { return c >= '0' && c <= '9'; }) <= 15)
            return end;
    }
    // Otherwise the shortest form is still far quicker to make and, when it is that short and has
    // no exponent, the same text.
    QString shortest = QString::number(d, 'g', QLocale::FloatingPointShortest);
    int digits = 0;
    for (QChar c : shortest) {
        if (c == u'e')
            return latin1Text(text, QString::number(d, 'g', 15));
        digits += c.isDigit() ? 1 : 0;
    }
    return latin1Text(text, digits <= 15 ? shortest : QString::number(d, 'g', 15));
}

}  // namespace

bool FieldNumberText(const QVariant& value, TNumberText& number)
{
    switch (value.typeId()) {
    case QMetaType::Double:
        number.Size = int(realText(number.Text, *static_cast<const double*>(value.constData())) - number.Text);
        return true;
    case QMetaType::LongLong:
        number.Size = int(integerText(number.Text, *static_cast<const qlonglong*>(value.constData())) - number.Text);
        return true;
    default:
        return false;
    }
}

QString FieldDisplayText(const QVariant& value)
{
    if (TNumberText number; FieldNumberText(value, number))
        return QString::fromLatin1(number.View());
    switch (value.typeId()) {
    case QMetaType::QString:
        return *static_cast<const QString*>(value.constData());
    case QMetaType::QByteArray:
        return QStringLiteral("(BLOB)");
    default:
        if (IsPreview(value)) {
            const auto* preview = static_cast<const TCellPreview*>(value.constData());
            return preview->Blob ? QStringLiteral("(BLOB)") : preview->Head;
        }
        return value.toString();
    }
}

bool FieldAcceptsChar(TFieldType type, QChar c)
{
    switch (type) {
    case TFieldType::ftInteger:
        return (c >= u'0' && c <= u'9') || c == u'+' || c == u'-';
    case TFieldType::ftFloat:
    case TFieldType::ftNumeric:
        return (c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.' || c == u'e' || c == u'E';
    default:
        return true;
    }
}

bool FieldAcceptsText(TFieldType type, const QString& text)
{
    return std::all_of(text.begin(), text.end(), [type](QChar c) { return FieldAcceptsChar(type, c); });
}

namespace {
// A number as the engine would read it from text: an integer if it is one, else a finite real.
QVariant numberFromText(const QString& text)
{
    bool ok = false;
    const qlonglong whole = text.toLongLong(&ok);
    if (ok)
        return whole;
    const double real = text.toDouble(&ok);
    if (ok && std::isfinite(real))
        return real;
    return {};
}
}  // namespace

QVariant FieldValueFromText(const TField& field, const QString& text, const QVariant& previous)
{
    if (text.isEmpty())
        return {};
    bool ok = true;
    switch (field.DataType) {
    case TFieldType::ftInteger: {
        const qlonglong v = text.toLongLong(&ok);
        if (!ok)
            throw EDatabaseError(QStringLiteral("'%1' is not a valid integer value").arg(text));
        return v;
    }
    case TFieldType::ftFloat: {
        const double v = text.toDouble(&ok);
        // NaN and infinity are no values of a column: the engine would store NULL.
        if (!ok || !std::isfinite(v))
            throw EDatabaseError(QStringLiteral("'%1' is not a valid floating point value").arg(text));
        return v;
    }
    case TFieldType::ftUnknown:
        if (previous.typeId() == QMetaType::LongLong || previous.typeId() == QMetaType::Double) {
            const QVariant number = numberFromText(text.trimmed() == text ? text : QString());
            if (number.isValid())
                return number;
        }
        return text;
    default:
        // Text; for NUMERIC affinity the engine turns a well-formed number into one itself.
        return text;
    }
}
