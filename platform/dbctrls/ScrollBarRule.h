#pragma once
// Where the grid's vertical scroll bar stands for the current row: in proportion to its place
// once the engine has numbered the rows, else at one of three positions (first row, somewhere
// between, last row).
#include <QtGlobal>
#include <functional>

struct TScrollBarSetting {
    int Maximum = 0;   // the range is 0 … Maximum
    int PageStep = 1;
    int Position = 0;
    bool Proportional = false;
};

// recNo: the current row, -1 for none; knownCount: the number of rows, -1 while unknown;
// isLast: whether the current row is the last one, asked only while the count is unknown.
TScrollBarSetting ScrollBarFor(qint64 recNo, qint64 knownCount, int visibleRows, const std::function<bool()>& isLast);
