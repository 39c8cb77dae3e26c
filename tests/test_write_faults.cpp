// What the user typed reaches the table whole and in its own row, whatever else moves the grid
// meanwhile (the wheel, the scroll bar and its repeat timer, a question box taking the focus),
// and what the program does with a transaction the user began when a statement is stopped or
// the program ends. Checked through the real main window, and the file through a connection of
// its own.
#include "TestSupport.h"
#include "Unit1.h"
#include "dbctrls/GridEditor.h"
#include "dbctrls/GridModel.h"
#include "db/Session.h"
#include "shell/ShellApi.h"
#include <QApplication>
#include <QClipboard>
#include <QScopeGuard>
#include <QLineEdit>
#include <QScrollBar>
#include <QTableView>
#include <QWheelEvent>
#include <sqlite3.h>

namespace {

QLineEdit* editor()
{
    return Form1->DBGrid1->Editor()->Current();
}

// One notch of the mouse wheel over the grid's rows.
void wheel(int notches)
{
    QWidget* viewport = Form1->DBGrid1->View()->viewport();
    const QPointF at(viewport->width() / 2.0, viewport->height() / 2.0);
    QWheelEvent event(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, -120 * notches), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &event);
}

}  // namespace

class TestWriteFaults : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void editorClosesIntoItsOwnRow_data();
    void editorClosesIntoItsOwnRow();
    void deletingANewRowDropsOnlyIt_data();
    void deletingANewRowDropsOnlyIt();
    void longCellsKeepTheirLength();
    void longCellChangedElsewhereNotEdited();
    void changedResultShownAgainFromItsFirstRow();
    void scrollBarTellsTheSizeOnceReadOn();
    void pastedTextCheckedAsTyped_data();
    void pastedTextCheckedAsTyped();
    void scrollBarWaitsForARunningStatement();
    void openTransactionAskedAtExit();
    void failedCommitAtExitKeepsRunning();

private:
    void open(const QString& sql);
    void goTo(int row, int column);
    QStringList table(const QString& column);
    MainWindowFixture fixture_;
    int beeps_ = 0;
};

void TestWriteFaults::init()
{
    fixture_.SetUp();
    fixture_.Folder().Exec("with recursive c(i) as (select 4 union all select i + 1 from c where i < 40)"
                           " insert into tib select 'J' || i, 'P' || i, 'A' || i, 20 + i, 1000 * i from c");
    beeps_ = 0;
    SetBeepHook([this](unsigned) { ++beeps_; });
}

void TestWriteFaults::cleanup()
{
    SetBeepHook({});
    fixture_.TearDown();
}

void TestWriteFaults::open(const QString& sql)
{
    Form1->Memo1->setPlainText(sql);
    QTest::mouseClick(Form1->Button4, Qt::LeftButton);
    QVERIFY(Form1->Query1->Active());
    Form1->DBGrid1->setFocus();
    QTRY_VERIFY(Form1->DBGrid1->View()->hasFocus());
}

void TestWriteFaults::goTo(int row, int column)
{
    PressKey(Qt::Key_Home, Qt::ControlModifier);
    for (int i = 0; i < row; ++i)
        PressKey(Qt::Key_Down);
    PressKey(Qt::Key_Home);
    for (int i = 0; i < column; ++i)
        PressKey(Qt::Key_Right);
    QCOMPARE(Form1->Query1->RecNo(), qint64(row));
    QCOMPARE(Form1->DBGrid1->SelectedIndex(), column);
}

QStringList TestWriteFaults::table(const QString& column)
{
    return fixture_.Folder().Column(QStringLiteral("select %1 from tib order by rowid").arg(column));
}

void TestWriteFaults::editorClosesIntoItsOwnRow_data()
{
    QTest::addColumn<QString>("mover");
    QTest::addColumn<QString>("typed");
    for (const char* mover : {"wheel", "scroll bar", "click"})
        for (const char* typed : {"", "X"})
            QTest::addRow("%s, %s", mover, *typed ? "typed" : "nothing typed") << mover << typed;
}

