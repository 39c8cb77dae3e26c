#pragma once
// A grid cell's line of text: how much of it needs laying out.
#include "dbctrls/TextWidths.h"
#include <QString>

// What of a cell's text needs laying out to draw it in width pixels in font, elided at its
// right end as the whole text would be; widths measures the characters.
QString CellTextToLayOut(const QString& text, TextWidths& widths, const QFont& font, int width);

// Replaces each line break in text with a space, CR LF counting as one: a cell shows one line.
void JoinLines(QString& text);
