#include "db/pg/PgCheck.h"
#include "db/pg/PgConnection.h"
#include "db/pg/PgEngine.h"
#include "sql/SqlTokens.h"
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Rows fetched from a cursor at a time.
constexpr int FetchRows = 1000;

// A query's rows through a cursor of its own, declared again to read them again.
class PgCheckedRows : public CheckedRows {
public:
    PgCheckedRows(PgConnection& conn, QString cursor, QString sql, QStringList columns)
        : conn_(conn), cursor_(std::move(cursor)), sql_(std::move(sql)), columns_(std::move(columns))
    {
    }
    QStringList Columns() const override { return columns_; }
    void Rewind() override
    {
        conn_.Exec(QStringLiteral("CLOSE %1").arg(cursor_));
        conn_.Exec(QStringLiteral("DECLARE %1 NO SCROLL CURSOR FOR %2").arg(cursor_, sql_));
        rows_.clear();
        next_ = 0;
        ended_ = false;
    }
    bool Next(TRow& row) override
    {
        if (next_ == rows_.size()) {
            if (ended_)
                return false;
            rows_ = conn_.Exec(QStringLiteral("FETCH %1 FROM %2").arg(FetchRows).arg(cursor_)).Rows;
            next_ = 0;
            ended_ = rows_.size() < size_t(FetchRows);
            if (rows_.empty())
                return false;
        }
        row = std::move(rows_[next_++]);
        return true;
    }

private:
    PgConnection& conn_;
    QString cursor_;
    QString sql_;
    QStringList columns_;
    std::vector<TRow> rows_;
    size_t next_ = 0;
    bool ended_ = false;
};

// Runs fn within a savepoint of its own, so that its failure leaves the transaction usable.
template <typename Fn>
void alone(PgConnection& conn, Fn fn)
{
    conn.Exec(QStringLiteral("SAVEPOINT quervo_step"));
    try {
        fn();
    } catch (const EDatabaseError&) {
        conn.Exec(QStringLiteral("ROLLBACK TO SAVEPOINT quervo_step"));
        conn.Exec(QStringLiteral("RELEASE SAVEPOINT quervo_step"));
        throw;
    }
    conn.Exec(QStringLiteral("RELEASE SAVEPOINT quervo_step"));
}

// The cursor for sql, or nullptr when sql prepares but is not a query that only reads (a
// cursor takes only SELECT and VALUES, and no data-modifying WITH).
std::unique_ptr<CheckedRows> openCursor(PgConnection& conn, const QString& cursor, const QString& sql)
{
    try {
        alone(conn, [&] { conn.Exec(QStringLiteral("DECLARE %1 NO SCROLL CURSOR FOR %2").arg(cursor, sql)); });
    } catch (const EDatabaseError&) {
        // Throws the statement's own fault, if it has one, leaving the transaction usable.
        alone(conn, [&] { conn.Describe(sql); });
        return nullptr;
    }
    QStringList names;
    for (const PgColumn& column : conn.Describe(sql))
        names << column.Name;
    return std::make_unique<PgCheckedRows>(conn, cursor, sql, names);
}

// The tables a statement writes itself, as its plan names them: each as schema and name.
QList<QPair<QString, QString>> writtenTables(PgConnection& conn, const QString& sql)
{
    const PgResult plan = conn.Exec(QStringLiteral("EXPLAIN (VERBOSE, FORMAT JSON) %1").arg(sql));
    QList<QPair<QString, QString>> tables;
    std::function<void(const QJsonObject&)> walk = [&](const QJsonObject& node) {
        if (node.value(u"Node Type").toString() == QLatin1String("ModifyTable")) {
            const QPair<QString, QString> table(node.value(u"Schema").toString(), node.value(u"Relation Name").toString());
            if (!tables.contains(table))
                tables << table;
        }
        for (const QJsonValue& child : node.value(u"Plans").toArray())
            walk(child.toObject());
    };
    if (!plan.Rows.empty() && !plan.Rows.front().isEmpty())
        for (const QJsonValue& top : QJsonDocument::fromJson(plan.Rows.front().front().toString().toUtf8()).array())
            walk(top.toObject().value(u"Plan").toObject());
    return tables;
}

