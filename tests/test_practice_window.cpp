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
        BoxWatcher no(QStringLiteral("No"));
        QTest::mouseClick(Form6->Button1, Qt::LeftButton);
        QCOMPARE(no.seen.size(), 1);
        QCOMPARE(no.seen.first().icon, QMessageBox::Question);
    }
    QCOMPARE(fixture_.Folder().Count(), 0);
    {
        BoxWatcher yes(QStringLiteral("Yes"));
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
    BoxWatcher yes(QStringLiteral("Yes"));
    QTest::mouseClick(Form6->Button1, Qt::LeftButton);
    QTRY_COMPARE(yes.seen.size(), 2);
    const QStringList lines = yes.seen.at(1).text.split(u'\n');
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines.at(0), QStringLiteral("Tabulku se nepodařilo vrátit. Tabulka „tib“ v databázi není."));
    QVERIFY2(lines.at(1).startsWith(QStringLiteral("Hlášení databáze: no such table")), qPrintable(lines.at(1)));
}

QUERVO_TEST_MAIN(TestPracticeWindow)
#include "test_practice_window.moc"
