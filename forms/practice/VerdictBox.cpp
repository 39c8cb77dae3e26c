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
    // The box's own text control tells assistive technology of the new text, the same verdict
    // again included: a second event of ours would have it read twice.
    setPlainText(verdict);
}
