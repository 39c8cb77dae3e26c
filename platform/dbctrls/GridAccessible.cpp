/*
 * Wraps Qt's accessibility objects for a grid's table so that a cell reports focus only while the
 * table widget has it. The factory asks Qt for its own table interface and puts a TableAccessible
 * around it, which forwards calls and passes outgoing cells through own(). That makes one
 * CellAccessible per Qt cell and keeps it in cells_, so repeated queries return the same object.
 * After a model change Qt's table updates itself first, then wrappers whose Qt cell has gone are
 * deleted.
 */
#include "dbctrls/GridAccessible.h"
#include "dbctrls/DBGrids.h"
#include <QAccessible>
#include <QHash>
#include <QWidget>

namespace {

// Declared ahead because a cell points back to its table; the cell methods that use the table are
// defined after both classes.
class TableAccessible;

// A cell as Qt describes it, with the focus claimed only while the table has it.
class CellAccessible : public QAccessibleInterface, public QAccessibleTableCellInterface {
public:
    // The id is taken while Qt's cell exists, so Alive() can later look it up and compare pointers
    // without dereferencing qt_.
    CellAccessible(const TableAccessible* table, QAccessibleInterface* qtCell)
        : table_(table), qt_(qtCell), qtId_(QAccessible::uniqueId(qtCell))
    {
    }
    QAccessibleInterface* QtCell() const { return qt_; }
    // Whether Qt's cell is still there: its table drops cells as rows come and go.
    bool Alive() const { return QAccessible::accessibleInterface(qtId_) == qt_; }

    // Like the other forwarding methods, this dereferences qt_, so it needs Qt's cell to be there
    // still.
    bool isValid() const override { return qt_->isValid(); }
    // A cell is no object of its own; the cache asks this also once Qt's cell is gone.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return qt_->window(); }
    QList<QPair<QAccessibleInterface*, QAccessible::Relation>> relations(QAccessible::Relation match) const override
    {
        return qt_->relations(match);
    }
    QAccessibleInterface* childAt(int x, int y) const override { return qt_->childAt(x, y); }
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int index) const override { return qt_->child(index); }
    int childCount() const override { return qt_->childCount(); }
    int indexOfChild(const QAccessibleInterface* child) const override { return qt_->indexOfChild(child); }
    QString text(QAccessible::Text t) const override { return qt_->text(t); }
    void setText(QAccessible::Text t, const QString& text) override { qt_->setText(t, text); }
    QRect rect() const override { return qt_->rect(); }
    QAccessible::Role role() const override { return qt_->role(); }
    QAccessible::State state() const override;
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // Returns this object rather than Qt's cell interface, so that table() leads back to our
        // table. The cast matters because the result is a void pointer and the second base class
        // lies at a different address from the first.
        if (type == QAccessible::TableCellInterface)
            return qt_->tableCellInterface() ? static_cast<QAccessibleTableCellInterface*>(this) : nullptr;
        return qt_->interface_cast(type);  // its actions act on the same cell
    }

    bool isSelected() const override { return cell()->isSelected(); }
    QList<QAccessibleInterface*> columnHeaderCells() const override { return cell()->columnHeaderCells(); }
    QList<QAccessibleInterface*> rowHeaderCells() const override { return cell()->rowHeaderCells(); }
    int columnIndex() const override { return cell()->columnIndex(); }
    int rowIndex() const override { return cell()->rowIndex(); }
    int columnExtent() const override { return cell()->columnExtent(); }
    int rowExtent() const override { return cell()->rowExtent(); }
    QAccessibleInterface* table() const override;

private:
    // own() wraps only interfaces that offer a table cell interface, so there is one to return
    // here.
    QAccessibleTableCellInterface* cell() const { return qt_->tableCellInterface(); }
    // Not owned: the table deletes its cells in its destructor, so it outlives them.
    const TableAccessible* table_;
    // Owned by Qt's table, which may delete it during a model change.
    QAccessibleInterface* qt_;
    QAccessible::Id qtId_;
};