void TestWriteFaults::editorClosesIntoItsOwnRow()
{
    QFETCH(QString, mover);
    QFETCH(QString, typed);
    open("select * from tib");
    const QStringList before = table("adresa");
    goTo(2, 2);
    PressKey(Qt::Key_F2);
    QVERIFY(editor());
    TypeText(typed);
    // The current row moves while the editor is open; the editor's text belongs to row 2.
    if (mover == "wheel") {
        wheel(1);
    } else if (mover == "scroll bar") {
        Form1->DBGrid1->VertScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    } else {
        QTableView* view = Form1->DBGrid1->View();
        const int row = Form1->DBGrid1->CurrentWindowRow() + 1;
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(row, 2)).center());
    }
    QTRY_VERIFY(!editor());
    QCOMPARE(Form1->Query1->RecNo(), qint64(3));
    PressKey(Qt::Key_Down);
    QStringList expected = before;
    expected[2] += typed;
    QCOMPARE(table("adresa"), expected);
    QCOMPARE(Form1->Query1->State(), TDataSetState::dsBrowse);
}

void TestWriteFaults::deletingANewRowDropsOnlyIt_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("newRowStays");
    QTest::newRow("OK") << "OK" << false;
    QTest::newRow("Cancel") << "Cancel" << true;
}

void TestWriteFaults::deletingANewRowDropsOnlyIt()
{
    QFETCH(QString, answer);
    QFETCH(bool, newRowStays);
    open("select * from tib");
    const QStringList before = table("jmeno");
    goTo(1, 0);
    PressKey(Qt::Key_Insert);
    QCOMPARE(Form1->Query1->State(), TDataSetState::dsInsert);
    BoxWatcher watcher(answer);
    PressKey(Qt::Key_Delete, Qt::ControlModifier);
    QCOMPARE(watcher.seen.size(), 1);
    QCOMPARE(watcher.seen[0].text, QStringLiteral("Delete record?"));
    // No real row was deleted, whatever the box did to the focus.
    QCOMPARE(table("jmeno"), before);
    QTRY_VERIFY(Form1->DBGrid1->View()->hasFocus());
    QCOMPARE(Form1->Query1->State(), newRowStays ? TDataSetState::dsInsert : TDataSetState::dsBrowse);
    QCOMPARE(Form1->Query1->RecNo(), qint64(1));
    QCOMPARE(Form1->DBGrid1->Model()->index(1, 0).data().toString(), newRowStays ? QString() : before[1]);
}

void TestWriteFaults::longCellsKeepTheirLength()
{
    fixture_.Folder().Exec("update tib set adresa = printf('%.40012c', 'a') where rowid = 1");
    open("select * from tib");
    goTo(0, 2);
    // Opened and closed without a change: nothing is written.
    PressKey(Qt::Key_F2);
    QVERIFY(editor());
    PressKey(Qt::Key_Return);
    PressKey(Qt::Key_Down);
    QCOMPARE(table("length(adresa)").first(), QStringLiteral("40012"));
    QCOMPARE(Form1->Query1->State(), TDataSetState::dsBrowse);
    // A change writes the whole text.
    goTo(0, 2);
    PressKey(Qt::Key_F2);
    TypeText("b");
    PressKey(Qt::Key_Return);
    PressKey(Qt::Key_Down);
    QCOMPARE(table("length(adresa)").first(), QStringLiteral("40013"));
    QCOMPARE(table("substr(adresa, -2)").first(), QStringLiteral("ab"));
}

void TestWriteFaults::longCellChangedElsewhereNotEdited()
{
    // The grid shows the start of a long cell; another program changes that start meanwhile.
    fixture_.Folder().Exec("update tib set adresa = printf('%.5000c', 'a') where rowid = 1");
    open("select * from tib");
    goTo(0, 2);
    const GridModel* model = Form1->DBGrid1->Model();
    QCOMPARE(model->DisplayText(0, 2), QString(PreviewChars, u'a'));
    BackToIdle();
    fixture_.Folder().Exec("update tib set adresa = 'b' || substr(adresa, 2) where rowid = 1");
    {
        // The editor does not open on a value the grid did not show; the row shows anew.
        BoxWatcher watcher;
        PressKey(Qt::Key_F2);
        QTRY_COMPARE(watcher.seen.size(), 1);
        QCOMPARE(watcher.seen[0].text, QStringLiteral("Řádek mezitím změnil jiný program."));
        QVERIFY(!editor());
        QCOMPARE(model->DisplayText(0, 2).front(), u'b');
    }
    // Now it does, on the whole value as the table holds it.
    PressKey(Qt::Key_F2);
    QVERIFY(editor());
    QCOMPARE(editor()->text().size(), 5000);
    QCOMPARE(editor()->text().front(), u'b');
    PressKey(Qt::Key_Escape);
    QCOMPARE(table("substr(adresa, 1, 2) || length(adresa)").first(), QStringLiteral("ba5000"));
}

