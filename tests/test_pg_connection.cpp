// The PostgreSQL connection and dialect against a real server of the test's own: connecting,
// the crib sheet's statements giving what SQLite gives on the same sample, the dialect's
// rules, cancelling, a connection lost and found again, and the session left idle.
#include "PgServer.h"
#include "TestFolder.h"
#include "db/DBTables.h"
#include "db/pg/PgConnection.h"
#include "db/pg/PgDialect.h"
#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

namespace {

const QString Database = QStringLiteral("trida");

// A value as text with its kind, so that 34 the integer and 34 the real differ.
QString valueText(const QVariant& value)
{
    if (!value.isValid())
        return QStringLiteral("NULL");
    switch (value.typeId()) {
    case QMetaType::LongLong:
        return QStringLiteral("i:") + QString::number(value.toLongLong());
    case QMetaType::Double:
        return QStringLiteral("r:") + QString::number(value.toDouble(), 'g', 17);
    case QMetaType::QByteArray:
        return QStringLiteral("b:") + QString::fromLatin1(value.toByteArray().toHex());
    default:
        return QStringLiteral("t:") + value.toString();
    }
}

QString rowText(const TRow& row)
{
    QStringList cells;
    for (const QVariant& value : row)
        cells << valueText(value);
    return cells.join(u'|');
}

struct Rows {
    QStringList Names;
    QStringList Values;  // one a row, in the order read
};

Rows sqliteRows(const QString& statement, bool query)
{
    TQuery q;
    q.SQL->Add(statement);
    Rows rows;
    if (!query) {
        q.ExecSQL();
        return rows;
    }
    q.Open();
    for (int c = 0; c < q.FieldCount(); ++c)
        rows.Names << q.Fields(c).FieldName;
    for (qint64 i = 0; const auto* row = q.RowAt(i); ++i)
        rows.Values << rowText(*row);
    return rows;
}

Rows pgRows(PgConnection& pg, const QString& statement)
{
    const PgResult result = pg.Query(PgDialect::StatementText(statement));
    Rows rows;
    for (const PgColumn& column : result.Columns)
        rows.Names << column.Name;
    for (const TRow& row : result.Rows)
        rows.Values << rowText(row);
    return rows;
}

QStringList sorted(QStringList list)
{
    std::sort(list.begin(), list.end());
    return list;
}

}  // namespace

class TestPgConnection : public QObject {
    Q_OBJECT

    PgServer server_;
    QString connection_;

    // The state pg_stat_activity shows for a server process, asked from a connection of its own.
    QString activity(int pid)
    {
        QString state;
        if (!server_.Exec(QStringLiteral("select state from pg_stat_activity where pid = %1").arg(pid), &state, Database))
            return server_.Error();
        return state.trimmed();
    }
    // Whether the server process sleeps in pg_sleep now: a statement being prepared shows as
    // active already, and a cancel that arrives before it runs finds nothing to stop.
    bool sleeps(int pid)
    {
        QString count;
        return server_.Exec(QStringLiteral("select count(*) from pg_stat_activity where pid = %1 and wait_event = 'PgSleep'")
                                .arg(pid),
                            &count, Database)
               && count.trimmed() == QStringLiteral("1");
    }
    qint64 tibCount()
    {
        QString count;
        return server_.Exec(QStringLiteral("select count(*) from tib"), &count, Database) ? count.trimmed().toLongLong() : -1;
    }

private slots:
    void initTestCase()
    {
        QUERVO_START_CLASS_SERVER(server_, Database);
        connection_ = server_.ConnectionString(Database);
    }

    // Every test starts from the sample table as the script makes it.
    void init()
    {
        QVERIFY2(server_.LoadSample(Database), qPrintable(server_.Error()));
    }

    void connects_data()
    {
        QTest::addColumn<QString>("conninfo");
        QTest::newRow("key=value") << server_.ConnectionString(Database);
        QTest::newRow("URI") << server_.Uri(Database);
    }
    void connects()
    {
        QFETCH(QString, conninfo);
        PgConnection pg(conninfo);
        const PgResult result = pg.Query(QStringLiteral("select current_database(), current_setting('client_encoding')"));
        QCOMPARE(result.Rows.size(), size_t(1));
        QCOMPARE(result.Rows[0].at(0).toString(), Database);
        QCOMPARE(result.Rows[0].at(1).toString(), QStringLiteral("UTF8"));
    }

