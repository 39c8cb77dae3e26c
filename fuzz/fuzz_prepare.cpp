// The statement splitter and the live-result decision against a real database: any text is
// prepared or refused with EDatabaseError, never crashes, and leaves no statement open.
#include "FuzzInput.h"
#include "db/sqlite/LiveResult.h"
#include "db/sqlite/SqliteEngine.h"
#include "db/sqlite/Statement.h"
#include "db/Session.h"
#include <QDir>
#include <QTemporaryDir>
#include <sqlite3.h>

// Set-up writes a small database into a temporary directory and makes that directory current. Each
// input then goes through the engine twice: as a plain Prepare, whose result is dropped at once,
// and through PrepareResult, whose plan, when the result is live, has its follow-up statements
// prepared too. EDatabaseError counts as a refusal at each of these steps. Last, the session's
// connection is searched for statements still open.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Static, because the directory is deleted with this object and must outlast set-up.
    static QTemporaryDir dir;
    sqlite3* db = nullptr;
    sqlite3_open(QDir(dir.path()).filePath(QStringLiteral("quervo.db")).toUtf8().constData(), &db);
    // Shapes that matter to rowid handling: r has a column of its own named rowid, which hides the
    // engine's, v is a view, w has no rowid at all, and g holds a computed column.
    sqlite3_exec(db,
                 "create table tib (jmeno text, prijmeni text, adresa text, vek integer, plat real);"
                 "insert into tib values ('Jan', 'Voze', 'Praha', 30, 100.5);"
                 "create table r (rowid text, x integer); create view v as select * from tib;"
                 "create table w (k text primary key) without rowid;"
                 "create table g (a integer, b integer generated always as (a * 2));",
                 nullptr, nullptr, nullptr);
    sqlite3_close(db);
    QDir::setCurrent(dir.path());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString sql = FuzzText(data, size);
    try {
        SqliteEngine::Of(*Session).Prepare(sql);
    } catch (const EDatabaseError&) {
    }
    try {
        PreparedResult result = PrepareResult(SqliteEngine::Of(*Session), sql, true);
        if (result.Live) {
            result.Plan.PrepareKeyScan();
            (void)result.Plan.EveryRowInRowIdOrder();
            for (const QString& beyond : {result.Plan.BeyondRowId, result.Plan.BeyondRowIdKeys}) {
                if (beyond.isEmpty())
                    continue;
                try {
                    const Statement after(result.Plan.Db, beyond);
                    FuzzCheck(sqlite3_bind_parameter_count(after.Handle()) == 1, "going on past a rowid takes one value");
                } catch (const EDatabaseError&) {
                }
            }
        }
        result.Stmt = Statement();
    } catch (const EDatabaseError&) {
    }
    // The connection's own statement that holds its read stays prepared while it lives.
    sqlite3* db = SqliteEngine::Of(*Session).Connection();
    // Runs after both try blocks, so their locals are gone whether they ended normally or by a
    // throw.
    for (sqlite3_stmt* open = sqlite3_next_stmt(db, nullptr); open; open = sqlite3_next_stmt(db, open))
        FuzzCheck(qstrcmp(sqlite3_sql(open), "SELECT count(*) FROM sqlite_schema") == 0, "a statement left open");
    return 0;
}
