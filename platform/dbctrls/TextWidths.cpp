/*
 * Adds up character advances kept in a cache that belongs to one font. The measuring calls go
 * through Metrics first, which fills metrics_ and empties the cache when the font differs, so the
 * steps after it can rely on both.
 */
#include "dbctrls/TextWidths.h"

const QFontMetrics& TextWidths::Metrics(const QFont& font)
{
    // Comparing fonts is dear; the same font handed on again is a copy of the last one.
    if (!metrics_ || !font.isCopyOf(font_)) {
        if (!metrics_ || font != font_) {
            metrics_.emplace(font);
            latin1_.fill(0);
            others_.clear();
        }
        // Stored even when the fonts merely compare equal, so that the next call passes the
        // cheaper copy test.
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
    // The character that crosses width is counted too: advances of 10 and a width of 25 give 3.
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
