#pragma once
// Why a statement command failed, told in Czech in words a beginner understands, with the
// place of the fault in the statement box.
#include "db/FailureText.h"
#include <QString>
#include <QStringList>
#include <exception>
#include <functional>

class Exception;
class TMemo;

enum class TFailedCommand {
    Otevri,   // the left box's statement opened as a query
    ExecSQL,  // the right box's statement executed
    // After ExecSQL ran its statement: running the last opened query again for the grid.
    Refresh,
};

struct TFailureExplanation {
    QString Sentence;       // Czech, for the learner
    QString EngineMessage;  // the failure's own words, to stand below; empty if it has none
    int Start = -1;         // the range to mark in the box's own text; -1 for none
    int Length = 0;
};

// The column names of a table, empty if there is no such table.
using TColumnsOf = std::function<QStringList(const QString& table)>;
// The columns as the engine's default database holds them now.
QStringList EngineColumnsOf(const QString& table);

// Explains failure, caught from command run on the lines box hands over (the left box for
// Otevři and Refresh, the right one for ExecSQL), while the box still holds the statement that
// failed. An unknown column is compared with the columns
// columnsOf gives for the tables the statement names, for a near-identical name to suggest.
TFailureExplanation ExplainFailure(const TMemo& box, std::exception_ptr failure, TFailedCommand command,
                                   const TColumnsOf& columnsOf = EngineColumnsOf);

// A failure of the window's own work (the check, a copy, a restore) for a box: lead, a Czech
// sentence on what went wrong, and on a line below the failure's own words.
QString FailureText(const QString& lead, const Exception& failure);
