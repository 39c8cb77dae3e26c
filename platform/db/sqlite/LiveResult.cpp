#include "db/sqlite/LiveResult.h"
#include "sql/LiveSelect.h"
#include "db/Session.h"
#include "db/sqlite/SqliteEngine.h"
#include "sql/SqlTokens.h"
#include <sqlite3.h>

namespace {

QString text(const char* s)
{
    return s ? QString::fromUtf8(s) : QString();
}

struct TableFacts {
    QString type;        // table, view, virtual, shadow
    bool withoutRowId = false;
    QStringList columns;
    QStringList generated;
};

// The table's facts as the engine's pragmas report them.
TableFacts pragmaFacts(sqlite3* db, const QString& schema, const QString& table)
{
    TableFacts facts;
    Statement info(db, QStringLiteral(
        "SELECT l.type, l.wr, x.name, x.hidden FROM pragma_table_list(?1) AS l "
        "LEFT JOIN pragma_table_xinfo(?1, ?2) AS x WHERE l.schema = ?2"));
    info.Bind(1, table);
    info.Bind(2, schema);
    while (info.Step()) {
        facts.type = info.Text(0);
        facts.withoutRowId = int(info.Int64(1)) != 0;
        if (info.IsNull(2))
            continue;
        const QString name = info.Text(2);
        facts.columns << name;
        const int hidden = int(info.Int64(3));
        if (hidden == 2 || hidden == 3)
            facts.generated << name;
    }
    return facts;
}

// Whether the text of a CREATE statement holds any of these words or names.
bool mentions(const QString& sql, std::initializer_list<const char*> words)
{
    for (const SqlText::Token& t : SqlText::Tokenize(sql)) {
        if (t.kind != SqlText::Token::Word && t.kind != SqlText::Token::QuotedName)
            continue;
        const QString name = SqlText::NameOf(sql, t);
        for (const char* w : words)
            if (name.compare(QLatin1String(w), Qt::CaseInsensitive) == 0)
                return true;
    }
    return false;
}

// Whether two names are the same to the engine, which tells capital from small letters only
// in ASCII.
bool sameName(const QString& a, const QString& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const char16_t x = a[i].unicode(), y = b[i].unicode();
        const auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
        if (lower(x) != lower(y))
            return false;
    }
    return true;
}

// The table's facts. Most tables are plain: their CREATE text, read from the schema, shows
// it without the pragmas, which cost more than the rest of opening a result.
TableFacts tableFacts(sqlite3* db, const QString& schema, const QString& table)
{
    TableFacts facts;
    {
        // The schema is a handful of rows: reading them all costs less than preparing a
        // statement that picks out the one.
        Statement rows(db, QStringLiteral("SELECT type, name, sql FROM %1.sqlite_schema").arg(SqlText::QuoteName(schema)));
        QString type, sql;
        bool found = false;
        bool anyVirtual = false;  // its shadow tables look plain
        while (rows.Step()) {
            const QString objectType = rows.Text(0);
            const QString objectSql = rows.Text(2);
            if (objectSql.startsWith(QLatin1String("CREATE VIRTUAL TABLE"), Qt::CaseInsensitive))
                anyVirtual = true;
            if (!found && (objectType == u"table" || objectType == u"view") && sameName(rows.Text(1), table)) {
                found = true;
                type = objectType;
                sql = objectSql;
            }
        }
        if (!found)
            return facts;  // not in the schema: a table-valued function
        if (type == QStringLiteral("table") && !anyVirtual
            && !mentions(sql, {"as", "generated", "without", "rowid", "_rowid_", "oid"})) {
            facts.type = type;
            return facts;
        }
    }
    return pragmaFacts(db, schema, table);
}

// Whether a table or view of that name in a database the engine searches before schema hides
// the table there: a bare name stands for the first one found, temp first, then main, then the
// attached databases in the order they were attached.
bool hiddenByEarlier(sqlite3* db, const QString& schema, const QString& table, bool tempObjectsMayExist)
{
    if (schema.compare(QStringLiteral("temp"), Qt::CaseInsensitive) == 0)
        return false;
    QStringList earlier;
    if (tempObjectsMayExist)  // else the temporary database is not even made
        earlier << QStringLiteral("temp");
    if (schema.compare(QStringLiteral("main"), Qt::CaseInsensitive) != 0) {
        earlier << QStringLiteral("main");
        Statement list(db, QStringLiteral("SELECT name FROM pragma_database_list WHERE seq > 1 ORDER BY seq"));
        while (list.Step()) {
            const QString name = list.Text(0);
            if (name.compare(schema, Qt::CaseInsensitive) == 0)
                break;
            earlier << name;
        }
    }
    if (earlier.isEmpty())
        return false;
    QStringList tests;
    for (const QString& db : earlier)
        tests << QStringLiteral("EXISTS (SELECT 1 FROM %1.sqlite_schema WHERE name = ?1 COLLATE NOCASE AND type IN ('table', 'view'))")
                     .arg(SqlText::QuoteName(db));
    Statement found(db, QStringLiteral("SELECT ") + tests.join(QStringLiteral(" OR ")));
    found.Bind(1, table);
    return found.Step() && found.Int64(0) != 0;
}

