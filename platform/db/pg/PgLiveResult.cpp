#include "db/pg/PgLiveResult.h"
#include "db/pg/PgEngine.h"
#include "db/pg/PgKeyedSource.h"
#include "db/pg/PgOwnStatement.h"
#include "db/pg/PgTableRows.h"
#include "sql/LiveSelect.h"
#include "sql/SelectShape.h"
#include "sql/SqlTokens.h"
#include <map>

namespace {

const PgOid ByteaOid = 17;

struct TableColumn {
    QString name;
    QString declaredType;
    PgOid type = 0;
    bool generated = false;  // generated, or an identity the server always fills
};

// What the catalogue says of the table a result's columns come from.
struct TableFacts {
    QString kind;  // pg_class.relkind
    QString schema, name;
    std::map<int, TableColumn> columns;  // by number
    std::vector<int> key;                // the primary key's columns, in its order
};

TableFacts tableFacts(PgEngine& engine, PgOid table)
{
    PgOwnStatement read;
    const QString oid = read.Bind(qint64(table));
    const PgResult result = read.Run(
        engine, QStringLiteral("SELECT c.relkind, n.nspname, c.relname, a.attnum, a.attname, format_type(a.atttypid, a.atttypmod), "
                               "a.atttypid, a.attgenerated <> '' OR a.attidentity = 'a', "
                               "array_position(i.indkey::int2[], a.attnum) "
                               "FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                               "LEFT JOIN pg_attribute a ON a.attrelid = c.oid AND a.attnum > 0 AND NOT a.attisdropped "
                               "LEFT JOIN pg_index i ON i.indrelid = c.oid AND i.indisprimary "
                               "WHERE c.oid = %1::oid")
                    .arg(oid));
    TableFacts facts;
    std::map<qint64, int> keyOrder;  // place in the key → column number
    for (const TRow& row : result.Rows) {
        facts.kind = row[0].toString();
        facts.schema = row[1].toString();
        facts.name = row[2].toString();
        if (!row[3].isValid())
            continue;
        const int number = int(row[3].toLongLong());
        facts.columns[number] = {row[4].toString(), row[5].toString(), PgOid(row[6].toLongLong()), row[7].toLongLong() != 0};
        if (row[8].isValid())
            keyOrder[row[8].toLongLong()] = number;
    }
    for (const auto& [place, number] : keyOrder)
        facts.key.push_back(number);
    return facts;
}

// Why the table cannot take a live result's writes; None when it can.
TReadOnlyReason tableReason(const TableFacts& facts)
{
    if (facts.kind == u"v" || facts.kind == u"m")
        return TReadOnlyReason::View;
    if (facts.kind != u"r" && facts.kind != u"p")
        return TReadOnlyReason::NotOrdinaryTable;
    if (facts.schema == u"pg_catalog" || facts.schema == u"information_schema")
        return TReadOnlyReason::SystemTable;
    // Without a primary key no value tells a row for sure: ctid changes with every update.
    if (facts.key.empty())
        return TReadOnlyReason::NoRowIdentity;
    return TReadOnlyReason::None;
}

// Why the columns cannot be written back to one table; None when they can.
TReadOnlyReason originReason(const QList<PgColumn>& columns)
{
    for (const PgColumn& column : columns) {
        if (column.TableOid == 0 || column.TableColumn <= 0)
            return TReadOnlyReason::Expression;
        if (column.TableOid != columns.front().TableOid)
            return TReadOnlyReason::OtherTable;
    }
    return TReadOnlyReason::None;
}

// The statement up to its end: what follows a semicolon (a comment, say) is no part of it.
QString withoutEnd(const QString& sql)
{
    for (const SqlText::Token& token : SqlText::Tokenize(sql))
        if (token.is(sql, ";"))
            return sql.left(token.pos);
    return sql;
}

QString keyName(size_t i)
{
    return QStringLiteral("quervo_key_%1").arg(i + 1);
}

}  // namespace

std::optional<OpenedResult> OpenLiveResult(PgEngine& engine, const QString& sql, const QList<PgColumn>& columns,
                                           TReadOnlyReason* reason)
{
    const SqlText::LiveSelect select = SqlText::AnalyseSelect(sql);
    *reason = !select.Candidate ? select.Reason
              : select.Sorted   ? TReadOnlyReason::OrderBy
              : select.Limited  ? TReadOnlyReason::Limit
                                : originReason(columns);
    if (*reason != TReadOnlyReason::None)
        return std::nullopt;
    const PgOid table = columns.front().TableOid;
    const TableFacts facts = tableFacts(engine, table);
    *reason = tableReason(facts);
    if (*reason != TReadOnlyReason::None)
        return std::nullopt;

    std::vector<TField> fields;
    for (const PgColumn& column : columns) {
        const TableColumn& origin = facts.columns.at(column.TableColumn);
        TField field;
        field.FieldName = column.Name;
        field.DeclaredType = origin.declaredType;
        field.DataType = column.DataType;
        field.Origin = origin.name;
        if (origin.generated)
            field.ReadOnlyReason = TReadOnlyReason::GeneratedColumn;
        else if (column.TypeOid == ByteaOid)
            field.ReadOnlyReason = TReadOnlyReason::BinaryData;
        fields.push_back(field);
    }
    // The key last, hidden, even where the result shows it: each row tells its row in the table.
    // Unqualified: the statement reads one table, and its name may be written in any case.
    QStringList keyNames, keyColumns;
    for (size_t i = 0; i < facts.key.size(); ++i) {
        const TableColumn& origin = facts.columns.at(facts.key[i]);
        TField field;
        field.FieldName = origin.name;
        field.DeclaredType = origin.declaredType;
        field.DataType = PgFieldType(origin.type);
        field.Origin = origin.name;
        field.Visible = false;
        field.ReadOnlyReason = TReadOnlyReason::RowIdentity;
        fields.push_back(field);
        keyNames << keyName(i);
        keyColumns << SqlText::QuoteName(origin.name) + QStringLiteral(" AS ") + keyName(i);
    }
    const QString text = withoutEnd(sql);
    const qsizetype columnsEnd = SqlText::ShapeOf(text).columnsEnd;
    if (columnsEnd < 0) {
        *reason = TReadOnlyReason::NoRowIdentity;
        return std::nullopt;
    }
    const QString keyed = text.left(columnsEnd) + QStringLiteral(", ") + keyColumns.join(QStringLiteral(", "))
                          + u' ' + text.mid(columnsEnd);
    // The key must come from the table itself, as the columns do; a statement the server cannot
    // describe so has none.
    bool tableKey = false;
    try {
        PgConnection& pg = engine.Command();
        const QList<PgColumn> described = engine.Guarded([&] { return pg.Describe(keyed); });
        tableKey = described.size() == qsizetype(fields.size());
        for (size_t i = 0; tableKey && i < facts.key.size(); ++i) {
            const PgColumn& key = described.at(columns.size() + qsizetype(i));
            tableKey = key.TableOid == table && key.TableColumn == facts.key[i];
        }
    } catch (const EDatabaseError&) {
    }
    if (!tableKey) {
        *reason = TReadOnlyReason::NoRowIdentity;
        return std::nullopt;
    }

    const QString target = SqlText::QuoteName(facts.schema) + u'.' + SqlText::QuoteName(facts.name);
    auto rows = std::make_unique<PgTableRows>(engine, target, fields, int(facts.key.size()));
    OpenedResult opened;
    opened.Source = std::make_unique<PgKeyedSource>(PgKeyPages(engine, keyed, keyNames), *rows, fields);
    opened.Rows = std::move(rows);
    opened.Writable = true;
    return opened;
}