    void connectFails_data()
    {
        QTest::addColumn<QString>("conninfo");
        QTest::addColumn<QString>("mentions");
        const QString password = QStringLiteral("s3cret-Pw");
        QTest::newRow("wrong database, URI with a password") << server_.Uri(QStringLiteral("nodb"), password) << "nodb";
        QTest::newRow("wrong database, password setting")
            << server_.ConnectionString(QStringLiteral("nodb")) + QStringLiteral(" password=") + password << "nodb";
        // libpq quotes a URI it cannot read whole.
        QTest::newRow("unreadable URI") << QStringLiteral("postgresql://quervo:%1@[::1/trida").arg(password) << "IPv6";
        QTest::newRow("unreadable settings")
            << QStringLiteral("host=/nowhere password='%1 dbname=trida").arg(password) << "quote";
        // libpq quotes the word it stumbled on, which may be the password or a piece of it.
        QTest::newRow("unreadable percent-encoding in the password")
            << QStringLiteral("postgresql://quervo:s3cret%zzPw@127.0.0.1/trida") << "percent";
        QTest::newRow("password with a space, unquoted")
            << QStringLiteral("host=/nowhere password=Heslo s3cretCast dbname=trida") << "=";
    }
    void connectFails()
    {
        QFETCH(QString, conninfo);
        QFETCH(QString, mentions);
        PgConnection pg(conninfo);
        try {
            pg.Connect();
            QFAIL("connected");
        } catch (const EDatabaseError& e) {
            QVERIFY2(e.Message.contains(mentions), qPrintable(e.Message));
            QVERIFY2(!e.Message.contains(QStringLiteral("s3cret")), qPrintable(e.Message));
        }
        QVERIFY(!pg.Connected());
    }

    // Each statement of the crib sheet gives on PostgreSQL the rows it gives on SQLite with the
    // same sample; a change leaves the same table behind.
    void cribSheet_data()
    {
        QTest::addColumn<QString>("statement");
        QTest::addColumn<bool>("query");
        QTest::addColumn<bool>("sameNames");  // SQLite names an expression's column by its text
        const QStringList plain = {
            "select * from tib",
            "select jmeno, prijmeni from tib",
            "select plat/vek as vysledek from tib",
            "select * from tib where (jmeno like \"P%\")",
            "select * from tib where (jmeno like \"P_t\")",
            "select * from tib where (jmeno like \"Voze\")",
            "select * from tib where (vek = 18)",
            "select * from tib where (vek < 18)",
            "select * from tib order by jmeno",
            "select jmeno as jméno from tib",
            "select * from tib where vek between 50 and 80",
            "select distinct (jmeno) from tib",
        };
        for (const QString& s : plain)
            QTest::newRow(qPrintable(s)) << s << true << true;
        const QStringList aggregates = {
            "select avg (vek) from tib", "select max (vek) from tib", "select min (vek) from tib",
            "select sum (vek) from tib", "select count (jmeno) from tib", "select count(distinct (jmeno)) from tib",
            "select avg (plat) from tib",
        };
        for (const QString& s : aggregates)
            QTest::newRow(qPrintable(s)) << s << true << false;
        const QStringList changes = {
            "delete from tib where (jmeno like \"Voze\")",
            "delete from tib where (jmeno like \"Voze\") or (jmeno like \"Doze\")",
            "insert into tib(jmeno,prijmeni,vek,adresa, plat)\nvalues (\"Orvin\", \"Brokel\", 30, \"Praha\"   ,1500)",
            "delete from tib",
        };
        for (const QString& s : changes)
            QTest::newRow(qPrintable(s)) << s << false << true;
    }
    void cribSheet()
    {
        QFETCH(QString, statement);
        QFETCH(bool, query);
        QFETCH(bool, sameNames);
        TestFolder folder;
        folder.LoadSample();
        PgConnection pg(connection_);
        Rows lite = sqliteRows(statement, query);
        Rows post = pgRows(pg, statement);
        if (!query) {
            lite = sqliteRows(QStringLiteral("select * from tib"), true);
            post = pgRows(pg, QStringLiteral("select * from tib"));
        }
        if (sameNames)
            QCOMPARE(post.Names, lite.Names);
        QCOMPARE(post.Names.size(), lite.Names.size());
        QVERIFY(!query || !lite.Values.isEmpty());
        // The engines may give an unordered result in different orders.
        QCOMPARE(sorted(post.Values), sorted(lite.Values));
        QCOMPARE(pg.Transaction(), PgTransaction::Idle);
    }

