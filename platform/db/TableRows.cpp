#include "db/TableRows.h"
#include "db/Connection.h"
#include "db/Session.h"
#include "db/Statement.h"
#include "sql/SqlTokens.h"
#include <algorithm>
#include <sqlite3.h>

using SqlText::QuoteName;


TableRows::TableRows(sqlite3* db, LiveTable table, std::vector<TField> fields)
    : table_(std::move(table)), fields_(std::move(fields)), db_(db)
{
}

const std::vector<int>& TableRows::key()
{
    if (keyKnown_)
        return key_;
    // The table's primary key tells its rows apart; without one (or without it in the result)
    // every shown column does, since a rowid alone may have been given to another row.
    const QByteArray schema = table_.Schema.toUtf8(), name = table_.Table.toUtf8();
    std::vector<int> shown;
    for (int i = 0; i + 1 < int(fields_.size()); ++i) {
        if (fields_[i].Origin.isEmpty())
            continue;
        shown.push_back(i);
        int primaryKey = 0;
        if (sqlite3_table_column_metadata(db_, schema.constData(), name.constData(), fields_[i].Origin.toUtf8().constData(),
                                          nullptr, nullptr, nullptr, &primaryKey, nullptr) == SQLITE_OK && primaryKey)
            key_.push_back(i);
    }
    if (key_.empty())
        key_ = shown;
    keyKnown_ = true;
    return key_;
}

void TableRows::checkSameFile()
{
    // The rows came from the file the connection had open; if another file has taken its
    // name since, a rowid of ours would name some other row there.
    Session->FollowFile();
    if (Session->Connection() != db_)
        throw EDatabaseError(QStringLiteral("The database file has changed since the result was opened"));
}

TableRows::~TableRows() = default;

QString TableRows::target() const
{
    return QuoteName(table_.Schema) + u'.' + QuoteName(table_.Table);
}

qint64 TableRows::write(Statement& statement)
{
    // A write starts from the file as it is now, not from a read some result still holds.
    Session->ReleaseReaders();
    Savepoint savepoint(db_, "quervo_row");
    qint64 rowId = -1;
    try {
        while (statement.Step())
            rowId = statement.Int64(0);
    } catch (const EDatabaseError&) {
        if (!savepoint.Outermost() && sqlite3_get_autocommit(db_))
            Session->FailStatement(db_, true);  // the engine rolled back the user's transaction
        throw;
    }
    savepoint.Release();
    return rowId;
}

QString TableRows::sameRowCondition(const Changes& changes, int firstParameter, std::vector<int>* compared)
{
    compared->clear();
    for (const auto& change : changes)
        compared->push_back(change.first);
    for (int field : key())
        if (std::find(compared->begin(), compared->end(), field) == compared->end())
            compared->push_back(field);
    QString condition;
    for (size_t i = 0; i < compared->size(); ++i)
        condition += QStringLiteral(" AND %1 IS ?%2")
                         .arg(QuoteName(fields_.at((*compared)[i]).Origin), QString::number(firstParameter + int(i)));
    return condition;
}

QString TableRows::whyNotFound(qint64 rowId)
{
    ResultCursor::Row row;
    return Read(rowId, row, true) ? QStringLiteral("The row was changed by another program")
                            : QStringLiteral("The row is no longer in the table");
}

qint64 TableRows::rowIdOf(const ResultCursor::Row& original)
{
    // A place whose row vanished while the result was read has no rowid.
    if (!original.back().isValid())
        throw EDatabaseError(QStringLiteral("The row is no longer in the table"));
    return original.back().toLongLong();
}

qint64 TableRows::Update(const ResultCursor::Row& original, const Changes& changes)
{
    const qint64 rowId = rowIdOf(original);
    QStringList sets;
    for (size_t i = 0; i < changes.size(); ++i)
        sets << QStringLiteral("%1 = ?%2").arg(QuoteName(fields_.at(changes[i].first).Origin), QString::number(i + 1));
    const int rowIdParameter = int(changes.size()) + 1;
    std::vector<int> compared;
    const QString same = sameRowCondition(changes, rowIdParameter + 1, &compared);
    checkSameFile();
    Statement update(db_, QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?%4%5 RETURNING %3")
                              .arg(target(), sets.join(QStringLiteral(", ")), table_.RowIdName,
                                   QString::number(rowIdParameter), same));
    for (size_t i = 0; i < changes.size(); ++i)
        update.Bind(int(i + 1), changes[i].second);
    update.BindInt64(rowIdParameter, rowId);
    for (size_t i = 0; i < compared.size(); ++i)
        update.Bind(rowIdParameter + 1 + int(i), original.at(compared[i]));
    const qint64 written = write(update);
    if (written < 0)
        throw EDatabaseError(whyNotFound(rowId));
    return written;
}

