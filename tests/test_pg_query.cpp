// The query component on a PostgreSQL server of the test's own: results opened, moved through
// and let go of, statements run, the user's transaction, failures, all through TQuery as the
// windows use it.
#include "PgServer.h"
#include "ServerCaseDatabase.h"
#include "TestFolder.h"
#include "db/DBTables.h"
#include "db/Engine.h"
#include "db/Session.h"
#include "db/pg/PgConnection.h"
#include <QFile>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTest>
#include <algorithm>
#include <functional>
#include <memory>

namespace {

const QString Database = QStringLiteral("trida");
// Rows of the large result: several blocks of the cursor's and a part of one.
const qint64 LargeRows = ResultCursor::BlockRows * 10 + 5;
// The statement time limit of this program, in seconds; set before the first statement runs.
const char StatementLimit[] = "2";

// A value as psql shows it and as the component holds it, made comparable: numbers by value.
QString canonical(const QString& psqlCell)
{
    bool number = false;
    const double value = psqlCell.toDouble(&number);
    return number ? QString::number(value, 'g', 17) : psqlCell;
}

QString canonical(const QVariant& value)
{
    if (!value.isValid())
        return QStringLiteral("NULL");
    switch (value.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::Double:
        return QString::number(value.toDouble(), 'g', 17);
    default:
        return value.toString();
    }
}

// Every row of an open query, read through the component as the grid reads it.
QStringList rowsOf(TQuery& q)
{
    QStringList rows;
    for (qint64 i = 0; const ResultCursor::Row* row = q.RowAt(i); ++i) {
        QStringList cells;
        for (const QVariant& value : *row)
            cells << canonical(value);
        rows << cells.join(u'|');
    }
    return rows;
}

QStringList sorted(QStringList list)
{
    std::sort(list.begin(), list.end());
    return list;
}

void exec(const QString& sql)
{
    TQuery q;
    q.SQL->Add(sql);
    q.ExecSQL();
}

// The failure of fn, or an empty message when it succeeded.
QString failureOf(const std::function<void()>& fn)
{
    try {
        fn();
    } catch (const EDatabaseError& e) {
        return e.Message.isEmpty() ? QStringLiteral("(a failure without a message)") : e.Message;
    }
    return {};
}

// A clock for reading on while the program waits: each look at it a second later, so that a
// result reading on lets go before it reads a row.
qint64 fastClock()
{
    static qint64 now = 0;
    return now += 1'000'000'000;
}

}  // namespace

class TestPgQuery : public QObject {
    Q_OBJECT

    PgServer server_;
    ServerCaseDatabase db_{server_, Database};

    QString psql(const QString& sql) { return server_.Output(sql, Database); }
    // psql's rows, one a line, columns joined by |, NULL shown as NULL.
    QStringList psqlRows(const QString& sql)
    {
        QStringList rows;
        const QString out = server_.Output(sql, Database, QStringLiteral("NULL"));
        for (const QString& line : out.split(u'\n', Qt::SkipEmptyParts)) {
            QStringList cells;
            for (const QString& cell : line.split(u'|'))
                cells << canonical(cell);
            rows << cells.join(u'|');
        }
        return rows;
    }
    qint64 tibCount() { return psql(QStringLiteral("select count(*) from tib")).toLongLong(); }
    // What the server shows of the component's one connection: its state, or several lines
    // if it had more than one connection.
    QString ourState()
    {
        return psql(QStringLiteral("select coalesce(state, '?') from pg_stat_activity where application_name = 'quervo'"));
    }
    int ourPid() { return psql(QStringLiteral("select pid from pg_stat_activity where application_name = 'quervo'")).toInt(); }
    // Whether the server runs a statement of ours containing text now.
    bool runs(const QString& text)
    {
        return psql(QStringLiteral("select count(*) from pg_stat_activity where application_name = 'quervo'"
                                   " and state = 'active' and position('%1' in query) > 0")
                        .arg(text))
               != QStringLiteral("0");
    }
    // Whether a statement of ours containing text is in its long wait now, asleep or waiting
    // for a lock: while it is only being prepared it shows as active too, and a cancel that
    // arrives between preparing and running finds nothing to stop.
    bool waitsIn(const QString& text)
    {
        return psql(QStringLiteral("select count(*) from pg_stat_activity where application_name = 'quervo'"
                                   " and state = 'active' and position('%1' in query) > 0"
                                   " and (wait_event = 'PgSleep' or wait_event_type = 'Lock')")
                        .arg(text))
               != QStringLiteral("0");
    }
    // A table of LargeRows rows; the sequence runs counts how often the statement of
    // largeQuery() ran.
    void makeLarge()
    {
        QVERIFY2(psql(QStringLiteral("drop table if exists big; drop sequence if exists runs; create sequence runs;"
                                     " create table big as select i, repeat('x', i % 7) as s from generate_series(1, %1) i")
                          .arg(LargeRows))
                     .isEmpty(),
                 "big not made");
    }
    static QString largeQuery() { return QStringLiteral("select i, s from big where (select nextval('runs')) > 0 order by i"); }
    qint64 largeRuns() { return psql(QStringLiteral("select case when is_called then last_value else 0 end from runs")).toLongLong(); }

private slots:
    void initTestCase()
    {
        qputenv("QUERVO_STATEMENT_LIMIT", StatementLimit);
        QUERVO_START_CLASS_SERVER(server_, Database);
    }
    void cleanupTestCase() { Session->SetDatabase(QString()); }

