#pragma once
// The grid's in-place cell editor: a line edit that refuses characters the field's type cannot
// take (with a beep), puts the row into editing when the user changes its text, stores its text
// in the row on Enter and forgets it on Esc, and hands the keys that leave the cell back to the
// grid.
#include <QPointer>
#include <QStyledItemDelegate>

#include "db/DB.h"
#include "dbctrls/TextWidths.h"

class QLineEdit;

// What the cell editor needs of the grid it edits in.
class CellEditorHost {
public:
    // Puts the current row into editing as the user starts to change a cell; false if the
    // cell cannot be changed.
    virtual bool BeginTyping() = 0;
    // The field type of a column (model order).
    virtual TFieldType ColumnType(int column) const = 0;
    // A key that leaves the cell, for the grid to move with once the editor has closed.
    virtual bool HandleKey(int key, Qt::KeyboardModifiers modifiers) = 0;

protected:
    ~CellEditorHost() = default;
};

class GridEditor : public QStyledItemDelegate {
    Q_OBJECT
public:
    // parent owns the editor; host is the grid it edits in.
    GridEditor(QObject* parent, CellEditorHost* host);

    // The editor now open, if any.
    QLineEdit* Current() const;
    // Stores the open editor's text in its row, if the user changed it, and closes the editor.
    void CommitAndClose();
    // Whether the editor opens with its text selected (typing replaces it) or the caret at
    // its end; set before opening it.
    bool SelectOnOpen = false;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

protected:
    bool eventFilter(QObject* object, QEvent* event) override;
    // A cell's text is cut to a little more than its width holds before it is laid out.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    CellEditorHost* host_;
    mutable QPointer<QLineEdit> current_;
    mutable TextWidths widths_;  // how much of a long text a cell shows
};
