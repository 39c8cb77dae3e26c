#pragma once
// Compares the rows of two queries as multisets, and their order where the expected
// one sorts, keeping a digest of the rows rather than the rows: memory stays bounded however
// many there are.
#include "check/AnswerCheck.h"
#include "check/RowDigest.h"
#include <vector>

// How the expected statement orders its rows.
struct ResultOrder {
    bool sorted = false;
    // The expected statement's columns holding its sort keys (some may lie past the columns
    // compared). Rows tie where all keys compare equal. Sorted without keys: only identical
    // rows tie.
    std::vector<int> keys;
    std::vector<RowDigest::Collation> collations;
};

// Reads both from their start (more than once when their rows differ) and compares
// the first `columns` columns of their rows. The verdict, the first that applies:
// - RowCount when the counts differ, unless the answer holds a row the expected rows lack
//   (then ExtraRow, with the counts too);
// - ColumnValues when the counts agree and so do the rows once one column is left out;
// - ExtraRow with a row of the answer that should not be there, or not so often (Repeated);
// - Order when the rows agree but their order breaks the expected sorting.
// Rows and ExpectedRows are filled in; the caller fills in the columns' names.
AnswerDifference CompareRows(CheckedRows& answer, CheckedRows& expected, int columns, const ResultOrder& order);
