// The main window without the mouse: leaving the grid, running a statement from its box, and
// stepping through the statements a box has run. Keys go through the window, to whatever has the
// focus, as a user's keys do.
#include "TestSupport.h"
#include "Unit1.h"
#include "dbctrls/GridModel.h"
#include <QApplication>
#include <QFocusFrame>
#include <QMenu>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTableView>
#include <QTimer>
#include <QWindow>

namespace {

// A key pressed in the main window once it has the focus, and w with it.
void pressIn(QWidget* w, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // A check that fails here returns from pressIn alone, and the calling test goes on to its next
    // line. history() therefore asks QTest::currentTestFailed() after each step.
    QTRY_VERIFY(isFocused(Form1));
    w->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), w);
    QTest::keyClick(Form1->windowHandle(), Qt::Key(key), modifiers);
}

// data() without a role asks for Qt::DisplayRole, so this is the text the grid shows, which may be
// typed but not yet written to the table. Row and column count from 0.
QString cell(int row, int column)
{
    return Form1->DBGrid1->Model()->index(row, column).data().toString();
}

}  // namespace

// Each test drives Form1, the window the fixture sets up, and reads the outcome from the focus
// widget, the grid's model, the queries and the table on disk. Memo1 is run by Button4 through
// Query1, whose rows the grid shows; Memo2 is run by Button6 through Query2.
class TestKeyboard : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls init() before and cleanup() after each data row, not just once for each
    // function, so no row sees the statements, history or table changes of another.
    void init();
    void cleanup();
    void ctrlTabLeavesGrid_data();
    void ctrlTabLeavesGrid();
    void runKeys_data();
    void runKeys();
    void heldRunKeyRunsOnce();
    void history_data();
    void history();
    void tabOrder_data();
    void tabOrder();
    void shiftF10OpensBoxMenu_data();
    void shiftF10OpensBoxMenu();
    void focusFrame_data();
    void focusFrame();

private:
    MainWindowFixture fixture_;
};

void TestKeyboard::init()
{
    fixture_.SetUp();
    settleFocus();
}

void TestKeyboard::cleanup()
{
    fixture_.TearDown();
}

void TestKeyboard::ctrlTabLeavesGrid_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<bool>("fromEditor");
    QTest::addColumn<QString>("lands");
    const Qt::KeyboardModifiers back = Qt::ControlModifier | Qt::ShiftModifier;
    // A streamed value must have exactly the type of its column, hence the int() around the key
    // and the KeyboardModifiers around a single modifier. Plain literals are accepted for QString
    // columns.
    QTest::newRow("Ctrl+Tab: next control") << int(Qt::Key_Tab) << Qt::KeyboardModifiers(Qt::ControlModifier) << false << "Memo1";
    // Qt reports Tab with Shift held as Key_Backtab, with Shift still among the modifiers.
    QTest::newRow("Ctrl+Shift+Tab: previous control") << int(Qt::Key_Backtab) << back << false << "Memo2";
    QTest::newRow("Ctrl+Tab from the cell editor") << int(Qt::Key_Tab) << Qt::KeyboardModifiers(Qt::ControlModifier) << true << "Memo1";
    QTest::newRow("Ctrl+Shift+Tab from the cell editor") << int(Qt::Key_Backtab) << back << true << "Memo2";
}

