#include "dbctrls/CellText.h"
#include <QApplication>
#include <QGlyphRun>
#include <QPainter>
#include <QProxyStyle>
#include <QStyle>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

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

namespace {
// Text whose glyphs stand one for each character, left to right, each placed by what comes
// before it alone: Latin letters without combining marks, digits, signs and spaces.
bool plainLatin(const QString& text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= 0x20 && u < 0x7f) || (u >= 0xa0 && u < 0x300 && u != 0xad);
    });
}

// Draws a line of text laid out whole, too wide for width, as the style draws it elided at its
// right end: the characters QFontMetrics::elidedText keeps, where this shaping placed them (what
// follows a glyph moves only the next one), and the ellipsis where shaping the elided text
// places it. False, drawing nothing, where the line is not one glyph for each character in the
// font's main font.
bool drawElided(QPainter* painter, QPointF at, const QTextLine& line, const QString& text, qreal width,
                TextWidths& widths, const QFont& font)
{
    const TextWidths::Ellipsis* ellipsis = widths.EllipsisOf(font);
    if (!ellipsis)
        return false;
    const QList<QGlyphRun> runs = line.glyphRuns();
    if (runs.size() != 1 || runs[0].rawFont() != ellipsis->Font || runs[0].glyphIndexes().size() != text.size())
        return false;
    QGlyphRun run = runs[0];
    const QList<QPointF> positions = run.positions();
    const qreal available = width - ellipsis->Width;
    if (available < 0)
        return true;  // eliding leaves nothing to draw
    // Characters are kept while the width up to the end of the next one stays short of the
    // room before the ellipsis.
    qsizetype kept = 0;
    while (kept + 1 < text.size() && positions[kept + 1].x() - positions[0].x() < available)
        ++kept;
    qreal ellipsisAt = positions[0].x();
    if (kept > 0) {
        const qreal before = widths.AdvanceBeforeEllipsis(text[kept - 1]);
        if (std::isnan(before))
            return false;
        ellipsisAt = positions[kept - 1].x() + before;
    }
    QList<quint32> glyphs = run.glyphIndexes().first(kept);
    QList<QPointF> placed = positions.first(kept);
    glyphs.append(ellipsis->Glyph);
    placed.append(QPointF(ellipsisAt, positions[0].y()));
    run.setGlyphIndexes(glyphs);
    run.setPositions(placed);
    painter->drawGlyphRun(at, run);
    return true;
}

// Whether the style draws an item as Qt's own styles do (what DrawCell repeats); a style of
// the desktop's may draw it its own way.
bool drawsItemsAsQtDoes(const QStyle* style)
{
    if (const auto* proxy = qobject_cast<const QProxyStyle*>(style))
        style = proxy->baseStyle();
    const QString name = style->name();
    return name.compare(QLatin1String("fusion"), Qt::CaseInsensitive) == 0
        || name.compare(QLatin1String("windows"), Qt::CaseInsensitive) == 0;
}
}  // namespace

