#pragma once
// What the query component asks of the engine behind the session, whichever it is: a SQLite
// file or a PostgreSQL server. The component does not know which one it talks to.
#include "db/EngineText.h"
#include "db/LiveRows.h"
#include "db/RowSource.h"
#include "db/TaskCheck.h"
#include <memory>

// A result set opened for a grid.
struct OpenedResult {
    // The table a live result is written to; null for a read-only result. Declared before the
    // source, which may read rows back through it, so that it outlives the source.
    std::unique_ptr<LiveRows> Rows;
    // The rows: an EditableSource when the result is live.
    std::unique_ptr<RowSource> Source;
    bool Writable = false;  // Rows writes as well as reads (not when the statement sorts)
};

// The failures of opening a result for a statement that yields none: it ran (NoResultSet), or
// it was refused before running (NotRunAgain).
inline EDatabaseError NoResultSet()
{
    return EDatabaseError(TErrorKind::NotAQuery, QStringLiteral("Příkaz nevrací žádné řádky"));
}
inline EDatabaseError NotRunAgain()
{
    return EDatabaseError(TErrorKind::NotRunAgain, QStringLiteral("Příkaz není dotaz, a proto se znovu nespouští"));
}

class Engine {
public:
    virtual ~Engine() = default;

    // The text the engine gets for a statement of the user's: the parameter check (when
    // paramCheck) and the dialect's rewrite of double-quoted constants. Throws EDatabaseError,
    // with the place, if it names a parameter.
    virtual EngineText StatementText(const QString& text, bool paramCheck) const = 0;
    // Runs a query for a grid; with requestLive, its rows are written back where they can be.
    // A statement that yields no result set (one that writes, even with RETURNING) is carried
    // out and then fails, unless queryOnly: then it fails before it runs. Throws
    // EDatabaseError, with the place in sql where one is known.
    virtual OpenedResult OpenResult(const QString& sql, bool requestLive, bool queryOnly) = 0;
    // Runs a statement to its end, discarding any rows.
    virtual void Execute(const QString& sql) = 0;
    // Whether a transaction is open: one the user began, or a write of ours.
    virtual bool InTransaction() const = 0;
    // Commits or rolls back the open transaction; throws EDatabaseError (it stays open) if the
    // engine refuses.
    virtual void EndTransaction(bool commit) = 0;
    // Ends the connection; the next statement connects again.
    virtual void Close() = 0;
    // The answer check's read, for a task's query and the answer to it.
    virtual std::unique_ptr<CheckRead> BeginCheckRead() = 0;
    // The one table changeSql (engine text: a delete, insert or update) writes; throws
    // ETaskRefused when it writes none or several, changes the schema, attaches a file or
    // changes a setting.
    virtual QString TableWritten(const QString& changeSql) = 0;
    // The table as the session sees it now, the user's open transaction included, for checking
    // a change to it; nullptr when it comes to more than ChangeSandbox::MaxBytes. Throws
    // ETaskRefused when it is a view.
    virtual std::unique_ptr<ChangeSandbox> TakeSandbox(const QString& table) = 0;
    // One read of the database as it is now, shared by the statements of the user's action
    // (where the engine keeps reads apart), and letting go of it; the session calls them.
    virtual void HoldRead() {}
    virtual void LetGoRead() {}
    // A result of the engine's has ended.
    virtual void ReaderEnded() {}
    // Whether a text value can hold a NUL character; where it cannot, the engine would cut
    // the text at it.
    virtual bool TextHoldsNul() const { return true; }
};