    void init()
    {
        Session->SetDatabase(server_.ConnectionString(Database));
        QVERIFY2(server_.LoadSample(Database), qPrintable(server_.Error()));
    }
    // A test that failed half way leaves no transaction or stream of ours behind.
    void cleanup()
    {
        Session->SetWaitHooks({});
        Session->SetClock({});
        Session->Close();
    }

    void opensAndExecutes()
    {
        TQuery q;
        q.SQL->Add(QStringLiteral("select jmeno, vek from tib where vek > 50 order by jmeno"));
        q.Open();
        QVERIFY(q.Active());
        QCOMPARE(q.FieldCount(), 2);
        QCOMPARE(q.Fields(0).FieldName, QStringLiteral("jmeno"));
        QCOMPARE(q.RecordCount(), psql(QStringLiteral("select count(*) from tib where vek > 50")).toLongLong());
        q.Close();

        TQuery change;
        change.SQL->Add(QStringLiteral("delete from tib where vek > 50"));
        change.ExecSQL();
        QCOMPARE(psql(QStringLiteral("select count(*) from tib where vek > 50")), QStringLiteral("0"));
    }

    // The cases both engines share, on the server. Each crib-sheet example also gives through
    // the component the rows psql gives, and a change leaves the table as the same change in
    // psql does; psql reads a double-quoted constant as a name, so it gets single quotes.
    void open_data() { OpenCases(); }
    void open() { RunOpenCase(db_); }
    void execSql_data() { ExecCases(); }
    void execSql() { RunExecCase(db_); }
    void closing() { RunClosingCase(db_); }
    void statementWithoutResultSet_data()
    {
        WithoutResultSetCases();
        QTest::newRow("a change inside with")
            << "with gone as (delete from tib where vek < 18 returning *) select * from gone"
            << "select count(*) from tib where vek >= 18";
    }
    void statementWithoutResultSet() { RunWithoutResultSetCase(db_); }
    void dialect_data()
    {
        DialectCases();
        QTest::newRow("a query that locks its rows")
            << true << QStringList{"select jmeno from tib where vek = 62 for update"} << QStringList{"Voze"};
        QTest::newRow("a query that locks them weaker")
            << true << QStringList{"select jmeno from tib where vek = 62 for no key update nowait"} << QStringList{"Voze"};
    }
    void dialect() { RunDialectCase(db_); }
    void cribSheet_data() { CribSheetCases(); }
    void cribSheet()
    {
        QFETCH(QString, statement);
        QFETCH(bool, query);
        const QString forPsql = QString(statement).replace(u'"', u'\'');
        const QStringList expected =
            query ? psqlRows(forPsql) : psqlRows(QStringLiteral("begin;\n%1;\nselect * from tib;\nrollback;").arg(forPsql));
        QVERIFY(!expected.isEmpty() || !query);
        RunCribSheetCase(db_, [&](TQuery& q) {
            if (!query) {
                QCOMPARE(sorted(psqlRows(QStringLiteral("select * from tib"))), sorted(expected));
                return;
            }
            const QStringList got = rowsOf(q);
            QCOMPARE(sorted(got), sorted(expected));
            if (statement.contains(QLatin1String("order by"))) {
                const auto firstColumn = [](const QStringList& rows) {
                    QStringList column;
                    for (const QString& row : rows)
                        column << row.section(u'|', 0, 0);
                    return column;
                };
                QCOMPARE(firstColumn(got), firstColumn(expected));
            }
        });
    }
    void userSavepoints() { RunSavepointsCase(db_); }
    void cursorReadsOnDemand() { RunCursorCase(db_); }
    void execWhileResultOpen() { RunExecWhileResultOpenCase(db_); }

