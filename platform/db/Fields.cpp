#include "db/DB.h"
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

char* latin1Text(char* text, const QString& written)
{
    const QByteArray latin1 = written.toLatin1();
    return std::copy_n(latin1.constData(), std::min<qsizetype>(latin1.size(), TNumberText::Room), text);
}

qsizetype digitsIn(std::string_view text)
{
    return std::count_if(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A real to 15 significant digits, as QString::number(d, 'g', 15) writes it.
char* realText(char* text, double d)
{
    char* const end = text + TNumberText::Room;
    // Where that form has no exponent, the shortest text that reads back as d, written out
    // without one, is the same text when it has at most 15 digits.
    if (const double size = std::abs(d); size >= 1e-4 && size < 1e15) {
        char* const written = std::to_chars(text, end, d, std::chars_format::fixed).ptr;
        if (digitsIn({text, written}) <= 15)
            return written;
    }
    // Qt writes neither zero nor NaN with a sign.
    if (d == 0 || std::isnan(d))
        d = std::abs(d);
    // Halfway between two texts of 15 digits, Qt rounds away from zero where to_chars takes the
    // even one. Only such a value's shortest form has 16 digits, the last of them a 5.
    const std::string_view shortest(text, std::to_chars(text, end, d, std::chars_format::scientific).ptr);
    const std::string_view digits = shortest.substr(0, shortest.find('e'));
    if (digits.ends_with('5') && digitsIn(digits) == 16)
        return latin1Text(text, QString::number(d, 'g', 15));
    return std::to_chars(text, end, d, std::chars_format::general, 15).ptr;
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
            throw EDatabaseError(QStringLiteral("„%1“ není platné celé číslo").arg(text));
        return v;
    }
    case TFieldType::ftFloat: {
        const double v = text.toDouble(&ok);
        // NaN and infinity are no values of a column: the engine would store NULL.
        if (!ok || !std::isfinite(v))
            throw EDatabaseError(QStringLiteral("„%1“ není platné číslo").arg(text));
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

namespace {
// Most cells are short and plain ASCII, which Latin-1 widening gives at a fraction of the
// general decoder's set-up for a few characters.
constexpr qsizetype ShortText = 64;

// Text as UTF-16.
QString textFromUtf8(const char* utf8, qsizetype bytes)
{
    if (bytes == 0 || bytes > ShortText || !std::all_of(utf8, utf8 + bytes, [](char c) { return uchar(c) < 0x80; }))
        return QString::fromUtf8(utf8, bytes);
    return QString(QLatin1StringView(utf8, bytes));
}
}  // namespace

QVariant TextValue(const char* utf8, qsizetype bytes, bool preview)
{
    if (!preview || bytes <= PreviewBytes)
        return textFromUtf8(utf8, bytes);
    // PreviewBytes hold at least PreviewChars whole characters, however long each is.
    QString head = QString::fromUtf8(utf8, PreviewBytes).left(PreviewChars);
    if (!head.isEmpty() && head.back().isHighSurrogate())
        head.chop(1);
    return QVariant::fromValue(TCellPreview{std::move(head), false});
}

QVariant BlobValue(const char* data, qsizetype bytes, bool preview)
{
    if (!preview || bytes <= PreviewBytes)
        return QByteArray(data, bytes);
    return QVariant::fromValue(TCellPreview{QString(), true});
}