void TestWriteFaults::changedResultShownAgainFromItsFirstRow()
{
    // A sorted result let go of before its end, its first rows deleted by another program:
    // going on says the result changed, and the grid shows the new run from its first row.
    fixture_.Folder().Exec("create table many (n integer); with recursive c(i) as (select 1 union all"
                           " select i + 1 from c where i < 2000) insert into many select i from c");
    qint64 now = 0;
    Session->SetClock([&now] { return now += 1'000'000'000; });  // reading on stops at its first look
    const auto restore = qScopeGuard([] { Session->SetClock({}); });
    open("select n from many order by n desc");
    const GridModel* model = Form1->DBGrid1->Model();
    QCOMPARE(model->DisplayText(0, 0), QStringLiteral("2000"));
    BackToIdle();
    QVERIFY(!Session->IdleWorkPending());
    fixture_.Folder().Exec("delete from many where n > 1995");
    {
        BoxWatcher watcher;
        PressKey(Qt::Key_End, Qt::ControlModifier);
        QTRY_COMPARE(watcher.seen.size(), 1);
        QCOMPARE(watcher.seen[0].text, QStringLiteral("Výsledek se od přečtení změnil, a proto se ukazuje znovu od prvního řádku."));
        QTRY_COMPARE(model->DisplayText(0, 0), QStringLiteral("1995"));
        QCOMPARE(Form1->Query1->RecNo(), qint64(0));
    }
    // The new run goes on as one.
    PressKey(Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(Form1->Query1->RecNo(), qint64(1994));
}

void TestWriteFaults::scrollBarTellsTheSizeOnceReadOn()
{
    // A sorted result reads on to its end while the user looks at its first screen: the scroll
    // bar turns from three places to one a row without a key pressed.
    fixture_.Folder().Exec("create table many (n integer); with recursive c(i) as (select 1 union all"
                           " select i + 1 from c where i < 2000) insert into many select i from c");
    open("select n from many order by n desc");
    QTRY_VERIFY(Form1->DBGrid1->VertScrollBar()->maximum() > 2);
    QCOMPARE(Form1->Query1->KnownRecordCount(), qint64(2000));
    QCOMPARE(Form1->Query1->RecNo(), qint64(0));
}

void TestWriteFaults::pastedTextCheckedAsTyped_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("stored");  // what the first row holds afterwards
    QTest::addColumn<bool>("refused");
    QTest::newRow("letters into an integer") << 3 << "12abc" << "34" << true;
    QTest::newRow("nan into a real") << 4 << "nan" << "32500.0" << true;
    QTest::newRow("inf into a real") << 4 << "inf" << "32500.0" << true;
    QTest::newRow("a number into a real") << 4 << "1.5e3" << "1500.0" << false;
    QTest::newRow("letters into text") << 0 << "Jan" << "Jan" << false;
    // One line shows what it holds: line breaks become spaces.
    QTest::newRow("lines into text") << 0 << "line1\nline2\r\nline3\u2028line4" << "line1 line2 line3 line4" << false;
    QTest::newRow("a number and a line break") << 3 << "42\n" << "34" << true;
}

void TestWriteFaults::pastedTextCheckedAsTyped()
{
    QFETCH(int, column);
    QFETCH(QString, pasted);
    QFETCH(QString, stored);
    QFETCH(bool, refused);
    const QStringList names{"jmeno", "prijmeni", "adresa", "vek", "plat"};
    open("select * from tib");
    goTo(0, column);
    PressKey(Qt::Key_F2);
    QVERIFY(editor());
    editor()->selectAll();
    QApplication::clipboard()->setText(pasted);
    PressKey(Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(beeps_, refused ? 1 : 0);
    PressKey(Qt::Key_Return);
    PressKey(Qt::Key_Down);
    QCOMPARE(table(names[column]).first(), stored);
}

void TestWriteFaults::scrollBarWaitsForARunningStatement()
{
    // A result whose end is far: reaching it keeps the windows painted meanwhile, and the scroll
    // bar's repeat timer goes on firing then.
    open("with recursive c(i) as (select 1 union all select i + 1 from c where i < 2000000) select i from c");
    QScrollBar* bar = Form1->DBGrid1->VertScrollBar();
    int firedWhileRunning = 0;
    QTimer repeat;
    connect(&repeat, &QTimer::timeout, bar, [&] {
        firedWhileRunning += Session->Pumping() ? 1 : 0;
        bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    });
    repeat.start(10);
    PressKey(Qt::Key_End, Qt::ControlModifier);
    repeat.stop();
    QVERIFY(firedWhileRunning > 0);
    // Nothing reached the statement while it ran: the end is where it is, and every row is the
    // one of its place.
    TQuery* q = Form1->Query1;
    QCOMPARE(q->RecNo(), qint64(1999999));
    QCOMPARE(q->RowAt(1999999)->at(0).toLongLong(), qlonglong(2000000));
    QVERIFY(!q->RowAt(2000000));
    for (qint64 i : {0, 1, 2, 17, 1000})
        QCOMPARE(q->RowAt(i)->at(0).toLongLong(), qlonglong(i + 1));
}

void TestWriteFaults::openTransactionAskedAtExit()
{
    QCOMPARE(RunCommands({"O:select * from tib", "E:begin", "E:update tib set vek = 1 where rowid = 1"}),
             (QStringList{"-", "-", "-"}));
    QVERIFY(Session->InTransaction());
    {
        // Cancel keeps the program running, with the transaction, by either way out.
        BoxWatcher watcher(QStringLiteral("Storno"));
        Form1->Zavt1->trigger();
        QVERIFY(!Application->Terminated());
        Form1->close();
        QVERIFY(Form1->isVisible());
        QCOMPARE(watcher.seen.size(), 2);
        for (const SeenBox& box : watcher.seen) {
            QCOMPARE(box.title, QStringLiteral("Confirm"));
            QCOMPARE(box.icon, QMessageBox::Question);
            QStringList buttons = box.buttons;
            buttons.sort();
            QCOMPARE(buttons, (QStringList{"Ano", "Ne", "Storno"}));
        }
        QVERIFY(Session->InTransaction());
    }
    {
        // No rolls the transaction back.
        BoxWatcher watcher(QStringLiteral("Ne"));
        QVERIFY(Application->QueryEnd());
        QCOMPARE(watcher.seen.size(), 1);
        QVERIFY(!Session->InTransaction());
        QCOMPARE(table("vek").first(), QStringLiteral("34"));
    }
    QCOMPARE(RunCommands({"E:begin", "E:update tib set vek = 2 where rowid = 1"}), (QStringList{"-", "-"}));
    {
        // Yes commits it.
        BoxWatcher watcher(QStringLiteral("Ano"));
        QVERIFY(Application->QueryEnd());
        QVERIFY(!Session->InTransaction());
        QCOMPARE(table("vek").first(), QStringLiteral("2"));
    }
    // Without a transaction nothing is asked; a grid write is no transaction left open.
    BoxWatcher none;
    QVERIFY(Application->QueryEnd());
    QCOMPARE(none.seen.size(), 0);
}

void TestWriteFaults::failedCommitAtExitKeepsRunning()
{
    // ExecSQL does its work, then reopening Query1, which holds no statement yet, fails.
    QCOMPARE(RunCommands({"E:begin", "E:update tib set vek = 3 where rowid = 1"}), (QStringList{"A", "A"}));
    QVERIFY(Session->InTransaction());
    // Another program reads meanwhile, so the commit cannot finish.
    sqlite3* other = nullptr;
    QCOMPARE(sqlite3_open(fixture_.Folder().DatabasePath().toUtf8().constData(), &other), SQLITE_OK);
    QCOMPARE(sqlite3_exec(other, "begin; select count(*) from tib", nullptr, nullptr, nullptr), SQLITE_OK);
    BoxWatcher watcher(QStringLiteral("Ano"));
    QVERIFY(!Application->QueryEnd());
    QCOMPARE(watcher.seen.size(), 2);
    QCOMPARE(watcher.seen[1].icon, QMessageBox::Critical);
    // A Czech sentence first; the engine's own words only below it.
    QCOMPARE(watcher.seen[1].text,
             QStringLiteral("S databází právě pracuje jiný program nebo uživatel.\nHlášení databáze: database is locked."));
    QVERIFY(Session->InTransaction());
    sqlite3_exec(other, "commit", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    QVERIFY(Application->QueryEnd());
    QCOMPARE(table("vek").first(), QStringLiteral("3"));
}

QUERVO_TEST_MAIN(TestWriteFaults)
#include "test_write_faults.moc"
