// The practice window while the program works on a PostgreSQL server of the test's own: a
// query task and a change task checked, right and wrong, through the main window's buttons.
#include "PgServer.h"
#include "TestSupport.h"
#include "Unit1.h"
#include "Unit6.h"
#include "db/Session.h"
#include <QDir>
#include <QStandardPaths>

namespace {

const QString Database = QStringLiteral("trida");
const QString Right = QStringLiteral("Správně!");

// The task number serves both as the row in ListBox1 and as the index into Tasks().Tasks, so the
// two lists must keep the same order. The mark is read from the start of the row's text.
bool marked(int task)
{
    return Form6->ListBox1->item(task)->text().startsWith(QStringLiteral("✓"));
}

}  // namespace

class TestPgPracticeWindow : public QObject {
    Q_OBJECT

    PgServer server_;
    MainWindowFixture fixture_;

    // Asks the server through server_ rather than through Session, so a count read here shows what
    // the table holds apart from what the windows display.
    QString psql(const QString& sql) { return server_.Output(sql, Database); }

private slots:
    void initTestCase()
    {
        // Must come before the first init(), which deletes the whole application data directory:
        // in test mode that path is Qt's test location, not the user's own.
        QStandardPaths::setTestModeEnabled(true);
        QUERVO_START_CLASS_SERVER(server_, Database);
    }
    void init()
    {
        // Nothing an earlier test saved there carries over into the next one.
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).removeRecursively();
        fixture_.SetUp();
        QVERIFY2(server_.LoadSample(Database), qPrintable(server_.Error()));
        // The sample is loaded and the session connected before the practice window opens on them.
        Session->SetDatabase(server_.ConnectionString(Database));
        settleFocus();
        Form1->OpenPractice();
        QVERIFY(QTest::qWaitForWindowExposed(Form6));
    }
    void cleanup()
    {
        if (Form6) {
            Form6->Close();
            Application->Release(Form6);
        }
        fixture_.TearDown();
        Session->SetDatabase(QString());
    }

    void queryTaskChecked()
    {
        const int task = FirstPracticeTask(false);
        QVERIFY(task >= 0);
        Form6->ListBox1->SetItemIndex(task);
        QCOMPARE(RunCommands({QStringLiteral("O:select * from tib where vek < 0")}), QStringList{"-"});
        // An empty label would also differ from Right, so it is ruled out first: a wrong answer
        // has to produce a message.
        QVERIFY(!Form6->Label4->text().isEmpty());
        QVERIFY(Form6->Label4->text() != Right);
        QVERIFY(!marked(task));

        // The task's own expected statement is the right answer, so the test holds whichever task
        // comes first.
        QCOMPARE(RunCommands({QStringLiteral("O:") + Form6->Tasks().Tasks.at(task).Expected}), QStringList{"-"});
        QCOMPARE(Form6->Label4->text(), Right);
        QVERIFY(marked(task));
    }

    // A wrong change stays on the server and is told wrong; starting again puts the table back
    // there, and the right change is then told right.
    void changeTaskChecked()
    {
        const int task = FirstPracticeTask(true);
        QVERIFY(task >= 0);
        Form6->ListBox1->SetItemIndex(task);
        const QString count = QStringLiteral("select count(*) from tib");
        // Kept as text from before the delete, to compare with the count after starting again.
        const QString rows = psql(count);

        QCOMPARE(RunCommands({QStringLiteral("O:select * from tib"), QStringLiteral("E:delete from tib")}),
                 (QStringList{"-", "-"}));
        QCOMPARE(psql(count), QStringLiteral("0"));
        QVERIFY(!Form6->Label4->text().isEmpty());
        QVERIFY(Form6->Label4->text() != Right);
        QVERIFY(!marked(task));
        {
            // Has to exist before the click, which may not return until the box is answered.
            BoxWatcher yes(QStringLiteral("Ano"));
            QTest::mouseClick(Form6->Button1, Qt::LeftButton);
            QCOMPARE(yes.seen.size(), 1);
        }
        QCOMPARE(psql(count), rows);

        QCOMPARE(RunCommands({QStringLiteral("E:") + Form6->Tasks().Tasks.at(task).Expected}), QStringList{"-"});
        QCOMPARE(Form6->Label4->text(), Right);
        QVERIFY(marked(task));
        // The right change ran on the restored rows, not on the emptied table.
        QVERIFY(psql(count) != QStringLiteral("0"));
        QVERIFY(!Session->InTransaction());
    }
};

QUERVO_TEST_MAIN(TestPgPracticeWindow)
#include "test_pg_practice_window.moc"