    void refusedWithItsPlace_data() { RefusedWithItsPlaceCases(); }
    void refusedWithItsPlace() { RunRefusedWithItsPlaceCase(db_); }

    // A result of several blocks moved through page by page, as the grid does, with the program
    // waiting for the user between the pages: every row once and in its order, none left out;
    // going back reads the rows kept, without running the statement again; between the moves
    // the server's session is idle, never inside a transaction of the program's. Inside the
    // user's transaction it runs again within the transaction, seeing its changes.
    void movingThroughALargeResult_data()
    {
        QTest::addColumn<bool>("lettingGo");  // reading on while waiting lets go at once
        QTest::addColumn<bool>("inTransaction");  // the user's, which deleted every tenth row
        QTest::newRow("read on while waiting") << false << false;
        QTest::newRow("let go while waiting") << true << false;
        QTest::newRow("let go while waiting, in a transaction") << true << true;
    }
    void movingThroughALargeResult()
    {
        QFETCH(bool, lettingGo);
        QFETCH(bool, inTransaction);
        makeLarge();
        if (lettingGo)
            Session->SetClock(&fastClock);
        QList<qint64> expected;
        for (qint64 i = 1; i <= LargeRows; ++i)
            if (!inTransaction || i % 10 != 0)
                expected << i;
        const QString idle = inTransaction ? QStringLiteral("idle in transaction") : QStringLiteral("idle");
        if (inTransaction) {
            exec(QStringLiteral("begin"));
            exec(QStringLiteral("delete from big where i % 10 = 0"));
        }
        TQuery q;
        q.SQL->Add(largeQuery());
        q.Open();
        QCOMPARE(q.RecNo(), 0);
        QTRY_VERIFY(!Session->IdleWorkPending());
        QCOMPARE(ourState(), idle);
        // The grid's page from the current row on; each row is taken when first shown.
        QList<qint64> seen;
        const qint64 page = 11;
        for (;;) {
            for (qint64 i = seen.size(); i < q.RecNo() + page; ++i)
                if (const ResultCursor::Row* row = q.RowAt(i))
                    seen << row->at(0).toLongLong();
            const qint64 at = q.RecNo();
            q.MoveBy(page);
            QTRY_VERIFY(!Session->IdleWorkPending());
            QCOMPARE(ourState(), idle);
            if (q.RecNo() == at)
                break;
        }
        QCOMPARE(q.RecordCount(), expected.size());
        QCOMPARE(seen, expected);
        QCOMPARE(q.Run(), 0);
        const qint64 runs = largeRuns();
        QVERIFY(lettingGo ? runs > 1 : runs == 1);

        q.First();
        const qint64 last = expected.size() - 1;
        for (const qint64 i : {qint64(0), last / 2, qint64(3), last}) {
            q.MoveTo(i);
            QCOMPARE(q.RowAt(q.RecNo())->at(0).toLongLong(), expected[i]);
            QTRY_VERIFY(!Session->IdleWorkPending());
        }
        QCOMPARE(largeRuns(), runs);
        QCOMPARE(ourState(), idle);
        QCOMPARE(Session->InTransaction(), inTransaction);
    }

