// TableSnapshot: a change task's check through the engine's sandbox.
#include "check/AnswerCheck.h"
#include "check/ResultCompare.h"
#include "db/Session.h"

// Wraps the engine's sandbox in the terms of a task check: Take obtains one for a table, and the
// other members work through it for as long as the snapshot lives. Statements pass through the
// engine's StatementText before they are analysed or run. CompareAfter lets the sandbox produce
// both row sets and only interprets them.
TableSnapshot::TableSnapshot(std::unique_ptr<ChangeSandbox> sandbox) : sandbox_(std::move(sandbox)) {}
TableSnapshot::~TableSnapshot() = default;

QString TableSnapshot::Table() const
{
    return sandbox_->Table();
}

QString TableSnapshot::TableWritten(TSession& session, const QString& changeSql)
{
    Engine& engine = session.Engine();
    return engine.TableWritten(engine.StatementText(changeSql, true).Text);
}

std::unique_ptr<TableSnapshot> TableSnapshot::Take(TSession& session, const QString& table)
{
    TSession::Work busy;
    std::unique_ptr<ChangeSandbox> sandbox = session.Engine().TakeSandbox(table);
    if (!sandbox)
        return nullptr;
    // The constructor is private, so std::make_unique could not call it.
    return std::unique_ptr<TableSnapshot>(new TableSnapshot(std::move(sandbox)));
}

AnswerDifference TableSnapshot::CompareAfter(TSession& session, const QString& expectedSql) const
{
    TSession::Work busy;
    AnswerDifference d;
    sandbox_->CompareAfter(session.Engine().StatementText(expectedSql, true).Text,
                           [&d](CheckedRows& now, CheckedRows& expected) {
                               const QStringList names = now.Columns();
                               // A default ResultOrder is unsorted: rows are matched wherever they
                               // come.
                               d = CompareRows(now, expected, int(names.size()), ResultOrder());
                               d.ColumnNames = names;
                               d.Columns = d.ExpectedColumns = int(names.size());
                           });
    // Column is an index only for this kind; otherwise it may still be -1, which must not reach
    // ColumnNames.
    if (d.What == AnswerDifference::Kind::ColumnValues)
        d.Name = d.ColumnNames[d.Column];
    return d;
}

bool TableSnapshot::ChangedElsewhere(TSession&) const
{
    TSession::Work busy;
    return sandbox_->ChangedElsewhere();
}

void TableSnapshot::Restore(TSession& session) const
{
    TSession::Work busy;
    sandbox_->Restore();
}