void TestKeyboard::ctrlTabLeavesGrid()
{
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(bool, fromEditor);
    QFETCH(QString, lands);
    TDBGrid* grid = Form1->DBGrid1;
    QWidget* view = grid->View();
    Form1->Memo1->setPlainText("select * from tib");
    QTest::mouseClick(Form1->Button4, Qt::LeftButton);
    QVERIFY(Form1->Query1->Active());
    // Tab and Shift+Tab still move between cells.
    pressIn(view, Qt::Key_Tab);
    // The first Tab brings the selection to column 1. The next Tab and Shift+Tab go to column 2
    // and back, so column 1 is also where the grid must stand at the end.
    QCOMPARE(grid->SelectedIndex(), 1);
    QCOMPARE(QApplication::focusWidget(), view);
    pressIn(view, Qt::Key_Tab);
    pressIn(view, Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(grid->SelectedIndex(), 1);
    QWidget* from = view;
    if (fromEditor) {
        pressIn(view, Qt::Key_F2);
        // The view creates the editor itself, so it is reached as the widget that took the focus
        // on F2. The check on the next line stops the test if that is something else.
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        QVERIFY(editor);
        // The letters go after the text already in the cell: "Novák" becomes "Novákova", which the
        // last check expects.
        QTest::keyClicks(editor, "ova");
        from = editor;
    }
    pressIn(from, key, modifiers);
    QWidget* expected = lands == "Memo1" ? static_cast<QWidget*>(Form1->Memo1) : Form1->Memo2;
    QTRY_COMPARE(QApplication::focusWidget(), expected);
    // The grid stays where it was, and the typing stays in the row.
    QCOMPARE(grid->SelectedIndex(), 1);
    QCOMPARE(Form1->Query1->RecNo(), qint64(0));
    QCOMPARE(cell(0, 1), fromEditor ? QStringLiteral("Novákova") : QStringLiteral("Novák"));
}

void TestKeyboard::runKeys_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<QString>("statement");
    QTest::addColumn<bool>("fails");
    // gridRows is what the grid shows after the key, tableRows what the table then holds. They
    // differ when a statement only filters or fails: the query for adults shows 2 of the 3 rows
    // and leaves all 3 in the table.
    QTest::addColumn<int>("gridRows");
    QTest::addColumn<qint64>("tableRows");
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    // The keypad's Enter comes as Key_Enter with KeypadModifier added, so a handler that looks for
    // Key_Return, or for Control as the one modifier, would miss it.
    const Qt::KeyboardModifiers keypad = Qt::ControlModifier | Qt::KeypadModifier;
    const Qt::KeyboardModifiers none = Qt::NoModifier;
    const QString adults = "select jmeno from tib where vek > 18";
    const QString young = "delete from tib where vek < 18";
    QTest::newRow("Memo1 Ctrl+Return") << "Memo1" << int(Qt::Key_Return) << ctrl << adults << false << 2 << qint64(3);
    QTest::newRow("Memo1 Ctrl+keypad Enter") << "Memo1" << int(Qt::Key_Enter) << keypad << adults << false << 2 << qint64(3);
    QTest::newRow("Memo1 F5") << "Memo1" << int(Qt::Key_F5) << none << adults << false << 2 << qint64(3);
    QTest::newRow("Memo1 Ctrl+Return, faulty") << "Memo1" << int(Qt::Key_Return) << ctrl << "selec jmeno from tib" << true
                                                << 0 << qint64(3);
    QTest::newRow("Memo1 F5, faulty") << "Memo1" << int(Qt::Key_F5) << none << "selec jmeno from tib" << true << 0 << qint64(3);
    // The delete removes one of the three rows, and the grid, showing the whole table again, goes
    // from 3 rows to 2.
    QTest::newRow("Memo2 Ctrl+Return") << "Memo2" << int(Qt::Key_Return) << ctrl << young << false << 2 << qint64(2);
    QTest::newRow("Memo2 Ctrl+keypad Enter") << "Memo2" << int(Qt::Key_Enter) << keypad << young << false << 2 << qint64(2);
    QTest::newRow("Memo2 F5") << "Memo2" << int(Qt::Key_F5) << none << young << false << 2 << qint64(2);
    QTest::newRow("Memo2 Ctrl+Return, faulty: grid kept") << "Memo2" << int(Qt::Key_Return) << ctrl << "delet from tib"
                                                           << true << 3 << qint64(3);
    QTest::newRow("Memo2 F5, faulty: grid kept") << "Memo2" << int(Qt::Key_F5) << none << "delet from tib" << true << 3
                                                 << qint64(3);
}

