#include "toolkit/StdCtrls.h"
#include "toolkit/FocusFrame.h"
#include <algorithm>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QTextBlock>
#include <QTextCursor>

void SetBounds(QWidget* control, int left, int top, int width, int height)
{
    control->setGeometry(left, top, width, height);
}

void SetAccessibleText(QWidget* control, const QString& name, const QString& description)
{
    for (QWidget* w = control; w; w = w->focusProxy()) {
        w->setAccessibleName(name);
        w->setAccessibleDescription(description);
    }
}

TLabel::TLabel(QWidget* parent, const QString& caption, int left, int top) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setMouseTracking(true);
    move(left, top);
    SetCaption(caption);
}

void TLabel::SetFontColor(const QColor& color)
{
    QPalette p = palette();
    p.setColor(QPalette::WindowText, color);
    setPalette(p);
}

QColor TLabel::FontColor() const
{
    return palette().color(QPalette::WindowText);
}

void TLabel::SetBold(bool bold)
{
    QFont f = font();
    f.setBold(bold);
    setFont(f);
    adjustSize();
}

void TLabel::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
    if (OnMouseMove)
        OnMouseMove(event->modifiers(), int(event->position().x()), int(event->position().y()));
}

void TLabel::mousePressEvent(QMouseEvent* event)
{
    event->accept();
}

void TLabel::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && OnClick)
        OnClick();
}

void TLabel::SetCaption(const QString& caption)
{
    setText(caption);
    if (!wordWrap())
        adjustSize();
}

void TLabel::SetWordWrap(int width, int height)
{
    setWordWrap(true);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    resize(width, height);
}

TButton::TButton(QWidget* parent, const QString& caption) : QPushButton(caption, parent)
{
    setAutoDefault(true);  // Enter presses the button that has the focus
    connect(this, &QPushButton::clicked, this, [this] {
        if (OnClick)
            OnClick();
    });
}

TRadioButton::TRadioButton(QWidget* parent, const QString& caption) : QRadioButton(caption, parent)
{
    setFocusPolicy(Qt::ClickFocus);
    connect(this, &QAbstractButton::toggled, this, [this](bool on) {
        setFocusPolicy(on ? Qt::StrongFocus : Qt::ClickFocus);
        if (on && OnClick)
            OnClick();
    });
}

QList<TRadioButton*> TRadioButton::group() const
{
    return parentWidget()->findChildren<TRadioButton*>(Qt::FindDirectChildrenOnly);
}

void TRadioButton::keyPressEvent(QKeyEvent* event)
{
    int step = 0;
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Left: step = -1; break;
    case Qt::Key_Down:
    case Qt::Key_Right: step = 1; break;
    default: QRadioButton::keyPressEvent(event); return;
    }
    const QList<TRadioButton*> buttons = group();
    const qsizetype n = buttons.size();
    TRadioButton* next = buttons[(buttons.indexOf(this) + step + n) % n];
    next->setFocus(Qt::TabFocusReason);
    next->setChecked(true);
}

TMemo::TMemo(QWidget* parent) : QPlainTextEdit(parent)
{
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(true);
    ShowFocusFrame(this);
    connect(document(), &QTextDocument::contentsChange, this, &TMemo::wrapForChange);
}

namespace {

// Qt lays out a very long word quadratically when it may break at word boundaries; a word
// that long breaks anywhere in any case, so a text holding one wraps anywhere.
constexpr qsizetype LongWord = 4000;

bool holdsLongWord(QStringView text)
{
    qsizetype run = 0;
    for (QChar c : text) {
        run = c.isSpace() ? 0 : run + 1;
        if (run >= LongWord)
            return true;
    }
    return false;
}

}  // namespace

void TMemo::wrapForChange(int position, int removed, int added)
{
    // Only the paragraphs the change touched are looked at, so that typing into a big text
    // costs what the change costs; the whole text only when a long word may have gone.
    if (wordWrapMode() == QTextOption::WrapAnywhere) {
        if (removed > 0 && !holdsLongWord(document()->toPlainText()))
            setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        return;
    }
    const QTextBlock last = document()->findBlock(position + added);
    for (QTextBlock b = document()->findBlock(position); b.isValid(); b = b.next()) {
        if (holdsLongWord(b.text())) {
            setWordWrapMode(QTextOption::WrapAnywhere);
            return;
        }
        if (b == last)
            break;
    }
}