// Why the first n columns of stmt cannot be written back to the table the statement names, or
// an empty text when they can; fills live with where the rows come from.
TReadOnlyReason checkOrigins(const SqliteEngine& engine, sqlite3_stmt* stmt, int n, const SqlText::LiveSelect& select,
                             LiveTable* live, TableFacts* facts)
{
    sqlite3* db = sqlite3_db_handle(stmt);
    QString schema;
    for (int i = 0; i < n; ++i) {
        // No origin at all marks an expression; an empty name is a name ([] is a table).
        if (!sqlite3_column_table_name(stmt, i) || !sqlite3_column_origin_name(stmt, i))
            return TReadOnlyReason::Expression;
        const QString table = text(sqlite3_column_table_name(stmt, i));
        const QString db = text(sqlite3_column_database_name(stmt, i));
        if (table.compare(select.Table, Qt::CaseInsensitive) != 0)
            return TReadOnlyReason::OtherTable;
        if (!select.Schema.isEmpty() && db.compare(select.Schema, Qt::CaseInsensitive) != 0)
            return TReadOnlyReason::OtherDatabase;
        if (i == 0)
            schema = db;
        else if (db != schema)
            return TReadOnlyReason::OtherDatabase;
    }
    if (select.Table.startsWith(QStringLiteral("sqlite_"), Qt::CaseInsensitive))
        return TReadOnlyReason::SystemTable;
    // The columns say where the values come from; the object the statement names decides
    // where its rows are (a temporary view named like the table shows rows of its own).
    if (select.Schema.isEmpty() && hiddenByEarlier(db, schema, select.Table, engine.TempObjectsMayExist()))
        return TReadOnlyReason::View;
    *facts = tableFacts(db, schema, select.Table);
    if (facts->type == QStringLiteral("view"))
        return TReadOnlyReason::View;
    if (facts->type != QStringLiteral("table"))
        return TReadOnlyReason::NotOrdinaryTable;
    if (facts->withoutRowId)
        return TReadOnlyReason::WithoutRowId;
    for (const char* candidate : {"rowid", "_rowid_", "oid"}) {
        const QString name = QString::fromLatin1(candidate);
        if (!facts->columns.contains(name, Qt::CaseInsensitive)) {
            live->RowIdName = name;
            break;
        }
    }
    if (live->RowIdName.isEmpty())
        return TReadOnlyReason::NoRowIdentity;
    live->Schema = schema;
    live->Table = text(sqlite3_column_table_name(stmt, 0));
    return TReadOnlyReason::None;
}

}  // namespace

std::vector<TField> DescribeFields(sqlite3_stmt* stmt, TReadOnlyReason readOnlyReason)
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

