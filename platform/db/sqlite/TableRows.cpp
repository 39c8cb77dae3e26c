#include "db/sqlite/TableRows.h"
#include "db/sqlite/Connection.h"
#include "db/Session.h"
#include "db/sqlite/SqliteEngine.h"
#include "db/sqlite/Statement.h"
#include "sql/SqlTokens.h"
#include <QScopeGuard>
#include <algorithm>
#include <sqlite3.h>

using SqlText::QuoteName;


TableRows::TableRows(SqliteEngine& engine, sqlite3* db, LiveTable table, std::vector<TField> fields)
    : table_(std::move(table)), fields_(std::move(fields)), engine_(engine), db_(db)
{
}

void TableRows::checkSameFile()
{
    // The rows came from the file the connection had open; if another file has taken its
    // name since, a rowid of ours would name some other row there.
    engine_.FollowFile();
    if (engine_.Connection() != db_)
        throw EDatabaseError(QStringLiteral("Soubor databáze se od otevření výsledku změnil"));
}

TableRows::~TableRows() = default;

QString TableRows::target() const
{
    return QuoteName(table_.Schema) + u'.' + QuoteName(table_.Table);
}

qint64 TableRows::write(Statement& statement, const TRow* shown)
{
    // A write starts from the file as it is now, not from a read some result still holds.
    engine_.Session().ReleaseReaders();
    Savepoint savepoint(db_, "quervo_row");
    qint64 rowId = -1;
    try {
        // Compared inside the write's transaction, so that no other program writes between.
        if (shown && !stillShown(*shown))
            return -1;
        while (statement.Step())
            rowId = statement.Int64(0);
    } catch (const EDatabaseError&) {
        if (!savepoint.Outermost() && sqlite3_get_autocommit(db_))
            engine_.FailStatement(db_, true);  // the engine rolled back the user's transaction
        throw;
    }
    savepoint.Release();
    return rowId;
}

bool TableRows::stillShown(const TRow& shown)
{
    // Every column, read whole and decoded as the grid's row was: a key or a rowid alone may
    // have been given to another row since, and a collation may take another text for the same.
    // A column another program dropped since can no longer be compared, nor changed.
    if (!columns_)
        columns_ = Statement(db_, QStringLiteral("SELECT name FROM pragma_table_xinfo(?1, ?2)"));
    columns_.Bind(1, table_.Table);
    columns_.Bind(2, table_.Schema);
    QStringList names;
    while (columns_.Step())
        names << columns_.Text(0);
    std::vector<int> compared;
    for (int i = 0; i + 1 < int(fields_.size()); ++i)
        if (names.contains(fields_[i].Origin, Qt::CaseInsensitive))
            compared.push_back(i);
    if (!compare_ || compared != compared_) {
        QStringList read;
        for (int i : compared)
            read << QuoteName(fields_[i].Origin);
        read << table_.RowIdName;
        compare_ = Statement(db_, QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?1")
                                      .arg(read.join(QStringLiteral(", ")), target(), table_.RowIdName));
        compared_ = std::move(compared);
    }
    compare_.BindInt64(1, rowIdOf(shown));
    const auto done = qScopeGuard([this] { compare_.Reset(); });
    if (!compare_.Step())
        return false;
    TRow was, now = compare_.Decode(int(compared_.size()));
    for (int i : compared_)
        was << shown.at(i);
    RequireShownRow(was, now);
    return true;
}

QString TableRows::whyNotFound(qint64 rowId)
{
    ResultCursor::Row row;
    return (Read(rowId, row, true) ? RowChanged() : RowGone()).Message;
}

qint64 TableRows::rowIdOf(const ResultCursor::Row& original)
{
    // A place whose row vanished while the result was read has no rowid.
    if (!original.back().isValid())
        throw RowGone();
    return original.back().toLongLong();
}

qint64 TableRows::update(const TRow& original, const Changes& changes)
{
    const qint64 rowId = rowIdOf(original);
    QStringList sets;
    for (size_t i = 0; i < changes.size(); ++i)
        sets << QStringLiteral("%1 = ?%2").arg(QuoteName(fields_.at(changes[i].first).Origin), QString::number(i + 1));
    const int rowIdParameter = int(changes.size()) + 1;
    checkSameFile();
    Statement update(db_, QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?%4 RETURNING %3")
                              .arg(target(), sets.join(QStringLiteral(", ")), table_.RowIdName, QString::number(rowIdParameter)));
    for (size_t i = 0; i < changes.size(); ++i)
        update.Bind(int(i + 1), changes[i].second);
    update.BindInt64(rowIdParameter, rowId);
    const qint64 written = write(update, &original);
    if (written < 0)
        throw EDatabaseError(whyNotFound(rowId));
    return written;
}

qint64 TableRows::insert(const Changes& values)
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
        throw RowGone();  // a trigger dropped it
    return rowId;
}

