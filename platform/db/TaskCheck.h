#pragma once
// What the answer check of a practice task asks of an engine: a task's and an answer's query
// run within one read that refuses what a task may not do, their rows as values, and a
// sandbox in which a change task's expected statement runs beside the learner's change.
#include "db/DB.h"
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

// A task's expected statement, or an answer, that the check may not run: it would change the
// file, attach another file or change a setting, or it is not the kind of statement its task
// asks for. Why tells the reason, Detail the pragma or table it names; the message says it in
// the engine's words.
class ETaskRefused : public EDatabaseError {
public:
    enum class Reason {
        Attaches,             // attaches or detaches a database file
        Pragma,               // runs the pragma Detail
        TaskNotQuery,         // a query task's statement is not a query that only reads
        AnswerNotQuery,       // the answer is not a query that only reads
        ChangesNoTable,       // a change task's statement changes no table
        ChangesSeveralTables, // it changes more than one
        ChangesSchema,        // it creates, drops or alters something
        ChangesAnotherTable,  // it does not change the table Detail it was checked on
        ChangesView,          // it changes the view Detail (through its triggers), not a table
        TriggersReachFurther, // the triggers of the table Detail use more than the sandbox can hold
        ChangedElsewhere,     // another program wrote to the database while the change was checked
    };
    ETaskRefused(Reason why, QString message, QString detail = QString())
        : EDatabaseError(std::move(message)), Why(why), Detail(std::move(detail))
    {
    }
    Reason Why;
    QString Detail;
};

// Which texts a sort key holds equal: Binary only identical ones, NoCase also those differing
// in the capitals of ASCII letters, RTrim also those differing in trailing spaces.
enum class KeyCollation { Binary, NoCase, RTrim };

// One value of a stream's current row as the engine holds it, read without converting it: the
// check hashes every row but decodes only the few it keeps. Text comes in the stream's own
// encoding, so that hashes of text agree only between streams of one engine.
struct CheckedValue {
    enum class Kind : quint8 { Null, Integer, Real, Utf8, Utf16, Blob };
    Kind kind = Kind::Null;
    qint64 integer = 0;
    double real = 0;
    const void* data = nullptr;  // the text's or the blob's bytes
    qsizetype size = 0;          // in bytes; for Utf16 in UTF-16 units
};

// A query's rows for the check, from the first as often as it asks.
class CheckedRows {
public:
    virtual ~CheckedRows() = default;
    virtual QStringList Columns() const = 0;
    // Next then gives the first row again.
    virtual void Rewind() = 0;
    // Every column of the next row into row (an invalid QVariant for NULL; integers as qint64,
    // reals as double, text as QString, binary data as QByteArray); false at the end. Throws
    // EDatabaseError when the engine fails or the check is stopped.
    virtual bool Next(TRow& row) = 0;
    // Steps to the next row as Next does, its values (every column) into values, valid until
    // the stream steps again; Current then decodes the row. By default both through Next.
    virtual bool NextValues(std::vector<CheckedValue>& values);
    // The row NextValues stepped to, as Next would give it.
    virtual void Current(TRow& row) { row = row_; }

private:
    TRow row_;  // the row the defaults stepped to
};

// A decoded value as the check reads values: text as UTF-16, a value of no other kind as its
// text (v then holds that text).
inline CheckedValue CheckedValueOf(QVariant& v)
{
    using Kind = CheckedValue::Kind;
    switch (v.typeId()) {
    case QMetaType::LongLong:
        return {Kind::Integer, v.toLongLong()};
    case QMetaType::Double:
        return {Kind::Real, 0, v.toDouble()};
    case QMetaType::QByteArray: {
        const auto& blob = *static_cast<const QByteArray*>(v.constData());
        return {Kind::Blob, 0, 0, blob.constData(), blob.size()};
    }
    default:
        if (!v.isValid())
            return {};
        if (v.typeId() != QMetaType::QString)
            v = v.toString();
        const auto& text = *static_cast<const QString*>(v.constData());
        return {Kind::Utf16, 0, 0, text.constData(), text.size()};
    }
}

inline bool CheckedRows::NextValues(std::vector<CheckedValue>& values)
{
    if (!Next(row_))
        return false;
    values.resize(row_.size());
    for (qsizetype i = 0; i < row_.size(); ++i)
        values[i] = CheckedValueOf(row_[i]);
    return true;
}

// One read of the database for the check's queries, as the session sees it now (within the
// user's open transaction, which it neither ends nor changes); undone when it goes.
class CheckRead {
public:
    virtual ~CheckRead() = default;
    // Prepares one statement of engine text; nullptr when it is not a query that only reads.
    // Throws ETaskRefused when it attaches a file or runs a pragma, EDatabaseError when it
    // cannot be prepared.
    virtual std::unique_ptr<CheckedRows> Query(const QString& engineSql) = 0;
    // An ORDER BY term that sorts by the result column (counted from 1) and holds equal only
    // the values the check holds equal (no collation of the column's own).
    virtual QString ExactSortTerm(int column) const = 0;
};

// A table as it was before a change, in which a change task's expected statement is run to
// compare the table after the learner's change with what it should have become.
class ChangeSandbox {
public:
    // The largest table a sandbox holds, counting its values' bytes.
    static constexpr qint64 MaxBytes = qint64(50) << 20;
    virtual ~ChangeSandbox() = default;
    virtual QString Table() const = 0;
    // Runs the change expectedSql (engine text) on the table as it was taken, and calls
    // compare with the table's rows as the session sees it now and those the change left,
    // both of the table's stored columns; the sandbox stays as it was taken and the
    // session's data as it is. Throws ETaskRefused when the change does not write the table.
    using Compare = std::function<void(CheckedRows& now, CheckedRows& expected)>;
    // Throws ETaskRefused (ChangedElsewhere) when another program committed to the database
    // since the sandbox was taken, where the engine can tell.
    virtual void CompareAfter(const QString& expectedSql, const Compare& compare) = 0;
    // Whether another program has committed to the database since the sandbox was taken, so
    // that putting the table back may undo its writes too; false where the engine cannot tell.
    virtual bool ChangedElsewhere() = 0;
    // Puts the table back as it was taken, in one transaction (within the user's own when one
    // is open). A failure leaves the table as it was.
    virtual void Restore() = 0;
};
