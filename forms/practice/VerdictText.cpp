/*
 * Turns the outcome of a check into the Czech text shown to people. A found difference becomes a
 * full sentence about either the query's result or the changed table, and a refusal becomes a
 * lower-case clause that a caller can set into a sentence of its own. Both are built from small
 * helpers that pick plural forms, shorten long values and fall back to column numbers. Nothing is
 * kept between calls, so they can come in any order.
 */
#include "practice/VerdictText.h"
#include "db/DB.h"

namespace VerdictText {

namespace {

// Czech needs three forms: 1 takes one, 2 to 4 take few, and the rest, 0 and 22 included, take
// many. The words must be UTF-8 bytes.
QString counted(qint64 n, const char* one, const char* few, const char* many)
{
    const char* word = n == 1 ? one : (n >= 2 && n <= 4) ? few : many;
    return QStringLiteral("%1 %2").arg(n).arg(QString::fromUtf8(word));
}

// An invalid variant reads as NULL. Text of 60 characters stays whole; at 61 it becomes the first
// 60 and an ellipsis.
QString value(const QVariant& v)
{
    if (!v.isValid())
        return QStringLiteral("NULL");
    QString text = FieldDisplayText(v);
    if (text.size() > 60)
        text = text.left(60) + QStringLiteral("…");
    return text;
}

// The column counts from 0. Without a name for it, its number from 1 stands in: column 2 with only
// two names gives "3".
QString name(const QStringList& names, int column)
{
    return column >= 0 && column < names.size() ? names.at(column) : QString::number(column + 1);
}

}  // namespace

QString Rows(qint64 count)
{
    return counted(count, "řádek", "řádky", "řádků");
}

QString Columns(qint64 count)
{
    return counted(count, "sloupec", "sloupce", "sloupců");
}

QString Row(const QStringList& names, const TRow& row)
{
    QStringList parts;
    // Both strings go into one arg call, so a "%2" inside a column name is not taken for a
    // placeholder.
    for (int i = 0; i < row.size(); ++i)
        parts << QStringLiteral("%1: %2").arg(name(names, i), value(row.at(i)));
    return parts.join(QStringLiteral(", "));
}

QString Of(const AnswerDifference& d, Subject subject)
{
    using Kind = AnswerDifference::Kind;
    const bool table = subject == Subject::Table;
    // What was compared: the result of the learner's query, or the table after their change.
    const QString has = table ? QStringLiteral("Tabulka má") : QStringLiteral("Výsledek má");
    const QString in = table ? QStringLiteral("V tabulce") : QStringLiteral("Ve výsledku");
    // The expected count stays a bare number and needs no plural form: "Výsledek má 5 řádků, úloha
    // chce 3."
    const QString rowCount = QStringLiteral("%1 %2, úloha chce %3.").arg(has, Rows(d.Rows)).arg(d.ExpectedRows);
    switch (d.What) {
    case Kind::None:
        return QStringLiteral("Správně!");
    case Kind::ColumnCount:
        return QStringLiteral("%1 %2, úloha chce %3.").arg(has, Columns(d.Columns), Columns(d.ExpectedColumns));
    case Kind::ColumnName:
        // The number is filled in first and both headings together after it, so percent signs in a
        // heading stay as written.
        return QStringLiteral("%1. sloupec má nadpis „%2“, úloha chce nadpis „%3“.")
            .arg(d.Column + 1)
            .arg(d.Name, d.ExpectedName);
    case Kind::RowCount:
        return rowCount;
    case Kind::Order:
        return QStringLiteral("Řádky jsou správné, ale ve špatném pořadí.");
    case Kind::ExtraRow: {
        // One value against one value: the learner's value, not a "row" of a column name.
        if (d.Rows == 1 && d.ExpectedRows == 1 && d.Example.size() == 1 && !d.Repeated)
            return QStringLiteral("%1 je hodnota %2, úloha ale chce jinou.")
                .arg(table ? QStringLiteral("V tabulce") : QStringLiteral("Výsledkem"), value(d.Example.at(0)));
        const QString extra = (d.Repeated ? QStringLiteral("%1 je řádek víckrát, než v něm má být: %2.")
                                          : QStringLiteral("%1 je řádek, který tam nemá být: %2."))
                                  .arg(in, Row(d.ColumnNames, d.Example));
        // With equal counts the extra row is the whole message; with 5 rows against 3, the count
        // sentence comes first. Joining with + keeps percent signs in the row's data untouched.
        return d.Rows == d.ExpectedRows ? extra : rowCount + u' ' + extra;
    }
    case Kind::ColumnOrder:
        return QStringLiteral("%1 sloupce, které úloha chce, ale v jiném pořadí.").arg(has);
    case Kind::MissingRow:
        return QStringLiteral("%1 chybí některé řádky, které tam mají být.").arg(in);
    case Kind::ColumnValues:
        return QStringLiteral("Počet řádků je správný, ale liší se hodnoty ve sloupci „%1“.").arg(name(d.ColumnNames, d.Column));
    }
    // Reached only by a kind with no case above, which gives an empty verdict.
    return {};
}

// CheckSolutions drops the final full stop and puts the text mid-sentence, so a new one should
// start in lower case and end with a full stop.
QString Refusal(const ETaskRefused& refusal)
{
    using Reason = ETaskRefused::Reason;
    switch (refusal.Why) {
    case Reason::Attaches:
        return QStringLiteral("příkaz připojuje nebo odpojuje jiný databázový soubor (ATTACH, DETACH), "
                              "a ten se v úlohách nespouští.");
    case Reason::Pragma:
        return QStringLiteral("příkaz PRAGMA (%1) se v úlohách nespouští.").arg(refusal.Detail);
    case Reason::TaskNotQuery:
        return QStringLiteral("řešení úlohy není dotaz, který jen čte data.");
    case Reason::AnswerNotQuery:
        return QStringLiteral("není to dotaz, který jen čte data, a proto se znovu nespouští.");
    case Reason::ChangesNoTable:
        return QStringLiteral("řešení úlohy nemění žádnou tabulku.");
    case Reason::ChangesSeveralTables:
        return QStringLiteral("řešení úlohy mění víc než jednu tabulku.");
    case Reason::ChangesSchema:
        return QStringLiteral("řešení úlohy mění strukturu databáze, nejen řádky.");
    case Reason::ChangesAnotherTable:
        return QStringLiteral("řešení úlohy nemění tabulku „%1“.").arg(refusal.Detail);
    case Reason::ChangesView:
        return QStringLiteral("řešení úlohy mění pohled „%1“, ne tabulku; kontrolovat lze jen změny tabulek.")
            .arg(refusal.Detail);
    case Reason::TriggersReachFurther:
        return QStringLiteral("spouště (triggery) tabulky „%1“ pracují s dalšími tabulkami, které kontrola nedokáže "
                              "zkopírovat (pohled, virtuální tabulka nebo víc než 50 MB dat).")
            .arg(refusal.Detail);
    case Reason::ChangedElsewhere:
        return QStringLiteral("do databáze mezitím zapsal jiný program, takže výsledek nelze spolehlivě porovnat. "
                              "Zkuste to znovu.");
    }
    // A reason with no case above shows the exception's own message, which need not be Czech.
    return refusal.Message;
}

}  // namespace VerdictText