void TestKeyboard::runKeys()
{
    QFETCH(QString, box);
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(QString, statement);
    QFETCH(bool, fails);
    QFETCH(int, gridRows);
    QFETCH(qint64, tableRows);
    TMemo* memo = box == "Memo1" ? Form1->Memo1 : Form1->Memo2;
    QTest::mouseClick(Form1->Button4, Qt::LeftButton);  // the whole table, for ExecSQL to show again
    QVERIFY(Form1->Query1->Active());
    memo->setPlainText(statement);
    // A line break typed by the run key would land after the statement and show up in the
    // comparison of the box's text below.
    memo->moveCursor(QTextCursor::End);
    // Made before the key is pressed, so that a message box raised while the key is handled is
    // recorded.
    BoxWatcher watcher;
    pressIn(memo, key, modifiers);
    QCOMPARE(memo->toPlainText(), statement);  // no line break typed
    if (fails) {
        // The size is compared first because a mismatch leaves the test before seen[0] is read.
        QCOMPARE(watcher.seen.size(), 1);
        QCOMPARE(watcher.seen[0].title, QStringLiteral("Error"));
        QCOMPARE(watcher.seen[0].text, TextA);
        QCOMPARE(watcher.seen[0].icon, QMessageBox::Critical);
        QCOMPARE(watcher.seen[0].buttons, QStringList{"OK"});
    } else {
        QCOMPARE(watcher.seen.size(), 0);
    }
    // An open query is told by its having rows. This holds as long as no data row expects an open
    // result with none; such a case would need a column of its own.
    QCOMPARE(Form1->Query1->Active(), gridRows > 0);
    QCOMPARE(Form1->DBGrid1->Model()->rowCount(), gridRows);
    QCOMPARE(fixture_.Folder().Count(), tableRows);
    // The same statement as the button hands over: the box's displayed lines.
    const QStringList held = box == "Memo1" ? Form1->Query1->SQL->Lines() : Form1->Query2->SQL->Lines();
    QCOMPARE(held, memo->Lines());
}

