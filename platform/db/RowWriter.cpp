/*
 * Changes, reads and lists the rows of one table by rowid, through the session's SQLite
 * connection. Each change first checks that the connection is still the one the result was opened
 * on, then prepares its statement, binds the values and runs it inside a savepoint that is undone
 * on failure. Updates and inserts give back the rowid the row has afterwards, which Read can use
 * to fetch the row as stored. Failures are thrown as EDatabaseError with the engine's message.
 */
#include "db/RowWriter.h"
#include "db/Session.h"
#include "db/SqlTokens.h"
#include <sqlite3.h>

using SqlText::QuoteName;

namespace {

// Frees a statement on every way out of a method, including when write throws.
struct Finalizer {
    sqlite3_stmt* stmt;
    ~Finalizer() { sqlite3_finalize(stmt); }
};

void bind(sqlite3_stmt* stmt, int index, const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::UnknownType:
        sqlite3_bind_null(stmt, index);
        break;
    case QMetaType::LongLong:
    case QMetaType::Int:
        sqlite3_bind_int64(stmt, index, value.toLongLong());
        break;
    case QMetaType::Double:
        sqlite3_bind_double(stmt, index, value.toDouble());
        break;
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        // SQLITE_TRANSIENT makes SQLite take its own copy; the local bytes are gone when bind
        // returns, before the statement is stepped.
        sqlite3_bind_blob(stmt, index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
        break;
    }
    default: {
        const QByteArray utf8 = value.toString().toUtf8();
        sqlite3_bind_text(stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    }
    }
}

void exec(const char* sql)
{
    char* err = nullptr;
    if (sqlite3_exec(Session->Connection(), sql, nullptr, nullptr, &err) != SQLITE_OK) {
        // The message is copied before SQLite's buffer is freed, as the exception outlives it.
        const QString message = QString::fromUtf8(err ? err : "Database error");
        sqlite3_free(err);
        throw EDatabaseError(message);
    }
}

}  // namespace

// Remembers the connection in use now, so the writer must be made while that is still the
// connection the rows came from.
RowWriter::RowWriter(LiveTable table, std::vector<TField> fields)
    : table_(std::move(table)), fields_(std::move(fields)), db_(Session->Connection())
{
}

void RowWriter::checkSameFile()
{
    // The rows came from the file the connection had open; if another file has taken its
    // name since, a rowid of ours would name some other row there.
    Session->FollowFile();
    if (Session->Connection() != db_)
        throw EDatabaseError(QStringLiteral("The database file has changed since the result was opened"));
}

RowWriter::~RowWriter()
{
    sqlite3_finalize(read_);
}

QString RowWriter::target() const
{
    return QuoteName(table_.Schema) + u'.' + QuoteName(table_.Table);
}

// Runs a bound change as all or nothing and returns the rowid from its RETURNING clause, or -1 if
// it returned no row. With needRow, no row counts as a failure, as when an update finds its rowid
// gone.
qint64 RowWriter::write(sqlite3_stmt* stmt, bool needRow)
{
    exec("SAVEPOINT quervo_row");
    qint64 rowId = -1;
    int rc;
    // Stepped until it is done, not just to the first row, so that the statement completes.
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
        rowId = sqlite3_column_int64(stmt, 0);
    QString failure;
    // The engine's message is read before the reset and the rollback, since later calls on the
    // connection may replace it.
    if (rc != SQLITE_DONE)
        failure = QString::fromUtf8(sqlite3_errmsg(Session->Connection()));
    else if (needRow && rowId < 0)
        failure = QStringLiteral("The row is no longer in the table");
    // The statement must be finished before the release: outside a transaction, releasing the
    // savepoint commits.
    sqlite3_reset(stmt);
    if (failure.isEmpty()) {
        try {
            exec("RELEASE quervo_row");
            return rowId;
        } catch (const EDatabaseError& e) {
            failure = e.Message;  // the commit itself failed, for example on a locked file
        }
    }
    // ROLLBACK TO undoes the change but leaves the savepoint open, so it is released as well. Its
    // own result is ignored, to report the first failure.
    sqlite3_exec(Session->Connection(), "ROLLBACK TO quervo_row; RELEASE quervo_row", nullptr, nullptr, nullptr);
    throw EDatabaseError(failure);
}

