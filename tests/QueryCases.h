#pragma once
// The query component's cases that hold alike on a file and on a server, as a table each: the
// case's setup (SQL both engines take, or the sample tib), the statement, and what is asserted.
// Each engine's suite runs them on a QueryCaseDatabase of its own; its own cases stay there.
#include "db/DBTables.h"
#include "db/Session.h"
#include <QSignalSpy>
#include <QStringList>
#include <QTest>
#include <functional>

// The database a case runs on, with a connection of its own to check what it holds.
class QueryCaseDatabase {
public:
    virtual ~QueryCaseDatabase() = default;
    // Starts a case: none of the cases' tables left from the one before, then setup run.
    virtual void Fresh(const QString& setup = {}) = 0;
    // The sample table tib, as the engine's own sample script makes it.
    virtual void LoadSample() = 0;
    // The first column of every row of sql, as text ("NULL" for NULL).
    virtual QStringList Column(const QString& sql) = 0;
    // Runs sql as another program would, through a connection of its own.
    virtual void Run(const QString& sql) = 0;

    qint64 Count(const QString& table = QStringLiteral("tib"))
    {
        const QStringList v = Column(QStringLiteral("select count(*) from %1").arg(table));
        return v.size() == 1 ? v.first().toLongLong() : -1;
    }
};

namespace querycases {

// A minimal tib with the sample's columns: Petr 34, Jana 16, Voze 62.
inline const QString SmallTib = QStringLiteral(
    "create table tib (jmeno text, prijmeni text, adresa text, vek integer, plat real);"
    "insert into tib values ('Petr', 'Novák', 'Praha', 34, 32500),"
    " ('Jana', 'Veselá', 'Brno', 16, 4500), ('Voze', 'Marek', 'Zlín', 62, 36100);");

// Names in capitals and small letters, with letters beyond ASCII, and a NULL.
inline const QString Names = QStringLiteral(
    "create table t (jmeno text); insert into t values ('Pet'), ('pavel'), ('Čeněk'), ('Zdeněk'),"
    " ('Šárka'), ('Pat'), (NULL);");

inline QStringList firstColumn(TQuery& q)
{
    QStringList values;
    for (qint64 i = 0; const auto* row = q.RowAt(i); ++i)
        values << (row->at(0).isNull() ? QStringLiteral("NULL") : row->at(0).toString());
    return values;
}

inline void exec(const QString& sql)
{
    TQuery q;
    q.SQL->Add(sql);
    q.ExecSQL();
}

// The failure of fn, or an empty message when it succeeded.
inline QString failureOf(const std::function<void()>& fn)
{
    try {
        fn();
    } catch (const EDatabaseError& e) {
        return e.Message.isEmpty() ? QStringLiteral("(a failure without a message)") : e.Message;
    }
    return {};
}

}  // namespace querycases

// Open on the small tib: what opens, with how many rows, and what fails leaving the statement.
inline void OpenCases()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<bool>("opens");
    QTest::addColumn<int>("rows");
    QTest::newRow("select") << QStringList{"select * from tib"} << true << 3;
    QTest::newRow("two lines") << QStringList{"select *", "from tib where vek > 20"} << true << 2;
    QTest::newRow("trailing semicolons and comment") << QStringList{"select * from tib ; ;", "-- done"} << true << 3;
    QTest::newRow("leading semicolon") << QStringList{"; select * from tib"} << true << 3;
    QTest::newRow("no rows is still a result") << QStringList{"select * from tib where 1 = 0"} << true << 0;
    QTest::newRow("no lines") << QStringList{} << false << 0;
    QTest::newRow("empty line") << QStringList{""} << false << 0;
    QTest::newRow("only a comment") << QStringList{"-- nothing"} << false << 0;
    QTest::newRow("faulty") << QStringList{"selec * from tib"} << false << 0;
    QTest::newRow("missing table") << QStringList{"select * from nothere"} << false << 0;
    QTest::newRow("missing column") << QStringList{"select foo from tib"} << false << 0;
    QTest::newRow("named parameter") << QStringList{"select * from tib where vek = :v"} << false << 0;
    QTest::newRow("question mark parameter") << QStringList{"select * from tib where vek = ?"} << false << 0;
    QTest::newRow("at parameter") << QStringList{"select * from tib where vek = @v"} << false << 0;
    QTest::newRow("dollar parameter") << QStringList{"select * from tib where vek = $v"} << false << 0;
    QTest::newRow("colon in constant") << QStringList{"select * from tib where adresa <> '10:30'"} << true << 3;
    QTest::newRow("two statements") << QStringList{"select * from tib; select 1"} << false << 0;
    QTest::newRow("quoted column name is text") << QStringList{"select * from tib where jmeno = \"jmeno\""} << true << 0;
}

