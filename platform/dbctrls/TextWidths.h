#pragma once
// Widths of texts as the sum of their characters' advances, each character measured once for
// as long as the font stays: close enough to size a column, and far cheaper than shaping every
// text.
#include <QFont>
#include <QFontMetrics>
#include <QHash>
#include <array>
#include <optional>

class TextWidths {
public:
    // The width of text in font; measuring in another font than the last starts over.
    int Of(const QFont& font, const QString& text);

private:
    QFont font_;
    std::optional<QFontMetrics> metrics_;
    std::array<int, 256> latin1_{};  // each advance plus one; 0: not measured yet
    QHash<char16_t, int> others_;
};
