#include "sql/SqlText.h"
#include "sql/SqlTokens.h"

namespace SqlText {

namespace {

bool endsParamName(QChar c)
{
    return c == u' ' || c == u',' || c == u';' || c == u')' || c == u'\r' || c == u'\n';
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
        // The parameter rule knows quotes only: a colon in brackets or a comment counts.
        if (const Run run = RunAt(sql, i, {.brackets = false, .comments = false}); run.kind == Run::Quoted) {
            out += QStringView(sql).mid(i, run.end - i);
            i = run.end;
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
        const Run run = RunAt(sql, i);
        if (run.kind == Run::Quoted && sql[i] == u'"') {
            if (!run.closed) {
                copyUpTo(n);
                break;
            }
            // The constant, reading "" as one double quote, as an SQL string literal.
            QString value = sql.mid(i + 1, run.end - i - 2);
            value.replace(QStringLiteral("\"\""), QStringLiteral("\""));
            value.replace(u'\'', QStringLiteral("''"));
            out += u'\'' + value + u'\'';
            i = run.end;
        } else if (run.kind != Run::None) {
            copyUpTo(run.end);  // other quoted runs and comments stay as they are
        } else {
            out += sql[i];
            ++i;
        }
    }
    return out;
}

}  // namespace SqlText
