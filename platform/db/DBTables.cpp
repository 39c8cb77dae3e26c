#include "db/DBTables.h"
#include "db/Session.h"
#include "db/SqlText.h"
#include "toolkit/BusyCursor.h"
#include <sqlite3.h>

namespace {
struct StmtGuard {
    sqlite3_stmt* stmt;
    ~StmtGuard() { sqlite3_finalize(stmt); }
};
}  // namespace

TQuery::TQuery(QObject* owner) : QObject(owner), SQL(&sql_)
{
    sql_.OnChange = [this] { Close(); };
}

TQuery::~TQuery() = default;

sqlite3_stmt* TQuery::prepare()
{
    if (sql_.Count() == 0)
        throw EDatabaseError(QStringLiteral("No SQL statement available"));
    QString text = sql_.Text();
    if (ParamCheck) {
        QStringList params;
        text = SqlText::ParseParams(text, &params);
        if (!params.isEmpty())
            throw EDatabaseError(QStringLiteral("No value for parameter '%1'").arg(params.first()));
    }
    return Session->Prepare(SqlText::QuoteConstants(text));
}

void TQuery::Open()
{
    if (Active())
        return;
    TBusyCursor busy;
    sqlite3_stmt* stmt = prepare();
    if (sqlite3_column_count(stmt) == 0 || !sqlite3_stmt_readonly(stmt)) {
        // Carried out, then reported: a statement without a re-readable result set
        // (one that writes, even with RETURNING) cannot back a grid.
        StmtGuard guard{stmt};
        Session->ReleaseReaders();
        Session->RunToEnd(stmt);
        throw EDatabaseError(QStringLiteral("The statement does not return a result set"));
    }
    auto cursor = std::make_unique<ResultCursor>(stmt);
    const bool hasRows = cursor->RowAt(0) != nullptr;  // engine errors surface here
    cursor_ = std::move(cursor);
    recNo_ = hasRows ? 0 : -1;
    emit ActiveChanged();
}

void TQuery::ExecSQL()
{
    TBusyCursor busy;
    StmtGuard guard{prepare()};
    Session->ReleaseReaders();
    Session->RunToEnd(guard.stmt);
}

void TQuery::Close()
{
    if (!Active())
        return;
    cursor_.reset();
    recNo_ = -1;
    emit ActiveChanged();
}

int TQuery::FieldCount() const
{
    return cursor_ ? int(cursor_->Fields().size()) : 0;
}

const TField& TQuery::Fields(int index) const
{
    return cursor_->Fields().at(index);
}

const ResultCursor::Row* TQuery::RowAt(qint64 index)
{
    return cursor_ ? cursor_->RowAt(index) : nullptr;
}

qint64 TQuery::KnownRecordCount() const
{
    return cursor_ ? cursor_->KnownCount() : 0;
}

qint64 TQuery::RecordCount()
{
    return cursor_ ? cursor_->Count() : 0;
}

bool TQuery::IsLast()
{
    return recNo_ >= 0 && !RowAt(recNo_ + 1);
}

void TQuery::First()
{
    MoveTo(0);
}

void TQuery::Last()
{
    if (!cursor_ || recNo_ < 0)
        return;
    TBusyCursor busy;  // the end may be far
    MoveTo(cursor_->Count() - 1);
}

void TQuery::MoveBy(qint64 distance)
{
    if (recNo_ >= 0)
        MoveTo(recNo_ + distance);
}

void TQuery::MoveTo(qint64 index)
{
    if (!cursor_ || recNo_ < 0)
        return;
    index = std::max<qint64>(index, 0);
    TBusyCursor busy;
    if (!cursor_->RowAt(index))
        index = cursor_->Count() - 1;
    if (index == recNo_)
        return;
    recNo_ = index;
    emit Scrolled();
}
