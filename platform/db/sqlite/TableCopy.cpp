// SqliteTableCopy: one table copied into a private in-memory database, for checking a change.
#include "db/sqlite/TableCopy.h"
#include "db/sqlite/CheckRows.h"
#include "db/sqlite/Connection.h"
#include "db/Session.h"
#include "db/sqlite/SqliteEngine.h"
#include "db/sqlite/SqliteError.h"
#include "db/sqlite/TaskGuard.h"
#include "sql/SqlTokens.h"
#include <QScopeGuard>
#include <QUrl>
#include <sqlite3.h>

struct SqliteTableCopy::Data {
    QString table;
    QStringList columns;  // the stored columns, quoted: generated ones are not written
    bool rowids = true;   // false for a table WITHOUT ROWID
    QStringList triggers;  // the table's triggers made on the copy
    sqlite3* copy = nullptr;
    ~Data() { sqlite3_close_v2(copy); }

    QString quotedTable() const { return SqlText::QuoteName(table); }
    // rowid (where the table has one) and the stored columns, as a select list.
    QString rowList() const { return (rowids ? QStringLiteral("rowid, ") : QString()) + columns.join(u','); }
};

namespace {

void exec(sqlite3* db, const QString& sql)
{
    if (const int rc = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr); rc != SQLITE_OK)
        throw SqliteError(db, rc);
}

// The insert that writes rows of rowList() into the table on db.
Statement inserter(sqlite3* db, const QString& schema, const QString& table, const QString& rowList, int values)
{
    QStringList marks;
    for (int i = 1; i <= values; ++i)
        marks << QStringLiteral("?%1").arg(i);
    return Statement(db, QStringLiteral("INSERT INTO %1%2 (%3) VALUES (%4)").arg(schema, table, rowList, marks.join(u',')));
}

void bindRow(Statement& insert, sqlite3_stmt* from, int values)
{
    for (int i = 0; i < values; ++i)
        sqlite3_bind_value(insert.Handle(), i + 1, sqlite3_column_value(from, i));
    insert.Step();  // resets it for the next row
}