namespace {

// The steps of the engine's plan for sql, with covering and plain index scans taken as one:
// they visit the rows in the same order.
QStringList queryPlan(sqlite3* db, const QString& sql)
{
    QStringList steps;
    try {
        Statement plan(db, QStringLiteral("EXPLAIN QUERY PLAN ") + sql);
        while (plan.Step())
            steps << plan.Text(3)
                         .replace(QStringLiteral("COVERING INDEX"), QStringLiteral("INDEX"));
    } catch (const EDatabaseError&) {
        steps.clear();
    }
    return steps;
}

// The live form of a statement whose text can be live: prepared with its rowid as a last
// column. Returns false, with the reason, when the result cannot be live after all.
bool prepareLive(SqliteEngine& engine, const QString& sql, const SqlText::LiveSelect& select, PreparedResult* result,
                 TReadOnlyReason* reason)
{
    QString rowIdName = QStringLiteral("rowid");
    QString withRowId = SqlText::WithRowId(sql, select, rowIdName);
    Statement prepared;
    try {
        prepared = engine.Prepare(withRowId);
    } catch (const EDatabaseError&) {
        *reason = TReadOnlyReason::NoRowIdentity;
        return false;
    }
    sqlite3* db = prepared.Connection();
    const int columns = sqlite3_column_count(prepared.Handle()) - 1;
    LiveTable live;
    TableFacts facts;
    *reason = sqlite3_stmt_readonly(prepared.Handle()) ? checkOrigins(engine, prepared.Handle(), columns, select, &live, &facts)
                                                       : TReadOnlyReason::NotPlainQuery;
    // ORDER BY a column that is called rowid sorts by that column, not in rowid order.
    if (*reason == TReadOnlyReason::None && select.Sorted && facts.columns.contains(select.SortName, Qt::CaseInsensitive))
        *reason = TReadOnlyReason::OrderBy;
    if (*reason == TReadOnlyReason::None && live.RowIdName != rowIdName) {
        // A column of the table is called rowid: the row identity goes by another name.
        prepared = Statement();
        rowIdName = live.RowIdName;
        withRowId = SqlText::WithRowId(sql, select, rowIdName);
        try {
            prepared = SqliteEngine::PrepareOne(db, withRowId);  // on the connection the facts came from
        } catch (const EDatabaseError&) {
            *reason = TReadOnlyReason::NoRowIdentity;
        }
    }
    sqlite3_stmt* stmt = prepared.Handle();
    // The row identity must be the table's own, not a column a view passes on under its name.
    if (*reason == TReadOnlyReason::None
        && (!sqlite3_column_table_name(stmt, columns)
            || text(sqlite3_column_table_name(stmt, columns)).compare(live.Table, Qt::CaseInsensitive) != 0
            || text(sqlite3_column_database_name(stmt, columns)) != live.Schema))
        *reason = TReadOnlyReason::NoRowIdentity;
    if (*reason != TReadOnlyReason::None) {
        if (select.Sorted)
            *reason = TReadOnlyReason::OrderBy;  // what the text says first
        return false;
    }
    result->Stmt = std::move(prepared);
    result->Fields = DescribeFields(stmt, TReadOnlyReason::None);
    TField& rowId = result->Fields.back();
    rowId.Visible = false;
    rowId.ReadOnlyReason = TReadOnlyReason::RowIdentity;
    for (TField& f : result->Fields) {
        if (select.Sorted && f.Visible)
            f.ReadOnlyReason = TReadOnlyReason::OrderBy;  // the crib sheet: sorted data is not edited
        else if (facts.generated.contains(f.Origin, Qt::CaseInsensitive))
            f.ReadOnlyReason = TReadOnlyReason::GeneratedColumn;
        else if (f.DeclaredType.contains(QStringLiteral("BLOB"), Qt::CaseInsensitive))
            f.ReadOnlyReason = TReadOnlyReason::BinaryData;
    }
    live.HasGeneratedColumns = !facts.generated.isEmpty();
    result->Live = live;
    result->Writable = !select.Sorted;
    result->Plan.Db = db;
    result->Plan.WithRowId = withRowId;
    result->Plan.KeySqls = SqlText::RowIdOnly(sql, select, rowIdName);
    result->Plan.WholeTable = select.WholeTable;
    result->Plan.EveryRow = select.EveryRow();
    result->Plan.Descending = select.Descending;
    if (!select.Limited) {
        result->Plan.BeyondRowId = SqlText::WithRowIdBeyond(sql, select, rowIdName);
        result->Plan.BeyondRowIdKeys = SqlText::RowIdOnlyBeyond(sql, select, rowIdName);
    }
    return true;
}

}  // namespace

Statement LivePlan::PrepareKeyScan() const
{
    const QStringList plan = queryPlan(Db, WithRowId);
    if (plan.isEmpty())
        return {};
    for (const QString& keys : KeySqls) {
        if (queryPlan(Db, keys) != plan)
            continue;
        try {
            return SqliteEngine::PrepareOne(Db, keys);
        } catch (const EDatabaseError&) {
        }
    }
    return {};
}

namespace {
// A plain scan of the table itself (or of a range of its rowids), not of an index, goes in
// rowid order.
bool scansInRowIdOrder(sqlite3* db, const QString& sql)
{
    const QStringList plan = queryPlan(db, sql);
    return plan.size() == 1 && !plan[0].contains(QStringLiteral("INDEX"))
           && (plan[0].startsWith(QStringLiteral("SCAN ")) || plan[0].contains(QStringLiteral("USING INTEGER PRIMARY KEY")));
}
}  // namespace

bool LivePlan::EveryRowInRowIdOrder() const
{
    return EveryRow && scansInRowIdOrder(Db, WithRowId);
}

bool LivePlan::ReadsInRowIdOrder() const
{
    return !BeyondRowId.isEmpty() && scansInRowIdOrder(Db, WithRowId) && scansInRowIdOrder(Db, BeyondRowId);
}

PreparedResult PrepareResult(SqliteEngine& engine, const QString& sql, bool requestLive)
{
    PreparedResult result;
    // Preparing, deciding liveness and the first rows share one read of the file.
    engine.Session().HoldRead();
    TReadOnlyReason reason = TReadOnlyReason::ReadOnlyResult;
    if (requestLive) {
        const SqlText::LiveSelect select = SqlText::AnalyseSelect(sql);
        reason = select.Reason;
        if (select.Candidate && prepareLive(engine, sql, select, &result, &reason))
            return result;
    }
    result.Stmt = engine.Prepare(sql);
    if (!result.Stmt.IsQuery())
        return result;  // not a result set; the caller runs it and reports that
    result.Fields = DescribeFields(result.Stmt.Handle(), reason);
    return result;
}