QString qualified(const QString& schema, const QString& table)
{
    return SqlText::QuoteName(schema) + u'.' + SqlText::QuoteName(table);
}

// A sequence of the copy's own, and where the table's sequence stood when the copy was taken.
struct CopiedSequence {
    QString Sequence;  // as regclass text
    QVariant LastValue;
    QVariant IsCalled;
};

// The copy's serial and identity columns draw from sequences of its own, which start each
// expected change where the table's sequences stood when the copy was taken; the table's own
// sequences, shared with other sessions and never rolled back, are not touched. So the expected
// change draws the numbers the learner's change drew, as long as nobody else drew from those
// sequences between the copy and the change (the copy is taken just before it) and the learner's
// session does not hold numbers cached ahead (a sequence with CACHE above 1).
QList<CopiedSequence> copySequences(PgConnection& conn, const QString& table, const QString& copy)
{
    const QString copyTable = QStringLiteral("pg_temp.") + copy;
    QList<CopiedSequence> copied;
    const auto note = [&](const QString& tableSequence, const QString& copySequence) {
        const PgResult state = conn.Exec(QStringLiteral("SELECT last_value, is_called FROM %1").arg(tableSequence));
        copied << CopiedSequence{copySequence, state.Rows.front()[0], state.Rows.front()[1]};
    };
    // An identity column of the copy has a sequence of its own already, like the table's.
    const PgResult identities = conn.Exec(
        QStringLiteral("SELECT pg_get_serial_sequence($1, attname), pg_get_serial_sequence($2, attname) FROM pg_attribute"
                       " WHERE attrelid = to_regclass($1) AND attidentity <> '' AND NOT attisdropped"),
        {table, copyTable});
    for (const TRow& i : identities.Rows)
        note(i[0].toString(), i[1].toString());
    // A default drawing from a sequence (a serial column's) is made to draw from a copy of it.
    const PgResult drawing = conn.Exec(
        QStringLiteral("SELECT a.attname, s.oid::regclass::text, pg_get_expr(d.adbin, d.adrelid), format_type(q.seqtypid, NULL),"
                       " q.seqincrement, q.seqmin, q.seqmax, q.seqstart, q.seqcycle"
                       " FROM pg_attrdef d JOIN pg_attribute a ON a.attrelid = d.adrelid AND a.attnum = d.adnum"
                       " JOIN pg_depend p ON p.classid = 'pg_attrdef'::regclass AND p.objid = d.oid"
                       " AND p.refclassid = 'pg_class'::regclass"
                       " JOIN pg_class s ON s.oid = p.refobjid AND s.relkind = 'S' JOIN pg_sequence q ON q.seqrelid = s.oid"
                       " WHERE d.adrelid = to_regclass($1) ORDER BY a.attnum"),
        {copyTable});
    QMap<QString, QString> sequences;  // the table's, as regclass text, to the copy's
    QMap<QString, QString> defaults;   // column to its default drawing from the copies
    for (const TRow& d : drawing.Rows) {
        const QString column = d[0].toString();
        const QString sequence = d[1].toString();
        if (!sequences.contains(sequence)) {
            const QString own = QStringLiteral("%1_s%2").arg(copy).arg(sequences.size() + 1);
            conn.Exec(QStringLiteral("CREATE TEMP SEQUENCE %1 AS %2 INCREMENT BY %3 MINVALUE %4 MAXVALUE %5 START WITH %6 %7"
                                     " OWNED BY %8.%9")
                          .arg(own, d[3].toString(), d[4].toString(), d[5].toString(), d[6].toString(),
                               d[7].toString(), d[8].toBool() ? QStringLiteral("CYCLE") : QStringLiteral("NO CYCLE"),
                               copyTable, SqlText::QuoteName(column)));
            sequences.insert(sequence, QStringLiteral("pg_temp.") + own);
            note(sequence, sequences.value(sequence));
        }
        // The sequence as the default's text names it: nextval('name'::regclass).
        const auto literal = [](QString name) {
            return u'\'' + name.replace(u'\'', QStringLiteral("''")) + QStringLiteral("'::regclass");
        };
        QString& expression = defaults[column];
        if (expression.isEmpty())
            expression = d[2].toString();
        expression.replace(literal(sequence), literal(sequences.value(sequence)));
    }
    for (auto it = defaults.cbegin(); it != defaults.cend(); ++it)
        conn.Exec(QStringLiteral("ALTER TABLE %1 ALTER COLUMN %2 SET DEFAULT %3").arg(copyTable, SqlText::QuoteName(it.key()), it.value()));
    return copied;
}

