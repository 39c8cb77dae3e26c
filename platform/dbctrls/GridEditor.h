#pragma once
// The grid's in-place cell editor: a line edit that refuses characters the field's type cannot
// take (with a beep), puts the row into editing when the user changes its text, stores its text
// in the row on Enter and forgets it on Esc, and hands the keys that leave the cell back to the
// grid.
#include <QPointer>
#include <QStyledItemDelegate>

class QLineEdit;
class TDBGrid;

class GridEditor : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit GridEditor(TDBGrid* grid);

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

private:
    TDBGrid* grid_;
    mutable QPointer<QLineEdit> current_;
};
