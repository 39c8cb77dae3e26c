// Live results on a PostgreSQL server of the test's own, through TQuery as the grid uses it:
// which statements are live, rows read in pages by key (no row twice, none left out, the end
// reached without the rows between), edits, inserts and deletes written back by key with the
// stale-row check against another program's changes, and the session idle between moves.
#include "LiveCases.h"
#include "PgServer.h"
#include "ServerCaseDatabase.h"
#include "db/DBTables.h"
#include "db/Session.h"
#include <QFile>
#include <QTest>
#include <memory>

namespace {

const QString Database = QStringLiteral("trida");

// The tables besides tib: osoby with a serial key, a trigger and values of several types;
// cisla with 3000 rows whose keys leave gaps; dvojice with a key of text and a number; mereni
// partitioned.
const char Tables[] = R"(
drop view if exists osoby_v;
drop materialized view if exists osoby_m;
drop table if exists osoby, cisla, dvojice, vyrobky, mereni;
create table osoby (id serial primary key, jmeno text, vek int, plat numeric(10,2), narozen date, poznamka json);
insert into osoby (jmeno, vek, plat, narozen, poznamka) values
  ('Eva', 30, 0.10, '1990-05-01', '{"a": 1}'),
  ('Jan', 41, 1200.50, '1983-11-20', null),
  ('Petr', 25, null, null, '[1, 2]');
create or replace function velka_jmena() returns trigger language plpgsql as
  'begin new.jmeno := upper(new.jmeno); return new; end';
create trigger velka before update of jmeno on osoby for each row execute function velka_jmena();
create view osoby_v as select * from osoby;
create materialized view osoby_m as select * from osoby;
create table mereni (den date, id int, hodnota int, primary key (den, id)) partition by range (den);
create table mereni_2024 partition of mereni for values from ('2024-01-01') to ('2025-01-01');
insert into mereni values ('2024-03-01', 1, 10), ('2024-03-01', 2, 20);
create table cisla (id int primary key, hodnota text);
insert into cisla select 3 * g, 'r' || g from generate_series(1, 3000) g;
create table dvojice (trida text, cislo int, jmeno text, primary key (trida, cislo));
insert into dvojice select chr(98 + g % 5), g, 'd' || g from generate_series(1, 40) g;
create table vyrobky (id int generated always as identity primary key, nazev text, cena numeric(10,2),
  s_dph numeric generated always as (cena * 1.21) stored, obrazek bytea);
)";

}  // namespace

class TestPgLive : public QObject {
    Q_OBJECT

    PgServer server_;
    ServerCaseDatabase db_{server_, Database};

    QString psql(const QString& sql) { return server_.Output(sql, Database); }
    QList<qint64> psqlNumbers(const QString& sql)
    {
        QList<qint64> numbers;
        for (const QString& line : psql(sql).split(u'\n', Qt::SkipEmptyParts))
            numbers << line.toLongLong();
        return numbers;
    }
    // The state pg_stat_activity shows for the program's own session, asked from another one.
    QString activity()
    {
        return psql(QStringLiteral("select state from pg_stat_activity where application_name = 'quervo'"));
    }

    static std::unique_ptr<TQuery> live(const QString& sql)
    {
        auto q = std::make_unique<TQuery>();
        q->RequestLive = true;
        q->SQL->Add(sql);
        q->Open();
        return q;
    }
    static QVariant value(TQuery& q, int field) { return q.RowAt(q.RecNo())->at(field); }
    // Every row's value of field, moving from the first row to the last one by one.
    static QList<qint64> walk(TQuery& q, int field)
    {
        QList<qint64> values;
        q.First();
        if (q.IsEmpty())
            return values;
        for (values << value(q, field).toLongLong(); !q.IsLast(); values << value(q, field).toLongLong())
            q.MoveBy(1);
        return values;
    }
    static QString failure(const std::function<void()>& action)
    {
        try {
            action();
        } catch (const EDatabaseError& e) {
            return e.Message;
        }
        return {};
    }

private slots:
    void initTestCase()
    {
        QUERVO_START_CLASS_SERVER(server_, Database);
        Session->SetDatabase(server_.ConnectionString(Database));
    }
    void cleanupTestCase() { Session->SetDatabase(QString()); }

