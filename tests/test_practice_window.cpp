// The practice window driven through the real main window: Ctrl+U from wherever the focus is,
// answers checked after Otevři and ExecSQL, the table put back on request, progress kept
// between openings, and nothing heard while the window is closed.
#include "TestSupport.h"
#include "Unit1.h"
#include "Unit6.h"
#include "dbctrls/GridModel.h"
#include "practice/Progress.h"
#include <QFileInfo>
#include <QScopeGuard>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTableView>
#include <QWindow>

namespace {

void pressCtrlUIn(QWidget* w)
{
    QTRY_VERIFY(isFocused(Form1));
    w->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), w);
    QTest::keyClick(Form1->windowHandle(), Qt::Key_U, Qt::ControlModifier);
}

void openPractice()
{
    Form1->OpenPractice();
    QVERIFY(QTest::qWaitForWindowExposed(Form6));
}

// The practice window with one task of the test's own, chosen.
void openWithTask(const QString& expected)
{
    openPractice();
    TaskSet set;
    set.Id = QStringLiteral("test");
    set.Tasks.append(PracticeTask{QStringLiteral("Úloha"), QStringLiteral("Zadání"), expected});
    Form6->LoadTasks(set);
    QCOMPARE(Form6->ListBox1->ItemIndex(), 0);
}

}  // namespace

class TestPracticeWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void ctrlUOpensBeside_data();
    void ctrlUOpensBeside();
    void queryAnswerChecked();
    void changeAnswerCheckedAndUndone();
    void failureExplainedAfterMessageA();
    void corruptProgressTold();
    void unsavedProgressTold();
    void refusedAnswerToldInCzech();
    void closedWindowHearsNothing();
    void otevriChangeCanBeUndone();
    void anotherProgramToldBeforeStartingAgain();
    void attemptOwnsVerdictAndExplanation();
    void verdictWordings_data();
    void verdictWordings();
    void longVerdictShownWhole();
    void reachedByMenuAndKeys();
    void teacherSolutionsTriedOnLoad();
    void restoreFailureToldInCzech();

private:
    MainWindowFixture fixture_;
};

void TestPracticeWindow::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
}

void TestPracticeWindow::init()
{
    QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).removeRecursively();
    fixture_.SetUp();
    fixture_.Folder().Exec(QStringLiteral("drop table tib"));
    fixture_.Folder().LoadSample();
    settleFocus();
}

void TestPracticeWindow::cleanup()
{
    if (Form6) {
        Form6->Close();
        Application->Release(Form6);
    }
    fixture_.TearDown();
}

void TestPracticeWindow::ctrlUOpensBeside_data()
{
    QTest::addColumn<QString>("where");
    QTest::newRow("left box") << "Memo1";
    QTest::newRow("right box") << "Memo2";
    QTest::newRow("grid") << "grid";
    QTest::newRow("cell editor") << "editor";
}

