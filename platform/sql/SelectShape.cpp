#include "sql/SelectShape.h"
#include "sql/SqlTokens.h"
#include <QStringList>

namespace SqlText {

namespace {

using Tokens = std::vector<Token>;

bool isName(const Token& t)
{
    return t.kind == Token::Word || t.kind == Token::QuotedName;
}

// Words that end the result columns of a select core.
bool endsColumns(const QString& sql, const Token& t)
{
    return t.is(sql, ";")
        || t.isWordAmong(sql, {"from", "where", "group", "having", "window", "order", "limit", "union", "intersect", "except"});
}

// Whether a name following t would be an operand of t, not an alias: t is an operator, a dot,
// or a word that takes a name or an operand after it.
bool takesOperand(const QString& sql, const Token& t)
{
    if (t.kind == Token::Symbol)
        return !t.is(sql, ")");
    return t.isWordAmong(sql, {"as", "collate", "and", "or", "not", "is", "in", "like", "glob", "match", "regexp",
                            "between", "escape", "case", "when", "then", "else", "distinct", "exists", "cast"});
}

// Words an expression can end with that are no alias.
bool endsExpression(const QString& sql, const Token& t)
{
    return t.isWordAmong(sql, {"end", "null", "notnull", "isnull", "true", "false", "current_date", "current_time",
                            "current_timestamp"});
}

// The pieces of [begin, end) between top-level commas.
std::vector<std::pair<size_t, size_t>> splitAtCommas(const QString& sql, const Tokens& tk, size_t begin, size_t end)
{
    std::vector<std::pair<size_t, size_t>> pieces;
    int depth = 0;
    size_t from = begin;
    for (size_t i = begin; i < end; ++i) {
        if (tk[i].is(sql, "("))
            ++depth;
        else if (tk[i].is(sql, ")"))
            --depth;
        else if (depth == 0 && tk[i].is(sql, ",")) {
            pieces.emplace_back(from, i);
            from = i + 1;
        }
    }
    if (from < end)
        pieces.emplace_back(from, end);
    return pieces;
}

SelectShape::Column columnOf(const QString& sql, const Tokens& tk, size_t begin, size_t end)
{
    SelectShape::Column column;
    const size_t n = end - begin;
    column.star = tk[end - 1].is(sql, "*") && (n == 1 || tk[end - 2].is(sql, "."));
    const Token& last = tk[end - 1];
    if (!column.star && n >= 2 && (isName(last) || last.kind == Token::String)) {
        const Token& before = tk[end - 2];
        const bool blob = last.kind == Token::String && before.is(sql, "x") && before.pos + before.len == last.pos;
        column.aliased = before.is(sql, "as") || (!blob && !takesOperand(sql, before) && !endsExpression(sql, last));
    }
    return column;
}

}  // namespace

SelectShape ShapeOf(const QString& sql)
{
    SelectShape shape;
    const Tokens tk = Tokenize(sql);
    const size_t n = tk.size();
    // Top-level positions of the first core's SELECT (past any WITH clause), of the first
    // compound operator, and of the last ORDER BY.
    size_t select = n;
    size_t orderBy = n;
    size_t limit = n;
    size_t stop = n;
    int depth = 0;
    for (size_t i = 0; i < n; ++i) {
        const Token& t = tk[i];
        if (t.is(sql, "(")) {
            ++depth;
            continue;
        }
        if (t.is(sql, ")")) {
            --depth;
            continue;
        }
        if (depth != 0)
            continue;
        if (t.is(sql, ";")) {
            stop = i;
            break;
        }
        if (select == n && t.isWordAmong(sql, {"select", "values"}))
            select = i;
        else if (select < n && t.isWordAmong(sql, {"union", "intersect", "except"})) {
            orderBy = n;  // an ORDER BY before it belonged to no core: only the last one sorts all
            limit = n;
            shape.deduplicates |= !(t.is(sql, "union") && i + 1 < n && tk[i + 1].is(sql, "all"));
        } else if (select < n && t.is(sql, "order") && i + 1 < n && tk[i + 1].is(sql, "by")) {
            orderBy = i + 2;
            limit = n;
        } else if (select < n && t.is(sql, "limit")) {
            limit = i;
        }
    }
    if (select == n)
        return shape;
    if (tk[select].is(sql, "select")) {
        size_t begin = select + 1;
        if (begin < stop && tk[begin].isWordAmong(sql, {"distinct", "all"}))
            ++begin;
        size_t end = begin;
        for (int d = 0; end < stop; ++end) {
            if (tk[end].is(sql, "("))
                ++d;
            else if (tk[end].is(sql, ")"))
                --d;
            else if (d == 0 && endsColumns(sql, tk[end]))
                break;
        }
        for (const auto& [from, to] : splitAtCommas(sql, tk, begin, end))
            shape.columns.push_back(columnOf(sql, tk, from, to));
        if (end > begin)
            shape.columnsEnd = tk[end - 1].pos + tk[end - 1].len;
    }
    if (const size_t end = std::min(limit, stop); orderBy < end) {
        shape.orderEnd = tk[end - 1].pos + tk[end - 1].len;
        shape.limited = limit < stop;
        for (size_t i = orderBy; i + 1 < end && !shape.byChance; ++i)
            shape.byChance = tk[i].isWordAmong(sql, {"random", "randomblob"}) && tk[i + 1].is(sql, "(");
    }
    return shape;
}

}  // namespace SqlText