void DrawCell(QPainter* painter, QStyleOptionViewItem opt, TextWidths& widths, bool cut)
{
    const QWidget* widget = opt.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    // The style measures, elides and lays out a cell's text anew for each of its steps; a
    // line of plain text is laid out here once and drawn where the style would draw it.
    constexpr auto Others = QStyleOptionViewItem::HasDecoration | QStyleOptionViewItem::HasCheckIndicator
        | QStyleOptionViewItem::WrapText;
    const bool drawnHere = drawsItemsAsQtDoes(style) && (opt.features & QStyleOptionViewItem::HasDisplay) && !(opt.features & Others)
        && !(opt.state & QStyle::State_Editing) && !opt.text.isEmpty()
        && std::none_of(opt.text.begin(), opt.text.end(), [](QChar c) {
               // Line breaks, and the mark that parts variants of a text: the style treats those its
               // own way.
               return c == u'\n' || c == u'\r' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator
                      || c == u'\x9c';
           });
    if (!drawnHere) {
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
        return;
    }
    const QString text = opt.text;
    opt.text.clear();
    opt.features &= ~QStyleOptionViewItem::HasDisplay;
    // The background and selection first, the focus frame over the text, as the style does. A
    // cell neither selected nor given a brush of its own has no background to draw.
    const bool focus = opt.state & QStyle::State_HasFocus;
    opt.state &= ~QStyle::State_HasFocus;
    if ((opt.state & QStyle::State_Selected) || opt.backgroundBrush.style() != Qt::NoBrush)
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

    QPalette::ColorGroup group = opt.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
    if (group == QPalette::Normal && !(opt.state & QStyle::State_Active))
        group = QPalette::Inactive;
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const QRect textRect = opt.rect.adjusted(margin, 0, -margin, 0);
    QTextOption textOption;
    textOption.setWrapMode(QTextOption::ManualWrap);
    textOption.setTextDirection(opt.direction);
    textOption.setAlignment(QStyle::visualAlignment(opt.direction, opt.displayAlignment));
    QTextLayout layout(text, opt.font);
    layout.setTextOption(textOption);
    layout.setCacheEnabled(true);  // drawn as laid out, not shaped again
    QTextLine line;
    const auto layOut = [&] {
        layout.beginLayout();
        line = layout.createLine();
        line.setLineWidth(textRect.width());
        line.setPosition(QPointF(0, 0));
        layout.endLayout();
    };
    // A text that fits is drawn whole, as eliding would leave it. A line of plain Latin is laid
    // out once and, when too wide, elided from that shaping. Any other text is laid out at once
    // only when its advances leave room to spare (each rounded by up to half a pixel, kerning
    // aside), its width then known without shaping it again to elide it, and elided first if not.
    const bool plain = opt.textElideMode == Qt::ElideRight && opt.direction == Qt::LeftToRight
        && (textOption.alignment() & Qt::AlignHorizontal_Mask & ~Qt::AlignAbsolute) == Qt::AlignLeft
        && !opt.font.underline() && !opt.font.overline() && !opt.font.strikeOut() && plainLatin(text);
    const bool layOutFirst = plain || (!cut && widths.Of(opt.font, text) + text.size() / 2 + 4 <= textRect.width());
    if (layOutFirst)
        layOut();
    // Eliding keeps a text whose advances fit, though its last glyph may reach beyond them.
    // A text cut short is the start of one too wide.
    const bool fits = layOutFirst && !cut
        && ((plain ? line.horizontalAdvance() : line.naturalTextWidth()) <= textRect.width() || text.size() <= 1);
    // Drawing text changes nothing of the painter's but its pen: only that is put back, far
    // cheaper than saving its whole state.
    const QPen pen = painter->pen();
    painter->setPen(opt.palette.color(group, opt.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
    const auto placedAt = [&] {
        const QSize layoutSize(textRect.width(), int(line.height()));
        const QRect placed = QStyle::alignedRect(opt.direction, opt.displayAlignment & Qt::AlignVertical_Mask, layoutSize, textRect);
        return QPointF(textRect.x(), placed.y());
    };
    if (fits || !plain || !drawElided(painter, placedAt(), line, text, textRect.width(), widths, opt.font)) {
        if (!fits) {
            layout.setText(QFontMetrics(opt.font).elidedText(text, opt.textElideMode, textRect.width()));
            layOut();
        }
        layout.draw(painter, placedAt());
    }
    painter->setPen(pen);
    if (focus) {
        opt.state |= QStyle::State_HasFocus;
        QStyleOptionFocusRect frame;
        frame.QStyleOption::operator=(opt);
        frame.rect = style->subElementRect(QStyle::SE_ItemViewItemFocusRect, &opt, widget);
        frame.state |= QStyle::State_KeyboardFocusChange | QStyle::State_Item;
        const QPalette::ColorGroup frameGroup = opt.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
        frame.backgroundColor = opt.palette.color(frameGroup, opt.state & QStyle::State_Selected ? QPalette::Highlight : QPalette::Window);
        style->drawPrimitive(QStyle::PE_FrameFocusRect, &frame, painter, widget);
    }
}