void TestPracticeWindow::ctrlUOpensBeside()
{
    QFETCH(QString, where);
    QCOMPARE(RunCommands({QStringLiteral("O:select * from tib")}), QStringList{"-"});
    Form1->Memo1->setPlainText(QStringLiteral("select jmeno\nfrom tib"));
    Form1->Memo2->setPlainText(QStringLiteral("delete from tib\nwhere vek < 18"));
    QWidget* target = where == "Memo1" ? static_cast<QWidget*>(Form1->Memo1)
                    : where == "Memo2" ? static_cast<QWidget*>(Form1->Memo2)
                                       : Form1->DBGrid1->View();
    if (where == "editor") {
        pressCtrlUIn(target);  // the grid first, to open its editor with F2
        Form6->Close();
        QTRY_VERIFY(isFocused(Form1));
        Form1->DBGrid1->View()->setFocus();
        QTest::keyClick(Form1->DBGrid1->View(), Qt::Key_F2);
        QTRY_VERIFY(qobject_cast<QLineEdit*>(QApplication::focusWidget()));
        QPointer<QLineEdit> editor = static_cast<QLineEdit*>(QApplication::focusWidget());
        const QString before = editor->text();
        QVERIFY(!before.isEmpty());
        // The key goes to the window, not to the editor: its text is not deleted.
        QTest::keyClick(Form1->windowHandle(), Qt::Key_U, Qt::ControlModifier);
        QTRY_VERIFY(Form6 && Form6->isVisible());
        if (editor)
            QCOMPARE(editor->text(), before);
        QCOMPARE(Form1->DBGrid1->Model()->index(0, 0).data().toString(), before);
        QVERIFY(!Form1->Query1->Modified());
    } else {
        pressCtrlUIn(target);
        QTRY_VERIFY(Form6 && Form6->isVisible());
    }
    // The boxes gave the key up instead of deleting a line with it.
    QCOMPARE(Form1->Memo1->toPlainText(), QStringLiteral("select jmeno\nfrom tib"));
    QCOMPARE(Form1->Memo2->toPlainText(), QStringLiteral("delete from tib\nwhere vek < 18"));
    QVERIFY(QTest::qWaitForWindowExposed(Form6));
    // Beside the main window, not over it.
    QTRY_VERIFY(!Form6->frameGeometry().intersects(Form1->frameGeometry()));
    QVERIFY(Form6->ListBox1->count() >= 25);
    // Going back to the main window and into the practice window again is no activation of
    // the main window: the splash does not come back (the fixture counts it).
    QTRY_VERIFY(isFocused(Form6));
    Form1->activateWindow();
    QTRY_VERIFY(isFocused(Form1));
    Form6->activateWindow();
    QTRY_VERIFY(isFocused(Form6));
    Form1->activateWindow();
    QTRY_VERIFY(isFocused(Form1));
    settleFocus();
    QVERIFY(!QApplication::activeModalWidget());
}

void TestPracticeWindow::queryAnswerChecked()
{
    openPractice();
    const int task = FirstPracticeTask(false);
    QVERIFY(task >= 0);
    Form6->ListBox1->SetItemIndex(task);
    const QString expected = Form6->Tasks().Tasks.at(task).Expected;

    QCOMPARE(RunCommands({QStringLiteral("O:select * from tib where vek < 0")}), QStringList{"-"});
    QVERIFY(!Form6->Label4->text().isEmpty());
    QVERIFY(Form6->Label4->text() != QStringLiteral("Správně!"));
    QVERIFY(!Form6->ListBox1->item(task)->text().startsWith(QStringLiteral("✓")));

    QCOMPARE(RunCommands({QStringLiteral("O:") + expected}), QStringList{"-"});
    QCOMPARE(Form6->Label4->text(), QStringLiteral("Správně!"));
    QVERIFY(Form6->ListBox1->item(task)->text().startsWith(QStringLiteral("✓")));

    // Another task, then the window closed and opened again: it is where the learner left it,
    // with the solved task marked.
    Form6->ListBox1->SetItemIndex(task + 1);
    Form6->Close();
    Application->Release(Form6);
    QVERIFY(!Form6);
    openPractice();
    QCOMPARE(Form6->ListBox1->ItemIndex(), task + 1);
    QVERIFY(Form6->ListBox1->item(task)->text().startsWith(QStringLiteral("✓")));
    QVERIFY(!Form6->ListBox1->item(task + 1)->text().startsWith(QStringLiteral("✓")));
}

