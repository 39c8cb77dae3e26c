/*
 * Paints a table's grid lines as one-pixel filled rectangles, first under the rows and then beside
 * the columns, covering only the sections within the visible cells.
 */
#include "dbctrls/GridLines.h"
#include <QHeaderView>
#include <QPainter>
#include <QTableView>

namespace {
// Where each shown section's line lies across the viewport: its last pixel.
template <typename Draw>
void eachLine(const QHeaderView& header, int from, int to, Draw draw)
{
    // visualIndexAt gives -1 where no section lies; the range then falls back to the first or last
    // section.
    int first = header.visualIndexAt(from);
    int last = header.visualIndexAt(to);
    if (first < 0)
        first = 0;
    if (last < 0)
        last = header.count() - 1;
    // Walks in visual order, since dragged columns make it differ from the logical one.
    for (int visual = first; visual <= last; ++visual) {
        const int section = header.logicalIndex(visual);
        if (!header.isSectionHidden(section))
            draw(header.sectionViewportPosition(section) + header.sectionSize(section) - 1);
    }
}
}  // namespace

void DrawGridLines(QPainter& painter, const QTableView& view, const QColor& color)
{
    const QHeaderView& rows = *view.verticalHeader();
    const QHeaderView& columns = *view.horizontalHeader();
    // A length of 500 scrolled by 120 leaves 380 pixels, cut to the viewport if that is smaller.
    const QRect cells =
        QRect(0, 0, columns.length() - columns.offset(), rows.length() - rows.offset()) & view.viewport()->rect();
    if (cells.isEmpty())
        return;
    eachLine(rows, cells.top(), cells.bottom(),
             [&](int y) { painter.fillRect(QRect(cells.left(), y, cells.width(), 1), color); });
    eachLine(columns, cells.left(), cells.right(),
             [&](int x) { painter.fillRect(QRect(x, cells.top(), 1, cells.height()), color); });
}