void TestKeyboard::heldRunKeyRunsOnce()
{
    // A run key held down repeats; a change runs once, as one click of its button runs it.
    QTest::mouseClick(Form1->Button4, Qt::LeftButton);
    // Counted after the table has been opened and before the insert, so the last check measures
    // the key presses alone.
    const qint64 before = fixture_.Folder().Count();
    Form1->Memo2->setPlainText(QStringLiteral("insert into tib (jmeno) values ('Nový')"));
    pressIn(Form1->Memo2, Qt::Key_F5);
    for (int repeat = 0; repeat < 2; ++repeat) {
        // The last argument marks the event as an auto-repeat, the one thing that tells it from a
        // fresh F5. If repeats ran the statement too, the count would grow by 3 instead of 1.
        QKeyEvent held(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(Form1->Memo2, &held);
    }
    QCOMPARE(fixture_.Folder().Count(), before + 1);
}

void TestKeyboard::history_data()
{
    // Steps in the box: "R:text" runs text by Ctrl+Enter, "F:text" by F5, "B:text" by the box's
    // button, "X:text" runs text from the other box by its button, "T:text" types text over the
    // box's own; "U" Ctrl+Up, "D" Ctrl+Down, "Z" Ctrl+Z. shown: the box's text after each of
    // "U", "D" and "Z".
    QTest::addColumn<QString>("box");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("shown");
    const QString a = "select 1", b = "select 2", c = "select 3";
    // After a and b are run and c is typed, Ctrl+Up gives b, then a, then a again because there is
    // nothing older. Ctrl+Down gives b, then the typed c, and stays there.
    QTest::newRow("older, oldest, newer, own text")
        << "Memo1" << QStringList{"R:" + a, "R:" + b, "T:" + c, "U", "U", "U", "D", "D", "D"}
        << QStringList{b, a, a, b, c, c};
    QTest::newRow("ExecSQL's box, by F5 and its button")
        << "Memo2" << QStringList{"B:" + a, "F:" + b, "T:" + c, "U", "U", "U", "D", "D"} << QStringList{b, a, a, b, c};
    // The box still shows b, the newest entry, so the first step up gives a. A second entry for b
    // would make that step show b again.
    QTest::newRow("run twice in a row: one entry")
        << "Memo1" << QStringList{"R:" + a, "R:" + b, "R:" + b, "U", "U", "D", "D"} << QStringList{a, a, b, b};
    QTest::newRow("the same again later: a new entry")
        << "Memo1" << QStringList{"R:" + a, "R:" + b, "R:" + a, "U", "U", "U"} << QStringList{b, a, a};
    // The b run from the other box must not turn up: both steps up give a.
    QTest::newRow("each box its own")
        << "Memo1" << QStringList{"X:" + b, "R:" + a, "T:" + c, "U", "U", "D"} << QStringList{a, a, c};
    // Typing over the recalled a ends the stepping. The next Ctrl+Up starts from the newest entry,
    // b, and Ctrl+Down returns to the typed text.
    QTest::newRow("an entry changed by typing is the box's own text")
        << "Memo1" << QStringList{"R:" + a, "R:" + b, "U", "T:select 5", "U", "D"} << QStringList{a, b, "select 5"};
    QTest::newRow("nothing run: the text stays") << "Memo2" << QStringList{"T:" + c, "U", "D"} << QStringList{c, c};
    // A step has to be an edit that the box can undo; replacing the text with setPlainText would
    // clear the undo history and leave Ctrl+Z nothing to take back.
    QTest::newRow("Ctrl+Z takes a step back") << "Memo1" << QStringList{"R:" + a, "T:" + c, "U", "Z"} << QStringList{a, c};
}

void TestKeyboard::history()
{
    QFETCH(QString, box);
    QFETCH(QStringList, steps);
    QFETCH(QStringList, shown);
    const bool left = box == "Memo1";
    TMemo* memo = left ? Form1->Memo1 : Form1->Memo2;
    TMemo* other = left ? Form1->Memo2 : Form1->Memo1;
    BoxWatcher watcher;  // ExecSQL before any Otevři says so
    QStringList seen;
    for (const QString& step : steps) {
        // For the one-letter steps "U", "D" and "Z" this is an empty string, which their cases
        // don't use.
        const QString text = step.mid(2);
        switch (step.at(0).unicode()) {
        case 'R':
        case 'F':
        case 'T':
            // Selecting everything and typing over it changes the text as a user does and keeps
            // the undo history, which the "Z" step relies on.
            pressIn(memo, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(memo, text);
            QCOMPARE(memo->toPlainText(), text);
            if (step[0] != u'T')
                pressIn(memo, step[0] == u'R' ? Qt::Key_Return : Qt::Key_F5, step[0] == u'R' ? Qt::ControlModifier : Qt::NoModifier);
            break;
        case 'B':
        case 'X': {
            TMemo* target = step[0] == u'B' ? memo : other;
            target->setPlainText(text);
            QTest::mouseClick(target == Form1->Memo1 ? Form1->Button4 : Form1->Button6, Qt::LeftButton);
            break;
        }
        case 'U': pressIn(memo, Qt::Key_Up, Qt::ControlModifier); break;
        case 'D': pressIn(memo, Qt::Key_Down, Qt::ControlModifier); break;
        case 'Z': pressIn(memo, Qt::Key_Z, Qt::ControlModifier); break;
        }
        if (QTest::currentTestFailed())
            return;
        // One entry for each stepping key, so shown must be as long as the number of "U", "D" and
        // "Z" in steps.
        if (step == "U" || step == "D" || step == "Z")
            seen << memo->toPlainText();
    }
    QCOMPARE(seen, shown);
}

void TestKeyboard::tabOrder_data()
{
    QTest::addColumn<bool>("forward");
    QTest::newRow("Tab") << true;
    QTest::newRow("Shift+Tab") << false;
}

void TestKeyboard::tabOrder()
{
    // Both ways round the window, from the grid, every control once. The grid is empty: with
    // cells, Tab would move between them.
    QFETCH(bool, forward);
    QList<QWidget*> order{Form1->DBGrid1->View(), Form1->Memo1, Form1->Button4, Form1->Button5, Form1->Button6,
                          Form1->Memo2};
    // The grid stays first and the rest is turned round: grid, Memo2, Button6, Button5, Button4,
    // Memo1.
    if (!forward)
        std::reverse(order.begin() + 1, order.end());
    pressIn(order[0], forward ? Qt::Key_Tab : Qt::Key_Backtab, forward ? Qt::NoModifier : Qt::ShiftModifier);
    // With six controls i runs from 1 to 6, and 6 % 6 is 0, so the last check is that the focus
    // has come back to the grid.
    for (qsizetype i = 1; i <= order.size(); ++i) {
        QWidget* expected = order[i % order.size()];
        QTRY_COMPARE(QApplication::focusWidget(), expected);
        // Sent straight to the window, since pressIn would set the focus itself and hide a wrong
        // order.
        QTest::keyClick(Form1->windowHandle(), forward ? Qt::Key_Tab : Qt::Key_Backtab,
                        forward ? Qt::NoModifier : Qt::ShiftModifier);
    }
}

void TestKeyboard::shiftF10OpensBoxMenu_data()
{
    QTest::addColumn<QString>("box");
    QTest::newRow("Memo1") << "Memo1";
    QTest::newRow("Memo2") << "Memo2";
}

void TestKeyboard::shiftF10OpensBoxMenu()
{
    QFETCH(QString, box);
    TMemo* memo = box == "Memo1" ? Form1->Memo1 : Form1->Memo2;
    QTRY_VERIFY(isFocused(Form1));
    memo->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), memo);
    QString opened;
    // The menu runs its own loop inside the key's handling: it is read and closed from there.
    QTimer look;
    // The timer is declared after opened and so destroyed before it; the lambda cannot run once
    // the string it refers to is gone. Ticks that find no menu do nothing.
    connect(&look, &QTimer::timeout, memo, [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            for (QAction* action : menu->actions())
                opened += action->text() + u'|';
            menu->close();
        }
    });
    // Started before the key, because keyClick returns only after the menu has been closed.
    look.start(10);
    QTest::keyClick(Form1->windowHandle(), Qt::Key_F10, Qt::ShiftModifier);
    QTRY_VERIFY(!opened.isEmpty());
    QTRY_VERIFY(!QApplication::activePopupWidget());
    // The box's own editing menu, in Czech as the toolkit's texts are.
    QVERIFY2(opened.contains(QStringLiteral("Vložit")), qPrintable(opened));
    QCOMPARE(QApplication::focusWidget(), memo);
}