void TestPracticeWindow::changeAnswerCheckedAndUndone()
{
    openPractice();
    const int task = FirstPracticeTask(true);
    QVERIFY(task >= 0);
    Form6->ListBox1->SetItemIndex(task);
    const QString expected = Form6->Tasks().Tasks.at(task).Expected;
    const qint64 rows = fixture_.Folder().Count();
    QVERIFY(!Form6->Button1->isEnabled());

    // A select or a transaction's begin run through ExecSQL is no attempt at the change.
    QCOMPARE(RunCommands({QStringLiteral("E:select * from tib"), QStringLiteral("E:begin"), QStringLiteral("E:commit")}),
             (QStringList{"A", "A", "A"}));
    QCOMPARE(Form6->Label4->text(), QString());
    QVERIFY(!Form6->Button1->isEnabled());

    // A wrong change first: it stays in the file, and the verdict says it is wrong.
    QCOMPARE(RunCommands({QStringLiteral("O:select * from tib"), QStringLiteral("E:delete from tib")}),
             (QStringList{"-", "-"}));
    QCOMPARE(fixture_.Folder().Count(), 0);
    QVERIFY(Form6->Label4->text() != QStringLiteral("Správně!"));
    QVERIFY(Form6->Button1->isEnabled());

    // Starting again asks first; No keeps the table as it is.
    {
        BoxWatcher no(QStringLiteral("Ne"));
        QTest::mouseClick(Form6->Button1, Qt::LeftButton);
        QCOMPARE(no.seen.size(), 1);
        QCOMPARE(no.seen.first().icon, QMessageBox::Question);
    }
    QCOMPARE(fixture_.Folder().Count(), 0);
    {
        BoxWatcher yes(QStringLiteral("Ano"));
        QTest::mouseClick(Form6->Button1, Qt::LeftButton);
        QCOMPARE(yes.seen.size(), 1);
    }
    QCOMPARE(fixture_.Folder().Count(), rows);
    QCOMPARE(Form1->Query1->RecordCount(), rows);  // the grid shows the table as it is again

    QCOMPARE(RunCommands({QStringLiteral("E:") + expected}), QStringList{"-"});
    QCOMPARE(Form6->Label4->text(), QStringLiteral("Správně!"));
    QVERIFY(Form6->ListBox1->item(task)->text().startsWith(QStringLiteral("✓")));
}

void TestPracticeWindow::failureExplainedAfterMessageA()
{
    // Closed, the window explains nothing: message A is all there is, and the box keeps its
    // selection.
    QCOMPARE(RunCommands({QStringLiteral("O:select * form tib")}), QStringList{"A"});
    QVERIFY(!Form1->Memo1->textCursor().hasSelection());

    openPractice();
    QCOMPARE(RunCommands({QStringLiteral("O:select * form tib")}), QStringList{"A"});
    QVERIFY(Form6->RichEdit2->PlainText().contains(QStringLiteral("„form“")));
    QCOMPARE(Form1->Memo1->textCursor().selectedText(), QStringLiteral("form"));

    // ExecSQL's statement is explained from the right box.
    QCOMPARE(RunCommands({QStringLiteral("E:delete from tabulka")}), QStringList{"A"});
    QVERIFY(Form6->RichEdit2->PlainText().contains(QStringLiteral("tabulka")));
    QCOMPARE(Form1->Memo2->textCursor().selectedText(), QStringLiteral("tabulka"));
}

void TestPracticeWindow::corruptProgressTold()
{
    const QString file = Progress::DefaultFile();
    QVERIFY(QDir().mkpath(QFileInfo(file).absolutePath()));
    {
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write("{\"sets\": ");
    }
    BoxWatcher ok(QStringLiteral("OK"));
    openPractice();
    // The learner is told why nothing is marked solved, before the next save puts the file aside.
    QTRY_COMPARE(ok.seen.size(), 1);
    QVERIFY2(ok.seen.first().text.contains(QStringLiteral("poškozený")), qPrintable(ok.seen.first().text));
    QCOMPARE(ok.seen.first().icon, QMessageBox::Warning);
    Form6->ListBox1->SetItemIndex(1);
    QVERIFY(QFile::exists(file + QStringLiteral(".corrupt")));
}

