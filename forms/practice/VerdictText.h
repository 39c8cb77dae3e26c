#pragma once
// What the practice window says of a checked answer, in Czech: "Správně!", or what differs,
// never the answer itself.
#include "check/AnswerCheck.h"

namespace VerdictText {

// Subject: what was compared, the result of a query or the table a change left.
enum class Subject { Result, Table };
QString Of(const AnswerDifference& difference, Subject subject = Subject::Result);
// Why a statement was not run for the check, as the end of a sentence: "příkaz PRAGMA (x) se
// v úlohách nespouští."
QString Refusal(const ETaskRefused& refusal);
// A row as the verdict shows it: "jmeno: Petr, vek: 34", NULL as NULL.
QString Row(const QStringList& names, const TRow& row);
// "1 řádek", "3 řádky", "12 řádků".
QString Rows(qint64 count);
QString Columns(qint64 count);

}  // namespace VerdictText