qint64 TableRows::Insert(const Changes& values)
{
    QString sql;
    if (values.empty()) {
        sql = QStringLiteral("INSERT INTO %1 DEFAULT VALUES RETURNING %2").arg(target(), table_.RowIdName);
    } else {
        QStringList names, marks;
        for (size_t i = 0; i < values.size(); ++i) {
            names << QuoteName(fields_.at(values[i].first).Origin);
            marks << QStringLiteral("?%1").arg(i + 1);
        }
        sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) RETURNING %4")
                  .arg(target(), names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")), table_.RowIdName);
    }
    checkSameFile();
    Statement insert(db_, sql);
    for (size_t i = 0; i < values.size(); ++i)
        insert.Bind(int(i + 1), values[i].second);
    const qint64 rowId = write(insert);
    if (rowId < 0)
        throw EDatabaseError(QStringLiteral("The row is no longer in the table"));  // a trigger dropped it
    return rowId;
}

void TableRows::Delete(const ResultCursor::Row& original)
{
    if (!original.back().isValid())
        return;  // a place whose row vanished: it is gone already
    const qint64 rowId = original.back().toLongLong();
    std::vector<int> compared;
    const QString same = sameRowCondition({}, 2, &compared);
    checkSameFile();
    Statement del(db_, QStringLiteral("DELETE FROM %1 WHERE %2 = ?1%3 RETURNING %2").arg(target(), table_.RowIdName, same));
    del.BindInt64(1, rowId);
    for (size_t i = 0; i < compared.size(); ++i)
        del.Bind(2 + int(i), original.at(compared[i]));
    ResultCursor::Row now;
    // Gone already is what the user asked for; another row under the rowid is not.
    if (write(del) < 0 && Read(rowId, now, true))
        throw EDatabaseError(QStringLiteral("The row was changed by another program"));
}

bool TableRows::Read(qint64 rowId, ResultCursor::Row& row, bool previews)
{
    // Always through the connection the result was read through: another file that has taken
    // the database's name since holds other rows under the same rowids.
    if (!read_) {
        QStringList names;
        for (size_t i = 0; i + 1 < fields_.size(); ++i)
            names << QuoteName(fields_[i].Origin);
        names << table_.RowIdName;
        read_ = Statement(db_, QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?1")
                                   .arg(names.join(QStringLiteral(", ")), target(), table_.RowIdName));
    }
    holdRead();
    read_.BindInt64(1, rowId);
    if (!read_.Step())
        return false;
    row = read_.Decode(int(fields_.size()), previews);
    read_.Reset();
    return true;
}

void TableRows::holdRead()
{
    // Rows read one by one, and the counts and rowids that place them, share one read of the
    // file, not a lock each; the cursor lets it go when the program is idle again.
    if (!hold_)
        hold_ = Statement(db_, QStringLiteral("PRAGMA %1.schema_version").arg(QuoteName(table_.Schema)));
    if (!sqlite3_stmt_busy(hold_.Handle())) {
        hold_.Step();
        Session->ReleaseWhenIdle();
    }
}

qint64 TableRows::count(const QString& where, std::optional<qint64> rowId)
{
    holdRead();
    Statement count(db_, QStringLiteral("SELECT count(*) FROM %1%2").arg(target(), where));
    if (rowId)
        count.BindInt64(1, *rowId);
    if (!count.Step())
        count.Fail();
    return count.Int64(0);
}

qint64 TableRows::CountRows()
{
    return count({}, std::nullopt);
}

qint64 TableRows::CountRowIdsThrough(qint64 rowId, bool downwards)
{
    return count((downwards ? QStringLiteral(" WHERE %1 >= ?1") : QStringLiteral(" WHERE %1 <= ?1")).arg(table_.RowIdName), rowId);
}

std::vector<qint64> TableRows::RowIds(qint64 from, bool backwards, qint64 limit)
{
    const QString sql = backwards ? QStringLiteral("SELECT %2 FROM %1 WHERE %2 < ?1 ORDER BY %2 DESC LIMIT ?2")
                                  : QStringLiteral("SELECT %2 FROM %1 WHERE %2 > ?1 ORDER BY %2 LIMIT ?2");
    holdRead();
    Statement range(db_, sql.arg(target(), table_.RowIdName));
    range.BindInt64(1, from);
    range.BindInt64(2, limit);
    std::vector<qint64> ids;
    while (range.Step())
        ids.push_back(range.Int64(0));
    return ids;
}
