// Editing a live result through the main window's grid, as a user does it with the keyboard,
// checked against the database file afterwards.
#include "TestSupport.h"
#include <QRegularExpression>
#include "Unit1.h"
#include "dbctrls/GridEditor.h"
#include "dbctrls/GridModel.h"
#include "shell/ShellApi.h"
#include <QApplication>
#include <QLineEdit>
#include <QTableView>

namespace {

// Reads through the grid's model, so it gives the text the user sees, unposted typing included.
// Rows are numbered from 0. A null value and an empty text both come back as an empty string here,
// so checks for NULL go through table() instead.
QString cell(int row, int column)
{
    return Form1->DBGrid1->Model()->index(row, column).data().toString();
}

// Tells an open cell editor by the keyboard focus alone: the editor is a QLineEdit, and it counts
// as open while it holds the focus.
bool editorOpen()
{
    return qobject_cast<QLineEdit*>(QApplication::focusWidget()) != nullptr;
}

}  // namespace

class TestGridEditing : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void editThenMoveWritesRow();
    void escapeOnceThenTwice();
    void insertAppendAndDropUnchanged();
    void typingIntoEmptyResultAddsRow();
    void deleteAsksFirst();
    void refusedCharactersBeep();
    void refusedWriteShowsErrorBox();
    void clearingStoresNull();
    void commandsDropUnpostedChanges_data();
    void commandsDropUnpostedChanges();

private:
    // These helpers stand outside the private slots section because Qt Test runs each private slot
    // as a test of its own.
    void open(const QString& sql);
    void goToColumn(int column);
    QStringList table(const QString& columns = QStringLiteral("jmeno"));
    MainWindowFixture fixture_;
};

void TestGridEditing::init()
{
    fixture_.SetUp();
}

// Runs after each test and each data row, also when a check failed and the test returned early.
void TestGridEditing::cleanup()
{
    // The hook set in refusedCharactersBeep() refers to a counter on that test's stack. It is
    // taken away before the window is torn down, so that a late beep can't write to a variable
    // that is gone.
    SetBeepHook({});
    fixture_.TearDown();
}

// Goes the user's way: the SQL into the memo, a click on the button, then the focus to the grid. A
// failed check in here leaves only this helper, and the calling test runs on, so look at the first
// failure reported.
void TestGridEditing::open(const QString& sql)
{
    Form1->Memo1->setPlainText(sql);
    QTest::mouseClick(Form1->Button4, Qt::LeftButton);
    QVERIFY(Form1->Query1->Active());
    Form1->DBGrid1->setFocus();
    // The focus may arrive only after some events have run, so this waits for it before any key is
    // pressed.
    QTRY_VERIFY(Form1->DBGrid1->View()->hasFocus());
}

// Starts from Home, so the result doesn't depend on the column the cursor was in. The moves stay
// within the row, so a pending change in it is not written by them.
void TestGridEditing::goToColumn(int column)
{
    PressKey(Qt::Key_Home);
    for (int i = 0; i < column; ++i)
        PressKey(Qt::Key_Right);
    QCOMPARE(Form1->DBGrid1->SelectedIndex(), column);
}

// Asks the database rather than the grid, so it shows only what has really been written. The rowid
// order is the order of insertion in these tests, whatever place a row has in the grid. NULL comes
// back as the text "NULL".
QStringList TestGridEditing::table(const QString& columns)
{
    return fixture_.Folder().Column(QStringLiteral("select %1 from tib order by rowid").arg(columns));
}

