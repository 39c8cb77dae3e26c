#pragma once
// Whether the text of a statement has the shape of a result the engine can write back: one
// plain SELECT of plain columns from one table, with at most WHERE and LIMIT after it. Sorted
// by its rowid alone (ORDER BY rowid, forwards or backwards), such a result is still a row of
// its table for each row, in rowid order, and is read again by rowid; it cannot be written
// back.
#include "sql/ReadOnlyReason.h"
#include <QStringList>

namespace SqlText {

struct LiveSelect {
    bool Candidate = false;
    TReadOnlyReason Reason = TReadOnlyReason::None;  // why the result cannot be live, when it is not a candidate
    QString Schema;     // as the FROM clause names it, empty if it names none
    QString Table;
    QString Qualifier;  // what names the table inside the statement: its alias or its name
    qsizetype FromPos = -1;      // where the FROM keyword starts
    qsizetype TableEndPos = -1;  // just after the table's name, or its alias
    bool WholeTable = false;     // neither WHERE nor LIMIT nor ORDER BY: every row of the table in rowid order
    // ORDER BY the rowid alone (under this name; no result column may take the name): a
    // candidate for reading by rowid only, read-only as Reason says.
    bool Sorted = false;
    bool Descending = false;  // sorted by the rowid downwards
    QString SortName;
    bool Limited = false;          // LIMIT at the outer level
    qsizetype WherePos = -1;       // just after the outer WHERE keyword, -1 if there is none
    qsizetype WhereEndPos = -1;    // just after its condition
    // Neither WHERE nor LIMIT: every row of the table, perhaps sorted by rowid.
    bool EveryRow() const { return WherePos < 0 && !Limited; }
};

LiveSelect AnalyseSelect(const QString& sql);

// The statement with the row identity added as a last result column, just before FROM.
QString WithRowId(const QString& sql, const LiveSelect& select, const QString& rowIdName);
// The same, limited to the rows past the rowid ?1 in the result's rowid order (above it, or
// below it when sorted downwards); for a statement without LIMIT.
QString WithRowIdBeyond(const QString& sql, const LiveSelect& select, const QString& rowIdName);

// Statements that yield only the rowids of the same rows: the statement's own FROM clause, then
// the same with NOT INDEXED, for when the engine would scan an index for rowids alone.
QStringList RowIdOnly(const QString& sql, const LiveSelect& select, const QString& rowIdName);
// The rowids alone of the rows past the rowid ?1, in rowid order; for a statement without LIMIT.
QString RowIdOnlyBeyond(const QString& sql, const LiveSelect& select, const QString& rowIdName);

}  // namespace SqlText