// Qt's table for the view, handing out our cells in place of its own.
class TableAccessible : public QAccessibleInterface, public QAccessibleTableInterface {
public:
    // Takes over qtTable: the destructor deletes it through its id.
    explicit TableAccessible(QAccessibleInterface* qtTable) : qt_(qtTable), qtId_(QAccessible::uniqueId(qtTable)) {}
    ~TableAccessible() override
    {
        // Our cells were registered with Qt's accessibility cache, so they are deleted through it,
        // which also removes their ids.
        for (CellAccessible* cell : std::as_const(cells_))
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(cell));
        QAccessible::deleteAccessibleInterface(qtId_);  // with its cells
    }

    bool HasFocus() const
    {
        // object() may give null once the view is gone; the cast then gives null too, and the
        // answer is false.
        const auto* view = qobject_cast<const QWidget*>(qt_->object());
        return view && view->hasFocus();
    }

    bool isValid() const override { return qt_->isValid(); }
    QObject* object() const override { return qt_->object(); }
    QWindow* window() const override { return qt_->window(); }
    QList<QPair<QAccessibleInterface*, QAccessible::Relation>> relations(QAccessible::Relation match) const override
    {
        return qt_->relations(match);
    }
    QAccessibleInterface* focusChild() const override { return own(qt_->focusChild()); }
    QAccessibleInterface* childAt(int x, int y) const override { return own(qt_->childAt(x, y)); }
    QAccessibleInterface* parent() const override { return qt_->parent(); }
    QAccessibleInterface* child(int index) const override { return own(qt_->child(index)); }
    int childCount() const override { return qt_->childCount(); }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        // Qt's table knows only its own cells, so ours is unwrapped first. Headers and the corner
        // button were never wrapped and go through as they are.
        const auto* ours = dynamic_cast<const CellAccessible*>(child);
        return qt_->indexOfChild(ours ? ours->QtCell() : child);
    }
    QString text(QAccessible::Text t) const override { return qt_->text(t); }
    void setText(QAccessible::Text t, const QString& text) override { qt_->setText(t, text); }
    QRect rect() const override { return qt_->rect(); }
    QAccessible::Role role() const override { return qt_->role(); }
    QAccessible::State state() const override { return qt_->state(); }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // Handing out Qt's table interface here would let cellAt() and selectedCells() return
        // unwrapped cells, with Qt's focus claim intact.
        if (type == QAccessible::TableInterface)
            return qt_->tableInterface() ? static_cast<QAccessibleTableInterface*>(this) : nullptr;
        return qt_->interface_cast(type);
    }

    QAccessibleInterface* caption() const override { return table()->caption(); }
    QAccessibleInterface* summary() const override { return table()->summary(); }
    QAccessibleInterface* cellAt(int row, int column) const override { return own(table()->cellAt(row, column)); }
    int selectedCellCount() const override { return table()->selectedCellCount(); }
    QList<QAccessibleInterface*> selectedCells() const override
    {
        QList<QAccessibleInterface*> cells = table()->selectedCells();
        for (QAccessibleInterface*& cell : cells)
            cell = own(cell);
        return cells;
    }
    QString columnDescription(int column) const override { return table()->columnDescription(column); }
    QString rowDescription(int row) const override { return table()->rowDescription(row); }
    int selectedColumnCount() const override { return table()->selectedColumnCount(); }
    int selectedRowCount() const override { return table()->selectedRowCount(); }
    int columnCount() const override { return table()->columnCount(); }
    int rowCount() const override { return table()->rowCount(); }
    QList<int> selectedColumns() const override { return table()->selectedColumns(); }
    QList<int> selectedRows() const override { return table()->selectedRows(); }
    bool isColumnSelected(int column) const override { return table()->isColumnSelected(column); }
    bool isRowSelected(int row) const override { return table()->isRowSelected(row); }
    bool selectRow(int row) override { return table()->selectRow(row); }
    bool selectColumn(int column) override { return table()->selectColumn(column); }
    bool unselectRow(int row) override { return table()->unselectRow(row); }
    bool unselectColumn(int column) override { return table()->unselectColumn(column); }
    void modelChange(QAccessibleTableModelChangeEvent* event) override
    {
        // This must come before the sweep: Alive() can tell a dropped cell only after Qt has
        // removed it. Wrappers that stay need no update, as they store no row or column and ask
        // Qt's cell each time.
        table()->modelChange(event);
        // Qt's table has dropped the cells of rows that are gone; ours for them go too.
        for (auto it = cells_.begin(); it != cells_.end();) {
            if (it.value()->Alive()) {
                ++it;
                continue;
            }
            // Deleted before the erase, which would take away the pointer needed to find the id.
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(it.value()));
            it = cells_.erase(it);
        }
    }

