#pragma once
// A text constant that a statement box breaks at one of its wrap points: the box hands it over
// as two lines, so the engine gets the constant with a line break inside it.
#include <optional>

class TMemo;

struct TWrappedConstant {
    int Start;   // its opening quote, in the box's own text
    int Length;  // up to its closing quote, that included
    int WrapAt;  // the first character the box put on the next line
};

// The first constant in '…' or "…" that a wrap point (not a line break the user typed) falls
// inside, as the engine reads the handed-over lines; none if no wrap point does.
std::optional<TWrappedConstant> ConstantBrokenByWrap(const TMemo& box);
