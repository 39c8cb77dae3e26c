/*
 * Lets the GUI handle events in short bursts during a statement, under an application-wide filter
 * that swallows input. Top-level widgets whose close event the filter catches are queued in a
 * shared list, which is worked off from the event loop after the command. A modal window that is
 * not in that list holds this up until it hides. The wait sign is independent of all this: one
 * label, made on first use and reused.
 */
#include "toolkit/StatementWait.h"
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <vector>

namespace {

// Holds each window once; an entry turns null if its window is deleted before its turn comes.
std::vector<QPointer<QWidget>> closeAsked;

// Holds off the user's input; Esc asks for the statement to stop.
class InputBlocker : public QObject {
public:
    bool EscPressed = false;

protected:
    bool eventFilter(QObject* target, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::Close:
            if (auto* window = qobject_cast<QWidget*>(target); window && window->isWindow()) {
                EscPressed = true;
                if (std::find(closeAsked.begin(), closeAsked.end(), window) == closeAsked.end())
                    closeAsked.emplace_back(window);
            }
            return true;
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
                EscPressed = true;
            return true;
        case QEvent::KeyRelease:
        // Shortcuts are delivered as events of their own, apart from key presses, so they are held
        // off too.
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
        case QEvent::InputMethod:
            return true;
        // Painting, timers and queued calls go through, so their handlers can run while the
        // statement is unfinished.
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
    // Each call starts with a fresh blocker, so an Esc is reported only by the call that saw it.
    InputBlocker blocker;
    app->installEventFilter(&blocker);
    // Returns as soon as nothing is pending: 20 ms is a limit, not a wait.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    app->removeEventFilter(&blocker);
    return blocker.EscPressed;
}

namespace {

void closeNow();

// Waits for a modal window (the message about the stopped statement) to go before closing.
class AfterModal : public QObject {
public:
    explicit AfterModal(QWidget* modal) : QObject(modal) { modal->installEventFilter(this); }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Hide) {
            // Deferred until the hide has been dealt with; closeNow then looks again, as another
            // modal window may be up.
            QTimer::singleShot(0, QCoreApplication::instance(), closeNow);
            deleteLater();
        }
        return false;
    }
};

void closeNow()
{
    QWidget* modal = QApplication::activeModalWidget();
    // A modal window that was itself asked to close is no reason to wait: it is closed with the
    // rest.
    if (modal && std::find(closeAsked.begin(), closeAsked.end(), modal) == closeAsked.end()) {
        new AfterModal(modal);
        return;
    }
    // Emptied before the first close, since a close handler may run code that adds to the list or
    // gets here again.
    const auto windows = std::exchange(closeAsked, {});
    for (const QPointer<QWidget>& window : windows)
        if (window)
            window->close();
}

}  // namespace

void CloseWindowsAskedToClose()
{
    // Once the command has come back to the event loop and any message it shows has gone.
    if (!closeAsked.empty())
        QTimer::singleShot(0, QCoreApplication::instance(), closeNow);
}

namespace {
QPointer<QLabel> waitSign;
}

void ShowWaitSign(const QString& text)
{
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app)
        return;
    if (!waitSign) {
        waitSign = new QLabel(nullptr, Qt::ToolTip | Qt::FramelessWindowHint);
        waitSign->setObjectName(QStringLiteral("WaitSign"));
        waitSign->setAttribute(Qt::WA_ShowWithoutActivating);
        waitSign->setFrameStyle(QFrame::Box);
        waitSign->setMargin(6);
        waitSign->setWordWrap(true);
        waitSign->setFixedWidth(320);
    }
    waitSign->setText(text);
    // Sized before it is moved, as the position depends on its size: a 320 by 40 sign over a
    // window centred at (500, 400) goes to (341, 381).
    waitSign->adjustSize();
    // Over the middle of the window the user works in.
    if (QWidget* window = QApplication::activeWindow())
        waitSign->move(window->frameGeometry().center() - waitSign->rect().center());
    waitSign->show();
}

void HideWaitSign()
{
    if (waitSign)
        waitSign->hide();
}