TRow TableRows::readBack(qint64 rowId, TRow row, const Changes& written, QString* readFailure)
{
    TRow now;
    try {
        if (Read(rowId, now, true))
            return now;
    } catch (const EDatabaseError& e) {
        *readFailure = e.Message;
    }
    // Gone at once (a trigger, say), or unreadable: what was written.
    for (const auto& [field, value] : written)
        row[field] = value;
    row.back() = qlonglong(rowId);
    return row;
}

TRow TableRows::Update(const TRow& original, const Changes& changes, QString* readFailure)
{
    return readBack(update(original, changes), original, changes, readFailure);
}

TRow TableRows::Insert(const Changes& values, QString* readFailure)
{
    return readBack(insert(values), TRow(qsizetype(fields_.size())), values, readFailure);
}

void TableRows::Delete(const TRow& original)
{
    if (!original.back().isValid())
        return;  // a place whose row vanished: it is gone already
    const qint64 rowId = original.back().toLongLong();
    checkSameFile();
    Statement del(db_, QStringLiteral("DELETE FROM %1 WHERE %2 = ?1 RETURNING %2").arg(target(), table_.RowIdName));
    del.BindInt64(1, rowId);
    ResultCursor::Row now;
    // Gone already is what the user asked for; a trigger that kept it is not.
    if (write(del, &original) < 0 && Read(rowId, now, true))
        throw RowChanged();
}

bool TableRows::Read(qint64 rowId, ResultCursor::Row& row, bool previews)
{
    if (previews && !long_.empty())
        if (const std::optional<bool> found = readWithPreviews(rowId, row))
            return *found;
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

void TableRows::LetGo()
{
    hold_.Reset();
    for (BlobPreview& start : longStarts_)
        start.Close();
}

bool TableRows::ReadsLongValuesInPart(const Statement& row)
{
    if (!long_.empty())
        return true;
    const int last = int(fields_.size()) - 1;
    std::vector<int> found;
    for (int i = 0; i < last; ++i)
        if (!fields_[i].Origin.isEmpty() && row.IsLong(i))
            found.push_back(i);
    if (found.empty())
        return false;
    // The blob interface hands over the bytes as the file holds them, which must be UTF-8; it
    // finds a column by its place among those the file holds, which generated columns change.
    if (table_.HasGeneratedColumns)
        return false;
    Statement encoding(db_, QStringLiteral("PRAGMA encoding"));
    if (!encoding.Step() || encoding.Text(0) != QLatin1String("UTF-8"))
        return false;
    std::vector<BlobPreview> starts;
    for (int i : found) {
        starts.emplace_back(db_, table_.Schema, table_.Table, fields_[i].Origin);
        if (!starts.back().Read(row.Int64(last), false))
            return false;
    }
    long_ = std::move(found);
    longStarts_ = std::move(starts);
    return true;
}

std::optional<bool> TableRows::readWithPreviews(qint64 rowId, ResultCursor::Row& row)
{
    const int columns = int(fields_.size());
    if (!readShort_) {
        QStringList names, kinds;
        for (int i = 0; i + 1 < columns; ++i) {
            const QString name = QuoteName(fields_[i].Origin);
            if (std::find(long_.begin(), long_.end(), i) == long_.end()) {
                names << name;
                continue;
            }
            // Asking for a value's kind does not load it; the value itself only when it is short.
            names << QStringLiteral("CASE WHEN typeof(%1) IN ('text', 'blob') THEN NULL ELSE %1 END").arg(name);
            kinds << QStringLiteral("typeof(%1)").arg(name);
        }
        names << table_.RowIdName;
        readShort_ = Statement(db_, QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?1")
                                        .arg((names + kinds).join(QStringLiteral(", ")), target(), table_.RowIdName));
    }
    holdRead();
    readShort_.BindInt64(1, rowId);
    if (!readShort_.Step())
        return false;
    TRow values = readShort_.Decode(columns, true);
    for (size_t k = 0; k < long_.size(); ++k) {
        const QString kind = readShort_.Text(columns + int(k));
        const bool text = kind == QLatin1String("text");
        if (!text && kind != QLatin1String("blob"))
            continue;
        std::optional<QVariant> start = longStarts_[k].Read(rowId, text);
        if (!start) {
            readShort_.Reset();
            return std::nullopt;
        }
        values[long_[k]] = std::move(*start);
    }
    readShort_.Reset();
    row = std::move(values);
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
        engine_.Session().ReleaseWhenIdle();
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

std::vector<qint64> TableRows::RowIds(qint64 from, bool backwards, qint64 limit, qint64 offset)
{
    const QString sql = backwards ? QStringLiteral("SELECT %2 FROM %1 WHERE %2 < ?1 ORDER BY %2 DESC LIMIT ?2 OFFSET ?3")
                                  : QStringLiteral("SELECT %2 FROM %1 WHERE %2 > ?1 ORDER BY %2 LIMIT ?2 OFFSET ?3");
    holdRead();
    Statement range(db_, sql.arg(target(), table_.RowIdName));
    range.BindInt64(1, from);
    range.BindInt64(2, limit);
    range.BindInt64(3, offset);
    std::vector<qint64> ids;
    while (range.Step())
        ids.push_back(range.Int64(0));
    return ids;
}
