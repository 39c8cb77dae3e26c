#include "dbctrls/GridEditor.h"
#include "dbctrls/CellText.h"
#include "shell/ShellApi.h"
#include <QKeyEvent>
#include <QLineEdit>
#include <QValidator>
#include <algorithm>
#include <limits>

namespace {
// Refuses a change that brings in a character the field's type cannot take, as typing it
// would be refused: pasting and dropping go through here too. Characters the cell already
// held do not count against it.
class FieldTextValidator : public QValidator {
public:
    FieldTextValidator(TFieldType type, QLineEdit* editor) : QValidator(editor), type_(type)
    {
        connect(editor, &QLineEdit::textChanged, this, [this](const QString& text) { refused_ = refusedIn(text); });
    }
    State validate(QString& input, int& pos) const override
    {
        // One line keeps what it shows: a pasted line break would be stored unseen.
        JoinLines(input);
        pos = std::min<int>(pos, int(input.size()));
        return refusedIn(input) > refused_ ? Invalid : Acceptable;
    }

private:
    qsizetype refusedIn(const QString& text) const
    {
        return std::count_if(text.begin(), text.end(), [this](QChar c) { return !FieldAcceptsChar(type_, c); });
    }
    TFieldType type_;
    qsizetype refused_ = 0;
};
}  // namespace

GridEditor::GridEditor(QObject* parent, CellEditorHost* host) : QStyledItemDelegate(parent), host_(host) {}

QLineEdit* GridEditor::Current() const
{
    // A closed editor is hidden at once and deleted later.
    return current_ && !current_->isHidden() ? current_.data() : nullptr;
}

void GridEditor::CommitAndClose()
{
    if (QLineEdit* line = Current()) {
        emit commitData(line);
        emit closeEditor(line, NoHint);
    }
}

QWidget* GridEditor::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const
{
    auto* editor = new QLineEdit(parent);
    editor->setFrame(false);
    editor->setProperty("column", index.column());
    // A screen reader hears which column's value is being typed.
    editor->setAccessibleName(index.model()->headerData(index.column(), Qt::Horizontal).toString());
    editor->setAccessibleDescription(QStringLiteral("Úprava hodnoty buňky; Enter ji uloží, Esc ji zahodí"));
    // A cell may hold far more than a line edit's default of 32,767 characters.
    editor->setMaxLength(std::numeric_limits<int>::max());
    editor->setValidator(new FieldTextValidator(host_->ColumnType(index.column()), editor));
    connect(editor, &QLineEdit::inputRejected, editor, [] { MessageBeep(0); });
    // Changes other than typed characters (deleting, pasting) also put the row into editing.
    // A change the validator reworked (line breaks) starts the line edit's undo anew, which
    // would clear its modified flag.
    connect(editor, &QLineEdit::textEdited, this, [this, editor] {
        editor->setModified(true);
        host_->BeginTyping();
    });
    current_ = editor;
    return editor;
}

void GridEditor::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    // Only when the editor opens: later changes of the row must not overwrite the typing.
    if (editor->property("loaded").toBool())
        return;
    editor->setProperty("loaded", true);
    auto* line = static_cast<QLineEdit*>(editor);
    line->setText(index.data(Qt::EditRole).toString());
    if (SelectOnOpen)
        line->selectAll();
    else
        line->end(false);
}

void GridEditor::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    // An editor nobody changed stores nothing: its text is the cell's own.
    auto* line = static_cast<QLineEdit*>(editor);
    if (line->isModified())
        model->setData(index, line->text(), Qt::EditRole);
}

void GridEditor::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    option->text = CellTextToLayOut(option->text, widths_, option->font, option->rect.width());
}

bool GridEditor::eventFilter(QObject* object, QEvent* event)
{
    auto* editor = qobject_cast<QLineEdit*>(object);
    if (!editor || event->type() != QEvent::KeyPress)
        return QStyledItemDelegate::eventFilter(object, event);
    auto* key = static_cast<QKeyEvent*>(event);
    const bool ctrl = key->modifiers() & Qt::ControlModifier;
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        emit commitData(editor);
        emit closeEditor(editor, NoHint);
        return true;
    case Qt::Key_Escape:
        emit closeEditor(editor, RevertModelCache);
        return true;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Insert:
        break;
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Delete:
        if (ctrl)
            break;
        if (key->key() == Qt::Key_Delete && !host_->BeginTyping())
            return true;
        return false;
    case Qt::Key_Backspace:
        return !host_->BeginTyping();
    default: {
        const QString text = key->text();
        if (text.isEmpty() || !text.front().isPrint() || ctrl)
            return QStyledItemDelegate::eventFilter(object, event);
        const int column = editor->property("column").toInt();
        if (!FieldAcceptsChar(host_->ColumnType(column), text.front())) {
            MessageBeep(0);  // the default sound
            return true;
        }
        return !host_->BeginTyping();
    }
    }
    // A key that leaves the cell: keep the typing in the row, then let the grid move.
    const int keyCode = key->key();
    const Qt::KeyboardModifiers modifiers = key->modifiers();
    emit commitData(editor);
    emit closeEditor(editor, NoHint);
    host_->HandleKey(keyCode, modifiers);
    return true;
}
