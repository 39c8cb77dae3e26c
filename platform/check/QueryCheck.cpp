// CheckQuery: a learner's query against the task's expected one.
#include "check/AnswerCheck.h"
#include "check/ResultCompare.h"
#include "check/TiedRuns.h"
#include "db/Session.h"
#include "sql/SelectShape.h"

namespace {

using Shape = SqlText::SelectShape;

// The result column a column of the text stands for: columns before a star are where they
// are written, those after the only star move by what it stands for; -1 where it cannot tell.
int resultColumn(const Shape& shape, int written, int columns)
{
    int stars = 0;
    for (int i = 0; i < written; ++i)
        stars += shape.columns[i].star;
    if (stars == 0)
        return written < columns ? written : -1;
    const int allStars = int(std::count_if(shape.columns.begin(), shape.columns.end(), [](const auto& c) { return c.star; }));
    if (allStars != 1)
        return -1;
    const int at = written + columns - int(shape.columns.size());
    return at >= 0 && at < columns ? at : -1;
}

// The statement with terms added to its sort that break its ties by every column, exactly.
QString tiesBroken(const QString& text, const Shape& shape, int columns, const CheckRead& read, bool descending)
{
    QString terms;
    for (int c = 1; c <= columns; ++c)
        terms += QStringLiteral(", ") + read.ExactSortTerm(c) + (descending ? QStringLiteral(" DESC") : QString());
    return QString(text).insert(shape.orderEnd, terms);
}

// How the expected statement orders its rows. Its sort is left to the engine: the statement
// with its ties broken both ways stands in for it, and tells which rows tie (TiedRuns). Where
// the engine refuses those (a column of a kind it cannot sort), only identical rows tie.
ResultOrder orderOf(const Shape& shape, const QString& text, std::unique_ptr<CheckedRows>& expected, CheckRead& read)
{
    ResultOrder order;
    if (shape.orderEnd < 0)
        return order;
    if (shape.byChance)
        return order;
    order.sorted = true;
    // Breaking the ties would change which tied rows a LIMIT keeps, or which of the values a
    // compound holds equal it keeps: only identical rows tie.
    if (shape.limited || shape.deduplicates)
        return order;
    const int columns = int(expected->Columns().size());
    try {
        std::unique_ptr<CheckedRows> ascending = read.Query(tiesBroken(text, shape, columns, read, false));
        std::unique_ptr<CheckedRows> descending = read.Query(tiesBroken(text, shape, columns, read, true));
        if (!ascending || !descending || ascending->Columns().size() != columns || descending->Columns().size() != columns)
            return order;
        expected = std::make_unique<TiedRuns>(std::move(ascending), std::move(descending));
    } catch (const EDatabaseError&) {
        return order;
    }
    order.keys = {columns};
    order.collations = {KeyCollation::Binary};
    return order;
}

// Whether names are the expected names, each once, in another order; capitals do not count,
// as the engine does not count them in names.
bool reordered(const QStringList& names, const QStringList& expectedNames)
{
    QStringList mine = names;
    QStringList theirs = expectedNames;
    for (QString& n : mine)
        n = n.toLower();
    for (QString& n : theirs)
        n = n.toLower();
    if (mine == theirs || mine.removeDuplicates() > 0)
        return false;
    mine.sort();
    theirs.sort();
    return mine == theirs;
}

}  // namespace

AnswerDifference CheckQuery(TSession& session, const QString& answerSql, const QString& expectedSql)
{
    TSession::Work busy;
    Engine& engine = session.Engine();
    const QString expectedText = engine.StatementText(expectedSql, true).Text;
    const QString answerText = engine.StatementText(answerSql, true).Text;
    const Shape shape = SqlText::ShapeOf(expectedText);
    // One read for both, so that they see the same data; within the user's transaction when
    // one is open, which it neither ends nor changes.
    const std::unique_ptr<CheckRead> read = engine.BeginCheckRead();
    std::unique_ptr<CheckedRows> expected = read->Query(expectedText);
    if (!expected)
        throw ETaskRefused(ETaskRefused::Reason::TaskNotQuery,
                           QStringLiteral("The task's statement is not a query that only reads"));
    const std::unique_ptr<CheckedRows> answer = read->Query(answerText);
    if (!answer)
        throw ETaskRefused(ETaskRefused::Reason::AnswerNotQuery,
                           QStringLiteral("The answer is not a query that only reads; it is not run again"));
    const QStringList expectedNames = expected->Columns();
    const ResultOrder order = orderOf(shape, expectedText, expected, *read);
    AnswerDifference d;
    d.ColumnNames = answer->Columns();
    d.Columns = int(d.ColumnNames.size());
    d.ExpectedColumns = int(expectedNames.size());
    if (d.Columns != d.ExpectedColumns) {
        d.What = AnswerDifference::Kind::ColumnCount;
        return d;
    }
    for (int i = 0; i < int(shape.columns.size()); ++i) {
        const int at = resultColumn(shape, i, d.Columns);
        if (at >= 0 && shape.columns[i].aliased
            && d.ColumnNames[at].compare(expectedNames[at], Qt::CaseInsensitive) != 0) {
            d.What = AnswerDifference::Kind::ColumnName;
            d.Column = at;
            d.Name = d.ColumnNames[at];
            d.ExpectedName = expectedNames[at];
            return d;
        }
    }
    AnswerDifference rows = CompareRows(*answer, *expected, d.Columns, order);
    if (rows.What != AnswerDifference::Kind::None && reordered(d.ColumnNames, expectedNames)) {
        d.What = AnswerDifference::Kind::ColumnOrder;
        return d;
    }
    rows.ColumnNames = d.ColumnNames;
    rows.Columns = rows.ExpectedColumns = d.Columns;
    if (rows.What == AnswerDifference::Kind::ColumnValues)
        rows.Name = d.ColumnNames[rows.Column];
    return rows;
}
