#pragma once
// A list of texts to choose from, and a read-only box of formatted text.
#include <QListWidget>
#include <QTextBrowser>
#include <functional>

// One line per item; the arrow keys and the mouse choose the current one.
class TListBox : public QListWidget {
    Q_OBJECT
public:
    explicit TListBox(QWidget* parent);
    int ItemIndex() const { return currentRow(); }
    void SetItemIndex(int index) { setCurrentRow(index); }
    // The item's text; its accessible description says what the text alone does not.
    void SetItem(int index, const QString& text, const QString& description = {});
    // Another item became the current one.
    std::function<void()> OnClick;
};

// Read-only text with simple formatting (HTML), wrapped at the box's width, scrolling when it
// is longer than the box. Tab moves the focus on.
class TRichEdit : public QTextBrowser {
    Q_OBJECT
public:
    explicit TRichEdit(QWidget* parent);
    void SetHtml(const QString& html) { setHtml(html); }
    void SetPlainText(const QString& text) { setPlainText(text); }
    QString PlainText() const { return toPlainText(); }
};
