/*
 * Chooses the engine class from the address alone; from here on callers see only the shared Engine
 * interface.
 */
#include "db/EngineFactory.h"
#include "db/pg/PgConnInfo.h"
#include "db/pg/PgEngine.h"
#include "db/sqlite/SqliteEngine.h"

std::shared_ptr<Engine> MakeEngine(TSession& session, const QString& address)
{
    if (IsServerAddress(address))
        return std::make_shared<PgEngine>(session, address);
    return std::make_shared<SqliteEngine>(session, address);
}