private:
    QAccessibleTableInterface* table() const { return qt_->tableInterface(); }
    // Our cell for one of Qt's; its header cells and corner button claim no focus and stay.
    QAccessibleInterface* own(QAccessibleInterface* qtChild) const
    {
        if (!qtChild || !qtChild->tableCellInterface())
            return qtChild;
        // A reference into the hash: a cell seen for the first time gets a null entry, which the
        // next lines fill in place. Nothing may be inserted into cells_ while the reference is in
        // use.
        CellAccessible*& cell = cells_[qtChild];
        if (!cell) {
            cell = new CellAccessible(this, qtChild);
            // Registration gives the cell the id by which modelChange() and the destructor delete
            // it.
            QAccessible::registerAccessibleInterface(cell);
        }
        return cell;
    }

    QAccessibleInterface* qt_;
    QAccessible::Id qtId_;
    // Keyed by Qt's cell. Mutable because const queries such as child() and cellAt() add wrappers
    // on first use.
    mutable QHash<QAccessibleInterface*, CellAccessible*> cells_;
};

QAccessibleInterface* CellAccessible::parent() const
{
    // The const_cast is needed because own() is const and passes a const table, while Qt's
    // interface returns a non-const pointer.
    return const_cast<TableAccessible*>(table_);
}

QAccessibleInterface* CellAccessible::table() const
{
    // Gives our table, so going from a cell to its table and on to another cell stays among the
    // wrapped objects.
    return const_cast<TableAccessible*>(table_);
}

QAccessible::State CellAccessible::state() const
{
    QAccessible::State state = qt_->state();
    // Qt marks the current cell focused; that holds only while the table has the focus.
    if (!table_->HasFocus())
        state.focused = false;
    return state;
}

// True only during the nested query in gridTableFactory, which would otherwise call itself without
// end.
bool makingQtTable = false;

QAccessibleInterface* gridTableFactory(const QString& className, QObject* object)
{
    // Returning null leaves the object to Qt's other factories. The parent test limits the wrapper
    // to tables placed directly in a TDBGrid, so other table views keep Qt's own interface.
    if (makingQtTable || className != QLatin1String("QTableView") || !qobject_cast<TDBGrid*>(object->parent()))
        return nullptr;
    // Qt makes its own table for the view first, which ours forwards to; ours then takes its
    // place for the view, and Qt's is known to the cache by its id only.
    makingQtTable = true;
    // The flag makes this factory decline the nested query, so Qt goes on to its own
    // implementation.
    QAccessibleInterface* qtTable = QAccessible::queryAccessibleInterface(object);
    makingQtTable = false;
    // If Qt supplies no interface there is nothing to forward to, so none is made.
    return qtTable ? new TableAccessible(qtTable) : nullptr;
}

}  // namespace

// Every TDBGrid calls this as it is constructed, before it creates its view; the static
// initialiser installs the factory on the first call only.
void InstallGridAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(gridTableFactory);
        return true;
    }();
    (void)installed;
}