    // The C collation sorts as SQLite's binary order: capitals before small letters, accented
    // letters after both. A NULL sorts last on PostgreSQL, first on SQLite.
    void sortOrder()
    {
        TestFolder folder;
        folder.LoadSample();
        PgConnection pg(connection_);
        const QString statement = QStringLiteral("select jmeno from tib order by jmeno");
        QStringList lite = sqliteRows(statement, true).Values;
        QStringList post = pgRows(pg, statement).Values;
        QCOMPARE(lite.takeFirst(), QStringLiteral("NULL"));
        QCOMPARE(post.takeLast(), QStringLiteral("NULL"));
        QCOMPARE(post, lite);
        QVERIFY(post.indexOf(QStringLiteral("t:Zdeněk")) < post.indexOf(QStringLiteral("t:adam")));
        QVERIFY(post.indexOf(QStringLiteral("t:adam")) < post.indexOf(QStringLiteral("t:Čeněk")));
    }

    void columns()
    {
        PgConnection pg(connection_);
        const QList<PgColumn> columns = pg.Describe(QStringLiteral(
            "select jmeno, vek, plat, vek::numeric as n, prijmeni::varchar(20) as v, 'x'::char(3) as c,"
            " 'x'::bytea as b, now() as t from tib"));
        const QList<TFieldType> types = {TFieldType::ftString,  TFieldType::ftInteger, TFieldType::ftFloat,
                                         TFieldType::ftNumeric, TFieldType::ftString,  TFieldType::ftString,
                                         TFieldType::ftUnknown, TFieldType::ftUnknown};
        QCOMPARE(columns.size(), types.size());
        for (int c = 0; c < columns.size(); ++c)
            QVERIFY2(columns[c].DataType == types[c], qPrintable(columns[c].Name));
        QString tib;
        QVERIFY(server_.Exec(QStringLiteral("select 'tib'::regclass::oid"), &tib, Database));
        for (int c : {0, 1, 2}) {
            QCOMPARE(columns[c].TableOid, tib.trimmed().toUInt());
            QCOMPARE(columns[c].TableColumn, c == 0 ? 1 : c + 3);
        }
        QCOMPARE(columns[3].TableOid, 0u);
        QCOMPARE(columns[3].Name, QStringLiteral("n"));
        QCOMPARE(columns[0].Name, QStringLiteral("jmeno"));
    }

    void values_data()
    {
        QTest::addColumn<QString>("expression");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("NULL") << "null::text" << QVariant();
        QTest::newRow("smallint") << "5::int2" << QVariant(qint64(5));
        QTest::newRow("bigint past a double") << "9007199254740993::int8" << QVariant(qint64(9007199254740993));
        QTest::newRow("real") << "1.5::float4" << QVariant(1.5);
        QTest::newRow("double") << "0.1::float8" << QVariant(0.1);
        QTest::newRow("numeric with a fraction") << "2.50::numeric" << QVariant(2.5);
        QTest::newRow("numeric without one") << "7.000::numeric" << QVariant(qint64(7));
        QTest::newRow("numeric past a double")
            << "12345678901234567890.5::numeric" << QVariant(QStringLiteral("12345678901234567890.5"));
        QTest::newRow("text") << "'Žofie'::text" << QVariant(QStringLiteral("Žofie"));
        QTest::newRow("bytea") << "'\\x00ff41'::bytea" << QVariant(QByteArray("\x00\xff" "A", 3));
        QTest::newRow("boolean") << "true" << QVariant(qint64(1));
    }
    void values()
    {
        QFETCH(QString, expression);
        QFETCH(QVariant, expected);
        PgConnection pg(connection_);
        const PgResult result = pg.Query(QStringLiteral("select ") + expression);
        QCOMPARE(valueText(result.Rows.at(0).at(0)), valueText(expected));
    }