// The table copied into a temporary table of the session's, with its defaults, generated
// columns, identity columns and constraints; compared by the columns it stores.
class PgTableCopy : public ChangeSandbox {
public:
    PgTableCopy(PgEngine& engine, QString schema, QString table, QString copy, QStringList columns, QStringList stored,
                QStringList key, QList<CopiedSequence> sequences)
        : engine_(engine), schema_(std::move(schema)), table_(std::move(table)), copy_(std::move(copy)),
          columns_(std::move(columns)), stored_(std::move(stored)), key_(std::move(key)), sequences_(std::move(sequences))
    {
    }
    ~PgTableCopy() override
    {
        try {
            engine_.Guarded([&] { engine_.Command().Exec(QStringLiteral("DROP TABLE IF EXISTS pg_temp.%1").arg(copy_)); });
        } catch (const EDatabaseError&) {
        }
    }
    QString Table() const override { return table_; }
    // The server tells a session nothing of what other sessions committed in between, short
    // of keeping a second copy of the table: not told here.
    bool ChangedElsewhere() override { return false; }
    void CompareAfter(const QString& expectedSql, const Compare& compare) override
    {
        PgConnection& conn = engine_.Command();
        PgUndone trial(engine_, false);
        // The copy in the table's place for the expected change: a temporary table comes
        // first where a name is looked up.
        conn.Exec(QStringLiteral("ALTER TABLE pg_temp.%1 RENAME TO %2").arg(copy_, SqlText::QuoteName(table_)));
        const auto written = writtenTables(conn, expectedSql);
        if (written.size() != 1 || !written.front().first.startsWith(QLatin1String("pg_temp"))
            || written.front().second != table_)
            throw ETaskRefused(ETaskRefused::Reason::ChangesAnotherTable,
                               QStringLiteral("The task's statement does not change the table %1").arg(table_), table_);
        // setval is not undone with the trial: each trial starts the copy's sequences afresh.
        for (const CopiedSequence& s : sequences_)
            conn.Exec(QStringLiteral("SELECT setval($1::regclass, $2, $3)"), {s.Sequence, s.LastValue, s.IsCalled});
        conn.Exec(expectedSql);
        const QString list = columns_.join(u',');
        std::unique_ptr<CheckedRows> now = openCursor(
            conn, QStringLiteral("quervo_now"), QStringLiteral("SELECT %1 FROM %2").arg(list, qualified(schema_, table_)));
        std::unique_ptr<CheckedRows> expected = openCursor(
            conn, QStringLiteral("quervo_expected"), QStringLiteral("SELECT %1 FROM pg_temp.%2").arg(list, SqlText::QuoteName(table_)));
        compare(*now, *expected);
    }
    // Puts back only what differs from the copy, so that rows the learner left alone are not
    // written again: clearing the table would reach the rows of other tables that refer to it
    // (ON DELETE CASCADE, SET NULL, SET DEFAULT) or be refused by them (RESTRICT). The table's
    // own triggers are held off where the user may alter the table. One transaction, or a
    // savepoint of the user's: a failure leaves the table as it was.
    void Restore() override
    {
        engine_.Guarded([&] {
            PgConnection& conn = engine_.Command();
            const bool own = !engine_.InTransaction();
            if (own)
                conn.Exec(QStringLiteral("BEGIN"));
            try {
                alone(conn, [&] { putBack(conn); });
            } catch (const EDatabaseError&) {
                if (own)
                    conn.Exec(QStringLiteral("ROLLBACK"));
                throw;
            }
            if (own)
                conn.Exec(QStringLiteral("COMMIT"));
        });
    }

private:
    void putBack(PgConnection& conn)
    {
        const QString table = qualified(schema_, table_);
        const QString copy = QStringLiteral("pg_temp.") + copy_;
        const QString list = stored_.join(u',');
        // Rows are told apart by their text, which tells every type's values apart, also those
        // without an equality (json, point) or with a loose one (a box's is by area); a float's
        // text is exact from extra_float_digits 1 up.
        const QString floats = conn.Exec(QStringLiteral("SELECT current_setting('extra_float_digits')")).Rows.front()[0].toString();
        conn.Exec(QStringLiteral("SET LOCAL extra_float_digits = 3"));
        const auto text = [](const QString& alias, const QStringList& columns) {
            return QStringLiteral("ROW(%1)::text").arg(prefixed(alias, columns));
        };
        const QStringList held = holdTriggers(conn, table);
        if (!key_.isEmpty()) {
            QStringList match;
            for (const QString& k : key_)
                match << QStringLiteral("t.%1 = c.%1").arg(k);
            const QString matched = match.join(QStringLiteral(" AND "));
            conn.Exec(QStringLiteral("DELETE FROM %1 AS t WHERE NOT EXISTS (SELECT 1 FROM %2 AS c WHERE %3)").arg(table, copy, matched));
            // An UPDATE keeps the row, and with it what refers to it; the key is not written.
            QStringList values;
            QStringList set;
            for (const QString& column : stored_)
                if (!key_.contains(column)) {
                    values << column;
                    set << QStringLiteral("%1 = c.%1").arg(column);
                }
            if (!set.isEmpty())
                conn.Exec(QStringLiteral("UPDATE %1 AS t SET %2 FROM %3 AS c WHERE %4 AND %5 IS DISTINCT FROM %6")
                              .arg(table, set.join(u','), copy, matched, text(QStringLiteral("t"), values),
                                   text(QStringLiteral("c"), values)));
            conn.Exec(QStringLiteral("INSERT INTO %1 (%2) OVERRIDING SYSTEM VALUE SELECT %3 FROM %4 AS c"
                                     " WHERE NOT EXISTS (SELECT 1 FROM %1 AS t WHERE %5)")
                          .arg(table, list, prefixed(QStringLiteral("c"), stored_), copy, matched));
        } else {
            // Without a key the table is a multiset of rows: each row's surplus copies go, the
            // copies it lacks come back.
            const QString t = text(QStringLiteral("t"), stored_);
            const QString c = text(QStringLiteral("c"), stored_);
            conn.Exec(QStringLiteral("DELETE FROM %1 WHERE ctid IN (SELECT n.id FROM"
                                     " (SELECT t.ctid AS id, %2 AS r, row_number() OVER (PARTITION BY %2) AS k FROM %1 AS t) AS n"
                                     " LEFT JOIN (SELECT %3 AS r, count(*) AS k FROM %4 AS c GROUP BY 1) AS w ON w.r = n.r"
                                     " WHERE n.k > coalesce(w.k, 0))")
                          .arg(table, t, c, copy));
            conn.Exec(QStringLiteral("INSERT INTO %1 (%2) OVERRIDING SYSTEM VALUE SELECT %3 FROM"
                                     " (SELECT c.*, %4 AS quervo_r, row_number() OVER (PARTITION BY %4) AS quervo_k FROM %5 AS c) AS c"
                                     " LEFT JOIN (SELECT %6 AS r, count(*) AS k FROM %1 AS t GROUP BY 1) AS n ON n.r = c.quervo_r"
                                     " WHERE c.quervo_k > coalesce(n.k, 0)")
                          .arg(table, list, prefixed(QStringLiteral("c"), stored_), c, copy, t));
        }
        if (!held.isEmpty())
            conn.Exec(QStringLiteral("ALTER TABLE %1 %2").arg(table, held.join(u',')));
        conn.Exec(QStringLiteral("SELECT set_config('extra_float_digits', $1, true)"), {floats});
    }