void TMemo::AddToHistory()
{
    history_.Add(toPlainText());
}

void TMemo::keyPressEvent(QKeyEvent* event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const int key = event->key();
    const bool ctrl = modifiers == Qt::ControlModifier;
    if ((ctrl && (key == Qt::Key_Return || key == Qt::Key_Enter)) || (key == Qt::Key_F5 && modifiers == Qt::NoModifier)) {
        // A key held down runs the statement once, as a click does: a repeat would run a
        // change again.
        if (OnRun && !event->isAutoRepeat())
            OnRun();
    } else if (key == Qt::Key_F10 && modifiers == Qt::ShiftModifier) {
        // The context menu key's twin, at the caret as that key opens it.
        const QPoint at = cursorRect().center();
        QContextMenuEvent menu(QContextMenuEvent::Keyboard, at, viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(this, &menu);
    } else if (ctrl && key == Qt::Key_Up) {
        showFromHistory(history_.Older(toPlainText()));
    } else if (ctrl && key == Qt::Key_Down) {
        showFromHistory(history_.Newer(toPlainText()));
    } else {
        QPlainTextEdit::keyPressEvent(event);
    }
}

void TMemo::showFromHistory(const QString& text)
{
    if (text == toPlainText())
        return;
    QTextCursor cursor(document());
    cursor.beginEditBlock();
    cursor.select(QTextCursor::Document);
    cursor.insertText(text);
    cursor.endEditBlock();
    setTextCursor(cursor);
}

void TMemo::insertFromMimeData(const QMimeData* source)
{
    // The clipboard's data is read once, into a copy of our own: reading it asks its owner,
    // and an owner that answers once and leaves takes the clipboard's data object with it.
    const QString text = source ? source->text() : QString();
    if (text.isEmpty())
        return;
    // Before the text is laid out as it goes in, with the paragraph it joins.
    if (holdsLongWord(textCursor().block().text() + text))
        setWordWrapMode(QTextOption::WrapAnywhere);
    QMimeData copy;
    copy.setText(text);
    QPlainTextEdit::insertFromMimeData(&copy);
}

QList<TMemo::TypedLine> TMemo::typedLines() const
{
    QList<TypedLine> lines;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        // Shift+Enter breaks a line inside a paragraph.
        const QString text = block.text();
        qsizetype start = 0;
        for (qsizetype end; (end = text.indexOf(QChar::LineSeparator, start)) >= 0; start = end + 1)
            lines.append({block.position() + int(start), int(end - start)});
        lines.append({block.position() + int(start), int(text.size() - start)});
    }
    return lines;
}

QStringList TMemo::Lines() const
{
    // The raw text: a no-break space stays one, as typed.
    const QString text = document()->toRawText();
    QStringList lines;
    for (const TypedLine& line : typedLines())
        lines << text.mid(line.Position, line.Length);
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

int TMemo::TextPosition(qsizetype handedOver) const
{
    if (handedOver < 0)
        return -1;
    qsizetype lineStart = 0;  // in the handed-over text
    for (const TypedLine& line : typedLines()) {
        if (handedOver <= lineStart + line.Length + 1)  // within the line or its CR LF
            return line.Position + int(std::min<qsizetype>(handedOver - lineStart, line.Length));
        lineStart += line.Length + 2;
    }
    return document()->characterCount() - 1;
}

void TMemo::SelectText(int position, int length)
{
    QTextCursor cursor(document());
    const int end = document()->characterCount() - 1;
    cursor.setPosition(std::clamp(position, 0, end));
    cursor.setPosition(std::clamp(position + length, 0, end), QTextCursor::KeepAnchor);
    setTextCursor(cursor);
    ensureCursorVisible();
}
