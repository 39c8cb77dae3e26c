#include "db/pg/PgDialect.h"
#include "db/EngineText.h"
#include "sql/MappedWriter.h"
#include "db/DB.h"

namespace PgDialect {

namespace {

bool isNameStart(QChar c)
{
    return c.isLetter() || c == u'_' || c.unicode() >= 0x80;
}

bool isNameChar(QChar c)
{
    return isNameStart(c) || c.isDigit() || c == u'$';
}

// One piece of server text as PostgreSQL's lexer sees it. Plain is a single character outside
// any quoted run or comment.
struct Piece {
    enum Kind { Plain, String, Constant, Name, Comment };
    Kind kind = Plain;
    qsizetype end = 0;    // just past the piece
    bool closed = true;   // a quoted run reached its closing mark
};

// A run closed by quote, where a doubled quote stands for itself; with backslashes, a
// backslash escapes the next character too (E'…').
Piece quotedRun(const QString& sql, qsizetype i, QChar quote, Piece::Kind kind, bool backslashes = false)
{
    const qsizetype n = sql.size();
    for (qsizetype j = i + 1; j < n; ++j) {
        if (backslashes && sql[j] == u'\\') {
            ++j;
        } else if (sql[j] == quote) {
            if (j + 1 < n && sql[j + 1] == quote && quote != u']') {
                ++j;
                continue;
            }
            return {kind, j + 1, true};
        }
    }
    return {kind, n, false};
}

// $tag$ … $tag$ starting at i, or a Plain piece if no tag starts there.
Piece dollarRun(const QString& sql, qsizetype i)
{
    const qsizetype n = sql.size();
    qsizetype j = i + 1;
    if (j < n && isNameStart(sql[j]))
        while (j < n && sql[j] != u'$' && (isNameStart(sql[j]) || sql[j].isDigit()))
            ++j;
    if (j >= n || sql[j] != u'$')
        return {Piece::Plain, i + 1, true};
    const QString tag = sql.mid(i, j - i + 1);
    const qsizetype close = sql.indexOf(tag, j + 1);
    if (close < 0)
        return {Piece::String, n, false};
    return {Piece::String, close + tag.size(), true};
}

// Whether the bracket at i indexes what stands before it: right after a name, ")" or "]", or
// after the word ARRAY.
bool isSubscript(const QString& sql, qsizetype i)
{
    if (i > 0 && (isNameChar(sql[i - 1]) || sql[i - 1] == u')' || sql[i - 1] == u']')) {
        return true;
    }
    qsizetype j = i;
    while (j > 0 && sql[j - 1].isSpace())
        --j;
    const qsizetype start = j - 5;
    return start >= 0 && QStringView(sql).mid(start, 5).compare(QLatin1String("array"), Qt::CaseInsensitive) == 0
           && (start == 0 || !isNameChar(sql[start - 1]));
}

Piece pieceAt(const QString& sql, qsizetype i)
{
    const qsizetype n = sql.size();
    const QChar c = sql[i];
    const QChar next = i + 1 < n ? sql[i + 1] : QChar();
    if (c == u'\'') {
        // E'…' (e'…') reads backslash escapes; the E must be a word of its own.
        const bool escapes = i > 0 && (sql[i - 1] == u'E' || sql[i - 1] == u'e') && (i < 2 || !isNameChar(sql[i - 2]));
        return quotedRun(sql, i, u'\'', Piece::String, escapes);
    }
    if (c == u'"')
        return quotedRun(sql, i, u'"', Piece::Constant);
    if (c == u'`')
        return quotedRun(sql, i, u'`', Piece::Name);
    if (c == u'[' && !isSubscript(sql, i))
        return quotedRun(sql, i, u']', Piece::Name);
    if (c == u'$' && !(i > 0 && isNameChar(sql[i - 1])) && !next.isDigit())
        return dollarRun(sql, i);
    if (c == u'-' && next == u'-') {
        const qsizetype eol = sql.indexOf(u'\n', i);
        return {Piece::Comment, eol < 0 ? n : eol + 1, true};
    }
    if (c == u'/' && next == u'*') {
        // Block comments nest in PostgreSQL.
        int depth = 0;
        for (qsizetype j = i; j + 1 < n; ++j) {
            if (sql[j] == u'/' && sql[j + 1] == u'*') {
                ++depth;
                ++j;
            } else if (sql[j] == u'*' && sql[j + 1] == u'/') {
                ++j;
                if (--depth == 0)
                    return {Piece::Comment, j + 1, true};
            }
        }
        return {Piece::Comment, n, false};
    }
    return {Piece::Plain, i + 1, true};
}


// Calls visit(start, piece) for each piece of the text in order.
template <typename Visit>
void forEachPiece(const QString& sql, Visit visit)
{
    for (qsizetype i = 0; i < sql.size();) {
        const Piece piece = pieceAt(sql, i);
        if (!visit(i, piece))
            return;
        i = piece.end;
    }
}

}  // namespace

QString ToPostgres(const QString& sql, SqlText::SourceMap* map)
{
    SqlText::MappedWriter out(sql, map);
    forEachPiece(sql, [&](qsizetype i, const Piece& piece) {
        const bool requoted = piece.closed && (piece.kind == Piece::Constant || piece.kind == Piece::Name);
        // Right after a letter or &, a new quote would make E'…', X'…', U&'…' or U&"…" of it.
        if (requoted && i > 0 && (isNameChar(sql[i - 1]) || sql[i - 1] == u'&'))
            out.Put(u' ', i);
        if (requoted && piece.kind == Piece::Constant)
            out.Requote(i, piece.end - 1, u'"', u'\'');
        else if (requoted)
            out.Requote(i, piece.end - 1, sql[i] == u'[' ? QChar(u']') : sql[i], u'"');
        else
            out.Copy(i, piece.end);
        return true;
    });
    return out.Finish();
}

QString StatementText(const QString& text, bool paramCheck, SqlText::SourceMap* map)
{
    EngineText engine = ToEngineText(text, paramCheck, &ToPostgres);
    if (map)
        *map = std::move(engine.Map);
    return engine.Text;
}

qsizetype ParameterAt(const QString& sql)
{
    qsizetype found = -1;
    forEachPiece(sql, [&](qsizetype i, const Piece& piece) {
        if (piece.kind == Piece::Plain && sql[i] == u'$' && i + 1 < sql.size() && sql[i + 1].isDigit()
            && !(i > 0 && isNameChar(sql[i - 1])))
            found = i;
        return found < 0;
    });
    return found;
}

qsizetype SecondStatementAt(const QString& sql)
{
    qsizetype found = -1;
    bool ended = false;  // a semicolon has closed the first statement
    forEachPiece(sql, [&](qsizetype i, const Piece& piece) {
        if (piece.kind == Piece::Comment || (piece.kind == Piece::Plain && sql[i].isSpace()))
            return true;
        if (piece.kind == Piece::Plain && sql[i] == u';') {
            ended = true;
            return true;
        }
        if (ended)
            found = i;
        return found < 0;
    });
    return found;
}

bool IsEmptyStatement(const QString& sql)
{
    bool empty = true;
    forEachPiece(sql, [&](qsizetype i, const Piece& piece) {
        empty = piece.kind == Piece::Comment
                || (piece.kind == Piece::Plain && (sql[i].isSpace() || sql[i] == u';'));
        return empty;
    });
    return empty;
}

}  // namespace PgDialect
