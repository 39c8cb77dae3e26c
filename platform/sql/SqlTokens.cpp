#include "sql/SqlTokens.h"

namespace SqlText {

namespace {

bool isWordStart(QChar c)
{
    return c.isLetter() || c == u'_' || c.unicode() >= 0x80;
}

bool isWordChar(QChar c)
{
    return isWordStart(c) || c.isDigit() || c == u'$';
}

// Index just past a run quoted by open ... close, where a doubled close stands for itself.
qsizetype skipQuoted(const QString& s, qsizetype i, QChar close)
{
    const qsizetype n = s.size();
    qsizetype j = i + 1;
    while (j < n) {
        if (s[j] == close) {
            if (close != u']' && j + 1 < n && s[j + 1] == close) {
                j += 2;
                continue;
            }
            return j + 1;
        }
        ++j;
    }
    return n;
}

}  // namespace

bool Token::is(const QString& sql, const char* keywordOrSymbol) const
{
    return text(sql).compare(QLatin1String(keywordOrSymbol), Qt::CaseInsensitive) == 0;
}

std::vector<Token> Tokenize(const QString& sql)
{
    std::vector<Token> tokens;
    const qsizetype n = sql.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = sql[i];
        if (c.isSpace()) {
            ++i;
        } else if (c == u'-' && i + 1 < n && sql[i + 1] == u'-') {
            const qsizetype eol = sql.indexOf(u'\n', i);
            i = eol < 0 ? n : eol + 1;
        } else if (c == u'/' && i + 1 < n && sql[i + 1] == u'*') {
            const qsizetype close = sql.indexOf(QStringLiteral("*/"), i + 2);
            i = close < 0 ? n : close + 2;
        } else if (c == u'\'') {
            const qsizetype end = skipQuoted(sql, i, u'\'');
            tokens.push_back({Token::String, i, end - i});
            i = end;
        } else if (c == u'"' || c == u'`' || c == u'[') {
            const qsizetype end = skipQuoted(sql, i, c == u'[' ? QChar(u']') : c);
            tokens.push_back({Token::QuotedName, i, end - i});
            i = end;
        } else if (c.isDigit() || (c == u'.' && i + 1 < n && sql[i + 1].isDigit())) {
            qsizetype j = i + 1;
            while (j < n && (isWordChar(sql[j]) || sql[j] == u'.'
                             || ((sql[j] == u'+' || sql[j] == u'-') && (sql[j - 1] == u'e' || sql[j - 1] == u'E'))))
                ++j;
            tokens.push_back({Token::Number, i, j - i});
            i = j;
        } else if (isWordStart(c)) {
            qsizetype j = i + 1;
            while (j < n && isWordChar(sql[j]))
                ++j;
            tokens.push_back({Token::Word, i, j - i});
            i = j;
        } else {
            tokens.push_back({Token::Symbol, i, 1});
            ++i;
        }
    }
    return tokens;
}

QString NameOf(const QString& sql, const Token& token)
{
    const QString text = token.text(sql).toString();
    if (token.kind != Token::QuotedName || text.size() < 2)
        return text;
    const QChar open = text.front();
    const QChar close = open == u'[' ? QChar(u']') : open;
    if (text.back() != close)
        return text.mid(1);
    QString inner = text.mid(1, text.size() - 2);
    if (open != u'[')
        inner.replace(QString(2, close), QString(close));
    return inner;
}

QString QuoteName(const QString& name)
{
    QString quoted = name;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

}  // namespace SqlText
