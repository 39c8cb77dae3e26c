/*
 * Builds and runs the SELECTs that page through or count a statement's rows, with the user's
 * statement as a subquery. Read and Count each start a fresh PgOwnStatement, let conditions bind
 * the range's keys into it, then run the finished text on that same object, so bound values and
 * text belong together.
 */
#include "db/pg/PgKeyPages.h"
#include "db/pg/PgEngine.h"
#include "db/pg/PgOwnStatement.h"
#include "db/RowStore.h"
#include <algorithm>

// The engine must already be owned by a shared_ptr. Members initialise in declaration order, so
// keyRow_ has to stay declared before keyNames_, which moves the list away.
PgKeyPages::PgKeyPages(PgEngine& engine, QString keyedSql, QStringList keyNames)
    : keep_(engine.shared_from_this()), engine_(engine), keyedSql_(std::move(keyedSql)), keyRow_(NameRow(keyNames)), keyNames_(std::move(keyNames))
{
}

QString PgKeyPages::bindKey(const QByteArray& key, PgOwnStatement& statement) const
{
    return statement.BindRow(RowStore::Decoded(key, int(keyNames_.size())));
}

QString PgKeyPages::conditions(const Range& range, PgOwnStatement& statement) const
{
    QStringList terms;
    if (range.after)
        terms << QStringLiteral("%1 > %2").arg(keyRow_, bindKey(*range.after, statement));
    if (range.before)
        terms << QStringLiteral("%1 < %2").arg(keyRow_, bindKey(*range.before, statement));
    // An empty set adds no term, since PostgreSQL rejects NOT IN ().
    if (range.skipped && !range.skipped->empty()) {
        QStringList keys;
        for (const QByteArray& key : *range.skipped)
            keys << bindKey(key, statement);
        terms << QStringLiteral("%1 NOT IN (%2)").arg(keyRow_, keys.join(QStringLiteral(", ")));
    }
    return terms.isEmpty() ? QString() : QStringLiteral(" WHERE ") + terms.join(QStringLiteral(" AND "));
}

QString PgKeyPages::from() const
{
    // The user's text on lines of its own, so that a comment ending it ends there; joined,
    // never formatted, so that nothing in it is taken for a placeholder.
    return QStringLiteral(" FROM (\n") + keyedSql_ + QStringLiteral("\n) AS quervo_rows");
}

std::vector<TRow> PgKeyPages::Read(const Range& range, bool backwards, qint64 limit, qint64 offset, bool keysOnly)
{
    PgOwnStatement read;
    QStringList order;
    // DESC goes on each column, because it applies only to the one it follows.
    for (const QString& name : keyNames_)
        order << (backwards ? name + QStringLiteral(" DESC") : name);
    const QString sql = QStringLiteral("SELECT ") + (keysOnly ? keyNames_.join(QStringLiteral(", ")) : QStringLiteral("*"))
                        + from() + conditions(range, read)
                        + QStringLiteral(" ORDER BY %1 LIMIT %2 OFFSET %3")
                              .arg(order.join(QStringLiteral(", ")), QString::number(limit), QString::number(offset));
    std::vector<TRow> rows = read.Run(engine_, sql).Rows;
    // With keys 1 to 5, limit 2 and offset 1, backwards fetches 4, 3 and returns 3, 4.
    if (backwards)
        std::reverse(rows.begin(), rows.end());
    return rows;
}

qint64 PgKeyPages::Count(const Range& range)
{
    PgOwnStatement count;
    const PgResult result = count.Run(engine_, QStringLiteral("SELECT count(*)") + from() + conditions(range, count));
    // count(*) without grouping yields one row even when nothing matches.
    return result.Rows.at(0).at(0).toLongLong();
}
