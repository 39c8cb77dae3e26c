#include "db/pg/PgTableRows.h"
#include "db/pg/PgEngine.h"
#include "db/pg/PgOwnStatement.h"
#include "sql/SqlTokens.h"

PgTableRows::PgTableRows(PgEngine& engine, QString target, std::vector<TField> fields, int keyColumns)
    : keep_(engine.shared_from_this()), engine_(engine), target_(std::move(target)), fields_(std::move(fields)), keyColumns_(keyColumns)
{
    QStringList names;
    for (int i = int(fields_.size()) - keyColumns_; i < int(fields_.size()); ++i)
        names << column(i);
    keyNames_ = NameRow(names);
    for (int i = 0; i < int(fields_.size()); ++i)
        if (fields_[i].Visible)
            shown_.push_back(i);
}

QString PgTableRows::column(int field) const
{
    return SqlText::QuoteName(fields_.at(field).Origin);
}

QString PgTableRows::columns() const
{
    QStringList names;
    for (int i = 0; i < int(fields_.size()); ++i)
        names << column(i);
    return names.join(QStringLiteral(", "));
}

TRow PgTableRows::KeyOf(const TRow& row) const
{
    const TRow key = row.mid(row.size() - keyColumns_);
    // A primary key has no NULL: a row without one is a place whose row went unread.
    for (const QVariant& value : key)
        if (!value.isValid())
            return {};
    return key;
}

QString PgTableRows::sameValues(const TRow& original, PgOwnStatement& statement) const
{
    // Texts compare byte for byte, whatever the column's collation takes for equal.
    QString condition;
    for (int field : shown_) {
        const QVariant& value = original.at(field);
        if (!value.isValid()) {
            condition += QStringLiteral(" AND %1 IS NULL").arg(column(field));
        } else if (value.typeId() == QMetaType::QString && fields_.at(field).DataType != TFieldType::ftString) {
            // The server's own text of a value of another type (a date, json …): compared as
            // that text, for types such as json have no equality.
            condition += QStringLiteral(" AND %1::text COLLATE \"C\" = %2::text").arg(column(field), statement.Bind(value));
        } else {
            const QString collate = fields_.at(field).DataType == TFieldType::ftString ? QStringLiteral(" COLLATE \"C\"") : QString();
            condition += QStringLiteral(" AND %1%2 IS NOT DISTINCT FROM %3").arg(column(field), collate, statement.Bind(value));
        }
    }
    return condition;
}

bool PgTableRows::exists(const TRow& key)
{
    PgOwnStatement find;
    const QString sql = QStringLiteral("SELECT 1 FROM %1 WHERE %2 = %3").arg(target_, keyNames_, find.BindRow(key));
    return !find.Run(engine_, sql).Rows.empty();
}

TRow PgTableRows::Update(const TRow& original, const Changes& changes, QString*)
{
    const TRow key = KeyOf(original);
    if (key.isEmpty())
        throw RowGone();
    PgOwnStatement update;
    QStringList sets;
    for (const auto& [field, value] : changes)
        sets << QStringLiteral("%1 = %2").arg(column(field), update.Bind(value));
    // Written only as shown: every value the result shows of it must still be the table's.
    const QString where = keyNames_ + QStringLiteral(" = ") + update.BindRow(key) + sameValues(original, update);
    const PgResult result = update.Run(engine_, QStringLiteral("UPDATE %1 SET %2 WHERE %3 RETURNING %4")
                                                    .arg(target_, sets.join(QStringLiteral(", ")), where, columns()));
    if (result.Rows.empty())
        throw exists(key) ? RowChanged() : RowGone();
    return result.Rows.front();
}

TRow PgTableRows::Insert(const Changes& values, QString*)
{
    PgOwnStatement insert;
    QString sql;
    if (values.empty()) {
        sql = QStringLiteral("INSERT INTO %1 DEFAULT VALUES RETURNING %2").arg(target_, columns());
    } else {
        QStringList names, marks;
        for (const auto& [field, value] : values) {
            names << column(field);
            marks << insert.Bind(value);
        }
        sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) RETURNING %4")
                  .arg(target_, names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")), columns());
    }
    const PgResult result = insert.Run(engine_, sql);
    if (result.Rows.empty())
        throw RowGone();  // a trigger or a rule kept it out
    return result.Rows.front();
}

void PgTableRows::Delete(const TRow& original)
{
    const TRow key = KeyOf(original);
    if (key.isEmpty())
        return;  // a place whose row vanished: it is gone already
    // Deleted only as shown, as a row is written.
    PgOwnStatement del;
    const QString where = keyNames_ + QStringLiteral(" = ") + del.BindRow(key) + sameValues(original, del);
    const PgResult result = del.Run(engine_, QStringLiteral("DELETE FROM %1 WHERE %2").arg(target_, where));
    // Gone already is what the user asked for; another program's values are not.
    if (result.RowsAffected == 0 && exists(key))
        throw RowChanged();
}

std::vector<TRow> PgTableRows::Read(const std::vector<TRow>& keys)
{
    if (keys.empty())
        return {};
    PgOwnStatement read;
    QStringList rows;
    for (const TRow& key : keys)
        rows << read.BindRow(key);
    return read
        .Run(engine_, QStringLiteral("SELECT %1 FROM %2 WHERE %3 IN (%4)")
                          .arg(columns(), target_, keyNames_, rows.join(QStringLiteral(", "))))
        .Rows;
}
