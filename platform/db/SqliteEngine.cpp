/*
 * Carries out the engine's interface on a SQLite file by way of the session, which owns the
 * connection and steps the statements. OpenResult prepares the SQL and picks the source behind the
 * result: keyed rows that can be written back when the statement is live, stored rows otherwise.
 * Statements that change data park the open readers before they run.
 */
#include "db/SqliteEngine.h"
#include "db/KeyedSource.h"
#include "db/LiveResult.h"
#include "db/ResultCursor.h"
#include "db/Session.h"
#include "db/StoredSource.h"
#include "db/TableRows.h"

EngineText SqliteEngine::StatementText(const QString& text, bool paramCheck) const
{
    return ToEngineText(text, paramCheck);
}

OpenedResult SqliteEngine::OpenResult(const QString& sql, bool requestLive, bool queryOnly)
{
    PreparedResult prepared = PrepareResult(session_, sql, requestLive);
    // Tested before the statement is run to its end below, so a refused one has not been carried
    // out a second time.
    if (queryOnly && !prepared.Stmt.IsQuery())
        throw NotRunAgain();
    if (prepared.Fields.empty()) {
        // Carried out, then reported: a statement without a re-readable result set cannot back
        // a grid.
        session_.ReleaseReaders();
        session_.RunToEnd(prepared.Stmt);
        throw NoResultSet();
    }
    OpenedResult opened;
    opened.Writable = prepared.Writable;
    if (prepared.Live) {
        auto rows = std::make_unique<TableRows>(session_, prepared.Stmt.Connection(), *prepared.Live, prepared.Fields);
        // The statement and fields are moved only now, after TableRows was built from them. Moving
        // rows afterwards leaves the object at its address, so the reference given here stays
        // good.
        opened.Source = std::make_unique<KeyedSource>(std::move(prepared.Stmt), std::move(prepared.Fields), *rows,
                                                      std::move(prepared.Plan));
        opened.Rows = std::move(rows);
    } else {
        opened.Source = std::make_unique<StoredSource>(std::move(prepared.Stmt), std::move(prepared.Fields),
                                                       ResultCursor::BlockRows);
    }
    return opened;
}

void SqliteEngine::Execute(const QString& sql)
{
    // Prepared first: if that throws, the open results have not been parked for nothing.
    Statement statement = session_.Prepare(sql);
    session_.ReleaseReaders();
    session_.RunToEnd(statement);
}

bool SqliteEngine::InTransaction() const
{
    return session_.FileInTransaction();
}

void SqliteEngine::EndTransaction(bool commit)
{
    session_.EndFileTransaction(commit);
}

void SqliteEngine::Close()
{
    session_.CloseFile();
}
