/*
 * Turns a row number and a row count into a scroll bar setting. A count of 10 gives the range 0 to
 * 9; an unknown or oversized count gives three positions.
 */
#include "dbctrls/ScrollBarRule.h"
#include <limits>

TScrollBarSetting ScrollBarFor(qint64 recNo, qint64 knownCount, int visibleRows, const std::function<bool()>& isLast)
{
    TScrollBarSetting bar;
    if (recNo < 0)
        return bar;
    if (knownCount >= 0 && knownCount <= std::numeric_limits<int>::max()) {
        bar.Maximum = int(knownCount - 1);
        bar.PageStep = visibleRows;
        bar.Position = int(recNo);
        bar.Proportional = true;
        return bar;
    }
    bar.Maximum = 2;
    bar.Position = recNo == 0 ? 0 : (isLast() ? 2 : 1);
    return bar;
}
