#pragma once
// What the text of a query says about its result that the engine does not: which result
// columns carry an alias, and how the whole statement sorts (its top-level ORDER BY, not one
// inside a subquery, a common table expression or a window).
#include <QString>
#include <vector>

namespace SqlText {

struct SelectShape {
    // One result column of the first select core.
    struct Column {
        bool star = false;     // *, or t.*
        bool aliased = false;  // named with AS x, or with a name after the expression
        QString expression;    // its tokens, words in small letters, for comparing with a sort key
    };
    struct SortTerm {
        QString text;        // the expression as written, without ASC/DESC and NULLS FIRST/LAST
        QString expression;  // normalised as Column::expression
        QString collation;   // the COLLATE name it ends with, in small letters; empty for none
    };
    bool compound = false;  // UNION, INTERSECT or EXCEPT at the top
    bool distinct = false;  // SELECT DISTINCT in the first core
    std::vector<Column> columns;
    // Where further result columns can be written into the first core (just past its last
    // one); -1 for a VALUES statement.
    qsizetype columnsEnd = -1;
    std::vector<SortTerm> order;  // empty when the statement does not sort at its top level
};

// The shape of a query's engine text (double-quoted constants already rewritten).
SelectShape ShapeOf(const QString& sql);

}  // namespace SqlText
