/*
 * Gathers values while the caller builds SQL around the placeholders returned, then runs both
 * under the engine's guard.
 */
#include "db/pg/PgOwnStatement.h"
#include "db/pg/PgEngine.h"

QString PgOwnStatement::Bind(const QVariant& value)
{
    values_.append(value);
    // Numbered after appending, so the first value is $1 and the third $3.
    return QStringLiteral("$%1").arg(values_.size());
}

QString PgOwnStatement::BindRow(const TRow& values)
{
    QStringList marks;
    for (const QVariant& value : values)
        marks << Bind(value);
    return NameRow(marks);
}

PgResult PgOwnStatement::Run(PgEngine& engine, const QString& sql) const
{
    PgConnection& pg = engine.Command();
    return engine.Guarded([&] { return pg.Exec(sql, values_); });
}

QString NameRow(const QStringList& names)
{
    return u'(' + names.join(QStringLiteral(", ")) + u')';
}
