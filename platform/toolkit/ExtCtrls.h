#pragma once
// A picture control and a timer.
#include <QLabel>
#include <QTimer>
#include <functional>

// Shows a picture at its natural size from the top-left corner, cut off at the control's edges.
class TImage : public QLabel {
    Q_OBJECT
public:
    explicit TImage(QWidget* parent);
    void SetPicture(const QPixmap& picture);
};

// Calls OnTimer every Interval milliseconds while enabled.
class TTimer : public QObject {
    Q_OBJECT
public:
    explicit TTimer(QObject* owner);
    void SetInterval(int milliseconds);
    int Interval() const { return timer_.interval(); }
    void SetEnabled(bool enabled);
    bool Enabled() const { return timer_.isActive(); }
    std::function<void()> OnTimer;

private:
    QTimer timer_;
};
