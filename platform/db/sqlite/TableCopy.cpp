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

namespace {

// One table of the file as the copy holds it.
struct CopiedTable {
    QString name;
    QString rowid;        // a name the rowid goes by there, one no column shadows; empty if none
    QStringList columns;  // the stored columns, quoted: generated ones are not written

    QString quoted() const { return SqlText::QuoteName(name); }
    // rowid (where it can be named) and the stored columns, as a select list.
    QString rowList() const { return (rowid.isEmpty() ? QString() : rowid + QStringLiteral(", ")) + columns.join(u','); }
    int values() const { return int(columns.size()) + (rowid.isEmpty() ? 0 : 1); }
};

}  // namespace

struct SqliteTableCopy::Data {
    CopiedTable table;
    bool triggers = false;  // the table has triggers, made on the copy with what they use
    sqlite3* source = nullptr;  // the connection the copy was taken from
    qint64 version = 0;         // its PRAGMA data_version then
    sqlite3* copy = nullptr;
    ~Data() { sqlite3_close_v2(copy); }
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
        throw EDatabaseError(QStringLiteral("Pro kopii tabulky není dost paměti"));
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

// A setting of db held off while the result lives, then as it was.
auto heldOff(sqlite3* db, int setting)
{
    int was = 0;
    sqlite3_db_config(db, setting, -1, &was);
    sqlite3_db_config(db, setting, 0, nullptr);
    return qScopeGuard([db, setting, was] { sqlite3_db_config(db, setting, was, nullptr); });
}

// Counts only commits of other connections to the file.
qint64 dataVersion(sqlite3* db)
{
    Statement version(db, QStringLiteral("PRAGMA main.data_version"));
    return version.Step() ? version.Int64(0) : 0;
}

// The columns of a table of the file and the name its rowid goes by: a column may take
// "rowid", "oid" and "_rowid_" for itself (an INTEGER PRIMARY KEY is the rowid, and copied
// as a column), and a table WITHOUT ROWID has none.
CopiedTable describe(sqlite3* db, const QString& name)
{
    CopiedTable table{name, {}, {}};
    QStringList names;
    Statement columns(db, QStringLiteral("SELECT name, hidden FROM pragma_table_xinfo(?1, 'main')"));
    columns.Bind(1, name);
    while (columns.Step()) {
        names << columns.Text(0);
        if (columns.Int64(1) == 0)
            table.columns << SqlText::QuoteName(columns.Text(0));
    }
    Statement kind(db, QStringLiteral("SELECT wr FROM pragma_table_list WHERE schema = 'main' AND name = ?1"));
    kind.Bind(1, name);
    if (kind.Step() && kind.Int64(0) == 0) {
        for (const QString alias : {QStringLiteral("rowid"), QStringLiteral("oid"), QStringLiteral("_rowid_")}) {
            if (!names.contains(alias, Qt::CaseInsensitive)) {
                table.rowid = alias;
                break;
            }
        }
    }
    return table;
}

// Copies the rows of table from db into copy, counting their values' bytes into bytes; false
// as soon as they pass MaxBytes.
bool copyRows(sqlite3* db, sqlite3* copy, const CopiedTable& table, qint64& bytes)
{
    const int values = table.values();
    Statement rows(db, QStringLiteral("SELECT %1 FROM main.%2").arg(table.rowList(), table.quoted()));
    Statement insert = inserter(copy, QString(), table.quoted(), table.rowList(), values);
    while (rows.Step()) {
        for (int i = 0; i < values; ++i) {
            // Asking a number for its bytes would write it out as text first.
            sqlite3_value* value = sqlite3_column_value(rows.Handle(), i);
            const int type = sqlite3_value_type(value);
            bytes += 8 + (type == SQLITE_TEXT || type == SQLITE_BLOB ? sqlite3_value_bytes(value) : 0);
        }
        if (bytes > ChangeSandbox::MaxBytes)
            return false;
        bindRow(insert, rows.Handle(), values);
    }
    return true;
}

// An AUTOINCREMENT table numbers a new row past the highest number it ever gave, which the
// file keeps apart from the rows: the copy is to number it as the file will.
void copySequence(sqlite3* db, sqlite3* copy, const QString& table)
{
    Statement sequences(db, QStringLiteral("SELECT count(*) FROM main.sqlite_schema WHERE name = 'sqlite_sequence'"));
    if (!sequences.Step() || sequences.Int64(0) == 0)
        return;
    Statement made(copy, QStringLiteral("SELECT count(*) FROM sqlite_schema WHERE name = 'sqlite_sequence'"));
    if (!made.Step() || made.Int64(0) == 0)
        return;
    Statement last(db, QStringLiteral("SELECT seq FROM main.sqlite_sequence WHERE name = ?1"));
    last.Bind(1, table);
    if (!last.Step())
        return;
    // In place of the number the copied rows left there.
    Statement numbered(copy, QStringLiteral("DELETE FROM sqlite_sequence WHERE name = ?1"));
    numbered.Bind(1, table);
    numbered.Step();
    Statement keep(copy, QStringLiteral("INSERT INTO sqlite_sequence (name, seq) VALUES (?1, ?2)"));
    keep.Bind(1, table);
    sqlite3_bind_value(keep.Handle(), 2, sqlite3_column_value(last.Handle(), 0));
    keep.Step();
}

// The other tables of the file that the table's triggers (and theirs in turn) read or write,
// as preparing a change of each kind shows; nothing runs. Foreign keys are held off: their
// actions are not the triggers' doing.
QStringList reachedByTriggers(SqliteEngine& engine, const CopiedTable& table)
{
    sqlite3* db = engine.Connection();
    const auto keysBack = heldOff(db, SQLITE_DBCONFIG_ENABLE_FKEY);
    QStringList sets;
    for (const QString& column : table.columns)
        sets << column + u'=' + column;
    TaskGuard guard(db, &engine);
    QStringList reached;
    for (const QString& change : {QStringLiteral("DELETE FROM main.%1").arg(table.quoted()),
                                  QStringLiteral("INSERT INTO main.%1 DEFAULT VALUES").arg(table.quoted()),
                                  QStringLiteral("UPDATE main.%1 SET %2").arg(table.quoted(), sets.join(u','))}) {
        try {
            guard.Prepare(change);
        } catch (const EDatabaseError&) {
            // A trigger the file itself cannot run (it names a table that is not there): the
            // task's change fails there as it would on the copy.
        }
        for (const QString& name : guard.Reached())
            if (name.compare(table.name, Qt::CaseInsensitive) != 0 && !reached.contains(name, Qt::CaseInsensitive))
                reached << name;
    }
    return reached;
}

}  // namespace