    // Disables the table's enabled user triggers where the user may alter the table (owns
    // it, or is a superuser); returns the commands that enable them again as they were.
    static QStringList holdTriggers(PgConnection& conn, const QString& table)
    {
        const PgResult triggers = conn.Exec(
            QStringLiteral("SELECT quote_ident(g.tgname), g.tgenabled FROM pg_trigger g JOIN pg_class c ON c.oid = g.tgrelid"
                           " WHERE g.tgrelid = to_regclass($1) AND NOT g.tgisinternal AND g.tgenabled <> 'D'"
                           " AND pg_has_role(c.relowner, 'USAGE') ORDER BY 1"),
            {table});
        QStringList disable;
        QStringList enable;
        for (const TRow& g : triggers.Rows) {
            const QString name = g[0].toString();
            const QString mode = g[1].toString();
            disable << QStringLiteral("DISABLE TRIGGER ") + name;
            enable << (mode == QLatin1String("A")   ? QStringLiteral("ENABLE ALWAYS TRIGGER ")
                       : mode == QLatin1String("R") ? QStringLiteral("ENABLE REPLICA TRIGGER ")
                                                    : QStringLiteral("ENABLE TRIGGER "))
                          + name;
        }
        if (!disable.isEmpty())
            conn.Exec(QStringLiteral("ALTER TABLE %1 %2").arg(table, disable.join(u',')));
        return enable;
    }

