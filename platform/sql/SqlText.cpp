#include "sql/SqlText.h"

namespace SqlText {

namespace {

bool endsParamName(QChar c)
{
    return c == u' ' || c == u',' || c == u';' || c == u')' || c == u'\r' || c == u'\n';
}

bool isQuote(QChar c)
{
    return c == u'\'' || c == u'"' || c == u'`';
}

// Index just past the quoted run that opens at i (or the end of the text if it never closes).
qsizetype skipQuoted(const QString& s, qsizetype i, QChar close)
{
    qsizetype j = s.indexOf(close, i + 1);
    return j < 0 ? s.size() : j + 1;
}

}  // namespace

QString ParseParams(const QString& sql, QStringList* params)
{
    QString out;
    out.reserve(sql.size());
    const qsizetype n = sql.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = sql[i];
        if (isQuote(c)) {
            const qsizetype end = skipQuoted(sql, i, c);
            out += QStringView(sql).mid(i, end - i);
            i = end;
        } else if (c == u':' && i + 1 < n && sql[i + 1] == u':') {
            out += u':';
            i += 2;
        } else if (c == u':') {
            qsizetype end = i + 1;
            while (end < n && !endsParamName(sql[end]))
                ++end;
            if (params)
                params->append(sql.mid(i + 1, end - i - 1));
            out += QStringView(sql).mid(i, end - i);
            i = end;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

QString QuoteConstants(const QString& sql)
{
    QString out;
    out.reserve(sql.size() + 8);
    const qsizetype n = sql.size();
    qsizetype i = 0;
    auto copyUpTo = [&](qsizetype end) {
        out += QStringView(sql).mid(i, end - i);
        i = end;
    };
    while (i < n) {
        const QChar c = sql[i];
        if (c == u'\'') {
            // '' inside a literal is two adjacent runs; copying run by run keeps it intact.
            copyUpTo(skipQuoted(sql, i, u'\''));
        } else if (c == u'`') {
            copyUpTo(skipQuoted(sql, i, u'`'));
        } else if (c == u'[') {
            copyUpTo(skipQuoted(sql, i, u']'));
        } else if (c == u'-' && i + 1 < n && sql[i + 1] == u'-') {
            const qsizetype eol = sql.indexOf(u'\n', i);
            copyUpTo(eol < 0 ? n : eol + 1);
        } else if (c == u'/' && i + 1 < n && sql[i + 1] == u'*') {
            const qsizetype close = sql.indexOf(QStringLiteral("*/"), i + 2);
            copyUpTo(close < 0 ? n : close + 2);
        } else if (c == u'"') {
            // Collect the constant, reading "" as one double quote.
            QString value;
            qsizetype j = i + 1;
            bool closed = false;
            while (j < n) {
                if (sql[j] == u'"') {
                    if (j + 1 < n && sql[j + 1] == u'"') {
                        value += u'"';
                        j += 2;
                        continue;
                    }
                    closed = true;
                    ++j;
                    break;
                }
                value += sql[j++];
            }
            if (!closed) {
                copyUpTo(n);
                break;
            }
            value.replace(u'\'', QStringLiteral("''"));
            out += u'\'' + value + u'\'';
            i = j;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

}  // namespace SqlText
