#pragma once
// Checks a learner's answer against an expected statement on the same connection: a query's
// result against the expected query's, or a table after a change against a copy of it on which
// the expected change ran. Memory stays bounded whatever the results' size.
#include "db/DB.h"
#include "db/Statement.h"
#include <QStringList>
#include <memory>

class TSession;

// What differs between an answer and the expected result; What == None when the answer is right.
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
    QStringList ColumnNames;   // the answer's (or, for a table, the table's) column names
};

// A task's expected statement that it may not run: it would change the file, attach another
// file or change a setting. The message says why, in the engine's words.
class ETaskRefused : public EDatabaseError {
public:
    using EDatabaseError::EDatabaseError;
};

// Compares the result of answerSql with that of expectedSql, both as a query component holds
// them (its lines joined by line breaks), run on the session's connection. Throws ETaskRefused
// when expectedSql is not a read-only query, EDatabaseError when either fails to run.
AnswerDifference CheckQuery(TSession& session, const QString& answerSql, const QString& expectedSql);

// A copy in memory of one table as it was before a change, for checking the change.
class TableSnapshot {
public:
    static constexpr qint64 MaxBytes = qint64(50) << 20;
    ~TableSnapshot();
    // The one table changeSql (delete, insert or update) writes; throws ETaskRefused when it
    // writes none or several, attaches a file or changes a setting.
    static QString TableWritten(TSession& session, const QString& changeSql);
    // Copies the table as the session's connection sees it now; nullptr when it holds more
    // than MaxBytes.
    static std::unique_ptr<TableSnapshot> Take(TSession& session, const QString& table);
    QString Table() const;
    // Compares the table as the session sees it now with the copy after expectedSql ran on
    // the copy; the copy itself stays as it was taken.
    AnswerDifference CompareAfter(TSession& session, const QString& expectedSql) const;
    // Puts the table back as the copy holds it, in one transaction (within the user's own
    // transaction when one is open).
    void Restore(TSession& session) const;

private:
    TableSnapshot();
    // The expected change prepared on the copy.
    Statement prepareChange(const QString& engineSql) const;
    struct Data;
    std::unique_ptr<Data> d_;
};