inline void RunOpenCase(QueryCaseDatabase& db)
{
    QFETCH(QStringList, lines);
    QFETCH(bool, opens);
    QFETCH(int, rows);
    db.Fresh(querycases::SmallTib);
    TQuery q;
    q.SQL->AddStrings(lines);
    if (!opens) {
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, q.Open());
        QVERIFY(!q.Active());
        QCOMPARE(q.SQL->Lines(), lines);  // the statement stays
    } else {
        q.Open();
        QVERIFY(q.Active());
        QCOMPARE(querycases::firstColumn(q).size(), rows);
        QCOMPARE(q.RecNo(), rows > 0 ? 0 : -1);
    }
}

// ExecSQL on the small tib (lines split at CR LF): whether it runs, and tib's rows after it.
inline void ExecCases()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("runs");
    QTest::addColumn<qint64>("rowsAfter");
    QTest::newRow("delete") << "delete from tib where vek < 18" << true << qint64(2);
    QTest::newRow("insert catalogue example")
        << "insert into tib(jmeno,prijmeni,vek,adresa, plat)\r\nvalues (\"Orvin\", \"Brokel\", 30, \"Praha\"   ,1500)"
        << true << qint64(4);
    QTest::newRow("select runs, keeps nothing") << "select * from tib" << true << qint64(3);
    QTest::newRow("empty") << "" << false << qint64(3);
    QTest::newRow("faulty") << "delet from tib" << false << qint64(3);
    QTest::newRow("parameter") << "delete from tib where vek < :age" << false << qint64(3);
    QTest::newRow("second statement runs nothing") << "delete from tib; delete from tib" << false << qint64(3);
    QTest::newRow("fails while running, atomic")
        << "insert into tib select * from tib union all select 'x', 'y', 'z', abs(-9223372036854775807 - 1), 0"
        << false << qint64(3);
}

inline void RunExecCase(QueryCaseDatabase& db)
{
    QFETCH(QString, sql);
    QFETCH(bool, runs);
    QFETCH(qint64, rowsAfter);
    db.Fresh(querycases::SmallTib);
    TQuery q;
    q.SQL->AddStrings(sql.isEmpty() ? QStringList{} : sql.split(QStringLiteral("\r\n")));
    if (runs)
        q.ExecSQL();
    else
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, q.ExecSQL());
    QVERIFY(!q.Active());
    Session->Close();
    QCOMPARE(db.Count(), rowsAfter);
}

// Close twice, and a new statement closing the result: told once each, the statement kept.
inline void RunClosingCase(QueryCaseDatabase& db)
{
    db.Fresh(querycases::SmallTib);
    TQuery q;
    QSignalSpy changes(&q, &TQuery::ActiveChanged);
    q.Close();  // never opened: nothing happens
    QCOMPARE(changes.count(), 0);
    q.SQL->Add(QStringLiteral("select * from tib"));
    q.Open();
    QCOMPARE(changes.count(), 1);
    q.Close();
    QCOMPARE(changes.count(), 2);
    q.Close();  // closed already: nothing happens, and nothing is told
    QCOMPARE(changes.count(), 2);
    QVERIFY(!q.Active());
    QCOMPARE(q.SQL->Lines(), QStringList{"select * from tib"});  // the statement stays
    q.Open();
    QCOMPARE(changes.count(), 3);
    q.SQL->Clear();  // changing the statement closes the result
    QVERIFY(!q.Active());
    QCOMPARE(changes.count(), 4);
}

// A statement without a result set given to Open: the refresh's open refuses it before it runs;
// Open carries it out, then fails. countAfter: tib's rows once it ran, asked of the sample before.
inline void WithoutResultSetCases()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QString>("countAfter");
    const QString minorsGone = QStringLiteral("select count(*) from tib where vek >= 18");
    QTest::newRow("delete") << "delete from tib where vek < 18" << minorsGone;
    QTest::newRow("delete returning") << "delete from tib where vek < 18 returning *" << minorsGone;
    QTest::newRow("insert returning")
        << "insert into tib (jmeno) values (\"Orvin\") returning jmeno" << "select count(*) + 1 from tib";
    QTest::newRow("create table") << "create table nova (a int)" << "select count(*) from tib";
}

