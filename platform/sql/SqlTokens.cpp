/*
 * Splits SQL text into tokens and converts names to and from their quoted form. RunAt finds the
 * extent of one quoted run or comment; Tokenize calls it at each position it reaches, drops spaces
 * and comments, and classifies the rest. Tokens hold only a position and a length, so they must be
 * used with the same text they were made from.
 */
#include "sql/SqlTokens.h"

namespace SqlText {

namespace {

bool isWordStart(QChar c)
{
    // Everything from 0x80 up counts, which also keeps both halves of a surrogate pair inside one
    // word.
    return c.isLetter() || c == u'_' || c.unicode() >= 0x80;
}

bool isWordChar(QChar c)
{
    return isWordStart(c) || c.isDigit() || c == u'$';
}

}  // namespace

// The index i must lie inside the text. When the kind is None, end stays 0, so callers have to
// test the kind before moving to end.
Run RunAt(const QString& sql, qsizetype i, LexRules rules)
{
    const qsizetype n = sql.size();
    const QChar c = sql[i];
    Run run;
    if (c == u'\'' || c == u'"' || c == u'`' || (c == u'[' && rules.brackets)) {
        const QChar close = c == u'[' ? QChar(u']') : c;
        run.kind = Run::Quoted;
        run.end = n;
        for (qsizetype j = i + 1; j < n; ++j) {
            if (sql[j] != close)
                continue;
            // In 'it''s' the quotes at 3 and 4 are skipped as a pair and the one at 6 closes the
            // run, giving end 7.
            if (close != u']' && j + 1 < n && sql[j + 1] == close) {
                ++j;
                continue;
            }
            run.end = j + 1;
            run.closed = true;
            break;
        }
    } else if (rules.comments && c == u'-' && i + 1 < n && sql[i + 1] == u'-') {
        const qsizetype eol = sql.indexOf(u'\n', i);
        run.kind = Run::Comment;
        run.end = eol < 0 ? n : eol + 1;
        run.closed = true;
    } else if (rules.comments && c == u'/' && i + 1 < n && sql[i + 1] == u'*') {
        const qsizetype close = sql.indexOf(QStringLiteral("*/"), i + 2);
        run.kind = Run::Comment;
        run.end = close < 0 ? n : close + 2;
        run.closed = close >= 0;
    }
    return run;
}

bool Token::is(const QString& sql, const char* keywordOrSymbol) const
{
    // The kind is not checked, but a quoted token's text includes its quotes, so "from" in quotes
    // never equals the keyword.
    return text(sql).compare(QLatin1String(keywordOrSymbol), Qt::CaseInsensitive) == 0;
}

bool Token::isWordAmong(const QString& sql, std::initializer_list<const char*> words) const
{
    if (kind != Word)
        return false;
    for (const char* w : words)
        if (is(sql, w))
            return true;
    return false;
}

std::vector<Token> Tokenize(const QString& sql)
{
    std::vector<Token> tokens;
    const qsizetype n = sql.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = sql[i];
        const Run run = RunAt(sql, i);
        if (c.isSpace()) {
            ++i;
        } else if (run.kind == Run::Comment) {
            i = run.end;
        } else if (run.kind == Run::Quoted) {
            tokens.push_back({c == u'\'' ? Token::String : Token::QuotedName, i, run.end - i});
            i = run.end;
        } else if (c.isDigit() || (c == u'.' && i + 1 < n && sql[i + 1].isDigit())) {
            qsizetype j = i + 1;
            // A sign belongs to the number only right after e or E: 1.5e-3 is one token, while 1-3
            // is three.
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
            // Symbols are one character each, so an operator such as <= arrives as two tokens.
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
    // An unterminated name loses just its opening quote.
    if (text.back() != close)
        return text.mid(1);
    QString inner = text.mid(1, text.size() - 2);
    if (open != u'[')
        inner.replace(QString(2, close), QString(close));
    return inner;
}

QString QuoteName(const QString& name)
{
    // The name a"b becomes "a""b", which NameOf turns back. QuoteConstants would read the result
    // as a text constant.
    QString quoted = name;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

}  // namespace SqlText
