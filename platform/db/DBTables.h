#pragma once
// The query component: a statement held as lines, run by the engine, with a row cursor over
// its result set. A live result can be edited row by row: Edit or Insert fill an edit buffer,
// Post writes it to the table, Cancel drops it.
#include "db/DB.h"
#include "db/EditSession.h"
#include "db/EngineText.h"
#include "db/ResultCursor.h"
#include "db/LiveRows.h"
#include "rtl/Classes.h"
#include "sql/SqlText.h"
#include <QObject>
#include <memory>


class TQuery : public QObject {
    Q_OBJECT
public:
    explicit TQuery(QObject* owner = nullptr);
    ~TQuery() override;

    TStrings* const SQL;     // changing it closes the query
    bool RequestLive = false;
    bool ParamCheck = true;

    void Open();     // runs the statement and keeps its result set
    // Open for a refresh nobody asked to see run: a statement that may change data, or
    // yields no result set, fails before it runs, so running it again never repeats a change.
    void OpenQueryOnly();
    void ExecSQL();  // runs the statement to its end and keeps nothing
    void Close();    // drops unposted changes; closing a closed query does nothing
    bool Active() const { return cursor_ != nullptr; }
    TDataSetState State() const { return cursor_ ? edit_.State() : TDataSetState::dsInactive; }
    // Whether the result is live: its rows can be changed, inserted and deleted.
    bool CanModify() const { return rows_ != nullptr && writable_; }

    // Fields and rows of the open result (the current row shows its edit buffer).
    int FieldCount() const;
    const TField& Fields(int index) const;
    // Row at index (0 is the first), or nullptr past the end; reads from the engine as needed.
    // Long values come as previews (TCellPreview).
    const ResultCursor::Row* RowAt(qint64 index);
    // The row at index with its long values whole, as the cell editor and editing need them.
    // Throws EDatabaseError if the row is gone or another program changed what is shown of it.
    ResultCursor::Row WholeRow(qint64 index);
    // The number of rows, or -1 while the cursor has not reached the end.
    qint64 KnownRecordCount() const;
    qint64 RecordCount();
    bool IsEmpty() const { return recNo_ < 0; }

    // How often the result has started over as a new run: a place taken before belongs to
    // another run once it has changed.
    qint64 Run() const { return cursor_ ? cursor_->Runs() : 0; }
    // The current row: 0-based, -1 when the result is empty or closed. Moving to another row
    // first posts a changed row (and stays if that fails) and drops an unchanged new one.
    qint64 RecNo() const { return recNo_; }
    bool IsLast();
    void First();
    void Last();
    void MoveBy(qint64 distance);
    void MoveTo(qint64 index);

    // Editing a live result.
    bool Modified() const { return edit_.Modified(); }
    // A new row nobody has typed into: leaving it drops it, and nothing is written.
    bool UntouchedNewRow() const { return edit_.UntouchedNewRow(); }
    void Edit();    // the current row into editing (a new row if the result is empty)
    void Insert();  // a new row at the current row's place
    void Append();  // a new row after the last one
    // Stores text typed into a field in the edit buffer, putting the row into editing; an
    // empty text stands for NULL. Nothing is written before Post.
    void SetFieldText(int field, const QString& text);
    void Post();    // writes the edit buffer; on failure stays in editing with it
    void Cancel();  // drops the edit buffer
    void Delete();  // deletes the current row from the table (a new row is only dropped)
    // Posts a changed row, drops an unchanged one.
    void CheckBrowseMode();

signals:
    // Before the current row is written or left: controls store what is pending in their
    // editors into the current row now (a cell editor into its own row, never the next one).
    void UpdateRecord();
    void ActiveChanged();  // opened or closed: fields and rows are new
    void Scrolled();       // the current row moved
    void DataChanged();    // the state, the edit buffer or rows changed

private:
    void open(bool queryOnly);
    // The text the engine gets: the lines, each followed by CR LF, doubled colons made single
    // and double-quoted constants made string literals; Map leads each of its characters back
    // to the lines. Throws, with the place, if it has a parameter.
    EngineText statementText();
    void requireLive() const;
    void beginInsert(qint64 position);
    void transactionLost();
    void resultChanged();
    void toFirstRowOfNewRun();
    void showNewRun();  // the same, and the controls told
    // Whether the row being edited was shown by a run the result has since started over from:
    // its place belongs to that run.
    bool editFromAnotherRun() const { return edit_.Editing() && cursor_->Runs() != editRun_; }

    TStrings sql_;
    // The writer outlives the cursor, which reads rows back through it.
    std::unique_ptr<LiveRows> rows_;
    std::unique_ptr<ResultCursor> cursor_;
    bool writable_ = false;  // rows_ writes as well as reads
    qint64 recNo_ = -1;
    qint64 editRun_ = 0;  // the cursor's run the row being edited was shown in

    EditSession edit_;
    int transactionLostId_ = 0;
};

// A write that the table took, though reading the row back afterwards failed: the row has left
// editing, only what the grid shows of it may be out of date.
class ENotReadBack : public EDatabaseError {
public:
    using EDatabaseError::EDatabaseError;
};
