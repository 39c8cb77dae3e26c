#pragma once
// What the grid copies out: a cell's whole value, or the whole result as tab-separated lines
// under a line of the column titles, as spreadsheets and documents take them.
#include <QString>
#include <vector>

class TQuery;

// The text of a field of a dataset row as copied: the whole value, however little of it the
// cell shows, a NULL as no text. Throws EDatabaseError if the row cannot be read.
QString CopiedCellText(TQuery& ds, qint64 row, int field);
// Every row of ds, from its first, as a line of the fields' texts as the cells show them
// (numbers, "(BLOB)") but whole, separated by tabs, after a line of the fields' names; a NULL is
// no text, and tabs and line breaks inside a text become spaces. Throws EDatabaseError if the
// engine fails meanwhile.
QString CopiedRowsText(TQuery& ds, const std::vector<int>& fields);
