#pragma once
// The grid's rules, without its widgets: what the keys do (moving, paging, columns, editing,
// inserting, deleting after a question), what typing does, and when an untouched new row is
// dropped. It talks to the screen through GridScreen, so the rules can be tested without one.
#include "db/DB.h"
#include "rtl/SysUtils.h"
#include <QString>
#include <functional>

class TQuery;

// What the rules need of the screen the grid is on.
class GridScreen {
public:
    virtual TQuery* DataSet() const = 0;
    virtual bool AutoEdit() const = 0;
    // Columns in model order; the user sees them in visual order, which dragging may change.
    virtual int ColumnCount() const = 0;
    virtual const TField& ColumnField(int column) const = 0;
    virtual int VisualIndex(int column) const = 0;
    virtual int LogicalIndex(int visual) const = 0;
    // Rows that fit wholly in the grid.
    virtual int VisibleRows() const = 0;
    // The window of rows follows the dataset's current row and the current column.
    virtual void SyncWindow() = 0;
    // The cell editor on the current cell, its text selected or the caret at its end.
    virtual void OpenEditor(bool selectText) = 0;
    virtual bool EditorOpen() const = 0;
    // The question box: true when the user answers OK.
    virtual bool Ask(const QString& text, const QString& caption) = 0;
    virtual void Beep() = 0;
    // The toolkit's default error box.
    virtual void ShowError(const Exception& e) = 0;

protected:
    ~GridScreen() = default;
};

class GridController {
public:
    explicit GridController(GridScreen& screen) : screen_(screen) {}

    // The current column (model order), -1 with no columns.
    int Column() const { return column_; }
    void SetColumn(int column) { column_ = column; }
    // The dataset row shown at the top of the window.
    qint64 Top() const { return top_; }
    void SetTop(qint64 top) { top_ = top; }

    // Moving and editing by the keys the grid handles itself; false for any other key.
    bool HandleKey(int key, Qt::KeyboardModifiers modifiers);
    // What a character typed while no cell editor is open does.
    enum class Typing { Refused, Ignored, ToEditor };
    Typing TypeChar(QChar c);
    // Puts the current row into editing as the user starts to change a cell; false if the
    // cell cannot be changed.
    bool BeginTyping();
    bool CellEditable() const;
    // A page up or down: the current row keeps its place on the screen.
    void PageMove(qint64 delta);
    // The grid has lost the focus: a new row nobody typed into is dropped (unless the delete
    // question about it has the focus).
    bool DropsUntouchedNewRow() const { return !asking_; }
    // Runs work with the dataset; an engine failure shows the default error box. Nothing runs
    // while a statement does (timers and posted calls still arrive then).
    void Guarded(const std::function<void()>& work);

private:
    void moveColumn(int delta, bool wrapRows);
    void moveDown();
    bool canAppendAfterLast();
    void confirmDelete();

    GridScreen& screen_;
    int column_ = -1;
    qint64 top_ = 0;
    bool asking_ = false;  // the delete question is open
};