inline void RunWithoutResultSetCase(QueryCaseDatabase& db)
{
    QFETCH(QString, statement);
    QFETCH(QString, countAfter);
    db.Fresh();
    db.LoadSample();
    const qint64 before = db.Count();
    const qint64 after = db.Column(countAfter).value(0).toLongLong();
    TQuery q;
    q.SQL->Add(statement);
    QCOMPARE(querycases::failureOf([&] { q.OpenQueryOnly(); }), NotRunAgain().Message);
    QVERIFY(!q.Active());
    QCOMPARE(db.Count(), before);
    QCOMPARE(querycases::failureOf([&] { q.Open(); }), NoResultSet().Message);
    QVERIFY(!q.Active());
    Session->Close();
    QCOMPARE(db.Count(), after);
    QVERIFY(!Session->InTransaction());
}

// A parameter or a second statement fails before anything runs; that failure and one the
// engine finds point into the query's lines. Open and ExecSQL alike, on the sample.
inline void RefusedWithItsPlaceCases()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("at");  // what the lines hold at the failure's place
    QTest::newRow(":name") << QStringList{"insert into tib (jmeno)", "values (:jmeno)"} << "parametr" << ":jmeno";
    QTest::newRow("$1") << QStringList{"insert into tib (jmeno)", "  values ($1)"} << "parametr" << "$1";
    QTest::newRow("two statements") << QStringList{"insert into tib (jmeno) values (\"x\");", "delete from tib"}
                                    << "jen jeden příkaz" << "delete";
    QTest::newRow("two statements after a quote")
        << QStringList{"delete from tib where jmeno = \"a;b\";", "-- and then", "  delete from tib"}
        << "jen jeden příkaz" << "delete from tib";
    QTest::newRow("a fault the engine finds")
        << QStringList{"delete from tib", "where jmeno = \"Žofie\" and", "  nosuch = 1"} << "nosuch" << "nosuch";
    QTest::newRow("a fault after a character beyond 16 bits")
        << QStringList{"select \"😀\" as a,", "  nosuch from tib"} << "nosuch" << "nosuch";
}

inline void RunRefusedWithItsPlaceCase(QueryCaseDatabase& db)
{
    QFETCH(QStringList, lines);
    QFETCH(QString, message);
    QFETCH(QString, at);
    db.Fresh();
    db.LoadSample();
    for (const bool open : {true, false}) {
        TQuery q;
        q.SQL->AddStrings(lines);
        try {
            open ? q.Open() : q.ExecSQL();
            QFAIL("it ran");
        } catch (const EDatabaseError& e) {
            QVERIFY2(e.Message.contains(message), qPrintable(e.Message));
            QVERIFY2(q.SQL->Text().mid(e.Offset).startsWith(at), qPrintable(QString::number(e.Offset)));
        }
        QVERIFY(!q.Active());
    }
    QVERIFY(!Session->InTransaction());
    Session->Close();
    QCOMPARE(db.Count(), 40);
}