SqliteTableCopy::SqliteTableCopy(SqliteEngine& engine) : engine_(engine), d_(std::make_unique<Data>()) {}
SqliteTableCopy::~SqliteTableCopy() = default;

QString SqliteTableCopy::Table() const
{
    return d_->table.name;
}

QString SqliteTableCopy::TableWritten(SqliteEngine& engine, const QString& changeSql)
{
    engine.FollowFile();
    // What a foreign key's ON DELETE or ON UPDATE action does to the rows referring to the
    // table follows from the change; it is not another table the statement writes.
    const auto keysBack = heldOff(engine.Connection(), SQLITE_DBCONFIG_ENABLE_FKEY);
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
    d.source = db;
    d.version = dataVersion(db);
    Statement schema(db, QStringLiteral("SELECT name, type, sql FROM main.sqlite_schema WHERE tbl_name = ?1 COLLATE NOCASE"
                                        " AND sql IS NOT NULL ORDER BY CASE type WHEN 'table' THEN 0 WHEN 'index' THEN 1 ELSE 2 END"));
    std::vector<QString> later;  // indexes and triggers, made once the rows are in
    const auto copySchema = [&](const QString& name) {
        QString copied;
        schema.Bind(1, name);
        while (schema.Step()) {
            if (schema.Text(1) == QLatin1String("view") && schema.Text(0).compare(name, Qt::CaseInsensitive) == 0)
                throw ETaskRefused(ETaskRefused::Reason::ChangesView,
                                   QStringLiteral("The task's statement changes the view %1, not a table").arg(schema.Text(0)),
                                   schema.Text(0));
            if (schema.Text(1) == QLatin1String("table")) {
                copied = schema.Text(0);
                exec(d.copy, schema.Text(2));
            } else {
                d.triggers = d.triggers || schema.Text(1) == QLatin1String("trigger");
                later.push_back(schema.Text(2));
            }
        }
        schema.Reset();
        return copied;
    };
    const QString name = copySchema(table);
    if (name.isEmpty())
        throw EDatabaseError(TErrorKind::NoSuchTable, QStringLiteral("no such table: %1").arg(table));
    d.table = describe(db, name);
    // The tables the triggers use come along, so that they do on the copy what they do on the
    // file; a view or a virtual table among them is not copied, and the check refuses then.
    const bool triggers = d.triggers;
    std::vector<CopiedTable> others;
    if (triggers) {
        for (const QString& other : reachedByTriggers(engine, d.table)) {
            Statement kind(db, QStringLiteral("SELECT count(*) FROM main.sqlite_schema WHERE type = 'table' AND name = ?1"
                                              " AND sql NOT LIKE 'CREATE VIRTUAL%'"));
            kind.Bind(1, other);
            if (kind.Step() && kind.Int64(0) > 0) {
                copySchema(other);
                others.push_back(describe(db, other));
            }
        }
    }
    d.triggers = triggers;

    exec(d.copy, QStringLiteral("BEGIN"));
    qint64 bytes = 0;
    if (!copyRows(db, d.copy, d.table, bytes))
        return nullptr;
    for (const CopiedTable& other : others)
        if (!copyRows(db, d.copy, other, bytes))
            throw ETaskRefused(ETaskRefused::Reason::TriggersReachFurther,
                               QStringLiteral("The tables the triggers of %1 use come to more than the check copies")
                                   .arg(d.table.name),
                               d.table.name);
    copySequence(db, d.copy, d.table.name);
    for (const CopiedTable& other : others)
        copySequence(db, d.copy, other.name);
    exec(d.copy, QStringLiteral("COMMIT"));
    read.Release();
    // An index or trigger the copy cannot make is left out: a trigger that then cannot run
    // makes the check refuse.
    for (const QString& sql : later) {
        try {
            exec(d.copy, sql);
        } catch (const EDatabaseError&) {
        }
    }
    return snapshot;
}