void TestKeyboard::focusFrame_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<bool>("framed");
    QTest::newRow("empty grid") << "grid" << true;
    QTest::newRow("Memo1") << "Memo1" << true;
    QTest::newRow("Memo2") << "Memo2" << true;
    QTest::newRow("a button: its own focus mark") << "Button4" << false;
}

void TestKeyboard::focusFrame()
{
    QFETCH(QString, control);
    QFETCH(bool, framed);
    const QHash<QString, QWidget*> controls{{"grid", Form1->DBGrid1->View()}, {"Memo1", Form1->Memo1},
                                           {"Memo2", Form1->Memo2}, {"Button4", Form1->Button4}};
    QWidget* w = controls.value(control);
    // No query is opened in this test, so the grid has no cells and the focus has to be shown on
    // the grid as a whole.
    QVERIFY(Form1->DBGrid1->Model()->rowCount() == 0);
    QTRY_VERIFY(isFocused(Form1));
    // From somewhere else, so that the focus arrives as a user moves it.
    (w == Form1->Memo2 ? static_cast<QWidget*>(Form1->Memo1) : Form1->Memo2)->setFocus(Qt::TabFocusReason);
    w->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), w);
    // The focus is in the grid's inner view, but the frame belongs round the whole TDBGrid.
    const QWidget* expected = w == Form1->DBGrid1->View() ? static_cast<QWidget*>(Form1->DBGrid1) : w;
    QList<QFocusFrame*> shown;
    for (QFocusFrame* frame : Form1->findChildren<QFocusFrame*>())
        if (frame->isVisible())
            shown << frame;
    if (!framed) {
        QVERIFY(shown.isEmpty());
        return;
    }
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0]->widget(), expected);
    // The frame stands around the control, where the style draws it.
    QVERIFY(shown[0]->geometry().contains(expected->geometry()));
    // contains() is also true for two equal rectangles, so this check is what proves that the
    // frame reaches beyond the control.
    QVERIFY(shown[0]->geometry() != expected->geometry());
}

QUERVO_TEST_MAIN(TestKeyboard)
#include "test_keyboard.moc"
