#include "practice/VerdictBox.h"
#include <QAccessible>

TVerdictBox::TVerdictBox(QWidget* parent) : TRichEdit(parent)
{
    // It reads as part of the window, like the labels around it.
    setFrameShape(QFrame::NoFrame);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
}

void TVerdictBox::Show(const QString& verdict, bool right)
{
    QPalette colours = palette();
    colours.setColor(QPalette::Text, right ? QColor(0, 128, 0) : QColor(255, 0, 0));
    setPalette(colours);
    // Told even when the same: a screen reader hears each verdict. Replacing a text box's whole
    // text tells assistive technology nothing by itself.
    const QString before = text();
    setPlainText(verdict);
    QAccessibleTextUpdateEvent changed(this, 0, before, verdict);
    QAccessible::updateAccessibility(&changed);
}