void TestPracticeWindow::unsavedProgressTold()
{
    // Where the folder for the progress should be, there is a file.
    const QString folder = QFileInfo(Progress::DefaultFile()).absolutePath();
    QVERIFY(QDir().mkpath(QFileInfo(folder).absolutePath()));
    {
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    }
    const auto unblock = qScopeGuard([&] { QFile::remove(folder); });
    BoxWatcher ok(QStringLiteral("OK"));
    openPractice();
    const int task = FirstPracticeTask(false);
    QVERIFY(task >= 0);
    Form6->ListBox1->SetItemIndex(task);
    // The verdict keeps its box to itself; the learner is told in one of its own, once.
    QCOMPARE(RunCommands({QStringLiteral("O:") + Form6->Tasks().Tasks.at(task).Expected}), QStringList{"-"});
    QCOMPARE(Form6->Label4->text(), QStringLiteral("Správně!"));
    QTRY_COMPARE(ok.seen.size(), 1);
    QVERIFY2(ok.seen.first().text.contains(QStringLiteral("neuloží")), qPrintable(ok.seen.first().text));
    Form6->ListBox1->SetItemIndex(task + 1);
    QCoreApplication::processEvents();
    QCOMPARE(ok.seen.size(), 1);
}

void TestPracticeWindow::refusedAnswerToldInCzech()
{
    openPractice();
    const int task = FirstPracticeTask(false);
    QVERIFY(task >= 0);
    Form6->ListBox1->SetItemIndex(task);
    QCOMPARE(RunCommands({QStringLiteral("O:pragma table_info(tib)")}), QStringList{"-"});
    QCOMPARE(Form6->Label4->text(),
             QStringLiteral("Tuto odpověď nelze zkontrolovat: příkaz PRAGMA (table_info) se v úlohách nespouští."));
}

void TestPracticeWindow::closedWindowHearsNothing()
{
    openPractice();
    const int task = FirstPracticeTask(false);
    QVERIFY(task >= 0);
    Form6->ListBox1->SetItemIndex(task);
    const QStringList steps{QStringLiteral("O:") + Form6->Tasks().Tasks.at(task).Expected,
                            QStringLiteral("E:delete from tib where vek < 0"), QStringLiteral("O:select * form tib")};
    const QStringList shown{"-", "-", "A"};

    // Closed but not yet freed, it is told nothing: the right answer is not marked, the change
    // gets no verdict, the failure no explanation and the box no selection.
    QPointer<TForm6> closed = Form6;
    Form6->Close();
    QTRY_VERIFY(isFocused(Form1));
    QCOMPARE(RunCommands(steps), shown);
    QCOMPARE(Form6->Label4->text(), QString());
    QVERIFY(!Form6->ListBox1->item(task)->text().startsWith(QStringLiteral("✓")));
    QCOMPARE(Form6->RichEdit2->PlainText(), QString());
    QVERIFY(!Form1->Memo1->textCursor().hasSelection());

    // Freed, it leaves the commands nothing to reach.
    Application->Release(Form6);
    QTRY_VERIFY(!closed);
    QCOMPARE(RunCommands(steps), shown);
    QVERIFY(!Form1->Memo1->textCursor().hasSelection());

    // Opened again, the answer given while it was closed was not counted.
    openPractice();
    QVERIFY(!Form6->ListBox1->item(task)->text().startsWith(QStringLiteral("✓")));
}

void TestPracticeWindow::otevriChangeCanBeUndone()
{
    openPractice();
    const int task = FirstPracticeTask(true);
    QVERIFY(task >= 0);
    Form6->ListBox1->SetItemIndex(task);
    const qint64 rows = fixture_.Folder().Count();
    // A delete given to Otevři runs there: the table was kept as it was first.
    // It yields no rows to show: message A, with the rows gone all the same.
    QCOMPARE(RunCommands({QStringLiteral("O:delete from tib")}), QStringList{"A"});
    QCOMPARE(fixture_.Folder().Count(), 0);
    QVERIFY(Form6->Button1->isEnabled());
    {
        BoxWatcher yes(QStringLiteral("Ano"));
        QTest::mouseClick(Form6->Button1, Qt::LeftButton);
        QCOMPARE(yes.seen.size(), 1);
    }
    QCOMPARE(fixture_.Folder().Count(), rows);
}