    // Double quotes always make a text constant; [x] and `x` name a column; PostgreSQL's own
    // strings, bodies and subscripts keep their meaning.
    void dialect_data()
    {
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("a column's name") << "select \"jmeno\" from tib where vek = 62" << QStringList{"t:jmeno"};
        QTest::newRow("compared with a column") << "select count(*) from tib where jmeno = \"jmeno\"" << QStringList{"i:0"};
        QTest::newRow("a single quote") << "select \"it's\"" << QStringList{"t:it's"};
        QTest::newRow("a backslash") << "select \"a\\b\\\"" << QStringList{"t:a\\b\\"};
        QTest::newRow("a doubled double quote") << "select \"say \"\"hi\"\"\"" << QStringList{"t:say \"hi\""};
        QTest::newRow("bracketed name") << "select [jmeno] from tib where vek = 62" << QStringList{"t:Voze"};
        QTest::newRow("backquoted name") << "select `jmeno` from tib where vek = 62" << QStringList{"t:Voze"};
        QTest::newRow("escape string") << "select E'a\\'\"b'" << QStringList{"t:a'\"b"};
        QTest::newRow("dollar-quoted body") << "select $x$ \"kept\" $x$" << QStringList{"t: \"kept\" "};
        QTest::newRow("subscript") << "select (array[1,2])[2]" << QStringList{"i:2"};
        QTest::newRow("comments") << "select \"x\" -- \"y\"\n/* \"z\" /* nested */ */" << QStringList{"t:x"};
        QTest::newRow("like tells capitals") << "select jmeno from tib where jmeno like \"adam\"" << QStringList{"t:adam"};
    }
    void dialect()
    {
        QFETCH(QString, statement);
        QFETCH(QStringList, expected);
        PgConnection pg(connection_);
        QCOMPARE(pgRows(pg, statement).Values, expected);
    }

    // A session that turned standard strings off still reads a backslash as itself.
    void backslashWithStandardStringsOff()
    {
        PgConnection pg(connection_);
        pg.Query(QStringLiteral("set standard_conforming_strings = off"));
        QCOMPARE(pgRows(pg, QStringLiteral("select \"a\\\", 1")).Values, QStringList{"t:a\\|i:1"});
    }

    // A parameter or a second statement fails before anything runs, at its place.
    void refusedBeforeRunning_data()
    {
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("at");  // the text the failure's place starts with
        QTest::newRow("$1") << "insert into tib (jmeno) values ($1)" << "parametr" << "$1";
        QTest::newRow(":name") << "insert into tib (jmeno) values (:jmeno)" << "parametr" << ":jmeno";
        QTest::newRow("two statements") << "insert into tib (jmeno) values ('x'); delete from tib"
                                        << "jen jeden příkaz" << "delete";
        QTest::newRow("a semicolon in a string first")
            << "delete from tib where jmeno = 'a;b'; delete from tib" << "jen jeden příkaz" << "delete from tib";
        QTest::newRow("after a comment and an empty one")
            << "delete from tib -- all\n;  ; /* ; */ insert into tib (jmeno) values (\"y\")" << "jen jeden příkaz" << "insert";
        QTest::newRow("inside a body, then another")
            << "select $$;$$; delete from tib" << "jen jeden příkaz" << "delete";
    }
    void refusedBeforeRunning()
    {
        QFETCH(QString, statement);
        QFETCH(QString, message);
        QFETCH(QString, at);
        PgConnection pg(connection_);
        SqlText::SourceMap map;
        try {
            pg.Run(PgDialect::StatementText(statement, true, &map), [](const TRow&) { return true; });
            QFAIL("it ran");
        } catch (const EDatabaseError& e) {
            QVERIFY2(e.Message.contains(message), qPrintable(e.Message));
            QVERIFY2(statement.mid(map.SourceOf(e.Offset)).startsWith(at), qPrintable(statement.mid(e.Offset)));
        }
        QCOMPARE(tibCount(), 40);
        QVERIFY(!pg.Connected() || pg.Transaction() == PgTransaction::Idle);
    }

