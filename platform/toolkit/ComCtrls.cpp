/*
 * Sets up two Qt widgets and passes row changes on to a callback looked up at each signal, so it
 * may be set after construction.
 */
#include "toolkit/ComCtrls.h"

TListBox::TListBox(QWidget* parent) : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWordWrap(false);
    connect(this, &QListWidget::currentRowChanged, this, [this](int row) {
        // Row is -1 when the list has no current item.
        if (row >= 0 && OnClick)
            OnClick();
    });
}

void TListBox::SetItem(int index, const QString& text, const QString& description)
{
    // Pads with empty rows: index 2 on an empty list makes three. A negative index adds none and
    // is not allowed.
    while (count() <= index)
        addItem(QString());
    QListWidgetItem* it = item(index);
    it->setText(text);
    it->setData(Qt::AccessibleDescriptionRole, description);
}

TRichEdit::TRichEdit(QWidget* parent) : QTextBrowser(parent)
{
    setOpenLinks(false);
    setTabChangesFocus(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
}
