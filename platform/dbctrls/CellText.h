#pragma once
// A grid cell's line of text: how much of it needs laying out, and drawing it.
#include "dbctrls/TextWidths.h"
#include <QString>
#include <QStyleOptionViewItem>

class QPainter;

// What of a cell's text needs laying out to draw it in width pixels in font, elided at its
// right end as the whole text would be; widths measures the characters.
QString CellTextToLayOut(const QString& text, TextWidths& widths, const QFont& font, int width);

// Draws a cell as the widget's style draws it, pixel for pixel, shaping a line of plain text
// once or twice where the style shapes it for each of its steps. widths measures characters;
// cut: the text is the start of a longer one, too wide for the cell.
void DrawCell(QPainter* painter, QStyleOptionViewItem option, TextWidths& widths, bool cut);
