#include "toolkit/StatementWait.h"
#include <QGuiApplication>
#include <QKeyEvent>
#include <QThread>

namespace {

// Holds off the user's input; Esc asks for the statement to stop.
class InputBlocker : public QObject {
public:
    bool EscPressed = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
                EscPressed = true;
            return true;
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
        case QEvent::Close:
        case QEvent::InputMethod:
            return true;
        default:
            return false;
        }
    }
};

}  // namespace

bool KeepWindowsPainted()
{
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app || QThread::currentThread() != app->thread())
        return false;
    InputBlocker blocker;
    app->installEventFilter(&blocker);
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    app->removeEventFilter(&blocker);
    return blocker.EscPressed;
}
