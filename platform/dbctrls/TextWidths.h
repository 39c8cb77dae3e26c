#pragma once
// Widths of texts as the sum of their characters' advances, each character measured once for
// as long as the font stays: close enough to size a column or to tell how much of a long text
// a cell can show, and far cheaper than shaping every text.
#include <QFont>
#include <QFontMetrics>
#include <QHash>
#include <array>
#include <optional>
#include <string_view>

class TextWidths {
public:
    // The width of text in font; measuring in another font than the last starts over.
    int Of(const QFont& font, const QString& text);
    int Of(const QFont& font, std::string_view latin1);
    // How many of text's first characters add up to more than width in font, a character
    // outside the first plane (two halves) measured as one; all of them if they never do.
    qsizetype CharsBeyond(const QFont& font, const QString& text, int width);
    // The metrics of font, which the widths come from.
    const QFontMetrics& Metrics(const QFont& font);

private:
    // The advance of c, measured once: inline for the Latin-1 ones already measured.
    int advance(QChar c)
    {
        const char16_t u = c.unicode();
        return u < latin1_.size() && latin1_[u] != 0 ? latin1_[u] - 1 : measure(c);
    }
    int measure(QChar c);
    QFont font_;
    std::optional<QFontMetrics> metrics_;
    std::array<int, 256> latin1_{};  // each advance plus one; 0: not measured yet
    QHash<char16_t, int> others_;
};
