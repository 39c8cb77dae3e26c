#pragma once
// Checks a learner's answer against an expected statement on the same connection: a query's
// result against the expected query's, or a table after a change against a copy of it on which
// the expected change ran. Memory stays bounded whatever the results' size, but for a bit a row
// of a sorted expected result (where its runs of tied rows end).
#include "db/DB.h"
#include "db/TaskCheck.h"
#include <QStringList>
#include <memory>

class TSession;

// What differs between an answer and the expected result; What == None when the answer is right.
// Values compare as the engine compares them (1 equals 1.0, '1' does not equal 1, a NULL equals
// a NULL here), except that reals, and a real beside an integer, are equal within a relative
// 1e-9. When several kinds apply, the first of these is told:
// ColumnCount, ColumnName (only where the expected statement gives the column an alias; capitals
// do not count, as the engine does not count them in names),
// ColumnOrder (the rows differ, and the answer's columns are named as the expected ones but in
// another order),
// RowCount (unless the answer holds a row the expected result lacks: ExtraRow, with the counts),
// ColumnValues (the same count, and the rows agree once one column is left out),
// ExtraRow (a row of the answer's own, or one it holds more often than the expected result:
// Repeated), MissingRow (only when no extra row can be named, which
// the bounded second pass may leave: it shows a row of the expected result), and Order (the
// right rows; order matters only where the expected statement sorts at its top level, and only
// between rows its sort keys tell apart). Rows and ExpectedRows are filled in from RowCount on.
struct AnswerDifference {
    enum class Kind {
        None,
        ColumnCount,   // Columns against ExpectedColumns
        ColumnName,    // the column Column is named Name, ExpectedName expected
        RowCount,      // Rows against ExpectedRows
        Order,         // the right rows, in an order the expected statement's sorting refuses
        ExtraRow,      // Example is a row of the answer the expected result does not hold
        MissingRow,    // Example is a row of the expected result the answer lacks
        ColumnValues,  // the rows differ only in the values of the column Column
        ColumnOrder,   // the expected columns, by their names, in another order
    };
    Kind What = Kind::None;
    int Columns = 0;
    int ExpectedColumns = 0;
    qint64 Rows = 0;
    qint64 ExpectedRows = 0;
    int Column = -1;      // 0-based
    QString Name;         // the answer's column name
    QString ExpectedName;
    TRow Example;              // one row, as the answer or the expected result holds it
    bool Repeated = false;     // ExtraRow: the expected result holds Example too, fewer times
    QStringList ColumnNames;   // the answer's (or, for a table, the table's) column names
};

// Compares the result of answerSql with that of expectedSql, both as a query component holds
// them (its lines joined by line breaks), run on the session's connection within one read.
// Throws ETaskRefused when either is not a query that only reads, or attaches a file or runs a
// pragma (the answer is then not run again), EDatabaseError when either fails to run or the
// check is stopped.
AnswerDifference CheckQuery(TSession& session, const QString& answerSql, const QString& expectedSql);

// One table as it was before a change, for checking the change: the engine's sandbox.
class TableSnapshot {
public:
    static constexpr qint64 MaxBytes = ChangeSandbox::MaxBytes;
    ~TableSnapshot();
    // The one table changeSql (delete, insert or update) writes; throws ETaskRefused when it
    // writes none or several, attaches a file or changes a setting.
    static QString TableWritten(TSession& session, const QString& changeSql);
    // The table as the session sees it now, the user's open transaction included (on a file,
    // its rows with their rowids, its indexes and triggers, copied into a private in-memory
    // database); nullptr when its values come to more than MaxBytes (counted while copying,
    // so a table far past it costs no more than MaxBytes of reading). Throws ETaskRefused
    // when table is a view.
    static std::unique_ptr<TableSnapshot> Take(TSession& session, const QString& table);
    QString Table() const;
    // Compares the table as the session sees it now with the snapshot after expectedSql ran
    // on it, as multisets of rows of the table's columns (rowids left out: an inserted row
    // may get another one); the snapshot itself stays as it was taken. On a file, other
    // tables the expected statement reads are read from the file, as committed, and the
    // table's triggers run on copies of the tables they use. Throws ETaskRefused when another
    // program committed to the database since the snapshot was taken.
    AnswerDifference CompareAfter(TSession& session, const QString& expectedSql) const;
    // Whether another program committed to the database since the snapshot was taken (known
    // on a file; false on a server): a restore may undo what it wrote to the table.
    bool ChangedElsewhere(TSession& session) const;
    // Puts the table back as the snapshot holds it (on a file rowids too, with the table's
    // triggers held off), in one transaction (within the user's own transaction when one is
    // open). A failure leaves the table as it was.
    void Restore(TSession& session) const;

private:
    explicit TableSnapshot(std::unique_ptr<ChangeSandbox> sandbox);
    std::unique_ptr<ChangeSandbox> sandbox_;
};
