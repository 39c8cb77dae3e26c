// The main window's three commands on a PostgreSQL server of the test's own, through its
// buttons: the same cases as on a file, a cell typed into the grid of a table with a key, and a
// server that cannot be reached.
#include "PgServer.h"
#include "StatementCommandCases.h"
#include "TestSupport.h"
#include "Unit1.h"
#include "db/Session.h"
#include "dbctrls/GridModel.h"

namespace {
const QString Database = QStringLiteral("trida");
}

class TestPgStatementCommands : public QObject {
    Q_OBJECT

    PgServer server_;
    MainWindowFixture fixture_;

    QString psql(const QString& sql) { return server_.Output(sql, Database); }

private slots:
    void initTestCase()
    {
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