void TestPracticeWindow::anotherProgramToldBeforeStartingAgain()
{
    openPractice();
    const int task = FirstPracticeTask(true);
    QVERIFY(task >= 0);
    Form6->ListBox1->SetItemIndex(task);
    QCOMPARE(RunCommands({QStringLiteral("O:select * from tib"), QStringLiteral("E:delete from tib where vek < 30")}),
             (QStringList{"-", "-"}));
    {
        BoxWatcher no(QStringLiteral("Ne"));
        QTest::mouseClick(Form6->Button1, Qt::LeftButton);
        QCOMPARE(no.seen.size(), 1);
        QVERIFY2(!no.seen.first().text.contains(QStringLiteral("jiný program")), qPrintable(no.seen.first().text));
    }
    // Another program commits rows the restore would remove: the question says so first.
    BackToIdle();
    fixture_.Folder().Exec(QStringLiteral("insert into tib (jmeno, vek) values ('Cizí', 40), ('Cizí', 41)"));
    const qint64 rows = fixture_.Folder().Count();
    {
        BoxWatcher no(QStringLiteral("Ne"));
        QTest::mouseClick(Form6->Button1, Qt::LeftButton);
        QCOMPARE(no.seen.size(), 1);
        QVERIFY2(no.seen.first().text.contains(QStringLiteral("jiný program")), qPrintable(no.seen.first().text));
    }
    QCOMPARE(fixture_.Folder().Count(), rows);
}

void TestPracticeWindow::attemptOwnsVerdictAndExplanation()
{
    openPractice();
    const int task = FirstPracticeTask(false);
    QVERIFY(task >= 0);
    Form6->ListBox1->SetItemIndex(task);
    const QString right = QStringLiteral("O:") + Form6->Tasks().Tasks.at(task).Expected;

    // A failure, then the right answer: "Správně!" stands alone.
    QCOMPARE(RunCommands({QStringLiteral("O:select * form tib")}), QStringList{"A"});
    QVERIFY(!Form6->RichEdit2->PlainText().isEmpty());
    QCOMPARE(RunCommands({right}), QStringList{"-"});
    QCOMPARE(Form6->Label4->text(), QStringLiteral("Správně!"));
    QCOMPARE(Form6->RichEdit2->PlainText(), QString());

    // The next statement fails, through either box: no verdict is left above its explanation.
    for (const QString& failing : {QStringLiteral("O:select * form tib"), QStringLiteral("E:delete from tabulka")}) {
        QCOMPARE(RunCommands({right}), QStringList{"-"});
        QCOMPARE(Form6->Label4->text(), QStringLiteral("Správně!"));
        QCOMPARE(RunCommands({failing}), QStringList{"A"});
        QCOMPARE(Form6->Label4->text(), QString());
        QVERIFY(!Form6->RichEdit2->PlainText().isEmpty());
    }

    // Another task clears both.
    QCOMPARE(RunCommands({QStringLiteral("O:select * from tib where vek < 0")}), QStringList{"-"});
    QVERIFY(!Form6->Label4->text().isEmpty());
    QCOMPARE(RunCommands({QStringLiteral("O:select * form tib")}), QStringList{"A"});
    QCOMPARE(RunCommands({right}), QStringList{"-"});
    QCOMPARE(RunCommands({QStringLiteral("E:delete from tabulka")}), QStringList{"A"});
    Form6->ListBox1->SetItemIndex(task + 1);
    QCOMPARE(Form6->Label4->text(), QString());
    QCOMPARE(Form6->RichEdit2->PlainText(), QString());
}

