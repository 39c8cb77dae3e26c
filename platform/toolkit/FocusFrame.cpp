#include "toolkit/FocusFrame.h"
#include <QApplication>
#include <QFocusFrame>
#include <QPointer>

void ShowFocusFrame(QWidget* control)
{
    auto* frame = new QFocusFrame(control->parentWidget());
    frame->hide();  // until the control has the focus; it would come up with the window
    QObject::connect(qApp, &QApplication::focusChanged, frame, [frame, control = QPointer<QWidget>(control)](QWidget*, QWidget* now) {
        const bool inside = control && now && (now == control || control->isAncestorOf(now));
        frame->setWidget(inside ? control : nullptr);
    });
}
