/*
 * Maps each reason a result or field is read-only to a short fixed English phrase, with a single
 * stateless switch.
 */
#include "sql/ReadOnlyReason.h"

// The phrases are fragments, in lower case apart from SQL keywords and with no closing full stop,
// so whatever text they are placed in has to supply the rest of the sentence.
QString ReadOnlyReasonText(TReadOnlyReason reason)
{
    // There is no default label, so a compiler that warns about unhandled enumerators can point
    // out a reason added to the enum without a phrase here.
    switch (reason) {
    case TReadOnlyReason::None: return QStringLiteral("");
    case TReadOnlyReason::ReadOnlyResult: return QStringLiteral("read-only result");
    case TReadOnlyReason::EmptyStatement: return QStringLiteral("empty statement");
    case TReadOnlyReason::CommonTableExpression: return QStringLiteral("common table expression");
    case TReadOnlyReason::NotSelect: return QStringLiteral("not a SELECT");
    case TReadOnlyReason::Distinct: return QStringLiteral("DISTINCT");
    case TReadOnlyReason::NotPlainColumn: return QStringLiteral("a result column is not a plain column");
    case TReadOnlyReason::NoTable: return QStringLiteral("no table");
    case TReadOnlyReason::SubqueryInFrom: return QStringLiteral("subquery in FROM");
    case TReadOnlyReason::Join: return QStringLiteral("join");
    case TReadOnlyReason::TableValuedFunction: return QStringLiteral("table-valued function");
    case TReadOnlyReason::GroupBy: return QStringLiteral("GROUP BY");
    case TReadOnlyReason::Having: return QStringLiteral("HAVING");
    case TReadOnlyReason::OrderBy: return QStringLiteral("ORDER BY");
    case TReadOnlyReason::Limit: return QStringLiteral("LIMIT");
    case TReadOnlyReason::Window: return QStringLiteral("window");
    case TReadOnlyReason::CompoundSelect: return QStringLiteral("compound select");
    case TReadOnlyReason::Expression: return QStringLiteral("a result column is an expression");
    case TReadOnlyReason::OtherTable: return QStringLiteral("a result column comes from another table");
    case TReadOnlyReason::OtherDatabase: return QStringLiteral("a result column comes from another database");
    case TReadOnlyReason::SystemTable: return QStringLiteral("system table");
    case TReadOnlyReason::View: return QStringLiteral("view");
    case TReadOnlyReason::NotOrdinaryTable: return QStringLiteral("not an ordinary table");
    case TReadOnlyReason::WithoutRowId: return QStringLiteral("table without rowid");
    case TReadOnlyReason::NoRowIdentity: return QStringLiteral("no row identity");
    case TReadOnlyReason::NotPlainQuery: return QStringLiteral("not a plain query");
    // Not to be merged with NoRowIdentity above: the two phrases differ by one word but belong to
    // separate reasons.
    case TReadOnlyReason::RowIdentity: return QStringLiteral("row identity");
    case TReadOnlyReason::GeneratedColumn: return QStringLiteral("generated column");
    case TReadOnlyReason::BinaryData: return QStringLiteral("binary data");
    }
    // Reached only by a value that matches no enumerator, such as an integer cast to the type. The
    // result is a null QString, while None gives an empty one that is not null; isEmpty() holds
    // for both.
    return {};
}
