// The three commands of the main window, driven through its buttons on a real database file:
// the states of the shown query, every failure and its message, and what the table holds after.
#include "StatementCommandCases.h"
#include "TestSupport.h"
#include "Unit1.h"
#include "dbctrls/GridModel.h"
#include "db/Session.h"
#include <QTableView>

// Clicks and types in the main window as a user would, then compares the message boxes, the state
// of Query1, the rows in DBGrid1 and the table itself. The fixture is set up before and torn down
// after each test or data row, so every case starts afresh. RunCommands plays a list of steps and
// returns a message letter for each, while single cases fill Memo1 and click Button4. Where the
// table is checked afterwards, Session is closed first and the data is read through the fixture's
// folder.
class TestStatementCommands : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void commands_data();
    void commands();
    void refreshNeverChangesData_data();
    void refreshNeverChangesData();
    void errorMessageBox();
    void openTwiceStartsAtFirstRow();
    void gridShowsFieldsAndValues();
    void noDatabaseMeansMessageA();
    void engineFailureWhileScrollingShowsDefaultBox();

private:
    MainWindowFixture fixture_;
};

void TestStatementCommands::init()
{
    fixture_.SetUp();
}

void TestStatementCommands::cleanup()
{
    fixture_.TearDown();
}

void TestStatementCommands::commands_data()
{
    StatementCommandCases();
}

void TestStatementCommands::commands()
{
    RunStatementCommandCase([this] {
        Session->Close();
        return fixture_.Folder().Count();
    });
}

void TestStatementCommands::refreshNeverChangesData_data()
{
    // The prefix picks the command: O: gives the statement to open, E: gives it to the command
    // that changes data.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("messages");  // per step: "A" or "-" for none
    QTest::addColumn<bool>("openAfter");
    QTest::addColumn<QStringList>("tableRows");  // jmeno:vek of every row of tib, in rowid order

    const QStringList before{"Petr:34", "Jana:16", "Voze:62"};
    const QString insertNew = QStringLiteral("E:insert into tib(jmeno) values ('Nový')");
    // The query held from the first step is a delete of the very row the second step inserts. Run
    // again as a refresh, it would remove that row. A null vek shows as nothing after the colon.
    QTest::newRow("delete given to open does not take the insert back")
        << QStringList{"O:delete from tib where jmeno='Nový'", insertNew} << QStringList{"A", "A"} << false
        << (before + QStringList{"Nový:"});
    // Two more commands follow the insert, so each refresh that ran it again would add another
    // Nový.
    QTest::newRow("insert returning given to open is inserted once")
        << QStringList{"O:insert into tib(jmeno) values ('Nový') returning *", "E:update tib set vek = 1 where rowid = 1",
                       "E:delete from tib where jmeno = 'Jana'"}
        << QStringList{"A", "A", "A"} << false << QStringList{"Petr:1", "Voze:62", "Nový:"};
    // Petr goes from 34 to 35 once; a repeat after the insert would make it 36.
    QTest::newRow("update given to open is not repeated")
        << QStringList{"O:update tib set vek = vek + 1 where jmeno = 'Petr'", insertNew} << QStringList{"A", "A"}
        << false << QStringList{"Petr:35", "Jana:16", "Voze:62", "Nový:"};
    QTest::newRow("a select still refreshes")
        << QStringList{"O:select jmeno from tib", insertNew} << QStringList{"-", "-"} << true
        << (before + QStringList{"Nový:"});
}

void TestStatementCommands::refreshNeverChangesData()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, messages);
    QFETCH(bool, openAfter);
    QFETCH(QStringList, tableRows);
    QCOMPARE(RunCommands(steps), messages);
    QCOMPARE(Form1->Query1->Active(), openAfter);
    // The select has no condition, so after the refresh the grid must show all four rows of the
    // table. A closed query shows none.
    QCOMPARE(Form1->DBGrid1->Model()->rowCount(), openAfter ? tableRows.size() : 0);
    Session->Close();
    // In SQL a null joined with || makes the whole result null, hence the ifnull.
    QCOMPARE(fixture_.Folder().Column("select jmeno || ':' || ifnull(vek, '') from tib order by rowid"), tableRows);
}

void TestStatementCommands::errorMessageBox()
{
    // Made before the click, so that it is already watching when the box opens.
    BoxWatcher watcher;
    Form1->Memo1->setPlainText("selec");
    QTest::mouseClick(Form1->Button4, Qt::LeftButton);
    QCOMPARE(watcher.seen.size(), 1);
    QCOMPARE(watcher.seen[0].title, QStringLiteral("Error"));
    QCOMPARE(watcher.seen[0].text, TextA);
    QCOMPARE(watcher.seen[0].icon, QMessageBox::Critical);
    QCOMPARE(watcher.seen[0].buttons, QStringList{"OK"});
    // The failed statement is what Query1 now holds.
    QCOMPARE(Form1->Query1->SQL->Lines(), QStringList{"selec"});
}

