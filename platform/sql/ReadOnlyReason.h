#pragma once
// Why a result, or a field of it, cannot be written back to its table.
#include <QString>

// None when it can be.
enum class TReadOnlyReason {
    None,
    ReadOnlyResult,
    EmptyStatement,
    CommonTableExpression,
    NotSelect,
    Distinct,
    NotPlainColumn,
    NoTable,
    SubqueryInFrom,
    Join,
    TableValuedFunction,
    GroupBy,
    Having,
    OrderBy,
    Limit,
    Window,
    CompoundSelect,
    Expression,
    OtherTable,
    OtherDatabase,
    SystemTable,
    View,
    NotOrdinaryTable,
    WithoutRowId,
    NoRowIdentity,
    NotPlainQuery,
    RowIdentity,
    GeneratedColumn,
    BinaryData,
};
// The reason in words, as the engine would say it (empty for None).
QString ReadOnlyReasonText(TReadOnlyReason reason);