// The engine's own settings on the copy, so that a task's statement means there what it
// means on the file: double quotes never names, LIKE telling capitals from small letters.
sqlite3* openCopy(SqliteEngine& engine)
{
    sqlite3* copy = nullptr;
    if (sqlite3_open_v2(":memory:", &copy, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_URI,
                        nullptr)
        != SQLITE_OK) {
        sqlite3_close_v2(copy);
        throw EDatabaseError(QStringLiteral("No memory for a copy of the table"));
    }
    sqlite3_db_config(copy, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_db_config(copy, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    sqlite3_db_config(copy, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    sqlite3_progress_handler(copy, 1000, &SqliteEngine::progress, &engine);
    try {
        exec(copy, QStringLiteral("PRAGMA case_sensitive_like = ON"));
    } catch (...) {
        sqlite3_close_v2(copy);
        throw;
    }
    return copy;
}

// Makes the file's other tables readable on the copy while the result lives, read-only and
// under a schema name of its own, so that a name the copy holds means the copy's table. When
// the file cannot be attached, the copy goes on without it.
auto fileAttached(sqlite3* copy, sqlite3* db)
{
    bool attached = false;
    const char* file = sqlite3_db_filename(db, "main");
    if (file && *file) {
        QUrl uri = QUrl::fromLocalFile(QString::fromUtf8(file));
        uri.setQuery(QStringLiteral("mode=ro"));
        try {
            Statement attach(copy, QStringLiteral("ATTACH ?1 AS quervo_file"));
            attach.Bind(1, uri.toString(QUrl::FullyEncoded));
            attach.Step();
            attached = true;
        } catch (const EDatabaseError&) {
        }
    }
    return qScopeGuard([copy, attached] {
        if (attached)
            sqlite3_exec(copy, "DETACH quervo_file", nullptr, nullptr, nullptr);
    });
}

}  // namespace

SqliteTableCopy::SqliteTableCopy(SqliteEngine& engine) : engine_(engine), d_(std::make_unique<Data>()) {}
SqliteTableCopy::~SqliteTableCopy() = default;

QString SqliteTableCopy::Table() const
{
    return d_->table;
}

QString SqliteTableCopy::TableWritten(SqliteEngine& engine, const QString& changeSql)
{
    engine.FollowFile();
    TaskGuard guard(engine.Connection(), &engine);
    const Statement change = guard.Prepare(changeSql);
    if (sqlite3_stmt_readonly(change.Handle()) || guard.Written().isEmpty())
        throw ETaskRefused(ETaskRefused::Reason::ChangesNoTable, QStringLiteral("The task's statement changes no table"));
    if (guard.Written().size() > 1)
        throw ETaskRefused(ETaskRefused::Reason::ChangesSeveralTables,
                           QStringLiteral("The task's statement changes more than one table"));
    if (guard.ChangesSchema())
        throw ETaskRefused(ETaskRefused::Reason::ChangesSchema,
                           QStringLiteral("The task's statement changes the database's structure, not only rows"));
    return guard.Written().first();
}

std::unique_ptr<SqliteTableCopy> SqliteTableCopy::Take(SqliteEngine& engine, const QString& table)
{
    engine.FollowFile();
    sqlite3* db = engine.Connection();
    std::unique_ptr<SqliteTableCopy> snapshot(new SqliteTableCopy(engine));
    Data& d = *snapshot->d_;
    d.copy = openCopy(engine);
    // What the connection sees now, in one read: the user's own uncommitted changes too.
    Savepoint read(db, "quervo_snapshot");
    Statement schema(db, QStringLiteral("SELECT name, type, sql FROM main.sqlite_schema WHERE tbl_name = ?1 COLLATE NOCASE"
                                        " AND sql IS NOT NULL ORDER BY CASE type WHEN 'table' THEN 0 WHEN 'index' THEN 1 ELSE 2 END"));
    schema.Bind(1, table);
    std::vector<std::pair<QString, QString>> later;  // indexes and triggers, made once the rows are in
    while (schema.Step()) {
        if (schema.Text(1) == QLatin1String("view") && schema.Text(0).compare(table, Qt::CaseInsensitive) == 0)
            throw ETaskRefused(ETaskRefused::Reason::ChangesView,
                               QStringLiteral("The task's statement changes the view %1, not a table").arg(schema.Text(0)),
                               schema.Text(0));
        if (schema.Text(1) == QLatin1String("table")) {
            d.table = schema.Text(0);
            exec(d.copy, schema.Text(2));
        } else {
            later.emplace_back(schema.Text(1) == QLatin1String("trigger") ? schema.Text(0) : QString(), schema.Text(2));
        }
    }
    if (d.table.isEmpty())
        throw EDatabaseError(TErrorKind::NoSuchTable, QStringLiteral("no such table: %1").arg(table));
    const QByteArray name = d.table.toUtf8();
    d.rowids = sqlite3_table_column_metadata(db, "main", name.constData(), "rowid", nullptr, nullptr, nullptr, nullptr,
                                             nullptr) == SQLITE_OK;
    Statement columns(db, QStringLiteral("SELECT name FROM pragma_table_xinfo(?1, 'main') WHERE hidden = 0"));
    columns.Bind(1, d.table);
    while (columns.Step())
        d.columns << SqlText::QuoteName(columns.Text(0));

    const int values = int(d.columns.size()) + (d.rowids ? 1 : 0);
    Statement rows(db, QStringLiteral("SELECT %1 FROM main.%2").arg(d.rowList(), d.quotedTable()));
    exec(d.copy, QStringLiteral("BEGIN"));
    Statement insert = inserter(d.copy, QString(), d.quotedTable(), d.rowList(), values);
    qint64 bytes = 0;
    while (rows.Step()) {
        for (int i = 0; i < values; ++i) {
            // Asking a number for its bytes would write it out as text first.
            sqlite3_value* value = sqlite3_column_value(rows.Handle(), i);
            const int type = sqlite3_value_type(value);
            bytes += 8 + (type == SQLITE_TEXT || type == SQLITE_BLOB ? sqlite3_value_bytes(value) : 0);
        }
        if (bytes > MaxBytes)
            return nullptr;
        bindRow(insert, rows.Handle(), values);
    }
    insert = Statement();
    // An AUTOINCREMENT table numbers a new row past the highest number it ever gave, which
    // the file keeps apart from the rows: the copy is to number it as the file will.
    if (Statement sequences(db, QStringLiteral("SELECT count(*) FROM main.sqlite_schema WHERE name = 'sqlite_sequence'"));
        sequences.Step() && sequences.Int64(0) > 0) {
        if (Statement made(d.copy, QStringLiteral("SELECT count(*) FROM sqlite_schema WHERE name = 'sqlite_sequence'"));
            made.Step() && made.Int64(0) > 0) {
            Statement last(db, QStringLiteral("SELECT seq FROM main.sqlite_sequence WHERE name = ?1"));
            last.Bind(1, d.table);
            if (last.Step()) {
                // In place of the number the copied rows left there.
                Statement numbered(d.copy, QStringLiteral("DELETE FROM sqlite_sequence WHERE name = ?1"));
                numbered.Bind(1, d.table);
                numbered.Step();
                Statement keep(d.copy, QStringLiteral("INSERT INTO sqlite_sequence (name, seq) VALUES (?1, ?2)"));
                keep.Bind(1, d.table);
                sqlite3_bind_value(keep.Handle(), 2, sqlite3_column_value(last.Handle(), 0));
                keep.Step();
            }
        }
    }
    exec(d.copy, QStringLiteral("COMMIT"));
    read.Release();
    // An index or trigger the copy cannot make (one naming another table, say) is left out:
    // the copy is for the task's statement on this table.
    for (const auto& [trigger, sql] : later) {
        try {
            exec(d.copy, sql);
            if (!trigger.isEmpty())
                d.triggers << trigger;
        } catch (const EDatabaseError&) {
        }
    }
    return snapshot;
}

void SqliteTableCopy::CompareAfter(const QString& text, const Compare& compare)
{
    engine_.FollowFile();
    sqlite3* db = engine_.Connection();
    // The expected change may read the file's other tables (a subquery, an insert of a
    // select's rows): it reads them as the file holds them.
    const auto detach = fileAttached(d_->copy, db);
    Statement change = prepareChange(text);
    // The expected change runs on the copy only for the comparison: undone when it goes.
    Savepoint trial(d_->copy, "quervo_expected");
    while (change.Step()) {
    }
    const QString list = d_->columns.join(u',');
    SqliteCheckedRows live(Statement(db, QStringLiteral("SELECT %1 FROM main.%2").arg(list, d_->quotedTable())));
    SqliteCheckedRows expected(Statement(d_->copy, QStringLiteral("SELECT %1 FROM %2").arg(list, d_->quotedTable())));
    Savepoint read(db, "quervo_check");
    compare(live, expected);
    read.Release();
}

Statement SqliteTableCopy::prepareChange(const QString& text) const
{
    TaskGuard guard(d_->copy, nullptr);
    Statement change;
    try {
        change = guard.Prepare(text);
    } catch (const ETaskRefused&) {
        throw;
    } catch (const EDatabaseError&) {
        if (d_->triggers.isEmpty())
            throw;
        // A trigger that writes another table cannot run on the copy, which holds only this
        // one; what the change does to this table is compared without it.
        for (const QString& trigger : std::as_const(d_->triggers))
            exec(d_->copy, QStringLiteral("DROP TRIGGER %1").arg(SqlText::QuoteName(trigger)));
        d_->triggers.clear();
        change = guard.Prepare(text);
    }
    if (guard.ChangesSchema() || guard.Written().size() != 1
        || guard.Written().first().compare(d_->table, Qt::CaseInsensitive) != 0)
        throw ETaskRefused(ETaskRefused::Reason::ChangesAnotherTable,
                           QStringLiteral("The task's statement does not change the table %1").arg(d_->table), d_->table);
    return change;
}

void SqliteTableCopy::Restore()
{
    engine_.FollowFile();
    engine_.Session().ReleaseReaders();
    sqlite3* db = engine_.Connection();
    // The table comes back as it was, not as its triggers would make it; and clearing it
    // before the rows go back must not reach the rows of other tables that refer to it, as a
    // foreign key's ON DELETE CASCADE or SET NULL would.
    const auto off = [db](int setting) {
        int was = 0;
        sqlite3_db_config(db, setting, -1, &was);
        sqlite3_db_config(db, setting, 0, nullptr);
        return qScopeGuard([db, setting, was] { sqlite3_db_config(db, setting, was, nullptr); });
    };
    const auto triggersBack = off(SQLITE_DBCONFIG_ENABLE_TRIGGER);
    const auto keysBack = off(SQLITE_DBCONFIG_ENABLE_FKEY);
    const int values = int(d_->columns.size()) + (d_->rowids ? 1 : 0);
    Savepoint write(db, "quervo_restore");
    Statement clear(db, QStringLiteral("DELETE FROM main.%1").arg(d_->quotedTable()));
    while (clear.Step()) {
    }
    Statement rows(d_->copy, QStringLiteral("SELECT %1 FROM %2").arg(d_->rowList(), d_->quotedTable()));
    Statement insert = inserter(db, QStringLiteral("main."), d_->quotedTable(), d_->rowList(), values);
    while (rows.Step())
        bindRow(insert, rows.Handle(), values);
    write.Release();
}
