// The main window's three commands on a PostgreSQL server of the test's own, through its
// buttons: the same cases as on a file, a cell typed into the grid of a table with a key (also
// while another user holds its row), and a server that cannot be reached.
#include "PgServer.h"
#include "StatementCommandCases.h"
#include "TestSupport.h"
#include "Unit1.h"
#include "db/Session.h"
#include "db/pg/PgConnection.h"
#include "dbctrls/GridModel.h"
#include <QLabel>
#include <QTableView>
#include <QTimer>

namespace {
const QString Database = QStringLiteral("trida");

// The note shown while a command waits for another user's lock; null while none shows.
QLabel* waitSign()
{
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->objectName() == QLatin1String("WaitSign") && window->isVisible())
            return qobject_cast<QLabel*>(window);
    return nullptr;
}
}

class TestPgStatementCommands : public QObject {
    Q_OBJECT

    PgServer server_;
    MainWindowFixture fixture_;

    QString psql(const QString& sql) { return server_.Output(sql, Database); }

private slots:
    void initTestCase()
    {
        qputenv("QUERVO_STATEMENT_LIMIT", "6");  // for a write that waits on another user's lock
        QUERVO_START_CLASS_SERVER(server_, Database);
    }

    // The small tib of the file's cases, on the server; the main window works there.
    void init()
    {
        fixture_.SetUp();
        QCOMPARE(psql(QStringLiteral(
                     "drop table if exists tib; drop table if exists novy; drop table if exists osoby;"
                     "create table tib (jmeno text, prijmeni text, adresa text, vek integer, plat double precision);"
                     "insert into tib values ('Petr', 'Novák', 'Praha', 34, 32500),"
                     " ('Jana', 'Veselá', 'Brno', 16, 4500), ('Voze', 'Marek', 'Zlín', 62, 36100);"
                     "select 'ready'")),
                 QStringLiteral("ready"));
        Session->SetDatabase(server_.ConnectionString(Database));
    }
    void cleanup()
    {
        fixture_.TearDown();
        Session->SetDatabase(QString());
    }

    void commands_data() { StatementCommandCases(); }
    void commands()
    {
        RunStatementCommandCase([this] { return psql(QStringLiteral("select count(*) from tib")).toLongLong(); });
    }

    // A table with a primary key is edited in the grid as on a file; tib, without one, is not.
    void cellTypedIntoTheGrid()
    {
        QCOMPARE(psql(QStringLiteral("create table osoby (id integer primary key, jmeno text, vek integer);"
                                     "insert into osoby values (1, 'Petr', 34), (2, 'Jana', 16); select 'ready'")),
                 QStringLiteral("ready"));
        QCOMPARE(RunCommands({"O:select vek, jmeno from osoby where vek > 20", "G:55"}), (QStringList{"-", "-"}));
        QCOMPARE(psql(QStringLiteral("select vek from osoby where id = 1")), QStringLiteral("55"));
        QCOMPARE(Form1->DBGrid1->Model()->index(0, 0).data().toString(), QStringLiteral("55"));

        QCOMPARE(RunCommands({"O:select * from tib", "G:55"}), (QStringList{"-", "-"}));
        QVERIFY(!Form1->Query1->CanModify());
        QCOMPARE(psql(QStringLiteral("select count(*) from tib where vek = 55")), QStringLiteral("0"));
    }

    // Another user holds the row locked: while the grid's write waits, a note says so and that
    // Esc stops the wait. Stopped by Esc or by the time limit, the message says which (never
    // the server's word on a cancel), and the row keeps what was typed.
    void rowHeldByAnotherUser_data()
    {
        QTest::addColumn<bool>("esc");
        QTest::addColumn<QString>("message");
        QTest::newRow("Esc") << true << "Zastavili jste to dřív, než to doběhlo.";
        QTest::newRow("time limit") << false << "Trvalo to déle, než dovoluje časový limit, a proto se to zastavilo.";
    }
    void rowHeldByAnotherUser()
    {
        QFETCH(bool, esc);
        QFETCH(QString, message);
        QCOMPARE(psql(QStringLiteral("create table osoby (id integer primary key, jmeno text);"
                                     "insert into osoby values (1, 'Petr'), (2, 'Jana'); select 'ready'")),
                 QStringLiteral("ready"));
        QCOMPARE(RunCommands({"O:select jmeno from osoby where id = 1"}), QStringList{"-"});
        PgConnection other(server_.ConnectionString(Database));
        other.Exec(QStringLiteral("begin"));
        other.Exec(QStringLiteral("select 1 from osoby where id = 1 for update"));
        QStringList notes;
        QTimer watch;  // runs while the windows are kept painted during the wait
        watch.callOnTimeout([&] {
            if (QLabel* sign = waitSign()) {
                if (notes.isEmpty())
                    notes << sign->text();
                if (esc)
                    QTest::keyClick(Form1->DBGrid1->View(), Qt::Key_Escape);
            }
        });
        watch.start(20);
        QCOMPARE(RunCommands({"G:Ema"}), QStringList{message});
        watch.stop();
        QCOMPARE(notes.size(), 1);
        QVERIFY2(notes[0].contains(QStringLiteral("uživatel databáze právě drží řádek"))
                     && notes[0].contains(QStringLiteral("klávesou Esc")),
                 qPrintable(notes[0]));
        QVERIFY(!waitSign());
        QCOMPARE(Form1->Query1->State(), TDataSetState::dsEdit);
        QCOMPARE(Form1->DBGrid1->Model()->index(0, 0).data().toString(), QStringLiteral("Ema"));
        other.Exec(QStringLiteral("rollback"));
        QCOMPARE(psql(QStringLiteral("select jmeno from osoby where id = 1")), QStringLiteral("Petr"));
        Form1->Query1->Cancel();
    }

    void unreachableServerMeansMessageA()
    {
        Session->SetDatabase(QStringLiteral("host=%1/nothing-here user=quervo dbname=trida password=tajne")
                                 .arg(server_.SocketDir()));
        QCOMPARE(RunCommands({"O:select * from tib", "E:delete from tib", "Z"}), (QStringList{"A", "A", "-"}));
        QCOMPARE(psql(QStringLiteral("select count(*) from tib")), QStringLiteral("3"));
    }
};

QUERVO_TEST_MAIN(TestPgStatementCommands)
#include "test_pg_statement_commands.moc"
