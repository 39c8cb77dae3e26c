/*
 * Takes the place of a connection's SQLite authorizer to vet and record what a statement does
 * while it is being compiled. Prepare clears the notes and compiles; SQLite calls check back with
 * the actions it finds, and check either denies one, leaving a refusal in the guard, or notes it
 * and passes it on. Prepare then throws that refusal to its caller.
 */
#include "db/sqlite/TaskGuard.h"
#include "db/sqlite/SqliteEngine.h"
#include <sqlite3.h>

TaskGuard::TaskGuard(sqlite3* db, SqliteEngine* engine) : db_(db), engine_(engine)
{
    // A connection has one authorizer at a time, so this displaces the engine's, which check
    // therefore calls itself. SQLite holds the bare pointer to the guard until the destructor
    // replaces it.
    sqlite3_set_authorizer(db_, &TaskGuard::check, this);
}

TaskGuard::~TaskGuard()
{
    if (engine_)
        sqlite3_set_authorizer(db_, &SqliteEngine::authorize, engine_);
    else
        sqlite3_set_authorizer(db_, nullptr, nullptr);
}

Statement TaskGuard::Prepare(const QString& engineSql)
{
    // Left in place, a refusal of an earlier statement would be thrown for this one too.
    refusal_.reset();
    written_.clear();
    reached_.clear();
    schema_ = false;
    try {
        Statement stmt = SqliteEngine::PrepareOne(db_, engineSql);
        if (refusal_)
            throw *refusal_;
        return stmt;
    } catch (const ETaskRefused&) {
        throw;
    } catch (const EDatabaseError&) {
        // The engine says only "not authorized"; say what was refused.
        if (refusal_)
            throw *refusal_;
        throw;
    }
}

int TaskGuard::check(void* context, int action, const char* arg1, const char* arg2, const char* database,
                     const char* trigger)
{
    auto* guard = static_cast<TaskGuard*>(context);
    switch (action) {
    case SQLITE_ATTACH:
    case SQLITE_DETACH:
        guard->refusal_.emplace(ETaskRefused::Reason::Attaches,
                                QStringLiteral("The statement attaches or detaches a database file"));
        return SQLITE_DENY;
    case SQLITE_PRAGMA: {
        const QString pragma = QString::fromUtf8(arg1 ? arg1 : "");
        guard->refusal_.emplace(ETaskRefused::Reason::Pragma, QStringLiteral("The statement runs a PRAGMA (%1)").arg(pragma),
                                pragma);
        return SQLITE_DENY;
    }
    case SQLITE_CREATE_INDEX:
    case SQLITE_CREATE_TABLE:
    case SQLITE_CREATE_TRIGGER:
    case SQLITE_CREATE_VIEW:
    case SQLITE_CREATE_VTABLE:
    case SQLITE_DROP_INDEX:
    case SQLITE_DROP_TABLE:
    case SQLITE_DROP_TRIGGER:
    case SQLITE_DROP_VIEW:
    case SQLITE_DROP_VTABLE:
    case SQLITE_ALTER_TABLE:
        guard->schema_ = true;
        break;
    case SQLITE_READ:
    case SQLITE_INSERT:
    case SQLITE_UPDATE:
    case SQLITE_DELETE:
        // Internal bookkeeping (AUTOINCREMENT's sqlite_sequence) and a trigger's own writes
        // are part of the change, not another table it names.
        if (arg1 && qstrnicmp(arg1, "sqlite_", 7) != 0 && (!database || qstricmp(database, "main") == 0)) {
            const QString table = QString::fromUtf8(arg1);
            // For an UPDATE of t whose trigger inserts into log, t comes without a trigger name
            // and goes to written_, log comes with one and goes to reached_. A read outside a
            // trigger is not noted.
            QStringList& list = trigger ? guard->reached_ : guard->written_;
            if ((trigger || action != SQLITE_READ) && !list.contains(table, Qt::CaseInsensitive))
                list.append(table);
        }
        break;
    default:
        break;
    }
    // Denied actions have already returned; noted ones still need the engine's consent, if there
    // is an engine.
    return guard->engine_ ? SqliteEngine::authorize(guard->engine_, action, arg1, arg2, database, trigger) : SQLITE_OK;
}