void TestPracticeWindow::verdictWordings_data()
{
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("answer");  // O: through Otevři, E: through ExecSQL
    QTest::addColumn<QStringList>("told");
    QTest::addColumn<QStringList>("notTold");
    const QStringList noHint{QStringLiteral("Tip:")};

    QTest::newRow("columns in another order")
        << "select jmeno, prijmeni from tib" << "O:select prijmeni, jmeno from tib"
        << QStringList{"Výsledek má sloupce, které úloha chce, ale v jiném pořadí."} << QStringList{"nemá být"};
    QTest::newRow("columns in another order, capitals aside")
        << "select jmeno, vek from tib where vek > 60" << "O:select VEK, Jmeno from tib"
        << QStringList{"v jiném pořadí"} << QStringList{};
    QTest::newRow("distinct forgotten")
        << "select distinct adresa from tib" << "O:select adresa from tib"
        << QStringList{"Ve výsledku je řádek víckrát, než v něm má být: adresa: "} << QStringList{"nemá být"};
    QTest::newRow("a row twice in the table")
        << "insert into tib (jmeno) values ('Eva')" << "E:insert into tib (jmeno) values ('Eva'), ('Eva')"
        << QStringList{"V tabulce je řádek víckrát, než v něm má být: jmeno: Eva"} << QStringList{"nemá být"};
    QTest::newRow("a row of the answer's own") << "select jmeno, vek from tib where vek > 60"
                                               << "O:select jmeno, vek from tib where vek >= 58"
                                               << QStringList{"je řádek, který tam nemá být: jmeno: "} << noHint;
    QTest::newRow("one value") << "select avg(vek) from tib" << "O:select sum(vek) / count(*) from tib"
                               << QStringList{"Výsledkem je hodnota ", ", úloha ale chce jinou."}
                               << QStringList{"sum(vek)", "řádek"};
    QTest::newRow("= null") << "select * from tib where jmeno is null" << "O:select * from tib where jmeno = null"
                            << QStringList{"Tip: podmínka „= null“", "„is null“"} << QStringList{};
    QTest::newRow("<> null") << "select * from tib where jmeno is not null"
                             << "O:select * from tib where jmeno <> NULL" << QStringList{"„is not null“"} << QStringList{};
    QTest::newRow("= with a pattern") << "select jmeno from tib where jmeno like 'P%'"
                                      << "O:select jmeno from tib where jmeno = 'P%'"
                                      << QStringList{"Tip: znak „%“", "„like“", "znaménkem „=“"} << QStringList{};
    QTest::newRow("= with a double-quoted pattern") << "select jmeno from tib where jmeno like 'P%'"
                                                    << "O:select jmeno from tib where jmeno = \"P%\""
                                                    << QStringList{"„like“"} << QStringList{};
    QTest::newRow("!= null in a change") << "delete from tib where jmeno is not null"
                                         << "E:delete from tib where jmeno != null"
                                         << QStringList{"Tabulka má", "„is not null“"} << QStringList{};
    QTest::newRow("no hint for a right answer")
        << "select jmeno from tib where jmeno like 'P%'" << "O:select jmeno from tib where jmeno like 'P%' or jmeno = 'P%'"
        << QStringList{"Správně!"} << noHint;
    QTest::newRow("a pattern with like is no slip") << "select jmeno from tib where vek > 60"
                                                    << "O:select jmeno from tib where jmeno like 'P%'"
                                                    << QStringList{} << noHint;
}

void TestPracticeWindow::verdictWordings()
{
    QFETCH(QString, expected);
    QFETCH(QString, answer);
    QFETCH(QStringList, told);
    QFETCH(QStringList, notTold);
    openWithTask(expected);
    // A change is run with a query open, for the grid to show the table again.
    const QStringList steps = answer.startsWith(u'E') ? QStringList{"O:select * from tib", answer} : QStringList{answer};
    QCOMPARE(RunCommands(steps), QStringList(steps.size(), QStringLiteral("-")));
    const QString verdict = Form6->Label4->text();
    QVERIFY(!verdict.isEmpty());
    for (const QString& part : told)
        QVERIFY2(verdict.contains(part), qPrintable(verdict));
    for (const QString& part : notTold)
        QVERIFY2(!verdict.contains(part), qPrintable(verdict));
}