// The dialect both engines speak: LIKE tells capitals, a double-quoted text is a constant,
// texts sort by their bytes. onSample: on the sample tib, else on the names of t.
inline void DialectCases()
{
    QTest::addColumn<bool>("onSample");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("expected");  // the first column, NULL left out
    QTest::newRow("like tells capitals")
        << false << QStringList{"select jmeno from t where jmeno like 'p%' order by jmeno"} << QStringList{"pavel"};
    QTest::newRow("like pattern _") << false << QStringList{"select jmeno from t where jmeno like \"P_t\" order by jmeno"}
                                    << QStringList{"Pat", "Pet"};
    QTest::newRow("binary order") << false << QStringList{"select jmeno from t order by jmeno"}
                                  << QStringList{"Pat", "Pet", "Zdeněk", "pavel", "Čeněk", "Šárka"};
    QTest::newRow("double quotes are text") << false << QStringList{"select \"jmeno\" from t limit 1"}
                                            << QStringList{"jmeno"};
    QTest::newRow("count skips NULL") << false << QStringList{"select count(jmeno) from t"} << QStringList{"6"};
    QTest::newRow("count distinct") << false << QStringList{"select count(distinct (jmeno)) from t"} << QStringList{"6"};
    QTest::newRow("a double-quoted text is a constant")
        << true << QStringList{"select \"jmeno\" from tib where vek = 62"} << QStringList{"jmeno"};
    QTest::newRow("compared with a column")
        << true << QStringList{"select count(*) from tib where jmeno = \"jmeno\""} << QStringList{"0"};
    QTest::newRow("like: small letters") << true << QStringList{"select jmeno from tib where jmeno like \"a%\""}
                                         << QStringList{"adam"};
    QTest::newRow("like: capitals") << true << QStringList{"select jmeno from tib where jmeno like \"A%\" order by jmeno"}
                                    << QStringList{"Adam", "Alena"};
    QTest::newRow("like: one letter") << true << QStringList{"select jmeno from tib where jmeno like \"P_t\" order by jmeno"}
                                      << QStringList{"Pat", "Pet", "Pit"};
    QTest::newRow("a constant across lines") << true << QStringList{"select \"Or", "vin\""} << QStringList{"Or\r\nvin"};
}

inline void RunDialectCase(QueryCaseDatabase& db)
{
    QFETCH(bool, onSample);
    QFETCH(QStringList, lines);
    QFETCH(QStringList, expected);
    db.Fresh(onSample ? QString() : querycases::Names);
    if (onSample)
        db.LoadSample();
    TQuery q;
    q.SQL->AddStrings(lines);
    q.Open();
    QStringList values = querycases::firstColumn(q);
    values.removeAll(QStringLiteral("NULL"));
    QCOMPARE(values, expected);
}

// The crib sheet's examples on the sample tib (lines split at CR LF): queries open with
// rows, first: the first row's first value where it is the same on both engines; changes run,
// leaving tib with tibAfter rows. Each engine compares the rows further as it can.
inline void CribSheetCases()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<bool>("query");
    QTest::addColumn<QString>("first");  // empty: any non-empty result
    QTest::addColumn<qint64>("tibAfter");
    const std::pair<const char*, const char*> queries[] = {
        {"select * from tib", ""},
        {"select jmeno, prijmeni from tib", ""},
        {"select plat/vek as vysledek from tib", ""},
        {"select * from tib where (jmeno like \"P%\")", ""},
        {"select * from tib where (jmeno like \"P_t\")", ""},
        {"select * from tib where (jmeno like \"Voze\")", "Voze"},
        {"select * from tib where (vek = 18)", ""},
        {"select * from tib where (vek < 18)", ""},
        {"select * from tib order by jmeno", ""},  // NULL sorts first on a file, last on a server
        {"select jmeno as jméno from tib", "Petr"},
        {"select avg (vek) from tib", ""},
        {"select max (vek) from tib", "80"},
        {"select min (vek) from tib", "12"},
        {"select * from tib where vek between 50 and 80", ""},
        {"select sum (vek) from tib", ""},
        {"select count (jmeno) from tib", "39"},
        {"select distinct (jmeno) from tib", ""},
        {"select count(distinct (jmeno)) from tib", "34"},
        {"select avg (plat) from tib", ""},
        {"select * from tib\r\nwhere (jmeno like \"%Voze%\")\r\norder by jmeno", "Voze"},
    };
    // A row's name on one line.
    const auto name = [](QString s) { return s.replace(QLatin1String("\r\n"), QLatin1String(" ")).replace(u'\n', u' '); };
    for (const auto& [sql, first] : queries)
        QTest::newRow(qPrintable(name(QString::fromUtf8(sql)))) << QString::fromUtf8(sql) << true
                                                                << QString::fromUtf8(first) << qint64(40);
    const std::pair<const char*, qint64> changes[] = {
        {"delete from tib where (jmeno like \"Voze\")", 39},
        {"delete from tib where (jmeno like \"Voze\") or (jmeno like \"Doze\")", 38},
        {"insert into tib(jmeno,prijmeni,vek,adresa, plat)\nvalues (\"Orvin\", \"Brokel\", 30, \"Praha\"   ,1500)", 41},
        {"delete from tib", 0},
    };
    for (const auto& [sql, after] : changes)
        QTest::newRow(qPrintable(name(QString::fromUtf8(sql)))) << QString::fromUtf8(sql) << false << QString() << after;
}

