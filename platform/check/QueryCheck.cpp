// CheckQuery: a learner's query against the task's expected one.
#include "check/AnswerCheck.h"
#include "db/sqlite/Connection.h"
#include "db/EngineText.h"
#include "check/ResultCompare.h"
#include "db/Session.h"
#include "db/sqlite/SqliteEngine.h"
#include "check/TaskGuard.h"
#include "sql/SelectShape.h"
#include <sqlite3.h>

namespace {

using Shape = SqlText::SelectShape;

QStringList columnNames(const Statement& stmt)
{
    QStringList names;
    for (int i = 0; i < sqlite3_column_count(stmt.Handle()); ++i)
        names << QString::fromUtf8(sqlite3_column_name(stmt.Handle(), i));
    return names;
}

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

RowDigest::Collation collationNamed(const QString& name)
{
    if (name == QLatin1String("nocase"))
        return RowDigest::Collation::NoCase;
    if (name == QLatin1String("rtrim"))
        return RowDigest::Collation::RTrim;
    return RowDigest::Collation::Binary;
}

// The collation a result column sorts by when the sort term names none: its table column's.
RowDigest::Collation declaredCollation(const Statement& stmt, int column)
{
    const char* database = sqlite3_column_database_name(stmt.Handle(), column);
    const char* table = sqlite3_column_table_name(stmt.Handle(), column);
    const char* origin = sqlite3_column_origin_name(stmt.Handle(), column);
    const char* collation = nullptr;
    if (!table || !origin
        || sqlite3_table_column_metadata(stmt.Connection(), database, table, origin, nullptr, &collation, nullptr,
                                         nullptr, nullptr) != SQLITE_OK
        || !collation)
        return RowDigest::Collation::Binary;
    return collationNamed(QString::fromUtf8(collation).toLower());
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
ResultOrder orderOf(const Shape& shape, const QString& text, Statement& expected, TaskGuard& guard)
{
    ResultOrder order;
    if (shape.order.empty())
        return order;
    order.sorted = true;
    const QStringList names = columnNames(expected);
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
        order.collations.push_back(term.collation.isEmpty() && column < columns ? declaredCollation(expected, column)
                                                                                : collationNamed(term.collation));
    }
    if (resolved && added > 0) {
        try {
            QString variant = text;
            variant.insert(shape.columnsEnd, further);
            Statement withKeys = guard.Prepare(variant);
            if (withKeys.IsQuery() && sqlite3_column_count(withKeys.Handle()) == columns + added)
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

}  // namespace

AnswerDifference CheckQuery(TSession& session, const QString& answerSql, const QString& expectedSql)
{
    TSession::Work busy;
    const QString expectedText = EngineStatementText(expectedSql);
    const QString answerText = EngineStatementText(answerSql);
    SqliteEngine& engine = SqliteEngine::Of(session);
    engine.FollowFile();
    sqlite3* db = engine.Connection();
    Statement expected;
    Statement answer;
    ResultOrder order;
    QStringList expectedNames;
    const Shape shape = SqlText::ShapeOf(expectedText);
    {
        TaskGuard guard(db, &engine);
        expected = guard.Prepare(expectedText);
        if (!expected.IsQuery())
            throw ETaskRefused(ETaskRefused::Reason::TaskNotQuery,
                               QStringLiteral("The task's statement is not a query that only reads"));
        answer = guard.Prepare(answerText);
        if (!answer.IsQuery())
            throw ETaskRefused(ETaskRefused::Reason::AnswerNotQuery,
                               QStringLiteral("The answer is not a query that only reads; it is not run again"));
        expectedNames = columnNames(expected);
        order = orderOf(shape, expectedText, expected, guard);
    }
    AnswerDifference d;
    d.ColumnNames = columnNames(answer);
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
    // One read for both, so that they see the same data; within the user's transaction when
    // one is open, which it neither ends nor changes.
    Savepoint read(db, "quervo_check");
    AnswerDifference rows = CompareRows(answer, expected, d.Columns, order);
    read.Release();
    rows.ColumnNames = d.ColumnNames;
    rows.Columns = rows.ExpectedColumns = d.Columns;
    if (rows.What == AnswerDifference::Kind::ColumnValues)
        rows.Name = d.ColumnNames[rows.Column];
    return rows;
}
