#include "db/DB.h"
#include <QLocale>

TFieldType FieldTypeFromDeclared(const QString& declared)
{
    const QString t = declared.toUpper();
    if (t.isEmpty())
        return TFieldType::ftUnknown;
    if (t.contains(u"INT"))
        return TFieldType::ftInteger;
    if (t.contains(u"CHAR") || t.contains(u"CLOB") || t.contains(u"TEXT"))
        return TFieldType::ftString;
    if (t.contains(u"REAL") || t.contains(u"FLOA") || t.contains(u"DOUB"))
        return TFieldType::ftFloat;
    if (t.contains(u"BLOB"))
        return TFieldType::ftUnknown;
    // NUMERIC affinity: any number goes.
    return TFieldType::ftFloat;
}

QString FieldDisplayText(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Double: {
        // Up to 15 significant digits. The shortest exact form is far quicker to make and,
        // when it is that short and has no exponent, the same text.
        const double d = value.toDouble();
        QString shortest = QString::number(d, 'g', QLocale::FloatingPointShortest);
        int digits = 0;
        for (QChar c : shortest) {
            if (c == u'e')
                return QString::number(d, 'g', 15);
            digits += c.isDigit() ? 1 : 0;
        }
        return digits <= 15 ? shortest : QString::number(d, 'g', 15);
    }
    case QMetaType::QByteArray:
        return QStringLiteral("(BLOB)");
    default:
        return value.toString();
    }
}

bool FieldAcceptsChar(TFieldType type, QChar c)
{
    switch (type) {
    case TFieldType::ftInteger:
        return (c >= u'0' && c <= u'9') || c == u'+' || c == u'-';
    case TFieldType::ftFloat:
        return (c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.' || c == u'e' || c == u'E';
    default:
        return true;
    }
}

QVariant FieldValueFromText(const TField& field, const QString& text)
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
        if (!ok)
            throw EDatabaseError(QStringLiteral("'%1' is not a valid floating point value").arg(text));
        return v;
    }
    default:
        return text;
    }
}
