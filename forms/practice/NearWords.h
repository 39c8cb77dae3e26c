#pragma once
// Which known word a typed one is a slip of: a misspelt keyword, a column name mistyped.
#include <QString>
#include <QStringList>
#include <optional>

// The candidate a typed word most likely stands for: the same but for case and Czech accents,
// or a slip of a letter or two (one in a short word, or with oneSlipOnly), a slip being a
// letter added, left out, changed, or two neighbours swapped; none if nothing is that near.
std::optional<QString> NearestWord(const QString& typed, const QStringList& candidates, bool oneSlipOnly = false);
