#pragma once
// The table behind a live result, as the query component writes the grid's changes to it,
// whichever engine holds it. Each write is a transaction of its own (nested inside one the user
// has begun) and writes only if the row is still the one shown.
#include "db/DB.h"
#include <utility>
#include <vector>

// What a live result says of a row the grid shows: it is gone from its table, or another
// program changed what is shown of it since.
inline EDatabaseError RowGone() { return EDatabaseError(QStringLiteral("Řádek už v tabulce není")); }
inline EDatabaseError RowChanged() { return EDatabaseError(QStringLiteral("Řádek mezitím změnil jiný program")); }
// Throws RowChanged unless now, the row read whole, is still the row shown: the same values of
// the same kinds, a preview showing the start of its whole value.
void RequireShownRow(const TRow& shown, const TRow& now);

class LiveRows {
public:
    virtual ~LiveRows() = default;
    using Changes = std::vector<std::pair<int, QVariant>>;  // field index, value

    // Rows are given and returned as the result shows them: its fields, the hidden fields that
    // tell the row in the table last. Update and Insert return the row as the table holds it
    // afterwards, with previews of long values; if the table took the write but the row cannot
    // be read back, they return what was written and say why in readFailure. Each throws
    // EDatabaseError and changes nothing if the engine refuses, or (Update, Delete) if the row
    // is gone or another program changed what is written or compared of it.
    virtual TRow Update(const TRow& original, const Changes& changes, QString* readFailure) = 0;
    virtual TRow Insert(const Changes& values, QString* readFailure) = 0;
    virtual void Delete(const TRow& original) = 0;
};
