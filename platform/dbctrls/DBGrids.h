#pragma once
// The data-aware grid: shows the dataset of its data source as a window of rows around the
// dataset's current row, with a row indicator, movable and sizeable columns and a vertical
// scroll bar that follows the current row's place in the result.
#include "db/ResultCursor.h"
#include "dbctrls/GridController.h"
#include "dbctrls/GridEditor.h"
#include "dbctrls/TextWidths.h"
#include <QFrame>
#include <QPointer>
#include <functional>

class QScrollBar;
class QTableView;
class TDataSource;
class TQuery;
class GridModel;
class GridView;
class QKeyEvent;

class TDBGrid : public QFrame, private CellEditorHost, private GridScreen {
    Q_OBJECT
public:
    explicit TDBGrid(QWidget* parent = nullptr);

    void SetDataSource(TDataSource* source);
    TDataSource* DataSource() const;

    // Parts of the grid, for the program's own code and for tests.
    QTableView* View() const;
    QScrollBar* VertScrollBar() const { return rowBar_; }
    GridModel* Model() const { return model_; }

    // Rows that fit wholly in the grid; PgUp and PgDn move by this many.
    int VisibleRowCount() const;
    // Index of the current column (model order), -1 with no columns.
    int SelectedIndex() const { return controller_.Column(); }
    // Row of the window that holds the dataset's current row, -1 if none.
    int CurrentWindowRow() const;

    // Cursor movement, editing and copying by the keys the grid handles itself; false for any
    // other key.
    bool HandleKey(int key, Qt::KeyboardModifiers modifiers) override;
    // Ctrl+Shift+C copies a result of more rows than this only once the user agrees.
    static constexpr qint64 CopiedRowsWithoutAsking = 100'000;
    // A character typed while no cell editor is open: refused with a beep if the column's type
    // cannot take it, ignored on a read-only result, else the cell editor opens with it.
    void TypeChar(const QKeyEvent& event);
    // Puts the current row into editing as the user starts to change a cell; false if the
    // cell cannot be changed.
    bool BeginTyping() override;
    // The cell editor, when one is open.
    GridEditor* Editor() const { return editor_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    friend class GridView;
    TFieldType ColumnType(int column) const override;
    TQuery* dataSet() const;
    void connectDataSet();
    void rebuild();
    // The rows the window shows from dataset row top on.
    std::vector<ResultCursor::Row> windowRows(qint64 top) const;
    void syncWindow();
    void updateBar();
    void fitNumbers();
    void onBarAction(int action);
    void onCurrentChanged(int row, int column);
    void keepCurrentCell();
    void openEditor(bool selectText);
    // Reads the whole of a window row's long values for the cell editor; false (the error
    // shown) if that fails.
    bool wholeRowReady(int windowRow);
    void onFocusChanged(QWidget* old, QWidget* now);
    // Ctrl+C: the current cell's whole value to the clipboard; Ctrl+Shift+C: the whole result.
    void copyCell();
    void copyRows();
    void dropUntouchedNewRow();
    // Shows the window and the bar as they are once the statement running now has ended.
    void catchUpLater();
    bool catchingUp_ = false;
    int shownRowCount() const;

    // What the grid's rules see of the screen.
    TQuery* DataSet() const override;
    bool AutoEdit() const override;
    int ColumnCount() const override;
    const TField& ColumnField(int column) const override;
    int VisualIndex(int column) const override;
    int LogicalIndex(int visual) const override;
    int VisibleRows() const override;
    void SyncWindow() override;
    void OpenEditor(bool selectText) override;
    bool EditorOpen() const override;
    bool Ask(const QString& text, const QString& caption) override;
    void Beep() override;
    void ShowError(const Exception& e) override;

    QPointer<TDataSource> source_;
    QPointer<TQuery> connected_;
    GridView* view_;
    GridModel* model_;
    GridEditor* editor_;
    QScrollBar* rowBar_;
    GridController controller_;
    TextWidths cellWidths_, titleWidths_;
    bool syncing_ = false;
};
