#pragma once
// Live results on a server: a select of plain columns from one table with a primary key, its
// rows read in pages by key and written back by key.
#include "db/Engine.h"
#include "db/pg/PgConnection.h"
#include <optional>

class PgEngine;

// sql opened as a live result, when its shape and its columns' origins make it one; nullopt,
// with why in *reason, when it cannot be.
std::optional<OpenedResult> OpenLiveResult(PgEngine& engine, const QString& sql, const QList<PgColumn>& columns,
                                           TReadOnlyReason* reason);
