/*
 * Decides from a statement's tokens whether it reads plain columns from one table, and rewrites
 * such a statement around its rowid. AnalyseSelect walks the tokens from left to right and returns
 * a reason at the first thing that rules the statement out, or else a LiveSelect holding character
 * offsets into the text. The rewriting functions cut and join the text at those offsets, so they
 * need the same sql that was analysed and a result that is a candidate.
 */
#include "sql/LiveSelect.h"
#include "sql/SqlTokens.h"

namespace SqlText {

namespace {

using Tokens = std::vector<Token>;

bool isName(const Token& t)
{
    return t.kind == Token::Word || t.kind == Token::QuotedName;
}

// Words that end a FROM clause's table name rather than being its alias.
bool isClauseWord(const QString& sql, const Token& t)
{
    return t.isWordAmong(sql, {"where", "limit", "group", "having", "order", "window", "union", "intersect", "except",
                               "join", "natural", "left", "right", "full", "inner", "cross", "outer", "on", "using",
                               "indexed", "not", "offset"});
}

// One result column: *, t.*, a column name with up to two qualifiers, and an optional alias.
bool isPlainColumn(const QString& sql, const Tokens& tk, size_t begin, size_t end)
{
    size_t i = begin;
    if (i < end && tk[i].is(sql, "*"))
        return i + 1 == end;
    // In main.t.id AS k, each pass takes one name and the dot after it, and k is taken as the
    // alias below. Whatever is left over fails the final test, such as the + in a + 1.
    for (int part = 0; part < 3; ++part) {
        if (i >= end || !isName(tk[i]))
            return false;
        ++i;
        if (i < end && tk[i].is(sql, ".")) {
            ++i;
            if (i < end && tk[i].is(sql, "*"))
                return i + 1 == end;
            continue;
        }
        break;
    }
    if (i < end && tk[i].is(sql, "as"))
        ++i;
    if (i < end && (isName(tk[i]) || tk[i].kind == Token::String))
        ++i;
    return i == end;
}

// Follows the nesting of parentheses: true if t is one, which the caller then passes over.
bool nests(const QString& sql, const Token& t, int& depth)
{
    if (t.is(sql, "("))
        ++depth;
    else if (t.is(sql, ")"))
        --depth;
    else
        return false;
    return true;
}

// Starts from a fresh LiveSelect, so a refused statement carries no half-filled names or offsets.
LiveSelect notLive(TReadOnlyReason reason)
{
    LiveSelect s;
    s.Reason = reason;
    return s;
}

}  // namespace

LiveSelect AnalyseSelect(const QString& sql)
{
    const Tokens tk = Tokenize(sql);
    size_t n = tk.size();
    // Only the first statement counts; the engine refuses any further one.
    for (size_t i = 0; i < n; ++i)
        if (tk[i].is(sql, ";")) {
            n = i;
            break;
        }
    // A text that starts with a semicolon ends here as well, since n was cut to 0.
    if (n == 0)
        return notLive(TReadOnlyReason::EmptyStatement);
    if (tk[0].is(sql, "with"))
        return notLive(TReadOnlyReason::CommonTableExpression);
    if (!tk[0].is(sql, "select"))
        return notLive(TReadOnlyReason::NotSelect);

    size_t i = 1;
    if (i < n && tk[i].is(sql, "distinct"))
        return notLive(TReadOnlyReason::Distinct);
    if (i < n && tk[i].is(sql, "all"))
        ++i;

    // The result columns, up to FROM at the outer level.
    int depth = 0;
    size_t columnStart = i;
    size_t from = n;
    for (; i < n; ++i) {
        const Token& t = tk[i];
        // Passing over the nested tokens keeps the comma in max(a, b) from splitting a column, and
        // a FROM inside a subquery from being taken for the outer one.
        if (nests(sql, t, depth))
            continue;
        if (depth == 0 && (t.is(sql, ",") || t.is(sql, "from"))) {
            if (!isPlainColumn(sql, tk, columnStart, i))
                return notLive(TReadOnlyReason::NotPlainColumn);
            columnStart = i + 1;
            if (t.is(sql, "from")) {
                from = i;
                break;
            }
        }
    }
    // SELECT 1 gets here with its column untested, as a column is tested only at the comma or FROM
    // that follows it.
    if (from == n)
        return notLive(TReadOnlyReason::NoTable);

    LiveSelect s;
    s.FromPos = tk[from].pos;
    i = from + 1;
    if (i < n && tk[i].is(sql, "("))
        return notLive(TReadOnlyReason::SubqueryInFrom);
    if (i >= n || !isName(tk[i]))
        return notLive(TReadOnlyReason::NoTable);
    s.Table = NameOf(sql, tk[i]);
    ++i;
    // The name read first turns out to be the schema: main.t gives Schema main and Table t.
    if (i + 1 < n && tk[i].is(sql, ".") && isName(tk[i + 1])) {
        s.Schema = s.Table;
        s.Table = NameOf(sql, tk[i + 1]);
        i += 2;
    }
    s.Qualifier = (s.Schema.isEmpty() ? QString() : QuoteName(s.Schema) + u'.') + QuoteName(s.Table);
    if (i < n && tk[i].is(sql, "as"))
        ++i;
    if (i < n && isName(tk[i]) && !isClauseWord(sql, tk[i])) {
        // An alias replaces the qualifier entirely, because the statement can no longer refer to
        // the table by its own name once it has one.
        s.Qualifier = QuoteName(NameOf(sql, tk[i]));
        ++i;
    }
    // In SELECT a FROM t x this is 17, just after the alias x. WHERE and NOT INDEXED are inserted
    // here.
    s.TableEndPos = tk[i - 1].pos + tk[i - 1].len;
    if (i < n) {
        const Token& t = tk[i];
        if (t.is(sql, ",") || t.is(sql, "join") || t.is(sql, "natural") || t.is(sql, "left") || t.is(sql, "right")
            || t.is(sql, "full") || t.is(sql, "inner") || t.is(sql, "cross"))
            return notLive(TReadOnlyReason::Join);
        if (t.is(sql, "("))
            return notLive(TReadOnlyReason::TableValuedFunction);
    }

    // What may follow: WHERE and LIMIT, with subqueries of their own.
    depth = 0;
    s.WholeTable = true;
    for (; i < n; ++i) {
        const Token& t = tk[i];
        if (nests(sql, t, depth))
            continue;
        // Clauses inside parentheses belong to subqueries and say nothing about the outer result.
        if (depth == 0 && t.kind == Token::Word) {
            if (t.is(sql, "where") || t.is(sql, "limit"))
                s.WholeTable = false;
            if (t.is(sql, "where") && s.WherePos < 0)
                s.WherePos = t.pos + t.len;
            // The condition ends with the token before the first ORDER or LIMIT; in WHERE a ORDER
            // BY rowid LIMIT 5, the later LIMIT leaves the end where it is.
            if ((t.is(sql, "order") || t.is(sql, "limit")) && s.WherePos >= 0 && s.WhereEndPos < 0)
                s.WhereEndPos = tk[i - 1].pos + tk[i - 1].len;
            if (t.is(sql, "limit"))
                s.Limited = true;
            if (t.is(sql, "group"))
                return notLive(TReadOnlyReason::GroupBy);
            if (t.is(sql, "having"))
                return notLive(TReadOnlyReason::Having);
            if (t.is(sql, "order")) {
                // Only ORDER BY [table.]rowid [ASC|DESC], then at most LIMIT: rows in rowid order.
                size_t j = i + 1;
                if (j < n && tk[j].is(sql, "by"))
                    ++j;
                // Passes over a table qualifier, as in t.rowid.
                if (j + 1 < n && isName(tk[j]) && tk[j + 1].is(sql, "."))
                    j += 2;
                const bool rowIdName = j < n && tk[j].kind == Token::Word
                                       && (tk[j].is(sql, "rowid") || tk[j].is(sql, "_rowid_") || tk[j].is(sql, "oid"));
                if (!rowIdName)
                    return notLive(TReadOnlyReason::OrderBy);
                s.SortName = NameOf(sql, tk[j]);
                ++j;
                if (j < n && (tk[j].is(sql, "asc") || tk[j].is(sql, "desc"))) {
                    s.Descending = tk[j].is(sql, "desc");
                    ++j;
                }
                if (j < n && !tk[j].is(sql, "limit"))
                    return notLive(TReadOnlyReason::OrderBy);
                // A result column named so would be what ORDER BY sorts by.
                for (size_t c = 1; c < from; ++c)
                    if (isName(tk[c]) && NameOf(sql, tk[c]).compare(s.SortName, Qt::CaseInsensitive) == 0)
                        return notLive(TReadOnlyReason::OrderBy);
                // SELECT rowid FROM t ORDER BY rowid has already been turned away: the check above
                // compares the names in the column list, not just aliases.
                s.Sorted = true;
                s.WholeTable = false;
                // The loop's own step then lands on LIMIT, if there is one, so that it still sets
                // Limited.
                i = j - 1;
                continue;
            }
            if (t.is(sql, "window"))
                return notLive(TReadOnlyReason::Window);
            if (t.is(sql, "union") || t.is(sql, "intersect") || t.is(sql, "except"))
                return notLive(TReadOnlyReason::CompoundSelect);
        }
    }
    // With no ORDER or LIMIT after it, the condition runs to the last token before any semicolon.
    if (s.WherePos >= 0 && s.WhereEndPos < 0)
        s.WhereEndPos = tk[n - 1].pos + tk[n - 1].len;
    s.Candidate = true;
    // The one case where a candidate also carries a reason: it can be read by rowid but not
    // written back.
    if (s.Sorted)
        s.Reason = TReadOnlyReason::OrderBy;
    return s;
}

QString WithRowId(const QString& sql, const LiveSelect& select, const QString& rowIdName)
{
    // Placed last, the rowid leaves the positions of the other columns unchanged. Both values go
    // into one arg call, so a %2 within a quoted name is not replaced in turn.
    return sql.left(select.FromPos) + QStringLiteral(", %1.%2 ").arg(select.Qualifier, rowIdName)
           + sql.mid(select.FromPos);
}

QString WithRowIdBeyond(const QString& sql, const LiveSelect& select, const QString& rowIdName)
{
    const QString withRowId = WithRowId(sql, select, rowIdName);
    const qsizetype shift = withRowId.size() - sql.size();  // what follows FROM moved by the rowid
    const QString past = QStringLiteral("%1.%2 %3 ?1")
                             .arg(select.Qualifier, rowIdName, select.Descending ? QStringLiteral("<") : QStringLiteral(">"));
    if (select.WherePos < 0) {
        const qsizetype tableEnd = select.TableEndPos + shift;
        // The new WHERE goes straight after the table or alias, ahead of any ORDER BY.
        return withRowId.left(tableEnd) + QStringLiteral(" WHERE ") + past + withRowId.mid(tableEnd);
    }
    // The statement's own condition stays whole, whatever its ORs.
    const qsizetype where = select.WherePos + shift;
    const qsizetype end = select.WhereEndPos + shift;
    // WHERE a = 1 OR b = 2 becomes WHERE t.rowid > ?1 AND ( a = 1 OR b = 2). Without the
    // parentheses, AND would bind to a = 1 alone, and rows with b = 2 would come back whatever
    // their rowid.
    return withRowId.left(where) + u' ' + past + QStringLiteral(" AND (") + withRowId.mid(where, end - where) + u')'
           + withRowId.mid(end);
}

QStringList RowIdOnly(const QString& sql, const LiveSelect& select, const QString& rowIdName)
{
    const QString head = QStringLiteral("SELECT %1.%2 ").arg(select.Qualifier, rowIdName);
    // Both texts keep what follows the table, so WHERE, ORDER BY and LIMIT still pick the same
    // rows. NOT INDEXED has to stand after the alias and before WHERE.
    return {head + sql.mid(select.FromPos),
            head + sql.mid(select.FromPos, select.TableEndPos - select.FromPos) + QStringLiteral(" NOT INDEXED")
                + sql.mid(select.TableEndPos)};
}

// Takes the statement built by WithRowIdBeyond and swaps its column list for the rowid alone,
// keeping the text from FROM onwards.
QString RowIdOnlyBeyond(const QString& sql, const LiveSelect& select, const QString& rowIdName)
{
    const QString beyond = WithRowIdBeyond(sql, select, rowIdName);
    const qsizetype shift = WithRowId(sql, select, rowIdName).size() - sql.size();  // the rowid added
    // Both offsets move by the added rowid column only; the condition on ?1 goes in at or after
    // the table's end and does not shift them.
    const qsizetype from = select.FromPos + shift, tableEnd = select.TableEndPos + shift;
    // Not through an index: the table's own order is rowid order.
    return QStringLiteral("SELECT %1.%2 ").arg(select.Qualifier, rowIdName) + beyond.mid(from, tableEnd - from)
           + QStringLiteral(" NOT INDEXED") + beyond.mid(tableEnd);
}

}  // namespace SqlText