bool SqliteTableCopy::ChangedElsewhere()
{
    engine_.FollowFile();
    sqlite3* db = engine_.Connection();
    // Another connection means the file was replaced under the program.
    return db != d_->source || dataVersion(db) != d_->version;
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
    const QString list = d_->table.columns.join(u',');
    SqliteCheckedRows live(Statement(db, QStringLiteral("SELECT %1 FROM main.%2").arg(list, d_->table.quoted())));
    SqliteCheckedRows expected(Statement(d_->copy, QStringLiteral("SELECT %1 FROM %2").arg(list, d_->table.quoted())));
    Savepoint read(db, "quervo_check");
    // Rows another program committed since the copy was taken would be told as the learner's.
    if (ChangedElsewhere())
        throw ETaskRefused(ETaskRefused::Reason::ChangedElsewhere,
                           QStringLiteral("Another program wrote to the database while the change was checked"));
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
        if (!d_->triggers)
            throw;
        // The statement runs on the file: what the copy lacks is something a trigger uses.
        throw ETaskRefused(ETaskRefused::Reason::TriggersReachFurther,
                           QStringLiteral("The triggers of %1 use what the check does not copy").arg(d_->table.name),
                           d_->table.name);
    }
    if (guard.ChangesSchema() || guard.Written().size() != 1
        || guard.Written().first().compare(d_->table.name, Qt::CaseInsensitive) != 0)
        throw ETaskRefused(ETaskRefused::Reason::ChangesAnotherTable,
                           QStringLiteral("The task's statement does not change the table %1").arg(d_->table.name),
                           d_->table.name);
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
    const auto triggersBack = heldOff(db, SQLITE_DBCONFIG_ENABLE_TRIGGER);
    const auto keysBack = heldOff(db, SQLITE_DBCONFIG_ENABLE_FKEY);
    const CopiedTable& table = d_->table;
    Savepoint write(db, "quervo_restore");
    Statement clear(db, QStringLiteral("DELETE FROM main.%1").arg(table.quoted()));
    while (clear.Step()) {
    }
    Statement rows(d_->copy, QStringLiteral("SELECT %1 FROM %2").arg(table.rowList(), table.quoted()));
    Statement insert = inserter(db, QStringLiteral("main."), table.quoted(), table.rowList(), table.values());
    while (rows.Step())
        bindRow(insert, rows.Handle(), table.values());
    write.Release();
}
