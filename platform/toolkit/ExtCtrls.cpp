/*
 * Sets up a picture label and a timer whose timeouts go to a callback looked up at each tick.
 */
#include "toolkit/ExtCtrls.h"

TImage::TImage(QWidget* parent) : QLabel(parent)
{
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setScaledContents(false);
}

void TImage::SetPicture(const QPixmap& picture)
{
    setPixmap(picture);
}

TTimer::TTimer(QObject* owner) : QObject(owner)
{
    timer_.setInterval(1000);
    connect(&timer_, &QTimer::timeout, this, [this] {
        if (OnTimer)
            OnTimer();
    });
}

void TTimer::SetInterval(int milliseconds)
{
    timer_.setInterval(milliseconds);
}

void TTimer::SetEnabled(bool enabled)
{
    // Enabling a timer that already runs starts its interval afresh.
    if (enabled)
        timer_.start();
    else
        timer_.stop();
}
