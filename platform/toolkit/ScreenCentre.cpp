#include "toolkit/ScreenCentre.h"
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace {

QMargins knownFrame;  // the frame the window manager gave a window before

// Where the frame's top left goes (a window's position is its frame's).
QPoint centredPosition(const QWidget* window, const QMargins& frame)
{
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect();
    const QSize whole = window->size().grownBy(frame);
    return area.topLeft() + QPoint((area.width() - whole.width()) / 2, (area.height() - whole.height()) / 2);
}

class Centring : public QObject {
public:
    explicit Centring(QWidget* window) : QObject(window), window_(window)
    {
        window->installEventFilter(this);
        // The window manager tells the frame when it has placed the window, with no event to
        // the window itself: looked at for a while after the window shows.
        poll_.setInterval(20);
        connect(&poll_, &QTimer::timeout, this, [this] {
            if (++polls_ > 100)
                poll_.stop();
            recentre();
        });
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type == QEvent::Show)
            poll_.start();
        if (type == QEvent::Show || type == QEvent::Move || type == QEvent::Resize)
            QTimer::singleShot(0, this, [this] { recentre(); });  // once the event has been dealt with
        return false;
    }

private:
    void recentre()
    {
        QWindow* handle = window_ ? window_->windowHandle() : nullptr;
        if (!handle || !window_->isVisible())
            return;
        // Until the window manager has placed it, with the frame it gave the windows before
        // (the window's size may have changed as it showed).
        const QMargins frame = handle->frameMargins();
        const bool placed = !frame.isNull();
        if (placed)
            knownFrame = frame;
        const QPoint at = centredPosition(window_, knownFrame);
        if (window_->pos() != at) {
            window_->move(at);  // the window manager may place it again: watched until it stays
            steady_ = 0;
        } else if (placed && ++steady_ >= 10) {
            // A busy window manager may tell the frame before it places the window: only a
            // position that holds for a while (about 200 ms of polls) is its last word.
            deleteLater();
        }
    }

    QPointer<QWidget> window_;
    QTimer poll_;
    int polls_ = 0;
    int steady_ = 0;  // looks in a row that found the window placed and centred
};

}  // namespace

void CentreOnScreen(QWidget* window)
{
    window->move(centredPosition(window, knownFrame));
    new Centring(window);
}
