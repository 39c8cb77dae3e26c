#pragma once
// A table view's grid lines where QTableView would stroke them with a solid pen: one pixel
// under each row and right of each column, as far as the last row and column reach. Filled as
// rectangles, they cost a small part of what the pen's line stroker takes, a tenth of a
// screen's painting.
class QColor;
class QPainter;
class QTableView;

void DrawGridLines(QPainter& painter, const QTableView& view, const QColor& color);