// Parameters follow the order of changes, with the rowid last: two changes give SET a = ?1, b = ?2
// WHERE rowid = ?3. RETURNING gives the rowid after the update, which differs from the one passed
// in if the change set the table's integer primary key. There must be at least one change, as SET
// needs an assignment.
qint64 RowWriter::Update(qint64 rowId, const Changes& changes)
{
    QStringList sets;
    for (size_t i = 0; i < changes.size(); ++i)
        sets << QStringLiteral("%1 = ?%2").arg(QuoteName(fields_.at(changes[i].first).Origin), QString::number(i + 1));
    // Comes before the statement is prepared, since following the file may change the connection.
    checkSameFile();
    Finalizer update{Session->PrepareBound(QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?%4 RETURNING %3")
                                 .arg(target(), sets.join(QStringLiteral(", ")), table_.RowIdName,
                                      QString::number(changes.size() + 1)))};
    for (size_t i = 0; i < changes.size(); ++i)
        bind(update.stmt, int(i + 1), changes[i].second);
    sqlite3_bind_int64(update.stmt, int(changes.size() + 1), rowId);
    return write(update.stmt, true);
}

qint64 RowWriter::Insert(const Changes& values)
{
    QString sql;
    // SQLite accepts no empty column list, so a row without values needs this form; columns not
    // named take their defaults.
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
    Finalizer insert{Session->PrepareBound(sql)};
    for (size_t i = 0; i < values.size(); ++i)
        bind(insert.stmt, int(i + 1), values[i].second);
    return write(insert.stmt, true);
}

// Without a RETURNING clause no rowid comes back, so needRow is false and deleting a row that is
// already gone is no error.
void RowWriter::Delete(qint64 rowId)
{
    checkSameFile();
    Finalizer del{Session->PrepareBound(QStringLiteral("DELETE FROM %1 WHERE %2 = ?1").arg(target(), table_.RowIdName))};
    sqlite3_bind_int64(del.stmt, 1, rowId);
    write(del.stmt, false);
}

// Returns false and leaves row as it was if the rowid is not in the table. The statement is
// prepared on the first call and kept for later ones.
bool RowWriter::Read(qint64 rowId, ResultCursor::Row& row)
{
    if (!read_) {
        QStringList names;
        // The last field is the row's rowid, so it is left out here and selected by its own name
        // after the others, keeping the columns in the order of fields_.
        for (size_t i = 0; i + 1 < fields_.size(); ++i)
            names << QuoteName(fields_[i].Origin);
        names << table_.RowIdName;
        read_ = Session->PrepareBound(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?1")
                            .arg(names.join(QStringLiteral(", ")), target(), table_.RowIdName));
    }
    sqlite3_bind_int64(read_, 1, rowId);
    const int rc = sqlite3_step(read_);
    // Decoded before the reset, after which the statement's column values are no longer valid.
    if (rc == SQLITE_ROW)
        row = ResultCursor::Decode(read_, int(fields_.size()));
    const QString message = rc == SQLITE_ROW || rc == SQLITE_DONE ? QString()
                                                                  : QString::fromUtf8(sqlite3_errmsg(Session->Connection()));
    sqlite3_reset(read_);
    if (!message.isEmpty())
        throw EDatabaseError(message);
    return rc == SQLITE_ROW;
}

qint64 RowWriter::CountRows()
{
    Finalizer count{Session->PrepareBound(QStringLiteral("SELECT count(*) FROM %1").arg(target()))};
    // count(*) yields one row even for an empty table, so anything else is an error.
    if (sqlite3_step(count.stmt) != SQLITE_ROW)
        throw EDatabaseError(QString::fromUtf8(sqlite3_errmsg(Session->Connection())));
    return sqlite3_column_int64(count.stmt, 0);
}

// The bound itself is left out, so the last rowid received can be passed as the next from. With
// rowids 3, 7, 9 and 12, going backwards from 12 with limit 2 gives 9, 7. Fewer than limit means
// the table has no more on that side.
std::vector<qint64> RowWriter::RowIds(qint64 from, bool backwards, qint64 limit)
{
    const QString sql = backwards ? QStringLiteral("SELECT %2 FROM %1 WHERE %2 < ?1 ORDER BY %2 DESC LIMIT ?2")
                                  : QStringLiteral("SELECT %2 FROM %1 WHERE %2 > ?1 ORDER BY %2 LIMIT ?2");
    Finalizer range{Session->PrepareBound(sql.arg(target(), table_.RowIdName))};
    sqlite3_bind_int64(range.stmt, 1, from);
    sqlite3_bind_int64(range.stmt, 2, limit);
    std::vector<qint64> ids;
    int rc;
    while ((rc = sqlite3_step(range.stmt)) == SQLITE_ROW)
        ids.push_back(sqlite3_column_int64(range.stmt, 0));
    if (rc != SQLITE_DONE)
        throw EDatabaseError(QString::fromUtf8(sqlite3_errmsg(Session->Connection())));
    return ids;
}
