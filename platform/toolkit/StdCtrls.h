#pragma once
// Labels, push buttons, radio buttons and multi-line text boxes.
#include "rtl/Classes.h"
#include "toolkit/TextHistory.h"
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <functional>

// Places a control at left, top with the given size, in its window's client pixels.
void SetBounds(QWidget* control, int left, int top, int width, int height);
// What a screen reader says of a control: its name and what it is for. The widget the control
// hands its keyboard focus to (a grid's table) is named alike, as that is what the reader meets.
void SetAccessibleText(QWidget* control, const QString& name, const QString& description);

class TLabel : public QLabel {
    Q_OBJECT
public:
    // A label sizes itself to its text.
    TLabel(QWidget* parent, const QString& caption, int left, int top);
    void SetCaption(const QString& caption);
    QString Caption() const { return text(); }
    void SetFontColor(const QColor& color);
    QColor FontColor() const;
    void SetBold(bool bold);
    // A box of width × height pixels that the text wraps in, instead of a size that follows it.
    void SetWordWrap(int width, int height);

    std::function<void()> OnClick;
    std::function<void(TShiftState shift, int x, int y)> OnMouseMove;

protected:
    // A label is a control of its own: the mouse moving over it does not reach the window.
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};

class TButton : public QPushButton {
    Q_OBJECT
public:
    TButton(QWidget* parent, const QString& caption);
    std::function<void()> OnClick;
};

// The radio buttons of one parent form a group: checking one unchecks the others, only the
// checked one is a tab stop, and the arrow keys move to the previous or next button in tab
// order, wrapping around, and check it.
class TRadioButton : public QRadioButton {
    Q_OBJECT
public:
    explicit TRadioButton(QWidget* parent, const QString& caption = {});
    // Runs when the button becomes checked, not when an already checked one is clicked.
    std::function<void()> OnClick;
    void SetChecked(bool checked) { setChecked(checked); }
    bool Checked() const { return isChecked(); }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QList<TRadioButton*> group() const;
};

// Wraps long lines at its width (breaking a word longer than the box inside it), takes Enter
// as a line break, has no scroll bars, and lets Tab move the focus on. Ctrl+Enter and F5 run
// its text; Ctrl+Up and Ctrl+Down step through the texts it has run. Shift+F10 opens its context
// menu, as the menu key does.
class TMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TMemo(QWidget* parent);
    // The lines as typed: the box's own line breaks (Enter, Shift+Enter) end them, its wrap
    // points never do, so a wrapped constant reaches the engine whole. A last empty line is left
    // out; an empty box has none.
    QStringList Lines() const;
    // Where a character of the text the box hands over (Lines(), each followed by CR LF) stands
    // in the box's own text. A place in a line's break goes to the end of that line, a place
    // past the handed-over text to the end of the box's text; -1 stays -1.
    int TextPosition(qsizetype handedOver) const;
    // Selects length characters of the box's own text from position and scrolls them into view.
    void SelectText(int position, int length);

    // Ctrl+Enter (either Enter key) or F5: the command the box's text is for. The keys type
    // nothing.
    std::function<void()> OnRun;
    // The box's text is being run: it becomes the newest of the texts Ctrl+Up and Ctrl+Down
    // step through.
    void AddToHistory();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    // One typed line: where it starts in the box's own text (toPlainText()) and its length.
    struct TypedLine {
        int Position;
        int Length;
    };
    // Every typed line, a last empty one too.
    QList<TypedLine> typedLines() const;
    void wrapForChange(int position, int removed, int added);
    // Puts a text of the history in the box, as one change that Ctrl+Z takes back.
    void showFromHistory(const QString& text);
    TextHistory history_;
};