    void oneStatementWithItsEnd()
    {
        PgConnection pg(connection_);
        const PgResult result = pg.Run(
            PgDialect::StatementText(QStringLiteral("delete from tib where vek = 62; ;  -- done\n/* really */")),
            [](const TRow&) { return true; });
        QCOMPARE(result.RowsAffected, 1);
        QCOMPARE(tibCount(), 39);
    }

    void cancel_data()
    {
        QTest::addColumn<bool>("fromProgress");
        QTest::newRow("from another thread") << false;
        QTest::newRow("from the progress callback") << true;
    }
    void cancel()
    {
        QFETCH(bool, fromProgress);
        PgConnection pg(connection_);
        pg.Connect();
        const int pid = pg.BackendPid();
        std::atomic<bool> sleeping = false;
        // The other thread cancels once the server shows the statement sleeping.
        std::thread canceller;
        if (fromProgress) {
            pg.SetProgress([&] { return !sleeps(pid); });
        } else {
            canceller = std::thread([&] {
                PgConnection watcher(connection_);
                QElapsedTimer waited;
                waited.start();
                while (!sleeping && waited.elapsed() < 20000) {
                    const PgResult r = watcher.Query(
                        QStringLiteral("select count(*) from pg_stat_activity where pid = %1 and wait_event = 'PgSleep'").arg(pid));
                    sleeping = r.Rows.at(0).at(0).toLongLong() == 1;
                }
                pg.Cancel();
            });
        }
        QElapsedTimer timer;
        timer.start();
        QString failure;
        try {
            pg.Query(QStringLiteral("select pg_sleep(30)"));
        } catch (const EDatabaseError& e) {
            failure = e.Message;
        }
        const qint64 elapsed = timer.elapsed();
        if (canceller.joinable())
            canceller.join();
        QVERIFY2(failure.contains(QStringLiteral("cancel")), qPrintable(failure));
        QVERIFY2(elapsed < 10000, qPrintable(QString::number(elapsed)));
        pg.SetProgress({});
        QCOMPARE(pg.Query(QStringLiteral("select 1")).Rows.at(0).at(0), QVariant(qint64(1)));
        QCOMPARE(pg.BackendPid(), pid);
    }

    // A cancel asked while the statement is being prepared, which the server has finished
    // preparing by the time the cancel arrives, still stops it before it runs. Preparing waits
    // for another program's lock on tib; the progress callback lets the lock go, waits until
    // the server is idle between preparing and running, and cancels then.
    void cancelWhilePreparing()
    {
        PgConnection locker(connection_);
        locker.Exec(QStringLiteral("begin"));
        locker.Exec(QStringLiteral("lock table tib in access exclusive mode"));
        PgConnection pg(connection_);
        pg.Connect();
        const int pid = pg.BackendPid();
        bool cancelled = false;
        pg.SetProgress([&] {
            QString waits;
            if (cancelled || !server_.Exec(QStringLiteral("select wait_event_type from pg_stat_activity where pid = %1")
                                               .arg(pid),
                                           &waits, Database)
                || waits.trimmed() != QStringLiteral("Lock"))
                return true;
            locker.Exec(QStringLiteral("commit"));
            (void)QTest::qWaitFor([&] { return activity(pid) == QStringLiteral("idle"); }, 10000);
            cancelled = true;
            return false;
        });
        QElapsedTimer timer;
        timer.start();
        QString failure;
        TErrorKind kind = TErrorKind::Other;
        try {
            pg.Query(QStringLiteral("select pg_sleep(30) from tib limit 1"));
        } catch (const EDatabaseError& e) {
            failure = e.Message;
            kind = e.Kind;
        }
        QVERIFY(cancelled);
        QVERIFY2(kind == TErrorKind::StoppedByUser, qPrintable(failure));
        QVERIFY2(timer.elapsed() < 10000, qPrintable(QString::number(timer.elapsed())));
        pg.SetProgress({});
        QCOMPARE(pg.Transaction(), PgTransaction::Idle);
        QCOMPARE(pg.Query(QStringLiteral("select count(*) from tib")).Rows.at(0).at(0), QVariant(qint64(40)));
    }

