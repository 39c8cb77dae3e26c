/*
 * Answers the tooltip wake-up delay from its own value and leaves other hints to QProxyStyle.
 */
#include "toolkit/HintStyle.h"

int HintStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                         QStyleHintReturn* returnData) const
{
    if (hint == SH_ToolTip_WakeUpDelay)
        return wakeUpDelay_;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}
