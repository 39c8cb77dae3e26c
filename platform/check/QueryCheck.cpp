// CheckQuery: a learner's query against the task's expected one.
#include "check/AnswerCheck.h"
#include "check/ResultCompare.h"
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

// The result column a sort term names: by number, by alias, or as the same expression; -1 for
// an expression the result does not hold.
int sortColumn(const Shape& shape, const Shape::SortTerm& term, const QStringList& names)
{
    const int columns = int(names.size());
    bool number = false;
    const int n = term.expression.toInt(&number);
    if (number)
        return n >= 1 && n <= columns ? n - 1 : -1;
    for (int i = 0; i < int(shape.columns.size()); ++i) {
        const int at = resultColumn(shape, i, columns);
        if (at < 0)
            continue;
        if (shape.columns[i].aliased && names[at].compare(term.expression, Qt::CaseInsensitive) == 0)
            return at;
        if (!shape.columns[i].star && shape.columns[i].expression == term.expression)
            return at;
    }
    if (shape.compound)  // the terms of a compound select name its columns
        for (int i = 0; i < columns; ++i)
            if (names[i].compare(term.expression, Qt::CaseInsensitive) == 0)
                return i;
    return -1;
}

// How the expected statement orders its rows. Sort keys the result does not hold are read
// through a variant of the statement that yields them as further columns, which then stands
// in for it; where no such variant can be made (a compound or DISTINCT select, or one the
// engine refuses), only identical rows tie.
ResultOrder orderOf(const Shape& shape, const QString& text, std::unique_ptr<CheckedRows>& expected, CheckRead& read)
{
    ResultOrder order;
    if (shape.order.empty())
        return order;
    order.sorted = true;
    const QStringList names = expected->Columns();
    const int columns = int(names.size());
    QString further;  // the key columns a variant adds
    int added = 0;
    bool resolved = true;
    for (const Shape::SortTerm& term : shape.order) {
        int column = sortColumn(shape, term, names);
        if (column < 0) {
            if (shape.compound || shape.distinct || shape.columnsEnd < 0) {
                resolved = false;
                break;
            }
            column = columns + added++;
            further += QStringLiteral(", (%1) AS quervo_sort_%2").arg(term.text).arg(added);
        }
        order.keys.push_back(column);
        order.collations.push_back(term.collation.isEmpty() && column < columns ? expected->DeclaredCollation(column)
                                                                                : KeyCollationNamed(term.collation));
    }
    if (resolved && added > 0) {
        try {
            QString variant = text;
            variant.insert(shape.columnsEnd, further);
            std::unique_ptr<CheckedRows> withKeys = read.Query(variant);
            if (withKeys && withKeys->Columns().size() == columns + added)
                expected = std::move(withKeys);
            else
                resolved = false;
        } catch (const EDatabaseError&) {
            resolved = false;
        }
    }
    if (!resolved) {
        order.keys.clear();
        order.collations.clear();
    }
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