    void init()
    {
        QVERIFY2(server_.LoadSample(Database, QString::fromLatin1(Tables)), qPrintable(server_.Error()));
    }

    void liveOrReadOnly_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<TReadOnlyReason>("reason");
        QTest::addColumn<qint64>("rows");  // of a live result
        QTest::newRow("every column") << "select * from osoby" << TReadOnlyReason::None << 3ll;
        QTest::newRow("names in capitals, where, semicolon, comment")
            << "SELECT Jmeno, VEK FROM Osoby WHERE vek > 26;  -- konec" << TReadOnlyReason::None << 2ll;
        QTest::newRow("alias, comment before from") << "select o.jmeno -- jen jmeno\nfrom osoby o where o.vek > 1"
                                                    << TReadOnlyReason::None << 3ll;
        QTest::newRow("percent signs in the text") << "select jmeno from osoby where jmeno not like '%1%'"
                                                   << TReadOnlyReason::None << 3ll;
        QTest::newRow("subquery in where") << "select jmeno from osoby where id in (select id from osoby where vek < 40)"
                                           << TReadOnlyReason::None << 2ll;
        QTest::newRow("partitioned table") << "select hodnota from mereni" << TReadOnlyReason::None << 2ll;
        QTest::newRow("no primary key") << "select * from tib" << TReadOnlyReason::NoRowIdentity << -1ll;
        QTest::newRow("view") << "select * from osoby_v" << TReadOnlyReason::View << -1ll;
        QTest::newRow("materialized view") << "select * from osoby_m" << TReadOnlyReason::View << -1ll;
        QTest::newRow("join") << "select o.jmeno, t.jmeno from osoby o join tib t on t.vek = o.vek" << TReadOnlyReason::Join << -1ll;
        QTest::newRow("order by") << "select * from osoby order by jmeno" << TReadOnlyReason::OrderBy << -1ll;
        QTest::newRow("limit") << "select * from osoby limit 2" << TReadOnlyReason::Limit << -1ll;
        QTest::newRow("expression") << "select jmeno, vek + 1 from osoby" << TReadOnlyReason::NotPlainColumn << -1ll;
        QTest::newRow("system table") << "select * from pg_catalog.pg_class" << TReadOnlyReason::SystemTable << -1ll;
    }
    void liveOrReadOnly()
    {
        QFETCH(QString, sql);
        QFETCH(TReadOnlyReason, reason);
        QFETCH(qint64, rows);
        const auto q = live(sql);
        QCOMPARE(q->CanModify(), reason == TReadOnlyReason::None);
        for (int i = 0; i < q->FieldCount(); ++i)
            if (q->Fields(i).Visible)
                QCOMPARE(q->Fields(i).ReadOnlyReason, reason);
        if (reason == TReadOnlyReason::None) {
            const TField& key = q->Fields(q->FieldCount() - 1);
            QVERIFY(!key.Visible);
            QCOMPARE(key.Origin, QStringLiteral("id"));
            QCOMPARE(q->RecordCount(), rows);
        }
    }

    void fieldsOfALiveResult()
    {
        const auto q = live(QStringLiteral("select nazev, id, cena, s_dph, obrazek from vyrobky"));
        QVERIFY(q->CanModify());
        QCOMPARE(q->FieldCount(), 6);  // the key once more, hidden, though the result shows it
        QCOMPARE(q->Fields(0).ReadOnlyReason, TReadOnlyReason::None);
        QCOMPARE(q->Fields(1).ReadOnlyReason, TReadOnlyReason::GeneratedColumn);  // identity always
        QCOMPARE(q->Fields(2).DeclaredType, QStringLiteral("numeric(10,2)"));
        QCOMPARE(q->Fields(2).DataType, TFieldType::ftNumeric);
        QCOMPARE(q->Fields(3).ReadOnlyReason, TReadOnlyReason::GeneratedColumn);
        QCOMPARE(q->Fields(4).ReadOnlyReason, TReadOnlyReason::BinaryData);
        QCOMPARE(q->Fields(5).FieldName, QStringLiteral("id"));
        QCOMPARE(q->Fields(5).ReadOnlyReason, TReadOnlyReason::RowIdentity);
        QVERIFY(!q->Fields(5).Visible);

        // A new row takes the values the server gives it.
        q->Append();
        q->SetFieldText(0, QStringLiteral("Lampa"));
        q->SetFieldText(2, QStringLiteral("100"));
        q->Post();
        QCOMPARE(value(*q, 1), QVariant(qint64(1)));
        QCOMPARE(value(*q, 3), QVariant(qint64(121)));
        QCOMPARE(value(*q, 5), QVariant(qint64(1)));
        QCOMPARE(psql(QStringLiteral("select nazev, s_dph from vyrobky")), QStringLiteral("Lampa|121.0000"));
    }

    // Each edit writes only its column and compares only its original value: a numeric read
    // as a double, a date and json as the server's text.
    void editPostsTheRowAsTheTableHoldsIt_data()
    {
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QVariant>("shown");
        QTest::addColumn<QString>("stored");
        QTest::newRow("text, made capitals by a trigger: as RETURNING gave it") << 1 << "eva" << QVariant(QStringLiteral("EVA")) << "EVA";
        QTest::newRow("integer") << 2 << "31" << QVariant(qint64(31)) << "31";
        QTest::newRow("numeric") << 3 << "12.5" << QVariant(12.5) << "12.50";
        QTest::newRow("date") << 4 << "2001-02-03" << QVariant(QStringLiteral("2001-02-03")) << "2001-02-03";
        QTest::newRow("json") << 5 << "{\"b\": 2}" << QVariant(QStringLiteral("{\"b\": 2}")) << "{\"b\": 2}";
        QTest::newRow("null") << 5 << "" << QVariant() << "";
    }
    void editPostsTheRowAsTheTableHoldsIt()
    {
        QFETCH(int, field);
        QFETCH(QString, typed);
        QFETCH(QVariant, shown);
        QFETCH(QString, stored);
        const auto q = live(QStringLiteral("select * from osoby"));
        q->SetFieldText(field, typed);
        QCOMPARE(failure([&] { q->Post(); }), QString());
        QCOMPARE(value(*q, field), shown);
        const QString column = QString::fromLatin1("id,jmeno,vek,plat,narozen,poznamka").section(u',', field, field);
        QCOMPARE(psql(QStringLiteral("select %1 from osoby where id = 1").arg(column)), stored);
        // Read again, the row shows what the server holds.
        q->Close();
        q->Open();
        QCOMPARE(value(*q, field), shown);
    }

    void insertAndDelete()
    {
        const auto q = live(QStringLiteral("select jmeno, vek from osoby where vek > 26"));
        QCOMPARE(q->RecordCount(), 2);
        q->Append();
        q->SetFieldText(0, QStringLiteral("Nový"));
        q->SetFieldText(1, QStringLiteral("50"));
        q->Post();
        QCOMPARE(q->RecNo(), 2);
        QCOMPARE(q->RecordCount(), 3);
        const QVariant id = value(*q, 2);
        QCOMPARE(id.toString(), psql(QStringLiteral("select id from osoby where jmeno = 'Nový'")));
        q->First();
        q->Delete();
        QCOMPARE(q->RecordCount(), 2);
        QCOMPARE(q->RowAt(1)->at(2), id);  // the new row moved up
        QCOMPARE(psql(QStringLiteral("select string_agg(jmeno, ',' order by id) from osoby")), QStringLiteral("Jan,Petr,Nový"));
    }

    // The cases both engines share, on the server.
    void staleRowCheck_data() { StaleRowCases(); }
    void staleRowCheck() { RunStaleRowCase(db_); }
    void longValueChanged_data() { LongValueChangedCases(); }
    void longValueChanged() { RunLongValueChangedCase(db_); }
    void caseOnlyChange()
    {
        QString people = livecases::People;
        people.replace(QStringLiteral("jmeno text"), QStringLiteral("jmeno text collate bez_velikosti"));
        RunCaseOnlyChangeCase(db_, QStringLiteral("create collation if not exists bez_velikosti"
                                                  " (provider = icu, locale = 'und-u-ks-level2', deterministic = false);")
                                       + people);
    }

    // A key of text and a number: rows in key order, and a row whose key the grid changes
    // shows once, where it was, though its new key comes later.
    void compositeTextKey()
    {
        const auto q = live(QStringLiteral("select trida, cislo, jmeno from dvojice"));
        QCOMPARE(q->FieldCount(), 5);
        QCOMPARE(walk(*q, 1), psqlNumbers(QStringLiteral("select cislo from dvojice order by trida, cislo")));
        q->Close();
        q->Open();
        const QVariant movedCislo = value(*q, 1);
        q->SetFieldText(0, QStringLiteral("z"));
        q->Post();
        QCOMPARE(value(*q, 3), QVariant(QStringLiteral("z")));
        const QList<qint64> shown = walk(*q, 1);
        QCOMPARE(shown.size(), 40);
        QCOMPARE(shown.count(movedCislo.toLongLong()), 1);
        QCOMPARE(shown.front(), movedCislo.toLongLong());
        q->MoveTo(10);
        const QString gone = value(*q, 2).toString();
        q->Delete();
        QCOMPARE(psql(QStringLiteral("select count(*) from dvojice where jmeno = '%1'").arg(gone)), QStringLiteral("0"));
        QCOMPARE(psql(QStringLiteral("select trida from dvojice where cislo = %1").arg(movedCislo.toLongLong())),
                 QStringLiteral("z"));
    }

    void pagingShowsEachRowOnce_data()
    {
        QTest::addColumn<QString>("where");
        QTest::newRow("every row") << "";
        QTest::newRow("every other") << "where id % 2 = 0";
    }
    void pagingShowsEachRowOnce()
    {
        QFETCH(QString, where);
        const auto q = live(QStringLiteral("select hodnota, id from cisla ") + where);
        QCOMPARE(walk(*q, 1), psqlNumbers(QStringLiteral("select id from cisla %1 order by id").arg(where)));
        QCOMPARE(q->KnownRecordCount(), psql(QStringLiteral("select count(*) from cisla ") + where).toLongLong());
    }

    void insertedRowShowsOnce()
    {
        const auto q = live(QStringLiteral("select id, hodnota from cisla"));
        q->MoveTo(5);
        q->Insert();
        q->SetFieldText(0, QStringLiteral("10000"));  // its key comes after every other
        q->SetFieldText(1, QStringLiteral("nový"));
        q->Post();
        QCOMPARE(q->RecNo(), 5);
        const QList<qint64> shown = walk(*q, 0);
        QCOMPARE(shown.size(), 3001);
        QCOMPARE(shown.count(10000), 1);
        QCOMPARE(shown.at(5), 10000);
        q->Last();
        QCOMPARE(q->RecNo(), 3000);
    }

    // Ctrl+End reads the last rows backwards; rows in the middle come by offset from the
    // nearest known key, and rows between meet the ones read without a gap or a row twice.
    void lastAndTheRowsBetween()
    {
        const auto q = live(QStringLiteral("select id from cisla"));
        q->Last();
        QCOMPARE(q->RecNo(), 2999);
        QCOMPARE(value(*q, 0), QVariant(qint64(9000)));
        for (qint64 at : {1500, 2800, 100, 2999 - 70, 40})
        {
            q->MoveTo(at);
            QCOMPARE(value(*q, 0).toLongLong(), 3 * (at + 1));
        }
        // From the middle to the end, and from the end back through the middle.
        q->MoveTo(2850);
        for (qint64 at = 2850; at < 3000; q->MoveBy(1), ++at)
            QCOMPARE(value(*q, 0).toLongLong(), 3 * (at + 1));
        for (qint64 at = 2999; at >= 1400; q->MoveBy(-1), --at)
            QCOMPARE(value(*q, 0).toLongLong(), 3 * (at + 1));
        QCOMPARE(q->RecordCount(), 3000);
    }

    // Rows another program adds among rows counted but not read: the result starts over
    // rather than leave any out.
    void rowsAddedBetweenStartOver()
    {
        const auto q = live(QStringLiteral("select id from cisla"));
        q->Last();
        QCOMPARE(psql(QStringLiteral("insert into cisla values (1501), (1502)")), QString());
        // Moving back from the end, the rows read meet those read from the start.
        for (qint64 at = 2999; at > 0 && q->Run() == 0; --at)
            failure([&] { q->MoveTo(at); });
        QCOMPARE(q->Run(), 1);
        QCOMPARE(walk(*q, 0).size(), 3002);
    }

    void idleBetweenMoves()
    {
        const auto q = live(QStringLiteral("select id, hodnota from cisla"));
        QCOMPARE(activity(), QStringLiteral("idle"));
        q->MoveBy(40);
        QCOMPARE(activity(), QStringLiteral("idle"));
        q->Last();
        QCOMPARE(activity(), QStringLiteral("idle"));
        q->MoveTo(1200);
        QCOMPARE(activity(), QStringLiteral("idle"));
        q->SetFieldText(1, QStringLiteral("změna"));
        q->Post();
        QCOMPARE(activity(), QStringLiteral("idle"));
        q->Delete();
        QCOMPARE(activity(), QStringLiteral("idle"));
    }

    // Values the server refuses: the error is its own, the typing stays, the table is as it was.
    void refusedEdit_data()
    {
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::newRow("not a date") << 4 << "zítra" << "invalid input syntax for type date";
        QTest::newRow("not json") << 5 << "{" << "invalid input syntax for type json";
        QTest::newRow("a key another row has") << 0 << "2" << "duplicate key value violates unique constraint";
        QTest::newRow("numeric too large") << 3 << "123456789012" << "numeric field overflow";
        // The server's texts end at a NUL: refused before the write, not cut off there.
        QTest::newRow("text with a NUL") << 1 << QStringLiteral("a") + QChar(0) + u'b'
                                         << "Text ve sloupci „jmeno“ obsahuje znak NUL";
    }
    void refusedEdit()
    {
        QFETCH(int, field);
        QFETCH(QString, typed);
        QFETCH(QString, message);
        const QString before = psql(QStringLiteral("select * from osoby order by id"));
        const auto q = live(QStringLiteral("select * from osoby"));
        q->SetFieldText(field, typed);
        const QString failed = failure([&] { q->Post(); });
        QVERIFY2(failed.startsWith(message), qPrintable(failed));
        QCOMPARE(q->State(), TDataSetState::dsEdit);
        QCOMPARE(FieldDisplayText(value(*q, field)), typed);
        QCOMPARE(psql(QStringLiteral("select * from osoby order by id")), before);
    }

    // Inside the user's transaction a write the server refuses fails alone: the transaction
    // and the writes before it go on.
    void refusedWriteInsideTransaction()
    {
        TQuery begin;
        begin.SQL->Add(QStringLiteral("begin"));
        begin.ExecSQL();
        const auto q = live(QStringLiteral("select id, jmeno from osoby"));
        q->SetFieldText(1, QStringLiteral("Ema"));
        q->Post();
        q->MoveBy(1);
        q->SetFieldText(0, QStringLiteral("1"));
        QVERIFY(failure([&] { q->Post(); }).contains(QStringLiteral("duplicate key")));
        QCOMPARE(q->State(), TDataSetState::dsEdit);
        q->Cancel();
        QCOMPARE(activity(), QStringLiteral("idle in transaction"));
        TQuery commit;
        commit.SQL->Add(QStringLiteral("commit"));
        commit.ExecSQL();
        QCOMPARE(psql(QStringLiteral("select string_agg(jmeno, ',' order by id) from osoby")), QStringLiteral("EMA,Jan,Petr"));
    }
};

QTEST_GUILESS_MAIN(TestPgLive)
#include "test_pg_live.moc"