    static QString prefixed(const QString& alias, const QStringList& columns)
    {
        QStringList named;
        for (const QString& column : columns)
            named << alias + u'.' + column;
        return named.join(u',');
    }

    PgEngine& engine_;
    QString schema_;
    QString table_;
    QString copy_;  // quoted
    QStringList columns_;  // quoted, all of them
    QStringList stored_;   // quoted, those not generated
    QStringList key_;      // quoted: a unique key's columns and those always generated; empty without a key
    QList<CopiedSequence> sequences_;
};

int copies = 0;

}  // namespace

PgUndone::PgUndone(PgEngine& engine, bool readOnly) : conn_(engine.Command()), savepoint_(engine.InTransaction())
{
    if (savepoint_) {
        conn_.Exec(QStringLiteral("SAVEPOINT quervo_check"));
        if (readOnly)
            conn_.Exec(QStringLiteral("SET TRANSACTION READ ONLY"));
    } else {
        conn_.Exec(readOnly ? QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY") : QStringLiteral("BEGIN"));
    }
}

PgUndone::~PgUndone()
{
    try {
        if (savepoint_) {
            conn_.Exec(QStringLiteral("ROLLBACK TO SAVEPOINT quervo_check"));
            conn_.Exec(QStringLiteral("RELEASE SAVEPOINT quervo_check"));
        } else {
            conn_.Exec(QStringLiteral("ROLLBACK"));
        }
    } catch (const EDatabaseError&) {
        // A connection lost meanwhile: the next command finds it so.
    }
}

PgCheckRead::PgCheckRead(PgEngine& engine) : engine_(engine), read_(engine, true) {}

std::unique_ptr<CheckedRows> PgCheckRead::Query(const QString& engineSql)
{
    return openCursor(engine_.Command(), QStringLiteral("quervo_check_%1").arg(++cursors_), engineSql);
}

QString PgTableWritten(PgEngine& engine, const QString& changeSql)
{
    PgConnection& conn = engine.Command();
    PgUndone read(engine, true);
    QList<QPair<QString, QString>> written;
    try {
        alone(conn, [&] { written = writtenTables(conn, changeSql); });
    } catch (const EDatabaseError&) {
        conn.Describe(changeSql);  // the statement's own fault, if it has one
        // It prepares but has no plan: not a delete, insert or update.
        const QString first = changeSql.trimmed().section(u' ', 0, 0).toLower();
        if (first == QLatin1String("create") || first == QLatin1String("alter") || first == QLatin1String("drop"))
            throw ETaskRefused(ETaskRefused::Reason::ChangesSchema,
                               QStringLiteral("The task's statement changes the database's structure, not only rows"));
    }
    if (written.isEmpty())
        throw ETaskRefused(ETaskRefused::Reason::ChangesNoTable, QStringLiteral("The task's statement changes no table"));
    if (written.size() > 1)
        throw ETaskRefused(ETaskRefused::Reason::ChangesSeveralTables,
                           QStringLiteral("The task's statement changes more than one table"));
    return written.front().second;
}

std::unique_ptr<ChangeSandbox> PgTakeSandbox(PgEngine& engine, const QString& table)
{
    return engine.Guarded([&]() -> std::unique_ptr<ChangeSandbox> {
        PgConnection& conn = engine.Command();
        const PgResult found = conn.Exec(
            QStringLiteral("SELECT n.nspname, c.relname, c.relkind, pg_table_size(c.oid) FROM pg_class c"
                           " JOIN pg_namespace n ON n.oid = c.relnamespace WHERE c.oid = to_regclass($1)"),
            {SqlText::QuoteName(table)});
        if (found.Rows.empty())
            throw EDatabaseError(QStringLiteral("no such table: %1").arg(table));
        const TRow& t = found.Rows.front();
        const QString schema = t[0].toString();
        const QString name = t[1].toString();
        if (t[2].toString() == QLatin1String("v"))
            throw ETaskRefused(ETaskRefused::Reason::ChangesView,
                               QStringLiteral("The task's statement changes the view %1, not a table").arg(name), name);
        if (t[3].toLongLong() > ChangeSandbox::MaxBytes)
            return nullptr;
        QStringList columns;
        QStringList stored;
        QStringList always;  // identity columns an UPDATE may not write
        const PgResult attributes = conn.Exec(
            QStringLiteral("SELECT attname, attgenerated <> '', attidentity = 'a' FROM pg_attribute WHERE attrelid = to_regclass($1)"
                           " AND attnum > 0 AND NOT attisdropped ORDER BY attnum"),
            {qualified(schema, name)});
        for (const TRow& a : attributes.Rows) {
            columns << SqlText::QuoteName(a[0].toString());
            if (a[1].toLongLong() == 0)
                stored << SqlText::QuoteName(a[0].toString());
            if (a[2].toLongLong() != 0)
                always << SqlText::QuoteName(a[0].toString());
        }
        // The primary key, else the narrowest unique index over plain columns that are never
        // NULL. A row whose always generated identity differs cannot be updated back: matched
        // by it too, it goes and comes back.
        QStringList key;
        const PgResult keyColumns = conn.Exec(
            QStringLiteral("WITH k AS (SELECT i.indexrelid, i.indisprimary, a.attname, a.attnotnull, k.n FROM pg_index i"
                           " CROSS JOIN LATERAL unnest(i.indkey::int2[]) WITH ORDINALITY AS k(attnum, n)"
                           " JOIN pg_attribute a ON a.attrelid = i.indrelid AND a.attnum = k.attnum"
                           " WHERE i.indrelid = to_regclass($1) AND i.indisunique AND i.indisvalid AND i.indpred IS NULL"
                           " AND i.indexprs IS NULL AND k.n <= i.indnkeyatts),"
                           " best AS (SELECT indexrelid FROM k GROUP BY indexrelid, indisprimary HAVING bool_and(attnotnull)"
                           " ORDER BY indisprimary DESC, count(*), indexrelid LIMIT 1)"
                           " SELECT attname FROM k JOIN best USING (indexrelid) ORDER BY n"),
            {qualified(schema, name)});
        for (const TRow& k : keyColumns.Rows)
            key << SqlText::QuoteName(k[0].toString());
        if (!key.isEmpty())
            for (const QString& column : always)
                if (!key.contains(column))
                    key << column;
        const QString copy = QStringLiteral("quervo_before_%1").arg(++copies);
        conn.Exec(QStringLiteral("CREATE TEMP TABLE %1 (LIKE %2 INCLUDING DEFAULTS INCLUDING GENERATED INCLUDING IDENTITY"
                                 " INCLUDING CONSTRAINTS)")
                      .arg(copy, qualified(schema, name)));
        conn.Exec(QStringLiteral("INSERT INTO pg_temp.%1 (%2) OVERRIDING SYSTEM VALUE SELECT %2 FROM %3")
                      .arg(copy, stored.join(u','), qualified(schema, name)));
        QList<CopiedSequence> sequences = copySequences(conn, qualified(schema, name), copy);
        return std::make_unique<PgTableCopy>(engine, schema, name, copy, columns, stored, key, std::move(sequences));
    });
}
