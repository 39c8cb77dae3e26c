#pragma once
// The style that sets how long the mouse rests before a hint shows.
#include <QProxyStyle>

class HintStyle : public QProxyStyle {
public:
    explicit HintStyle(int wakeUpDelay) : wakeUpDelay_(wakeUpDelay) {}
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override;

private:
    int wakeUpDelay_;
};