void TestPracticeWindow::longVerdictShownWhole()
{
    // Counts, a whole row of the table and a hint: the longest kind of verdict.
    openWithTask(QStringLiteral("select * from tib where jmeno is null"));
    QCOMPARE(RunCommands({QStringLiteral("O:select * from tib where jmeno = null or vek > 60")}), QStringList{"-"});
    const QString verdict = Form6->Label4->text();
    QVERIFY2(verdict.contains(QStringLiteral("plat: ")) && verdict.contains(QStringLiteral("Tip:")), qPrintable(verdict));
    QTRY_VERIFY(Form6->Label4->document()->size().height() <= Form6->Label4->viewport()->height());
    QCOMPARE(Form6->Label4->verticalScrollBar()->maximum(), 0);
    // Tab reaches it, after the task's text.
    Form6->RichEdit1->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(Form6->RichEdit1));
    QTest::keyClick(Form6->RichEdit1, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(Form6->Label4));
}

void TestPracticeWindow::reachedByMenuAndKeys()
{
    QTRY_VERIFY(isFocused(Form1));
    const QList<QAction*> bar = Form1->MainMenu1->actions();
    QCOMPARE(bar.last(), static_cast<QAction*>(Form1->Procviovn1));
    QVERIFY(!Form1->Procviovn1->menu());
    QTest::mouseClick(Form1->MainMenu1, Qt::LeftButton, {}, Form1->MainMenu1->actionGeometry(Form1->Procviovn1).center());
    QTRY_VERIFY(Form6 && Form6->isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(Form6));
    QTRY_VERIFY(isFocused(Form6));
    settleFocus();

    // A task's number typed in the list chooses it; two digits at once are one number.
    Form6->ListBox1->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(Form6->ListBox1));
    QTest::keyClick(Form6->windowHandle(), Qt::Key_3);
    QCOMPARE(Form6->ListBox1->ItemIndex(), 2);
    QCOMPARE(Form6->RichEdit1->PlainText(), Form6->Tasks().Tasks.at(2).Text);
    QTest::keyClick(Form6->windowHandle(), Qt::Key_Down);  // any other key ends a number
    QCOMPARE(Form6->ListBox1->ItemIndex(), 3);
    QTest::keyClicks(Form6->ListBox1, QStringLiteral("12"));
    QCOMPARE(Form6->ListBox1->ItemIndex(), 11);
    QTest::keyClick(Form6->windowHandle(), Qt::Key_Down);
    QTest::keyClick(Form6->windowHandle(), Qt::Key_0);  // no such task: the choice stays
    QCOMPARE(Form6->ListBox1->ItemIndex(), 12);

    // Ctrl+U goes back to the main window, and the practice window stays open.
    QTest::keyClick(Form6->windowHandle(), Qt::Key_U, Qt::ControlModifier);
    QTRY_VERIFY(isFocused(Form1));
    QVERIFY(Form6->isVisible());
    settleFocus();

    // Esc closes it.
    Form6->activateWindow();
    QTRY_VERIFY(isFocused(Form6));
    settleFocus();
    QTest::keyClick(Form6->windowHandle(), Qt::Key_Escape);
    QTRY_VERIFY(!Form6->isVisible());
}