    // Another session's change between two moves: a result that runs again to go on either
    // finds the rows it kept and goes on, or starts over as the new run; it never shows a row
    // twice or an old one beside a new one.
    void anotherSessionsChange_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("startsOver");
        QTest::newRow("a row seen changes") << "update big set s = 'changed' where i = 3" << true;
        QTest::newRow("a row seen goes") << "delete from big where i = 3" << true;
        QTest::newRow("a row comes before them") << "insert into big values (0, 'new')" << true;
        QTest::newRow("a row comes after them") << QStringLiteral("insert into big values (%1, 'new')").arg(LargeRows + 1)
                                                << false;
        QTest::newRow("a row not seen yet changes")
            << QStringLiteral("update big set s = 'changed' where i = %1").arg(LargeRows) << false;
    }
    void anotherSessionsChange()
    {
        QFETCH(QString, change);
        QFETCH(bool, startsOver);
        makeLarge();
        Session->SetClock(&fastClock);
        TQuery q;
        q.SQL->Add(largeQuery());
        q.Open();
        q.MoveTo(40);
        QTRY_VERIFY(!Session->IdleWorkPending());
        QVERIFY(psql(change).isEmpty());
        const QString moved = failureOf([&] { q.MoveTo(100); });
        if (startsOver) {
            QCOMPARE(moved, EResultChanged().Message);
            QTRY_COMPARE(q.RecNo(), 0);  // once the failure has unwound: the new run's first row
            QCOMPARE(q.Run(), 1);
        } else {
            QCOMPARE(moved, QString());
            QCOMPARE(q.RecNo(), 100);
            QCOMPARE(q.Run(), 0);
        }
        QTRY_VERIFY(!Session->IdleWorkPending());
        QStringList shown;
        for (qint64 i = 0; const ResultCursor::Row* row = q.RowAt(i); ++i)
            shown << row->at(0).toString() + u'|' + row->at(1).toString();
        QCOMPARE(shown, psql(QStringLiteral("select i, s from big order by i")).split(u'\n'));
    }

    // Two results moved through in turns: each lets go of the other's stream, runs again where
    // it left off, and shows every row once.
    void twoResultsInTurns()
    {
        makeLarge();
        TQuery a, b;
        a.SQL->Add(largeQuery());
        b.SQL->Add(QStringLiteral("select i * 2 from big order by i desc"));
        a.Open();
        b.Open();
        for (const qint64 to : {qint64(40), qint64(90), LargeRows - 1}) {
            a.MoveTo(to);
            b.MoveTo(to);
            QCOMPARE(a.RowAt(a.RecNo())->at(0).toLongLong(), to + 1);
            QCOMPARE(b.RowAt(b.RecNo())->at(0).toLongLong(), (LargeRows - to) * 2);
        }
        QCOMPARE(a.RecordCount(), LargeRows);
        QCOMPARE(b.RecordCount(), LargeRows);
        QCOMPARE(a.Run() + b.Run(), 0);
        QCOMPARE(largeRuns(), 4);  // opened, then run again for each of its moves after one of b's
    }

    // A result let go of by the next command, however far its stream has got (still running,
    // or just sending its last rows): the cancel that stops it never reaches the command.
    void letGoJustBeforeTheNextCommand()
    {
        for (int rows = 17; rows < 400; rows += 3) {
            TQuery q;
            q.SQL->Add(QStringLiteral("select i, repeat('x', 300) from generate_series(1, %1) i").arg(rows));
            q.Open();
            const QString failure = failureOf([] { exec(QStringLiteral("update tib set plat = plat where vek = 62")); });
            QVERIFY2(failure.isEmpty(), qPrintable(QStringLiteral("%1 rows: %2").arg(rows).arg(failure)));
        }
    }

    // The user's transaction: statements that fail inside it fail alone, the rows written before
    // them stay; it ends by the user's statement or by the question at exit.
    void userTransaction_data()
    {
        QTest::addColumn<QString>("end");  // a statement, or "at exit: commit/rollback"
        QTest::addColumn<bool>("kept");
        QTest::newRow("commit") << "commit" << true;
        QTest::newRow("rollback") << "rollback" << false;
        QTest::newRow("end (PostgreSQL's commit)") << "end" << true;
        QTest::newRow("saved at exit") << "at exit: commit" << true;
        QTest::newRow("dropped at exit") << "at exit: rollback" << false;
    }
    void userTransaction()
    {
        QFETCH(QString, end);
        QFETCH(bool, kept);
        QVERIFY(!Session->InTransaction());
        exec(QStringLiteral("begin"));
        QVERIFY(Session->InTransaction());
        exec(QStringLiteral("insert into tib (jmeno) values (\"První\")"));
        // Failing as the server runs it, as it prepares it, and refused before it reaches it.
        QVERIFY(!failureOf([] { exec(QStringLiteral("insert into tib (vek) values (1 / 0)")); }).isEmpty());
        QVERIFY(!failureOf([] { exec(QStringLiteral("insert into nosuch values (1)")); }).isEmpty());
        QVERIFY(!failureOf([] { exec(QStringLiteral("insert into tib (jmeno) values ($1)")); }).isEmpty());
        QVERIFY(!failureOf([] { exec(QStringLiteral("select 1; select 2")); }).isEmpty());
        {
            TQuery failing;
            failing.SQL->Add(QStringLiteral("select nosuch from tib"));
            QVERIFY(!failureOf([&] { failing.Open(); }).isEmpty());
        }
        QVERIFY(Session->InTransaction());
        exec(QStringLiteral("insert into tib (jmeno) values (\"Druhý\")"));
        {
            TQuery mine;
            mine.SQL->Add(QStringLiteral("select jmeno from tib where vek is null order by jmeno"));
            mine.Open();
            QCOMPARE(rowsOf(mine), (QStringList{"Druhý", "První"}));
        }
        QCOMPARE(tibCount(), 40);  // not seen by others before it ends
        QTRY_VERIFY(!Session->IdleWorkPending());
        QCOMPARE(ourState(), QStringLiteral("idle in transaction"));
        // A result whose rows are still coming, as when the window closes while it reads on:
        // the transaction is open all the same.
        TQuery streaming;
        streaming.SQL->Add(QStringLiteral("select i from generate_series(1, %1) i").arg(LargeRows));
        streaming.Open();
        QVERIFY(Session->InTransaction());
        if (end.startsWith(QLatin1String("at exit: ")))
            Session->EndTransaction(end.endsWith(QLatin1String("commit")));
        else
            exec(end);
        QVERIFY(!Session->InTransaction());
        QCOMPARE(tibCount(), kept ? 42 : 40);
        QCOMPARE(ourState(), QStringLiteral("idle"));
    }

    // A commit the server refuses (a deferred check fails) ends the transaction all the same:
    // the failure says its changes are gone.
    void refusedCommit_data()
    {
        QTest::addColumn<bool>("atExit");
        QTest::newRow("commit") << false;
        QTest::newRow("saved at exit") << true;
    }
    void refusedCommit()
    {
        QFETCH(bool, atExit);
        QVERIFY(psql(QStringLiteral("drop table if exists jedinci; create table jedinci (a int unique deferrable initially deferred)"))
                    .isEmpty());
        exec(QStringLiteral("begin"));
        exec(QStringLiteral("insert into tib (jmeno) values (\"První\")"));
        exec(QStringLiteral("insert into jedinci values (1), (1)"));
        int lost = 0;
        const auto forget = qScopeGuard([id = Session->AddTransactionLost([&] { ++lost; })] {
            Session->RemoveTransactionLost(id);
        });
        const QString failure = failureOf([&] {
            if (atExit)
                Session->EndTransaction(true);
            else
                exec(QStringLiteral("commit"));
        });
        QVERIFY2(failure.contains(QStringLiteral("transakce byla vrácena zpět")), qPrintable(failure));
        QCOMPARE(lost, 1);
        QVERIFY(!Session->InTransaction());
        QCOMPARE(tibCount(), 40);
        psql(QStringLiteral("drop table jedinci"));
    }

    // A long statement is cancelled on the server: by Esc (the wait hooks), or by the time
    // limit. Inside the user's transaction it fails alone.
    void longStatementStopped_data()
    {
        QTest::addColumn<QString>("how");  // "Esc" or "limit"
        QTest::addColumn<QString>("command");  // "open", "exec" or "move"
        QTest::addColumn<bool>("inTransaction");
        QTest::newRow("Esc, Otevři") << "Esc" << "open" << false;
        QTest::newRow("Esc, ExecSQL in a transaction") << "Esc" << "exec" << true;
        QTest::newRow("Esc, moving to a row that takes long") << "Esc" << "move" << false;
        QTest::newRow("Esc, moving in a transaction") << "Esc" << "move" << true;
        QTest::newRow("time limit, Otevři") << "limit" << "open" << false;
        QTest::newRow("time limit, ExecSQL in a transaction") << "limit" << "exec" << true;
        QTest::newRow("time limit, ExecSQL waiting for another program's lock") << "limit" << "locked" << false;
        QTest::newRow("Esc, ExecSQL waiting for another program's lock") << "Esc" << "locked" << true;
    }
    void longStatementStopped()
    {
        QFETCH(QString, how);
        QFETCH(QString, command);
        QFETCH(bool, inTransaction);
        if (inTransaction) {
            exec(QStringLiteral("begin"));
            exec(QStringLiteral("insert into tib (jmeno) values (\"Před\")"));
        }
        // A move has no time limit: only Esc stops it. Each row fills the server's send buffer,
        // so that the rows before the slow one come at once.
        TQuery q;
        QString waiting = QStringLiteral("pg_sleep");  // what the server runs meanwhile
        std::unique_ptr<PgConnection> other;  // another program, holding a row of tib locked
        if (command == QLatin1String("move")) {
            q.SQL->Add(QStringLiteral("select i, pg_sleep(case when i = 20 then 30 else 0 end), repeat('x', 10000)"
                                      " from generate_series(1, 40) i"));
            q.Open();
        } else if (command == QLatin1String("locked")) {
            other = std::make_unique<PgConnection>(server_.ConnectionString(Database));
            other->Exec(QStringLiteral("begin"));
            other->Exec(QStringLiteral("select 1 from tib where vek = 62 for update"));
            waiting = QStringLiteral("delete from tib");
            q.SQL->Add(waiting);
        } else {
            q.SQL->Add(QStringLiteral("select pg_sleep(30)"));
        }
        int asked = 0;
        TSession::WaitHooks hooks;
        hooks.KeepPainted = [&] {
            const bool esc = how == QLatin1String("Esc") && waitsIn(waiting);
            asked += esc;
            return esc;
        };
        Session->SetWaitHooks(hooks);
        const QString failure = failureOf([&] {
            if (command == QLatin1String("open"))
                q.Open();
            else if (command == QLatin1String("exec") || command == QLatin1String("locked"))
                q.ExecSQL();
            else
                q.MoveTo(30);
        });
        QVERIFY2(failure.contains(QLatin1String("cancel")), qPrintable(failure));
        QCOMPARE(asked > 0, how == QLatin1String("Esc"));
        QVERIFY(!runs(waiting));
        other.reset();  // its transaction ends, and the lock with it
        Session->SetWaitHooks({});
        QCOMPARE(Session->InTransaction(), inTransaction);
        if (command == QLatin1String("move")) {
            QCOMPARE(q.RecNo(), 0);  // stays where it was
            QCOMPARE(q.RowAt(15)->at(0).toLongLong(), 16);
        }
        exec(QStringLiteral("insert into tib (jmeno) values (\"Po\")"));
        if (inTransaction)
            exec(QStringLiteral("commit"));
        QCOMPARE(psql(QStringLiteral("select string_agg(jmeno, ',' order by jmeno) from tib where vek is null")),
                 inTransaction ? QStringLiteral("Po,Před") : QStringLiteral("Po"));
        QCOMPARE(tibCount(), inTransaction ? 42 : 41);
    }

    // The connection dropped, in the middle of a result or between two commands: the next
    // command fails with a clear error (saying the transaction is gone, where one was open),
    // never running outside the transaction it belonged to; the one after it connects again,
    // and the result goes on from the new connection.
    void droppedConnection_data()
    {
        QTest::addColumn<bool>("inTransaction");
        QTest::addColumn<QString>("when");
        for (const bool inTransaction : {false, true})
            for (const char* when :
                 {"mid-result", "mid-result, then waiting", "mid-result, reading on while waiting", "between commands"})
                QTest::addRow("%s, %s", inTransaction ? "in a transaction" : "without a transaction", when)
                    << inTransaction << QString::fromLatin1(when);
        QTest::newRow("in a transaction, between commands, saved at exit") << true << "between commands, at exit";
    }
    void droppedConnection()
    {
        QFETCH(bool, inTransaction);
        QFETCH(QString, when);
        if (inTransaction) {
            exec(QStringLiteral("begin"));
            exec(QStringLiteral("insert into tib (jmeno) values (\"Před\")"));
        }
        exec(QStringLiteral("select 1"));  // connected, whatever follows
        int lost = 0;
        const auto forget = qScopeGuard([id = Session->AddTransactionLost([&] { ++lost; })] {
            Session->RemoveTransactionLost(id);
        });
        TQuery q;
        // Rows that come faster than the program reads them on, more than the sockets hold.
        const qint64 rows = when.contains(QLatin1String("reading on")) ? 20000 : LargeRows;
        if (!when.startsWith(QLatin1String("between commands"))) {
            q.SQL->Add(QStringLiteral("select i, repeat('x', 500) from generate_series(1, %1) i").arg(rows));
            q.Open();  // its stream stays open: the program has not waited yet
        }
        const int pid = ourPid();
        QVERIFY(pid > 0);
        QCOMPARE(psql(QStringLiteral("select pg_terminate_backend(%1, 10000)").arg(pid)), QStringLiteral("t"));
        if (when.endsWith(QLatin1String("waiting")))
            BackToIdle();  // the result reads on, or lets go of its stream, on the broken connection
        const QString failure = failureOf([&] {
            if (when.endsWith(QLatin1String("at exit")))
                Session->EndTransaction(true);
            else
                exec(QStringLiteral("insert into tib (jmeno) values (\"Po\")"));
        });
        QVERIFY2(failure.contains(QLatin1String("connection")), qPrintable(failure));
        QCOMPARE(failure.contains(QStringLiteral("transakce byla vrácena zpět")), inTransaction);
        QCOMPARE(lost, inTransaction ? 1 : 0);
        QVERIFY(!Session->InTransaction());
        exec(QStringLiteral("insert into tib (jmeno) values (\"Znovu\")"));
        QCOMPARE(psql(QStringLiteral("select string_agg(jmeno, ',') from tib where vek is null")), QStringLiteral("Znovu"));
        QVERIFY(ourPid() != pid);
        BackToIdle();  // a result from a lost transaction is read again meanwhile
        if (q.SQL->Count() > 0) {
            QVERIFY(q.Active());
            q.MoveTo(rows - 1);
            QCOMPARE(q.RowAt(q.RecNo())->at(0).toLongLong(), rows);
        }
    }

    // A server that cannot be reached fails every statement with a clear error that never
    // shows the password given in the address.
    void unreachableServer()
    {
        const QString password = QStringLiteral("s3cret-Pw");
        Session->SetDatabase(QStringLiteral("postgresql://quervo:%1@/trida?host=%2&port=5432")
                                 .arg(password, QLatin1String("%2Fnonexistent-quervo")));
        TQuery q;
        q.SQL->Add(QStringLiteral("select * from tib"));
        for (int attempt = 0; attempt < 2; ++attempt) {
            const QString opened = failureOf([&] { q.Open(); });
            QVERIFY2(opened.contains(QLatin1String("nonexistent-quervo")), qPrintable(opened));
            QVERIFY2(!opened.contains(password), qPrintable(opened));
            QVERIFY(!q.Active());
            const QString executed = failureOf([] { exec(QStringLiteral("delete from tib")); });
            QVERIFY2(executed.contains(QLatin1String("nonexistent-quervo")), qPrintable(executed));
            QVERIFY2(!executed.contains(password), qPrintable(executed));
            QVERIFY(!Session->InTransaction());
        }
        QCOMPARE(tibCount(), 40);
    }

    // A server that takes the connection and never answers: connecting stops by Esc or the time
    // limit, as a statement does, and fails the statement with a clear error.
    void silentServer_data()
    {
        QTest::addColumn<bool>("byEsc");
        QTest::newRow("Esc") << true;
        QTest::newRow("time limit") << false;
    }
    void silentServer()
    {
        QFETCH(bool, byEsc);
        QTcpServer silent;  // its connections wait, unanswered, in the queue the system keeps
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        const QString password = QStringLiteral("s3cret-Pw");
        Session->SetDatabase(QStringLiteral("host=127.0.0.1 port=%1 user=quervo dbname=trida password=%2")
                                 .arg(silent.serverPort())
                                 .arg(password));
        int kept = 0;
        TSession::WaitHooks hooks;
        hooks.KeepPainted = [&] {
            ++kept;
            return byEsc;
        };
        Session->SetWaitHooks(hooks);
        TQuery q;
        q.SQL->Add(QStringLiteral("select * from tib"));
        const QString failure = failureOf([&] { q.Open(); });
        QVERIFY2(failure.contains(QStringLiteral("Připojování k serveru")), qPrintable(failure));
        QVERIFY2(!failure.contains(password), qPrintable(failure));
        QVERIFY(kept > 0);
        QVERIFY(!q.Active());
        QVERIFY(!Session->InTransaction());
    }
};

QTEST_GUILESS_MAIN(TestPgQuery)
#include "test_pg_query.moc"
