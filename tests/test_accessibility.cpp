// What assistive technology reads of the main window through Qt's accessibility interfaces: the
// controls' names and descriptions, the grid's cells and its current cell, and which windows
// the program still has once the splash has closed.
#include "TestSupport.h"
#include "Unit1.h"
#include "Unit3.h"
#include "Unit6.h"
#include <QAccessible>
#include <QScopeGuard>
#include <QApplication>
#include <QTableView>
#include <algorithm>

class TestAccessibility : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void controlsNamed_data();
    void controlsNamed();
    void cellsReadWithNull();
    void currentCellFollowsDown();
    void currentCellWheneverRowsShown_data();
    void currentCellWheneverRowsShown();
    void closedSplashIsNoWindow();
    void verdictRead();

private:
    MainWindowFixture fixture_;
};

namespace {
QAccessibleInterface* accessible(QObject* o)
{
    return QAccessible::queryAccessibleInterface(o);
}

// Where the grid's table puts its current cell for a screen reader: row and column of the cell
// marked focused, or (-1, -1).
QPoint focusedCell()
{
    QAccessibleTableInterface* table = accessible(Form1->DBGrid1->View())->tableInterface();
    for (int r = 0; r < table->rowCount(); ++r)
        for (int c = 0; c < table->columnCount(); ++c)
            if (table->cellAt(r, c)->state().focused)
                return {c, r};
    return {-1, -1};
}

// Notes every turn of the event loop, nested ones (message boxes) included, at which the grid
// shows rows without a current cell: then a screen reader asking the table about it finds none.
class CurrentCellWatch : public QObject {
public:
    CurrentCellWatch()
    {
        connect(&timer_, &QTimer::timeout, this, [this] {
            ++looks;
            const QTableView* view = Form1->DBGrid1->View();
            if (view->model()->rowCount() > 0 && view->model()->columnCount() > 0 && !view->currentIndex().isValid())
                ++missing;
        });
        timer_.start(2);
    }
    int looks = 0;    // turns of the event loop looked at
    int missing = 0;  // of them, those with rows and no current cell

private:
    QTimer timer_;
};
}  // namespace

void TestAccessibility::init()
{
    fixture_.SetUp();
}

void TestAccessibility::cleanup()
{
    fixture_.TearDown();
}

void TestAccessibility::controlsNamed_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("role");  // a QAccessible::Role
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("descriptionTells");  // what the description must mention

    QTest::newRow("grid") << "grid" << int(QAccessible::Table) << "Výsledek dotazu" << "Otevři";
    QTest::newRow("left box") << "Memo1" << int(QAccessible::EditableText) << "Dotaz SQL pro Otevři" << "Otevři";
    QTest::newRow("right box") << "Memo2" << int(QAccessible::EditableText) << "Příkaz SQL pro ExecSQL" << "ExecSQL";
    QTest::newRow("open") << "Button4" << int(QAccessible::Button) << "Otevři" << "mřížce";
    QTest::newRow("close") << "Button5" << int(QAccessible::Button) << "Zavři" << "mřížce";
    QTest::newRow("exec") << "Button6" << int(QAccessible::Button) << "ExecSQL" << "pravého pole";
    QTest::newRow("web link") << "Label1" << int(QAccessible::StaticText) << "www.korvelo.example" << "stránky";
    QTest::newRow("e-mail") << "Label2" << int(QAccessible::StaticText) << "info@korvelo.example" << "E-mail";
}

void TestAccessibility::controlsNamed()
{
    QFETCH(QString, control);
    QFETCH(int, role);
    QFETCH(QString, name);
    QFETCH(QString, descriptionTells);
    // The grid is what the keyboard reaches of it: its table.
    const QHash<QString, QWidget*> members{
        {"grid", Form1->DBGrid1->View()}, {"Memo1", Form1->Memo1},     {"Memo2", Form1->Memo2},
        {"Button4", Form1->Button4},      {"Button5", Form1->Button5}, {"Button6", Form1->Button6},
        {"Label1", Form1->Label1},        {"Label2", Form1->Label2},
    };
    QWidget* widget = members.value(control);
    QAccessibleInterface* iface = accessible(widget);
    QVERIFY(iface);
    QCOMPARE(int(iface->role()), role);
    QCOMPARE(iface->text(QAccessible::Name), name);
    QVERIFY2(iface->text(QAccessible::Description).contains(descriptionTells),
             qPrintable(iface->text(QAccessible::Description)));
}