void TestStatementCommands::openTwiceStartsAtFirstRow()
{
    Form1->Memo1->setPlainText("select * from tib");
    QTest::mouseClick(Form1->Button4, Qt::LeftButton);
    Form1->DBGrid1->setFocus();
    QTest::keyClick(Form1->DBGrid1, Qt::Key_Down);
    QTest::keyClick(Form1->DBGrid1, Qt::Key_Down);
    // RecNo counts from 0, so two steps down from the first row give 2.
    QCOMPARE(Form1->Query1->RecNo(), qint64(2));
    BackToIdle();  // another program writes while the user looks
    fixture_.Folder().Exec("update tib set jmeno = 'Nový' where jmeno = 'Petr'");
    QTest::mouseClick(Form1->Button4, Qt::LeftButton);
    // Opening again returns to the first row and reads the table anew; the name written in between
    // proves the rows are not the old ones.
    QCOMPARE(Form1->Query1->RecNo(), qint64(0));
    QCOMPARE(Form1->DBGrid1->Model()->index(0, 0).data().toString(), QStringLiteral("Nový"));
}

void TestStatementCommands::gridShowsFieldsAndValues()
{
    Form1->Memo1->setPlainText("select jmeno, vek, plat, plat/vek as vysledek from tib where vek > 30");
    QTest::mouseClick(Form1->Button4, Qt::LeftButton);
    GridModel* m = Form1->DBGrid1->Model();
    QStringList titles;
    for (int c = 0; c < m->columnCount(); ++c)
        titles << m->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    QCOMPARE(titles, (QStringList{"jmeno", "vek", "plat", "vysledek"}));
    QCOMPARE(m->index(0, 0).data().toString(), QStringLiteral("Petr"));
    QCOMPARE(m->index(0, 1).data().toString(), QStringLiteral("34"));
    QCOMPARE(m->index(0, 2).data().toString(), QStringLiteral("32500"));
    // Jana's 16 fails the condition, so the second row is Voze: 36100 / 62 gives 582.258064516129
    // to 15 digits, not the whole number 582.
    QCOMPARE(m->index(1, 3).data().toString(), QString::number(36100.0 / 62, 'g', 15));
}

void TestStatementCommands::noDatabaseMeansMessageA()
{
    QFile::remove(fixture_.Folder().DatabasePath());
    // Closing makes the next command open the database again, now without its file.
    Session->Close();
    QCOMPARE(RunCommands({"O:select * from tib", "E:delete from tib", "Z"}), (QStringList{"A", "A", "-"}));
    // SQLite by default creates a database file it does not find, so a failed command could still
    // leave an empty one behind.
    QVERIFY(!QFile::exists(fixture_.Folder().DatabasePath()));
}

void TestStatementCommands::engineFailureWhileScrollingShowsDefaultBox()
{
    // The grid must still have rows to read when the table is dropped, or the jump to the end
    // would meet no failure.
    fixture_.Folder().Exec("create table big (n integer); with recursive c(i) as (select 1 union all select i + 1 from c"
                  " where i < 5000) insert into big select i from c");
    Form1->Memo1->setPlainText("select n from big");
    QTest::mouseClick(Form1->Button4, Qt::LeftButton);
    // The table goes away behind the shown result's back.
    Form1->Query2->SQL->Add("drop table big");
    Form1->Query2->ExecSQL();
    BoxWatcher watcher;
    // Ctrl+End asks for the last row and so forces the reading of rows not yet fetched.
    QTest::keyClick(Form1->DBGrid1, Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(watcher.seen.size(), 1);
    QCOMPARE(watcher.seen[0].title, Application->Title());
    QCOMPARE(watcher.seen[0].icon, QMessageBox::Critical);
    QVERIFY(watcher.seen[0].text.endsWith(u'.'));
    // The text is not the fixed message for a failed statement, and the title above is the
    // application's, not "Error".
    QVERIFY(watcher.seen[0].text != TextA);
    // The rows already shown stay, and the commands still work.
    QCOMPARE(Form1->DBGrid1->Model()->index(0, 0).data().toString(), QStringLiteral("1"));
    QCOMPARE(RunCommands({"O:select * from tib"}), QStringList{"-"});
    QCOMPARE(Form1->DBGrid1->Model()->rowCount(), 3);
}

QUERVO_TEST_MAIN(TestStatementCommands)
#include "test_statement_commands.moc"
