#include "dbctrls/TextWidths.h"
#include <QGlyphRun>
#include <QTextLayout>
#include <cmath>

const QFontMetrics& TextWidths::Metrics(const QFont& font)
{
    // Comparing fonts is dear; the same font handed on again is a copy of the last one.
    if (!metrics_ || !font.isCopyOf(font_)) {
        if (!metrics_ || font != font_) {
            metrics_.emplace(font);
            latin1_.fill(0);
            others_.clear();
            ellipsis_.reset();
            beforeEllipsis_.clear();
        }
        font_ = font;
    }
    return *metrics_;
}

int TextWidths::measure(QChar c)
{
    const char16_t u = c.unicode();
    if (u < latin1_.size()) {
        latin1_[u] = metrics_->horizontalAdvance(c) + 1;  // kept one wider, so that 0 means unknown
        return latin1_[u] - 1;
    }
    auto found = others_.constFind(u);
    if (found == others_.constEnd())
        found = others_.insert(u, metrics_->horizontalAdvance(c));
    return *found;
}

int TextWidths::Of(const QFont& font, const QString& text)
{
    Metrics(font);
    int width = 0;
    for (QChar c : text)
        width += advance(c);
    return width;
}

int TextWidths::Of(const QFont& font, std::string_view latin1)
{
    Metrics(font);
    int width = 0;
    for (char c : latin1)
        width += advance(QLatin1Char(c));
    return width;
}

qsizetype TextWidths::CharsBeyond(const QFont& font, const QString& text, int width)
{
    Metrics(font);
    int advances = 0;
    qsizetype i = 0;
    while (i < text.size() && advances <= width) {
        if (text.at(i).isHighSurrogate() && i + 1 < text.size()) {
            advances += metrics_->horizontalAdvance(text.mid(i, 2));
            i += 2;
        } else {
            advances += advance(text.at(i));
            ++i;
        }
    }
    return i;
}

const TextWidths::Ellipsis* TextWidths::EllipsisOf(const QFont& font)
{
    Metrics(font);
    if (!ellipsis_) {
        ellipsis_.emplace();
        const QRawFont main = QRawFont::fromFont(font);
        const QList<quint32> glyph = main.glyphIndexesForString(QString(QChar(0x2026)));
        if (glyph.size() == 1 && glyph[0] != 0) {
            // Eliding counts the character's own advance, not kerned with what comes before.
            const QList<QPointF> advance = main.advancesForGlyphIndexes(glyph);
            ellipsis_->emplace(Ellipsis{main, glyph[0], advance.value(0).x()});
        }
    }
    return *ellipsis_ ? &**ellipsis_ : nullptr;
}

qreal TextWidths::AdvanceBeforeEllipsis(QChar c)
{
    auto found = beforeEllipsis_.constFind(c.unicode());
    if (found != beforeEllipsis_.constEnd())
        return *found;
    qreal advance = std::nan("");
    if (const Ellipsis* ellipsis = EllipsisOf(font_)) {
        const QChar chars[2] = {c, QChar(0x2026)};
        QTextLayout pair(QString(chars, 2), font_);
        QTextOption oneLine;
        oneLine.setWrapMode(QTextOption::ManualWrap);
        pair.setTextOption(oneLine);
        pair.beginLayout();
        pair.createLine().setLineWidth(1000);
        pair.endLayout();
        const QList<QGlyphRun> runs = pair.glyphRuns();
        if (runs.size() == 1 && runs[0].rawFont() == ellipsis->Font && runs[0].glyphIndexes().size() == 2
            && runs[0].glyphIndexes()[1] == ellipsis->Glyph)
            advance = runs[0].positions()[1].x() - runs[0].positions()[0].x();
    }
    return *beforeEllipsis_.insert(c.unicode(), advance);
}