void TestAccessibility::cellsReadWithNull()
{
    fixture_.Folder().Exec("insert into tib values ('Eva', '', null, null, 1)");
    QCOMPARE(RunCommands({"O:select * from tib"}), QStringList{"-"});
    QAccessibleTableInterface* table = accessible(Form1->DBGrid1->View())->tableInterface();
    QVERIFY(table);
    QCOMPARE(table->rowCount(), 4);
    QCOMPARE(table->columnCount(), 5);
    QCOMPARE(table->cellAt(0, 0)->text(QAccessible::Name), QStringLiteral("Petr"));
    QCOMPARE(table->cellAt(0, 4)->text(QAccessible::Name), QStringLiteral("32500"));
    // An empty text and a NULL look alike in the grid; read out, they differ.
    QCOMPARE(table->cellAt(3, 1)->text(QAccessible::Name), QString());
    QCOMPARE(table->cellAt(3, 2)->text(QAccessible::Name), QStringLiteral("NULL"));
    QCOMPARE(table->cellAt(3, 3)->text(QAccessible::Name), QStringLiteral("NULL"));
    QCOMPARE(table->columnDescription(2), QStringLiteral("adresa"));
    // A new row's cells are empty, as the grid shows them: no NULL yet.
    Form1->DBGrid1->HandleKey(Qt::Key_Insert, Qt::NoModifier);
    QVERIFY(Form1->Query1->UntouchedNewRow());
    QCOMPARE(table->cellAt(0, 2)->text(QAccessible::Name), QString());
}

void TestAccessibility::currentCellFollowsDown()
{
    QCOMPARE(RunCommands({"O:select * from tib"}), QStringList{"-"});
    // With the focus in the left box the first cell is current, but only the grid's focus makes
    // it the focus a screen reader follows.
    Form1->activateWindow();
    Form1->Memo1->setFocus();
    QTRY_VERIFY(Form1->Memo1->hasFocus());
    QAccessibleTableInterface* table = accessible(Form1->DBGrid1->View())->tableInterface();
    QVERIFY(table->cellAt(0, 0)->state().selected);
    QCOMPARE(focusedCell(), QPoint(-1, -1));
    Form1->DBGrid1->View()->setFocus();
    QTRY_VERIFY(Form1->DBGrid1->View()->hasFocus());
    QCOMPARE(focusedCell(), QPoint(0, 0));
    QTest::keyClick(Form1->DBGrid1->View(), Qt::Key_Down);
    QCOMPARE(focusedCell(), QPoint(0, 1));
    QTest::keyClick(Form1->DBGrid1->View(), Qt::Key_Right);
    QCOMPARE(focusedCell(), QPoint(1, 1));
    QCOMPARE(table->cellAt(1, 1)->text(QAccessible::Name), QStringLiteral("Veselá"));
}

void TestAccessibility::currentCellWheneverRowsShown_data()
{
    // As RunCommands takes them; "K:CtrlEnd" and the like press a key in the grid, "Q:sql" runs sql
    // behind the shown result's back.
    QTest::addColumn<QStringList>("steps");

    const QString all = QStringLiteral("O:select * from tib");
    QTest::newRow("open") << QStringList{all};
    QTest::newRow("open again") << QStringList{all, all};
    QTest::newRow("exec shows the result again") << QStringList{all, "E:delete from tib where vek < 18"};
    QTest::newRow("empty result, then rows") << QStringList{"O:select * from tib where vek > 100", all};
    QTest::newRow("closed, then rows") << QStringList{all, "Z", "E:update tib set vek = vek + 1"};
    QTest::newRow("to the end and back") << QStringList{"O:select n from big", "K:CtrlEnd", "K:PgUp", "K:CtrlHome"};
    QTest::newRow("sorted, to the end") << QStringList{"O:select n from big order by n desc", "K:CtrlEnd"};
    QTest::newRow("new row given up") << QStringList{all, "K:Insert", "K:Escape"};
    QTest::newRow("row deleted") << QStringList{all, "K:CtrlEnd", "K:CtrlDelete"};
    QTest::newRow("table gone while moving") << QStringList{"O:select n from big", "Q:drop table big", "K:CtrlEnd"};
}

