#pragma once
// Whether the text of a statement has the shape of a result the engine can write back: one
// plain SELECT of plain columns from one table, with at most WHERE and LIMIT after it.
#include <QString>

namespace SqlText {

struct LiveSelect {
    bool Candidate = false;
    QString Reason;     // why the result cannot be live, when it is not a candidate
    QString Schema;     // as the FROM clause names it, empty if it names none
    QString Table;
    QString Qualifier;  // what names the table inside the statement: its alias or its name
    qsizetype FromPos = -1;  // where the FROM keyword starts
};

LiveSelect AnalyseSelect(const QString& sql);

// The statement with the row identity added as a last result column, just before FROM.
QString WithRowId(const QString& sql, const LiveSelect& select, const QString& rowIdName);

}  // namespace SqlText
