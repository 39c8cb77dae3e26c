#include "db/pg/PgLiveResult.h"

std::optional<OpenedResult> OpenLiveResult(PgEngine&, const QString&, const QList<PgColumn>&, TReadOnlyReason* reason)
{
    *reason = TReadOnlyReason::NoRowIdentity;
    return std::nullopt;
}