void TestAccessibility::currentCellWheneverRowsShown()
{
    QFETCH(QStringList, steps);
    fixture_.Folder().Exec("create table big (n integer); with recursive c(i) as (select 1 union all select i + 1"
                           " from c where i < 3000) insert into big select i from c");
    const QHash<QString, std::pair<int, Qt::KeyboardModifiers>> keys{
        {"CtrlEnd", {Qt::Key_End, Qt::ControlModifier}},   {"CtrlHome", {Qt::Key_Home, Qt::ControlModifier}},
        {"PgUp", {Qt::Key_PageUp, Qt::NoModifier}},        {"Insert", {Qt::Key_Insert, Qt::NoModifier}},
        {"Escape", {Qt::Key_Escape, Qt::NoModifier}},      {"CtrlDelete", {Qt::Key_Delete, Qt::ControlModifier}},
    };
    CurrentCellWatch watch;
    BoxWatcher answers;  // a question (delete the row?) is answered with OK, a failure acknowledged
    for (const QString& step : steps) {
        if (step.startsWith(QLatin1String("K:"))) {
            const auto [key, modifiers] = keys.value(step.mid(2));
            QTest::keyClick(Form1->DBGrid1->View(), Qt::Key(key), modifiers);
        } else if (step.startsWith(QLatin1String("Q:"))) {
            Form1->Query2->SQL->Clear();
            Form1->Query2->SQL->Add(step.mid(2));
            Form1->Query2->ExecSQL();
        } else {
            RunCommands({step});
        }
        const int looked = watch.looks;
        QTRY_VERIFY(watch.looks > looked + 2);  // the watch has seen the grid settle after the step
        QTableView* view = Form1->DBGrid1->View();
        if (view->model()->rowCount() > 0)
            QVERIFY2(view->currentIndex().isValid(), qPrintable(step));
    }
    QCOMPARE(watch.missing, 0);
}

void TestAccessibility::closedSplashIsNoWindow()
{
    // The splash has shown and closed: it is gone, not merely hidden, so assistive technology
    // lists only the main window.
    QTRY_VERIFY(!Form3);
    QTRY_VERIFY([] {
        const QWidgetList windows = QApplication::topLevelWidgets();
        return std::none_of(windows.cbegin(), windows.cend(), [](QWidget* w) { return qobject_cast<TForm3*>(w); });
    }());
    QAccessibleInterface* app = accessible(qApp);
    QStringList windows;
    for (int i = 0; i < app->childCount(); ++i)
        windows << app->child(i)->text(QAccessible::Name);
    QCOMPARE(windows, QStringList{Form1->Caption()});
}

void TestAccessibility::verdictRead()
{
    Form1->OpenPractice();
    QVERIFY(QTest::qWaitForWindowExposed(Form6));
    const int task = FirstPracticeTask(false);
    QVERIFY(task >= 0);
    Form6->ListBox1->SetItemIndex(task);
    const auto restore = qScopeGuard([] {
        Form6->Close();
        Application->Release(Form6);
    });

    QCOMPARE(RunCommands({QStringLiteral("O:") + Form6->Tasks().Tasks.at(task).Expected}), QStringList{"-"});
    QAccessibleInterface* verdict = accessible(Form6->Label4);
    QCOMPARE(verdict->text(QAccessible::Name), QStringLiteral("Výsledek kontroly"));
    QVERIFY(verdict->textInterface());
    QCOMPARE(verdict->textInterface()->text(0, verdict->textInterface()->characterCount()), QStringLiteral("Správně!"));
    QVERIFY(verdict->state().readOnly);
}

QUERVO_TEST_MAIN(TestAccessibility)
#include "test_accessibility.moc"
