#pragma once
// What the text of a query says about its result that the engine does not: which result
// columns carry an alias, and where the whole statement's sort ends (its top-level ORDER BY, not
// one inside a subquery, a common table expression or a window), so that terms can be added to it.
#include <QString>
#include <vector>

namespace SqlText {

struct SelectShape {
    // One result column of the first select core.
    struct Column {
        bool star = false;     // *, or t.*
        bool aliased = false;  // named with AS x, or with a name after the expression
    };
    std::vector<Column> columns;
    // Where further result columns can be written into the first core (just past its last
    // one); -1 for a VALUES statement.
    qsizetype columnsEnd = -1;
    // Just past the last term of the top-level ORDER BY (its ASC, DESC, NULLS FIRST or LAST
    // included); -1 when the statement does not sort at its top level.
    qsizetype orderEnd = -1;
    // A LIMIT follows that sort: which of the tied rows at its cut are kept is the engine's choice.
    bool limited = false;
    // A top-level UNION, INTERSECT or EXCEPT keeps one of the values its collations hold equal,
    // which one depending on how the engine sorts.
    bool deduplicates = false;
    // The sort calls random() or randomblob(): it decides no order.
    bool byChance = false;
};

// The shape of a query's engine text (double-quoted constants already rewritten).
SelectShape ShapeOf(const QString& sql);

}  // namespace SqlText