void TestGridEditing::editThenMoveWritesRow()
{
    open("select * from tib");
    TQuery* q = Form1->Query1;
    GridModel* model = Form1->DBGrid1->Model();
    goToColumn(4);
    TypeText("40000");  // typing replaces the cell's text
    QVERIFY(editorOpen());
    QCOMPARE(q->State(), TDataSetState::dsEdit);
    QCOMPARE(model->IndicatorKind(), GridModel::Indicator::Edit);
    PressKey(Qt::Key_Return);  // closes the editor, keeps the text in the row, writes nothing
    QVERIFY(!editorOpen());
    QCOMPARE(cell(0, 4), QStringLiteral("40000"));
    QCOMPARE(q->State(), TDataSetState::dsEdit);
    // The file still has the old 32500.0 although the cell already shows 40000: closing the editor
    // and writing the row are separate steps.
    QCOMPARE(table("plat"), (QStringList{"32500.0", "4500.0", "36100.0"}));
    PressKey(Qt::Key_Down);  // moving to another row writes it
    QCOMPARE(q->RecNo(), qint64(1));
    QCOMPARE(q->State(), TDataSetState::dsBrowse);
    QCOMPARE(model->IndicatorKind(), GridModel::Indicator::Browse);
    QCOMPARE(table("plat"), (QStringList{"40000.0", "4500.0", "36100.0"}));
    // F2 opens the editor with the caret at the end; leaving by Up writes too.
    goToColumn(3);
    PressKey(Qt::Key_F2);
    QVERIFY(editorOpen());
    {
        // F2 again: the editor stays as it is, and nothing is said on the console.
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
        // The pattern matches any message with at least one character, and it stays in force until
        // the test function ends.
        PressKey(Qt::Key_F2);
        QVERIFY(editorOpen());
    }
    // The second row's vek is 16. With the caret at the end, the 7 makes it 167; had F2 selected
    // the text, the cell would hold just 7.
    TypeText("7");
    PressKey(Qt::Key_Up);
    QCOMPARE(q->RecNo(), qint64(0));
    QCOMPARE(table("vek"), (QStringList{"34", "167", "62"}));
    QCOMPARE(cell(1, 3), QStringLiteral("167"));
}

// Escape works on two levels: the first one closes the editor and drops the typing in that cell,
// the next one cancels what earlier cells have stored in the row.
void TestGridEditing::escapeOnceThenTwice()
{
    open("select * from tib");
    TQuery* q = Form1->Query1;
    TypeText("Adam");
    PressKey(Qt::Key_Tab);  // stored in the row, next cell
    QCOMPARE(Form1->DBGrid1->SelectedIndex(), 1);
    TypeText("X");
    PressKey(Qt::Key_Escape);  // undoes the typing in this cell only
    QVERIFY(!editorOpen());
    QCOMPARE(cell(0, 1), QStringLiteral("Novák"));
    QCOMPARE(cell(0, 0), QStringLiteral("Adam"));
    // "Adam" from the first cell is still pending, so the row has to stay in editing after the
    // first Escape.
    QCOMPARE(q->State(), TDataSetState::dsEdit);
    PressKey(Qt::Key_Escape);  // cancels the whole row
    QCOMPARE(q->State(), TDataSetState::dsBrowse);
    QCOMPARE(cell(0, 0), QStringLiteral("Petr"));
    // Moving away would write a change that was still pending, so this shows that the second
    // Escape really dropped it.
    PressKey(Qt::Key_Down);
    QCOMPARE(table(), (QStringList{"Petr", "Jana", "Voze"}));
}

