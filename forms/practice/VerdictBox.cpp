#include "practice/VerdictBox.h"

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
    // Set again even when the same: a screen reader hears each verdict.
    setPlainText(verdict);
}
