#pragma once
// The query component: a statement held as lines, run by the engine, with a row cursor over
// its result set.
#include "db/DB.h"
#include "db/ResultCursor.h"
#include "toolkit/Classes.h"
#include <QObject>
#include <memory>

struct sqlite3_stmt;

class TQuery : public QObject {
    Q_OBJECT
public:
    explicit TQuery(QObject* owner = nullptr);
    ~TQuery() override;

    TStrings* const SQL;     // changing it closes the query
    bool RequestLive = false;
    bool ParamCheck = true;

    void Open();     // runs the statement and keeps its result set
    void ExecSQL();  // runs the statement to its end and keeps nothing
    void Close();    // closing a closed query does nothing
    bool Active() const { return cursor_ != nullptr; }
    TDataSetState State() const { return Active() ? TDataSetState::dsBrowse : TDataSetState::dsInactive; }

    // Fields and rows of the open result.
    int FieldCount() const;
    const TField& Fields(int index) const;
    // Row at index (0 is the first), or nullptr past the end; reads from the engine as needed.
    const ResultCursor::Row* RowAt(qint64 index);
    // The number of rows, or -1 while the cursor has not reached the end.
    qint64 KnownRecordCount() const;
    qint64 RecordCount();
    bool IsEmpty() const { return recNo_ < 0; }

    // The current row: 0-based, -1 when the result is empty or closed.
    qint64 RecNo() const { return recNo_; }
    bool IsLast();
    void First();
    void Last();
    void MoveBy(qint64 distance);
    void MoveTo(qint64 index);

signals:
    void ActiveChanged();  // opened or closed: fields and rows are new
    void Scrolled();       // the current row moved

private:
    sqlite3_stmt* prepare();

    TStrings sql_;
    std::unique_ptr<ResultCursor> cursor_;
    qint64 recNo_ = -1;
};
