#include "dbctrls/TextWidths.h"

int TextWidths::Of(const QFont& font, const QString& text)
{
    // Comparing fonts is dear; the same font handed on again is a copy of the last one.
    if (!metrics_ || !font.isCopyOf(font_)) {
        if (!metrics_ || font != font_) {
            metrics_.emplace(font);
            latin1_.fill(0);
            others_.clear();
        }
        font_ = font;
    }
    int width = 0;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u < latin1_.size()) {
            int& w = latin1_[u];
            if (w == 0)
                w = metrics_->horizontalAdvance(c) + 1;  // kept one wider, so that 0 means unknown
            width += w - 1;
            continue;
        }
        auto found = others_.constFind(u);
        if (found == others_.constEnd())
            found = others_.insert(u, metrics_->horizontalAdvance(c));
        width += *found;
    }
    return width;
}