    // Stopping after the first rows of a long result, by saying so or by an exception, cancels
    // the rest and leaves the session ready for the next statement.
    void stopReading_data()
    {
        QTest::addColumn<bool>("throws");
        QTest::newRow("the handler says stop") << false;
        QTest::newRow("the handler throws") << true;
    }
    void stopReading()
    {
        QFETCH(bool, throws);
        PgConnection pg(connection_);
        QElapsedTimer timer;
        timer.start();
        int rows = 0;
        const auto handler = [&](const TRow&) {
            if (++rows == 2 && throws)
                throw EDatabaseError(QStringLiteral("handler failed"));
            return rows < 2;
        };
        // 30 s to run whole; each row fills the server's 8 kB send buffer, so it comes at once.
        const QString statement =
            QStringLiteral("select i, repeat('x', 10000), pg_sleep(0.01) from generate_series(1, 3000) i");
        if (throws)
            QVERIFY_THROWS_EXCEPTION(EDatabaseError, pg.Run(statement, handler));
        else
            pg.Run(statement, handler);
        QCOMPARE(rows, 2);
        QVERIFY2(timer.elapsed() < 10000, qPrintable(QString::number(timer.elapsed())));
        QCOMPARE(pg.Transaction(), PgTransaction::Idle);
        QCOMPARE(activity(pg.BackendPid()), QStringLiteral("idle"));
        QCOMPARE(pg.Query(QStringLiteral("select count(*) from tib")).Rows.at(0).at(0), QVariant(qint64(40)));
    }

    void lostConnection()
    {
        PgConnection pg(connection_);
        pg.Query(QStringLiteral("select 1"));
        const int pid = pg.BackendPid();
        // Waits until the process has gone.
        QVERIFY(server_.Exec(QStringLiteral("select pg_terminate_backend(%1, 10000)").arg(pid), nullptr, Database));
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, pg.Query(QStringLiteral("select 1")));
        QVERIFY(!pg.Connected());
        QCOMPARE(pg.Query(QStringLiteral("select count(*) from tib")).Rows.at(0).at(0), QVariant(qint64(40)));
        QVERIFY(pg.BackendPid() != pid);
    }

    // Reading a result, whole or stopped, opens no transaction that outlives it.
    void idleAfterReading()
    {
        PgConnection pg(connection_);
        QCOMPARE(pg.Query(QStringLiteral("select * from tib")).Rows.size(), size_t(40));
        QCOMPARE(pg.Transaction(), PgTransaction::Idle);
        QCOMPARE(activity(pg.BackendPid()), QStringLiteral("idle"));
        pg.Run(QStringLiteral("select * from tib"), [](const TRow&) { return false; });
        QCOMPARE(activity(pg.BackendPid()), QStringLiteral("idle"));
        // A transaction the user began stays the user's.
        pg.Query(QStringLiteral("begin"));
        QCOMPARE(pg.Transaction(), PgTransaction::InTransaction);
        QCOMPARE(activity(pg.BackendPid()), QStringLiteral("idle in transaction"));
    }

    void serverFailureIsPlaced()
    {
        PgConnection pg(connection_);
        const QString statement = QStringLiteral("select \"Žofie\", nosuch from tib");
        SqlText::SourceMap map;
        try {
            pg.Query(PgDialect::StatementText(statement, true, &map));
            QFAIL("it ran");
        } catch (const EDatabaseError& e) {
            QVERIFY2(e.Message.contains(QStringLiteral("nosuch")), qPrintable(e.Message));
            QCOMPARE(map.SourceOf(e.Offset), statement.indexOf(QStringLiteral("nosuch")));
        }
    }
};

QTEST_GUILESS_MAIN(TestPgConnection)
#include "test_pg_connection.moc"
