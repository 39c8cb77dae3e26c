/*
 * Prepares a query and decides whether its rows can be written back to one table. PrepareResult
 * prepares the SQL as given, then, if a live result is asked for, has its text analysed and checks
 * each column's origin and the table's kind. If all of that passes, it prepares the query again
 * with the rowid as an extra last column and puts that statement in place of the first. A refusal
 * on the way keeps the first statement and gives every field the reason it is read-only.
 */
#include "db/LiveResult.h"
#include "db/LiveSelect.h"
#include "db/Session.h"
#include <sqlite3.h>

namespace {

// SQLite returns a null pointer for a missing name, such as the origin of an expression; it
// becomes an empty text, which the checks test for.
QString text(const char* s)
{
    return s ? QString::fromUtf8(s) : QString();
}

// Finalizes on every way out of the scope. It must not be copied, or the same statement would be
// finalized twice.
struct Finalizer {
    sqlite3_stmt* stmt;
    ~Finalizer() { sqlite3_finalize(stmt); }
};

struct TableFacts {
    QString type;        // table, view, virtual, shadow
    bool withoutRowId = false;
    QStringList columns;
    QStringList generated;
};

// A table that isn't found leaves type empty, which checkOrigins refuses as not an ordinary table.
TableFacts tableFacts(const QString& schema, const QString& table)
{
    TableFacts facts;
    Finalizer list{Session->PrepareBound(QStringLiteral("SELECT type, wr FROM pragma_table_list(?1) WHERE schema = ?2"))};
    const QByteArray t = table.toUtf8(), s = schema.toUtf8();
    sqlite3_bind_text(list.stmt, 1, t.constData(), int(t.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(list.stmt, 2, s.constData(), int(s.size()), SQLITE_TRANSIENT);
    if (sqlite3_step(list.stmt) == SQLITE_ROW) {
        facts.type = text(reinterpret_cast<const char*>(sqlite3_column_text(list.stmt, 0)));
        facts.withoutRowId = sqlite3_column_int(list.stmt, 1) != 0;
    }
    // table_xinfo also lists generated and hidden columns, which table_info leaves out. They are
    // needed here because any column name can hide a rowid name.
    Finalizer info{Session->PrepareBound(QStringLiteral("SELECT name, hidden FROM pragma_table_xinfo(?1, ?2)"))};
    sqlite3_bind_text(info.stmt, 1, t.constData(), int(t.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(info.stmt, 2, s.constData(), int(s.size()), SQLITE_TRANSIENT);
    while (sqlite3_step(info.stmt) == SQLITE_ROW) {
        const QString name = text(reinterpret_cast<const char*>(sqlite3_column_text(info.stmt, 0)));
        facts.columns << name;
        const int hidden = sqlite3_column_int(info.stmt, 1);
        // SQLite reports 2 for a virtual generated column and 3 for a stored one.
        if (hidden == 2 || hidden == 3)
            facts.generated << name;
    }
    return facts;
}

// Why the result of stmt cannot be written back to the table the statement names, or an
// empty text when it can; fills live with where the rows come from.
QString checkOrigins(sqlite3_stmt* stmt, const SqlText::LiveSelect& select, LiveTable* live, TableFacts* facts)
{
    const int n = sqlite3_column_count(stmt);
    QString schema;
    for (int i = 0; i < n; ++i) {
        const QString table = text(sqlite3_column_table_name(stmt, i));
        const QString db = text(sqlite3_column_database_name(stmt, i));
        if (table.isEmpty() || text(sqlite3_column_origin_name(stmt, i)).isEmpty())
            return QStringLiteral("a result column is an expression");
        if (table.compare(select.Table, Qt::CaseInsensitive) != 0)
            return QStringLiteral("a result column comes from another table");
        if (!select.Schema.isEmpty() && db.compare(select.Schema, Qt::CaseInsensitive) != 0)
            return QStringLiteral("a result column comes from another database");
        // The first column settles the database, so a query that names none still has to take all
        // its columns from a single one.
        if (i == 0)
            schema = db;
        else if (db != schema)
            return QStringLiteral("a result column comes from another database");
    }
    if (select.Table.startsWith(QStringLiteral("sqlite_"), Qt::CaseInsensitive))
        return QStringLiteral("system table");
    *facts = tableFacts(schema, select.Table);
    if (facts->type == QStringLiteral("view"))
        return QStringLiteral("view");
    if (facts->type != QStringLiteral("table"))
        return QStringLiteral("not an ordinary table");
    if (facts->withoutRowId)
        return QStringLiteral("table without rowid");
    // A real column of the same name hides the rowid, whatever its case: in a table with a column
    // RowID, _rowid_ is taken instead. If all three names are in use, no name reaches the rowid
    // and the result stays read-only.
    for (const char* candidate : {"rowid", "_rowid_", "oid"}) {
        const QString name = QString::fromLatin1(candidate);
        if (!facts->columns.contains(name, Qt::CaseInsensitive)) {
            live->RowIdName = name;
            break;
        }
    }
    if (live->RowIdName.isEmpty())
        return QStringLiteral("no row identity");
    live->Schema = schema;
    live->Table = text(sqlite3_column_table_name(stmt, 0));
    return {};
}

}  // namespace

std::vector<TField> DescribeFields(sqlite3_stmt* stmt, const QString& readOnlyReason)
{
    const int n = sqlite3_column_count(stmt);
    std::vector<TField> fields;
    fields.reserve(n);
    for (int i = 0; i < n; ++i) {
        TField f;
        f.FieldName = text(sqlite3_column_name(stmt, i));
        f.DeclaredType = text(sqlite3_column_decltype(stmt, i));
        f.DataType = FieldTypeFromDeclared(f.DeclaredType);
        f.Origin = text(sqlite3_column_origin_name(stmt, i));
        f.ReadOnlyReason = readOnlyReason;
        fields.push_back(f);
    }
    return fields;
}

PreparedResult PrepareResult(const QString& sql, bool requestLive)
{
    PreparedResult result;
    result.Stmt = Session->Prepare(sql);
    // The read-only test also turns away writes that return columns, such as INSERT with
    // RETURNING.
    if (sqlite3_column_count(result.Stmt) == 0 || !sqlite3_stmt_readonly(result.Stmt))
        return result;  // not a result set; the caller runs it and reports that
    if (!requestLive) {
        result.Fields = DescribeFields(result.Stmt, QStringLiteral("read-only result"));
        return result;
    }
    const SqlText::LiveSelect select = SqlText::AnalyseSelect(sql);
    QString reason = select.Reason;
    LiveTable live;
    TableFacts facts;
    // For a candidate the origin check alone decides, and its answer replaces the reason from the
    // analysis.
    if (select.Candidate)
        reason = checkOrigins(result.Stmt, select, &live, &facts);
    if (!reason.isEmpty()) {
        result.Fields = DescribeFields(result.Stmt, reason);
        return result;
    }
    sqlite3_stmt* withRowId = nullptr;
    try {
        withRowId = Session->Prepare(SqlText::WithRowId(sql, select, live.RowIdName));
    } catch (const EDatabaseError&) {
        result.Fields = DescribeFields(result.Stmt, QStringLiteral("no row identity"));
        return result;
    }
    // The rowid must add exactly one column: a query with three columns has to come back with
    // four.
    if (sqlite3_column_count(withRowId) != sqlite3_column_count(result.Stmt) + 1) {
        sqlite3_finalize(withRowId);
        result.Fields = DescribeFields(result.Stmt, QStringLiteral("no row identity"));
        return result;
    }
    // The first statement is given up only now, since each refusal above still returns it.
    sqlite3_finalize(result.Stmt);
    result.Stmt = withRowId;
    result.Fields = DescribeFields(result.Stmt, QString());
    // The rowid is the last field, where KeyedSource looks for it; it is hidden but stays in the
    // row.
    TField& rowId = result.Fields.back();
    rowId.Visible = false;
    rowId.ReadOnlyReason = QStringLiteral("row identity");
    for (TField& f : result.Fields) {
        // Matched by origin, so a column renamed with AS is still recognised. A generated BLOB
        // column gets the first reason.
        if (facts.generated.contains(f.Origin, Qt::CaseInsensitive))
            f.ReadOnlyReason = QStringLiteral("generated column");
        else if (f.DeclaredType.contains(QStringLiteral("BLOB"), Qt::CaseInsensitive))
            f.ReadOnlyReason = QStringLiteral("binary data");
    }
    // Set only here, so a refused result carries no table details, even if checkOrigins had
    // already filled some in.
    result.Live = live;
    return result;
}