void TestGridEditing::insertAppendAndDropUnchanged()
{
    open("select * from tib");
    TQuery* q = Form1->Query1;
    GridModel* model = Form1->DBGrid1->Model();
    // Insert: a new row at the current place.
    PressKey(Qt::Key_Down);
    // The new row takes place 1, where the cursor stands, and pushes Jana to place 2.
    PressKey(Qt::Key_Insert);
    QCOMPARE(q->State(), TDataSetState::dsInsert);
    QCOMPARE(model->IndicatorKind(), GridModel::Indicator::Insert);
    QCOMPARE(model->IndicatorRow(), 1);
    QCOMPARE(cell(1, 0), QString());
    QCOMPARE(cell(2, 0), QStringLiteral("Jana"));
    TypeText("Nová");
    PressKey(Qt::Key_Down);
    QCOMPARE(q->State(), TDataSetState::dsBrowse);
    // The file has the new row last, by its rowid, while the grid keeps it at place 1, where it
    // was inserted. The two orders differ until the query is opened again.
    QCOMPARE(table(), (QStringList{"Petr", "Jana", "Voze", "Nová"}));
    QCOMPARE(cell(1, 0), QStringLiteral("Nová"));
    // Down on the last row appends.
    PressKey(Qt::Key_End, Qt::ControlModifier);
    PressKey(Qt::Key_Down);
    QCOMPARE(q->State(), TDataSetState::dsInsert);
    // Four rows take the places 0 to 3, so the appended one is number 4.
    QCOMPARE(q->RecNo(), qint64(4));
    TypeText("Konec");
    PressKey(Qt::Key_Tab);
    TypeText("Nový");
    PressKey(Qt::Key_Up);
    QCOMPARE(table(), (QStringList{"Petr", "Jana", "Voze", "Nová", "Konec"}));
    // Nothing was typed into prijmeni of the row "Nová", so it was written as NULL.
    QCOMPARE(table("prijmeni"), (QStringList{"Novák", "Veselá", "Marek", "NULL", "Nový"}));
    // Tab from the last cell of the last row appends; an unchanged new row is dropped when the
    // cursor leaves it ...
    PressKey(Qt::Key_End, Qt::ControlModifier);
    PressKey(Qt::Key_End);
    PressKey(Qt::Key_Tab);
    QCOMPARE(q->State(), TDataSetState::dsInsert);
    QCOMPARE(Form1->DBGrid1->SelectedIndex(), 0);
    PressKey(Qt::Key_Up);
    QCOMPARE(q->State(), TDataSetState::dsBrowse);
    QCOMPARE(q->RecordCount(), qint64(5));
    // ... and when the grid loses the focus.
    PressKey(Qt::Key_End, Qt::ControlModifier);
    PressKey(Qt::Key_Down);
    QCOMPARE(q->State(), TDataSetState::dsInsert);
    QTest::mouseClick(Form1->Memo1, Qt::LeftButton);
    // The click moves the focus, and the row may be dropped only once the events for that have
    // run, hence the waiting form of the check.
    QTRY_COMPARE(q->State(), TDataSetState::dsBrowse);
    QCOMPARE(q->RecordCount(), qint64(5));
    QCOMPARE(fixture_.Folder().Count(), qint64(5));
}

void TestGridEditing::typingIntoEmptyResultAddsRow()
{
    open("select jmeno, vek from tib where vek > 100");
    // -1 stands for no current row. The first typed character has to start a new one, as there is
    // no row to edit.
    QCOMPARE(Form1->Query1->RecNo(), qint64(-1));
    TypeText("Stoletý");
    PressKey(Qt::Key_Tab);
    TypeText("101");
    PressKey(Qt::Key_Return);
    QCOMPARE(Form1->Query1->State(), TDataSetState::dsInsert);
    QCOMPARE(cell(0, 1), QStringLiteral("101"));
    PressKey(Qt::Key_Down);  // writes it, and starts the next new row
    // Joining the two columns checks both with one string, and in SQL it gives NULL if either of
    // them is NULL. The value 101 also meets the condition vek > 100 used to find the row.
    QCOMPARE(fixture_.Folder().Column("select jmeno || vek from tib where vek > 100"), QStringList{"Stoletý101"});
    QCOMPARE(Form1->Query1->RecNo(), qint64(1));
    // The second new row is untouched, so leaving it drops it: the result keeps one row, and the
    // table has its first three and the written one.
    PressKey(Qt::Key_Up);
    QCOMPARE(Form1->Query1->RecordCount(), qint64(1));
    QCOMPARE(fixture_.Folder().Count(), qint64(4));
}

