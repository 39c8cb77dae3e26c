#include "dbctrls/CellText.h"
#include <algorithm>

QString CellTextToLayOut(const QString& text, TextWidths& widths, const QFont& font, int width)
{
    // Laying out a text costs what its length costs, however little of it shows. A prefix
    // still wider than the cell is elided exactly as the whole text would be; the margin
    // covers kerning, which may draw a text narrower than its advances add up to.
    constexpr qsizetype Checked = 64;  // shorter texts are laid out as they are
    if (text.size() <= Checked)
        return text;
    const QFontMetrics& metrics = widths.Metrics(font);
    const int wanted = width + metrics.horizontalAdvance(QChar(0x2026)) + 2 * metrics.averageCharWidth() + 8;
    const qsizetype shown = widths.CharsBeyond(font, text, wanted);
    return shown < text.size() ? text.left(shown) : text;
}

void JoinLines(QString& text)
{
    const auto breaksLine = [](QChar c) {
        return c == u'\n' || c == u'\r' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
    };
    if (std::none_of(text.cbegin(), text.cend(), breaksLine))
        return;
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    std::replace_if(text.begin(), text.end(), breaksLine, QChar(u' '));
}