void TestPracticeWindow::teacherSolutionsTriedOnLoad()
{
    const QString file = QDir(fixture_.Folder().Path()).filePath(QStringLiteral("ulohy.txt"));
    {
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write("Sada: Zkouška\n"
                  "Úloha: Věky\nVypište příjmení a věk.\nŘešení: select prijmeni, vekk from tib\n\n"
                  "Úloha: Nekonečná\nZvyšte věk.\nŘešení: update tib set vek = (with recursive r(n) as\n"
                  "  (select 1 union all select n + 1 from r) select max(n) from r)\n\n"
                  "Úloha: Jiná tabulka\nSmažte vše.\nŘešení: delete from neni\n\n"
                  "Úloha: Mění strukturu\nText.\nŘešení: create table x (a)\n\n"
                  "Úloha: Chyba za běhu\nText.\nŘešení: select json(prijmeni) from tib\n\n"
                  "Úloha: Jména\nVypište jména.\nŘešení: select jmeno from tib\n\n"
                  "Úloha: Mladí\nSmažte mladé.\nŘešení: delete from tib where vek < 18\n");
    }
    const QString table = QStringLiteral("select vek || prijmeni from tib order by rowid");
    const QStringList before = fixture_.Folder().Column(table);
    Form1->PracticeFile = file;
    BoxWatcher ok(QStringLiteral("OK"));
    openPractice();
    QTRY_COMPARE(ok.seen.size(), 1);
    const QStringList lines = ok.seen.first().text.split(u'\n');
    QCOMPARE(lines.mid(1), (QStringList{
        "Řádek 2: řešení úlohy „Věky“ na databázi nejde spustit: v tabulce není sloupec „vekk“ (hlášení databáze: "
        "no such column: vekk); úloha se nenačte.",
        "Řádek 6: řešení úlohy „Nekonečná“ neskončilo ani za 2 s na kopii tabulky, kterou mění; kontrola každé "
        "odpovědi by čekala až do časového limitu; úloha se nenačte.",
        "Řádek 11: řešení úlohy „Jiná tabulka“ na databázi nejde spustit: tabulka „neni“ v databázi není "
        "(hlášení databáze: no such table: neni); úloha se nenačte.",
        "Řádek 15: řešení úlohy „Mění strukturu“ nelze použít: řešení úlohy není dotaz, který jen čte data; "
        "úloha se nenačte.",
        "Řádek 19: řešení úlohy „Chyba za běhu“ na databázi nejde spustit: databáze ohlásila chybu (hlášení "
        "databáze: malformed JSON); úloha se nenačte."}));
    QCOMPARE(Form6->ListBox1->count(), 2);
    QCOMPARE(Form6->Tasks().Tasks.at(0).Title, QStringLiteral("Jména"));
    QCOMPARE(Form6->Tasks().Tasks.at(1).Title, QStringLiteral("Mladí"));
    // Trying them changed nothing of the learner's.
    QCOMPARE(fixture_.Folder().Column(table), before);
    QCOMPARE(fixture_.Folder().Column(QStringLiteral("select count(*) from sqlite_master where name = 'x'")),
             QStringList{"0"});
}

void TestPracticeWindow::restoreFailureToldInCzech()
{
    openPractice();
    const int task = FirstPracticeTask(true);
    QVERIFY(task >= 0);
    Form6->ListBox1->SetItemIndex(task);
    // The grid's query cannot run again once the table is gone: message A.
    QCOMPARE(RunCommands({QStringLiteral("O:select * from tib"), QStringLiteral("E:delete from tib"),
                          QStringLiteral("E:drop table tib")}),
             (QStringList{"-", "-", "A"}));
    BoxWatcher yes(QStringLiteral("Ano"));
    QTest::mouseClick(Form6->Button1, Qt::LeftButton);
    QTRY_COMPARE(yes.seen.size(), 2);
    const QStringList lines = yes.seen.at(1).text.split(u'\n');
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines.at(0), QStringLiteral("Tabulku se nepodařilo vrátit. Tabulka „tib“ v databázi není."));
    QVERIFY2(lines.at(1).startsWith(QStringLiteral("Hlášení databáze: no such table")), qPrintable(lines.at(1)));
}

QUERVO_TEST_MAIN(TestPracticeWindow)
#include "test_practice_window.moc"