void TestGridEditing::deleteAsksFirst()
{
    open("select * from tib");
    {
        // The watcher has to exist before the key is pressed, because the box opens and is
        // answered while that key press is still being handled.
        BoxWatcher watcher(QStringLiteral("Cancel"));
        PressKey(Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(watcher.seen.size(), 1);
        const SeenBox& box = watcher.seen[0];
        QCOMPARE(box.title, QStringLiteral("Confirm"));
        QCOMPARE(box.text, QStringLiteral("Delete record?"));
        QCOMPARE(box.icon, QMessageBox::Question);
        QCOMPARE(box.buttons, (QStringList{"OK", "Cancel"}));
    }
    QCOMPARE(table(), (QStringList{"Petr", "Jana", "Voze"}));
    {
        BoxWatcher watcher(QStringLiteral("OK"));
        PressKey(Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(watcher.seen.size(), 1);
    }
    QCOMPARE(table(), (QStringList{"Jana", "Voze"}));
    QCOMPARE(cell(0, 0), QStringLiteral("Jana"));
    // Place 0 is now Jana's: the next row moves up into the place of the deleted one, and the
    // current number stays.
    QCOMPARE(Form1->Query1->RecNo(), qint64(0));
}

void TestGridEditing::refusedCharactersBeep()
{
    int beeps = 0;
    SetBeepHook([&](unsigned) { ++beeps; });
    open("select * from tib");
    TQuery* q = Form1->Query1;
    goToColumn(3);  // vek, an integer
    TypeText("a");
    QCOMPARE(beeps, 1);
    // A refused character neither opens the editor nor puts the row into editing.
    QVERIFY(!editorOpen());
    QCOMPARE(q->State(), TDataSetState::dsBrowse);
    TypeText("5");
    QVERIFY(editorOpen());
    TypeText("x.");
    // Both "x" and "." are refused, one beep each: 1 + 2 = 3. The text in the open editor stays
    // "5".
    QCOMPARE(beeps, 3);
    QCOMPARE(qobject_cast<QLineEdit*>(QApplication::focusWidget())->text(), QStringLiteral("5"));
    // Two Escapes, one for the editor and one for the row, so that the next part starts with
    // nothing pending.
    PressKey(Qt::Key_Escape);
    PressKey(Qt::Key_Escape);
    goToColumn(4);  // plat, a real: a decimal point goes
    // The "e" of an exponent passes as well as the point, so the count stays at 3.
    TypeText("1.5e3");
    QCOMPARE(beeps, 3);
    PressKey(Qt::Key_Escape);
    PressKey(Qt::Key_Escape);
    goToColumn(0);  // text takes anything
    TypeText("a.5");
    QCOMPARE(beeps, 3);
    PressKey(Qt::Key_Escape);
    PressKey(Qt::Key_Escape);
    // A read-only result: a refused character still beeps; others are ignored without a word.
    open("select * from tib order by jmeno");
    // The sorted result can't be changed, unlike the plain select above.
    QVERIFY(!q->CanModify());
    goToColumn(3);
    BoxWatcher watcher;
    // The character is judged by the column's type before the result is asked whether it can be
    // edited. So "a" beeps in the integer column, while the "5" below would fit and is ignored
    // silently.
    TypeText("a");
    QCOMPARE(beeps, 4);
    TypeText("5");
    PressKey(Qt::Key_F2);
    PressKey(Qt::Key_Insert);
    PressKey(Qt::Key_Delete, Qt::ControlModifier);
    PressKey(Qt::Key_End, Qt::ControlModifier);
    // On the last row of a live result this key would append a row; here the count must stay 3.
    PressKey(Qt::Key_Down);
    QCOMPARE(beeps, 4);
    QVERIFY(!editorOpen());
    QCOMPARE(q->State(), TDataSetState::dsBrowse);
    QCOMPARE(q->RecordCount(), qint64(3));
    QVERIFY(watcher.seen.isEmpty());
    QCOMPARE(table("vek"), (QStringList{"34", "16", "62"}));
}

void TestGridEditing::refusedWriteShowsErrorBox()
{
    // The check constraint lets the value 500 pass as an integer, so it is refused only when the
    // row is written.
    fixture_.Folder().Exec("create table c (a text not null, n integer check (n < 100));"
                           "insert into c values ('x', 1), ('y', 2)");
    open("select * from c");
    TQuery* q = Form1->Query1;
    goToColumn(1);
    TypeText("500");
    {
        BoxWatcher watcher;
        PressKey(Qt::Key_Down);
        QCOMPARE(watcher.seen.size(), 1);
        const SeenBox& box = watcher.seen[0];
        QCOMPARE(box.title, Application->Title());
        QCOMPARE(box.icon, QMessageBox::Critical);
        QCOMPARE(box.buttons, QStringList{"OK"});
        // The engine's own words stand below a Czech sentence.
        QCOMPARE(box.text, QStringLiteral("Změnu odmítlo omezení tabulky.\nHlášení databáze: CHECK constraint failed: n < 100."));
    }
    // The row stays, in editing, with the typing; the table is as it was.
    QCOMPARE(q->RecNo(), qint64(0));
    QCOMPARE(q->State(), TDataSetState::dsEdit);
    // RecNo is the dataset's current row and CurrentWindowRow the one the grid shows as current. A
    // refused move must leave both where they were.
    QCOMPARE(Form1->DBGrid1->CurrentWindowRow(), 0);
    QCOMPARE(cell(0, 1), QStringLiteral("500"));
    QCOMPARE(fixture_.Folder().Column("select n from c"), (QStringList{"1", "2"}));
    // A value that does not convert, reached by a click on another row.
    goToColumn(1);
    PressKey(Qt::Key_F2);
    // F2 puts the caret behind the pending 500, so the cell now holds "500-".
    TypeText("-");
    {
        BoxWatcher watcher;
        QTableView* view = Form1->DBGrid1->View();
        // The rectangle is in the viewport's coordinates, so the click goes to the viewport and
        // not to the view itself.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(1, 0)).center());
        QCOMPARE(watcher.seen.size(), 1);
        QCOMPARE(watcher.seen[0].text, QStringLiteral("„500-“ není platné celé číslo."));
    }
    QCOMPARE(q->RecNo(), qint64(0));
    QCOMPARE(Form1->DBGrid1->CurrentWindowRow(), 0);
    QCOMPARE(cell(0, 1), QStringLiteral("500-"));
    PressKey(Qt::Key_Escape);
    // Back to 1 and not to 500: this Escape cancels the whole row, the first refused value with
    // it.
    QCOMPARE(cell(0, 1), QStringLiteral("1"));
    QCOMPARE(fixture_.Folder().Column("select n from c"), (QStringList{"1", "2"}));
}

// An emptied cell is stored as NULL and not as an empty string, which table() would show as an
// empty text.
void TestGridEditing::clearingStoresNull()
{
    open("select * from tib");
    goToColumn(1);
    PressKey(Qt::Key_F2);
    PressKey(Qt::Key_A, Qt::ControlModifier);
    PressKey(Qt::Key_Backspace);
    PressKey(Qt::Key_Return);
    PressKey(Qt::Key_Down);
    QCOMPARE(table("prijmeni"), (QStringList{"NULL", "Veselá", "Marek"}));
}

// Three buttons times two kinds of change make six rows. The number is that of the button on
// Form1, which the test turns back into a pointer.
void TestGridEditing::commandsDropUnpostedChanges_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<bool>("newRow");
    for (bool newRow : {false, true}) {
        const char* change = newRow ? "new row" : "changed row";
        QTest::addRow("Otevři, %s", change) << 4 << newRow;
        QTest::addRow("Zavři, %s", change) << 5 << newRow;
        QTest::addRow("ExecSQL, %s", change) << 6 << newRow;
    }
}

void TestGridEditing::commandsDropUnpostedChanges()
{
    QFETCH(int, button);
    QFETCH(bool, newRow);
    open("select * from tib");
    if (newRow)
        PressKey(Qt::Key_Insert);
    TypeText("Zmena");
    PressKey(Qt::Key_Return);
    // Makes sure there is a change to lose; without one the checks below would pass for nothing.
    QVERIFY(Form1->Query1->Modified());
    // A valid statement that touches no row, because its condition is 0. So ExecSQL has something
    // to run, and any difference in the table could only come from the pending change.
    Form1->Memo2->setPlainText("update tib set vek = vek where 0");
    TButton* pressed = button == 4 ? Form1->Button4 : button == 5 ? Form1->Button5 : Form1->Button6;
    QTest::mouseClick(pressed, Qt::LeftButton);
    QCOMPARE(table(), (QStringList{"Petr", "Jana", "Voze"}));
    // Only button 5 leaves the query closed. Cells are read below just for the other two, where
    // the result is open.
    QCOMPARE(Form1->Query1->Active(), button != 5);
    if (button != 5)
        QCOMPARE(cell(0, 0), QStringLiteral("Petr"));
}

QUERVO_TEST_MAIN(TestGridEditing)
#include "test_grid_editing.moc"