// Runs the current crib-sheet case on the sample; ran, given the query once it opened or ran,
// compares further as the engine can.
inline void RunCribSheetCase(QueryCaseDatabase& db, const std::function<void(TQuery&)>& ran = {})
{
    QFETCH(QString, statement);
    QFETCH(bool, query);
    QFETCH(QString, first);
    QFETCH(qint64, tibAfter);
    db.Fresh();
    db.LoadSample();
    TQuery q;
    q.SQL->AddStrings(statement.split(QStringLiteral("\r\n")));
    if (query) {
        q.Open();
        const QStringList values = querycases::firstColumn(q);
        QVERIFY(!values.isEmpty());
        if (!first.isEmpty())
            QCOMPARE(values.first(), first);
    } else {
        q.ExecSQL();
    }
    if (ran)
        ran(q);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(!Session->InTransaction());
    q.Close();
    Session->Close();
    QCOMPARE(db.Count(), query ? qint64(40) : tibAfter);
}

// The user's own savepoints inside a transaction keep their meaning.
inline void RunSavepointsCase(QueryCaseDatabase& db)
{
    using querycases::exec;
    db.Fresh(querycases::SmallTib);
    exec(QStringLiteral("begin"));
    exec(QStringLiteral("insert into tib (jmeno) values (\"A\")"));
    exec(QStringLiteral("savepoint s"));
    exec(QStringLiteral("insert into tib (jmeno) values (\"B\")"));
    exec(QStringLiteral("rollback to savepoint s"));
    exec(QStringLiteral("insert into tib (jmeno) values (\"C\")"));
    exec(QStringLiteral("savepoint t"));
    exec(QStringLiteral("insert into tib (jmeno) values (\"D\")"));
    exec(QStringLiteral("release savepoint t"));
    QVERIFY(!querycases::failureOf([] { exec(QStringLiteral("rollback to savepoint nosuch")); }).isEmpty());
    exec(QStringLiteral("insert into tib (jmeno) values (\"E\")"));
    QVERIFY(Session->InTransaction());
    exec(QStringLiteral("commit"));
    QVERIFY(!Session->InTransaction());
    Session->Close();
    QCOMPARE(db.Column(QStringLiteral("select jmeno from tib where vek is null order by jmeno")),
             (QStringList{"A", "C", "D", "E"}));
}

// A result far longer than one read: read on demand, the end found by going there, rows long
// passed read again.
inline void RunCursorCase(QueryCaseDatabase& db)
{
    db.Fresh(QStringLiteral("create table big (n integer); with recursive c(i) as (select 0 union all"
                            " select i + 1 from c where i < 99999) insert into big select i from c"));
    TQuery q;
    q.SQL->Add(QStringLiteral("select n from big"));
    q.Open();
    // Opening read only the first block: the end is not known yet.
    QCOMPARE(q.KnownRecordCount(), qint64(-1));
    QCOMPARE(q.RowAt(50000)->at(0).toLongLong(), 50000);
    q.Last();
    QCOMPARE(q.RecNo(), qint64(99999));
    QCOMPARE(q.KnownRecordCount(), qint64(100000));
    QVERIFY(q.IsLast());
    // Back to rows passed long ago, and beyond the end.
    QCOMPARE(q.RowAt(3)->at(0).toLongLong(), 3);
    QCOMPARE(q.RowAt(100000), nullptr);
    q.MoveTo(10);
    q.MoveBy(-20);
    QCOMPARE(q.RecNo(), qint64(0));
    q.MoveBy(500000);
    QCOMPARE(q.RecNo(), qint64(99999));
}

// A pending read of the shown result does not stand in the way of a change to its table.
inline void RunExecWhileResultOpenCase(QueryCaseDatabase& db)
{
    db.Fresh(QStringLiteral("create table big (n integer); with recursive c(i) as (select 0 union all"
                            " select i + 1 from c where i < 9999) insert into big select i from c"));
    TQuery shown, exec;
    shown.SQL->Add(QStringLiteral("select n from big"));
    shown.Open();
    exec.SQL->Add(QStringLiteral("drop table big"));
    exec.ExecSQL();
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, shown.RowAt(5000));
    shown.Close();
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, shown.Open());
}
