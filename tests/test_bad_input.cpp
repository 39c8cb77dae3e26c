// What the main window does with input that could break it: statement texts no one should
// type, statements that do not end, and database files that are missing, damaged, read-only,
// locked or pulled away. Each case is checked through the real window, and the file after it.
#include "db/sqlite/SqliteEngine.h"
#include "TestSupport.h"
#include "Unit1.h"
#include "dbctrls/GridModel.h"
#include "db/Session.h"
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTableView>
#include <sqlite3.h>
#include <unistd.h>

namespace {

const QString Endless = QStringLiteral("with recursive c(i) as (select 1 union all select i + 1 from c)");

QByteArray fileHash(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// Makes path unwritable even for root, where the file system allows it; false if it cannot.
bool makeUnwritable(const QString& path, bool on)
{
    if (geteuid() != 0)
        return QFile::setPermissions(path, on ? QFileDevice::ReadOwner | QFileDevice::ReadUser | QFileDevice::ExeOwner
                                                : QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return QProcess::execute(QStringLiteral("chattr"), {on ? QStringLiteral("+i") : QStringLiteral("-i"), path}) == 0;
}

}  // namespace

class TestBadInput : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void badStatementText_data();
    void badStatementText();
    void endlessStatementsAreInterrupted();
    void escapeStopsAStatementAndInputWaits();
    void badDatabaseFiles_data();
    void badDatabaseFiles();
    void fileReplacedWhileShown();
    void extensionsDoNotLoad();
    void stoppedWriteInsideATransaction();
    void pasteWhenTheClipboardOwnerLeaves_data();
    void pasteWhenTheClipboardOwnerLeaves();
    // Ends the program: the last one.
    void closeDuringAStatementStopsItThenCloses();

private:
    // RunCommands, with any other box than A shown as "box".
    QStringList run(const QStringList& steps);
    MainWindowFixture fixture_;
};

void TestBadInput::init()
{
    fixture_.SetUp();
}

void TestBadInput::cleanup()
{
    fixture_.TearDown();
}

QStringList TestBadInput::run(const QStringList& steps)
{
    QStringList shown = RunCommands(steps);
    for (QString& s : shown)
        if (s != QStringLiteral("A") && s != QStringLiteral("-"))
            s = QStringLiteral("box");
    return shown;
}

void TestBadInput::badStatementText_data()
{
    QTest::addColumn<QString>("step");
    QTest::addColumn<QString>("expected");
    const QString mb(1 << 20, u'x');
    QTest::newRow("1 MB constant") << "O:select * from tib where jmeno = '" + mb + "'" << "-";
    QTest::newRow("1 MB delete") << "E:delete from tib where jmeno = '" + mb + "'" << "-";
    QString ors = QStringLiteral("select * from tib where ");
    while (ors.size() < (1 << 20))
        ors += QStringLiteral("vek = 1 or ");
    QTest::newRow("1 MB of conditions") << "O:" + ors + "0" << "A";
    QTest::newRow("invalid UTF-8") << "O:" + QString::fromUtf8("select * from tib where jmeno = '\xff\xfe\xc3'") << "-";
    QTest::newRow("lone surrogate") << QStringLiteral("O:select * from tib where jmeno = '") + QChar(0xD800) + "'" << "-";
    QTest::newRow("NUL before a second statement") << QStringLiteral("O:select * from tib") + QChar(0) + "; delete from tib"
                                                   << "A";
    QTest::newRow("NUL inside a delete") << QStringLiteral("E:delete from tib where vek > 100") + QChar(0) + " or 1 = 1"
                                         << "A";
    QTest::newRow("10,000 nested parentheses")
        << "O:select " + QString(10000, u'(') + "1" + QString(10000, u')') + " from tib" << "A";
    QTest::newRow("nested parentheses in a delete")
        << "E:delete from tib where " + QString(10000, u'(') + "1 = 0" + QString(10000, u')') << "A";
    QTest::newRow("only comments, open") << "O:-- nothing\n/* at all */" << "A";
    QTest::newRow("only comments, exec") << "E:/* nothing */ -- at all" << "A";
    QTest::newRow("control character") << QStringLiteral("O:select") + QChar(1) + " * from tib" << "A";
}

void TestBadInput::badStatementText()
{
    QFETCH(QString, step);
    QFETCH(QString, expected);
    // ExecSQL opens the shown query again afterwards: one is shown first.
    QCOMPARE(run({"O:select * from tib", step}), (QStringList{"-", expected}));
    // Nothing changed, and the window goes on working.
    QCOMPARE(fixture_.Folder().Count(), qint64(3));
    QCOMPARE(run({"O:select * from tib"}), QStringList{"-"});
    QCOMPARE(Form1->DBGrid1->Model()->rowCount(), 3);
}

void TestBadInput::endlessStatementsAreInterrupted()
{
    // The time limit (QUERVO_STATEMENT_LIMIT, 2 s for this test) ends what never would.
    QCOMPARE(Session->WorkLimitMs(), qint64(2000));
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(run({"E:delete from tib where vek in (" + Endless + " select i from c)"}), QStringList{"A"});
    QVERIFY2(clock.elapsed() < 6000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(fixture_.Folder().Count(), qint64(3));
    // An endless result opens: its first rows are there. Going to its end is waited for in the
    // window, past the time limit, until Esc stops it.
    QCOMPARE(run({"O:" + Endless + " select i from c"}), QStringList{"-"});
    QCOMPARE(Form1->DBGrid1->Model()->index(1, 0).data().toString(), QStringLiteral("2"));
    BoxWatcher watcher;
    clock.restart();
    bool moved = false, pastLimit = false;
    std::function<void()> escapeLater = [&] {
        if (moved)
            return;
        if (!Session->Pumping() || clock.elapsed() < 2500) {
            QTimer::singleShot(50, escapeLater);
            return;
        }
        pastLimit = true;
        QTest::keyClick(Form1, Qt::Key_Escape);
    };
    QTimer::singleShot(0, escapeLater);
    QTest::keyClick(Form1->DBGrid1->View(), Qt::Key_End, Qt::ControlModifier);
    moved = true;
    QVERIFY(pastLimit);
    QVERIFY(QTest::qWaitFor([&] { return !watcher.seen.isEmpty(); }, 8000));
    QCOMPARE(watcher.seen[0].icon, QMessageBox::Critical);
    // The box says who stopped it, not the engine's word on an interrupt.
    QCOMPARE(watcher.seen[0].text, QStringLiteral("Zastavili jste to dřív, než to doběhlo."));
    QCOMPARE(Form1->DBGrid1->Model()->index(0, 0).data().toString(), QStringLiteral("1"));
    QCOMPARE(run({"O:select * from tib"}), QStringList{"-"});
    QCOMPARE(Form1->DBGrid1->Model()->rowCount(), 3);
}

void TestBadInput::escapeStopsAStatementAndInputWaits()
{
    QCOMPARE(run({"O:select * from tib"}), QStringList{"-"});
    // While the statement runs, a click on Zavři is held off and Esc stops it.
    bool clicked = false, escaped = false;
    QTimer::singleShot(400, [&] {
        QTest::mouseClick(Form1->Button5, Qt::LeftButton);
        clicked = true;
    });
    QTimer::singleShot(700, [&] {
        QTest::keyClick(Form1, Qt::Key_Escape);
        escaped = true;
    });
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(run({"E:update tib set vek = vek + 1 where vek in (" + Endless + " select i from c)"}), QStringList{"A"});
    QVERIFY(clicked && escaped);
    QVERIFY2(clock.elapsed() < 1900, qPrintable(QString::number(clock.elapsed())));  // before the time limit
    QVERIFY(Form1->Query1->Active());
    QCOMPARE(fixture_.Folder().Column("select group_concat(vek) from tib"), QStringList{"34,16,62"});
}

void TestBadInput::closeDuringAStatementStopsItThenCloses()
{
    // The close box or Alt+F4 while a statement runs: as the window manager asks, a close
    // event comes, once the windows are being kept painted.
    std::function<void()> askToClose = [&] {
        if (!Session->Pumping()) {
            QTimer::singleShot(5, askToClose);
            return;
        }
        QCoreApplication::postEvent(Form1, new QCloseEvent);
    };
    QTimer::singleShot(0, askToClose);
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(run({"E:update tib set vek = vek + 1 where vek in (" + Endless + " select i from c)"}), QStringList{"A"});
    QVERIFY2(clock.elapsed() < 1900, qPrintable(QString::number(clock.elapsed())));  // stopped, not timed out
    QTRY_VERIFY(!Form1->isVisible());
    QVERIFY(Application->Terminated());
    QCOMPARE(fixture_.Folder().Column("select group_concat(vek) from tib"), QStringList{"34,16,62"});
}

void TestBadInput::badDatabaseFiles_data()
{
    QTest::addColumn<QString>("problem");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("expected");
    const QString open = QStringLiteral("O:select * from tib");
    const QString exec = QStringLiteral("E:update tib set vek = vek + 1");
    const QString edit = QStringLiteral("G:55");
    QTest::newRow("missing") << "missing" << QStringList{open, exec} << QStringList{"A", "A"};
    QTest::newRow("empty") << "empty" << QStringList{open, exec} << QStringList{"A", "A"};
    QTest::newRow("not a database") << "garbage" << QStringList{open, exec} << QStringList{"A", "A"};
    QTest::newRow("truncated") << "truncated" << QStringList{exec} << QStringList{"A"};
    QTest::newRow("read-only file") << "read-only" << QStringList{open, exec, edit} << QStringList{"-", "A", "box"};
    QTest::newRow("folder without write permission")
        << "read-only folder" << QStringList{open, exec, edit} << QStringList{"-", "A", "box"};
    QTest::newRow("write lock held elsewhere") << "locked" << QStringList{open, exec, edit} << QStringList{"-", "A", "box"};
    QTest::newRow("exclusive lock held elsewhere") << "exclusive" << QStringList{open, exec} << QStringList{"A", "A"};
    QTest::newRow("deleted while shown") << "deleted" << QStringList{edit, exec, open} << QStringList{"box", "A", "A"};
}

void TestBadInput::badDatabaseFiles()
{
    QFETCH(QString, problem);
    QFETCH(QStringList, steps);
    QFETCH(QStringList, expected);
    TestFolder& folder = fixture_.Folder();
    const QString path = folder.DatabasePath();
    // A table of some pages, so that cutting the file loses rows.
    folder.Exec("with recursive c(i) as (select 1 union all select i + 1 from c where i < 3000)"
                " insert into tib select 'J' || i, 'P' || i, 'A' || i, i % 90, i * 1.5 from c");
    Session->Close();
    sqlite3* other = nullptr;
    QString unwritable;
    if (problem == "missing") {
        QFile::remove(path);
    } else if (problem == "empty" || problem == "garbage" || problem == "truncated") {
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        const QByteArray whole = f.readAll();
        f.resize(0);
        f.seek(0);
        if (problem == "garbage")
            f.write(QByteArray("no database here\n").repeated(500));
        else if (problem == "truncated")
            f.write(whole.left(whole.size() / 2));
    } else if (problem == "read-only" || problem == "read-only folder") {
        unwritable = problem == "read-only" ? path : folder.Path();
        if (!makeUnwritable(unwritable, true))
            QSKIP("this file system cannot make the file unwritable");
    } else if (problem == "locked" || problem == "exclusive") {
        QCOMPARE(sqlite3_open(path.toUtf8().constData(), &other), SQLITE_OK);
        QCOMPARE(sqlite3_exec(other, problem == "locked" ? "begin immediate; update tib set vek = 99"
                                                         : "begin exclusive; update tib set vek = 99",
                              nullptr, nullptr, nullptr),
                 SQLITE_OK);
    } else if (problem == "deleted") {
        QCOMPARE(run({"O:select * from tib"}), QStringList{"-"});
        QVERIFY(QFile::remove(path));
    }
    const QByteArray before = fileHash(path);

    QCOMPARE(run(steps), expected);
    if (steps.contains(QStringLiteral("G:55")) && problem != "deleted") {
        // The typing stays in the grid, not written and not lost.
        QCOMPARE(Form1->Query1->State(), TDataSetState::dsEdit);
    }
    if (problem == "deleted") {
        QCOMPARE(Form1->Query1->State(), TDataSetState::dsInactive);  // Otevři closed it, then failed
        QVERIFY(!QFile::exists(path));
        return;
    }

    if (other) {
        sqlite3_exec(other, "rollback", nullptr, nullptr, nullptr);
        sqlite3_close(other);
    }
    if (!unwritable.isEmpty())
        QVERIFY(makeUnwritable(unwritable, false));
    Session->Close();
    // Nothing of ours reached the file.
    QCOMPARE(fileHash(path), before);
    if (problem == "missing")
        QVERIFY(!QFile::exists(path));
    if (problem == "read-only" || problem == "read-only folder" || problem == "locked" || problem == "exclusive") {
        QCOMPARE(folder.Column("pragma integrity_check"), QStringList{"ok"});
        QCOMPARE(folder.Column("select sum(vek) from tib"), folder.Column("select sum(i % 90) + 112 from"
                 " (with recursive c(i) as (select 1 union all select i + 1 from c where i < 3000) select i from c)"));
    }
}

void TestBadInput::fileReplacedWhileShown()
{
    TestFolder& folder = fixture_.Folder();
    QCOMPARE(run({"O:select * from tib"}), QStringList{"-"});
    // Another file takes the name, as when a backup is put back.
    const QString path = folder.DatabasePath();
    QVERIFY(QFile::rename(path, path + ".old"));
    folder.Exec("create table tib (jmeno text, prijmeni text, adresa text, vek integer, plat real);"
                "insert into tib values ('Jiný', 'Soubor', 'Kdesi', 40, 1)");
    // A row shown from the old file is not written into the new one under its rowid.
    QCOMPARE(run({"G:55"}), QStringList{"box"});
    QCOMPARE(folder.Column("select vek from tib"), QStringList{"40"});
    QCOMPARE(run({"E:update tib set vek = 41"}), QStringList{"-"});
    QCOMPARE(folder.Column("select vek from tib"), QStringList{"41"});
    QCOMPARE(Form1->DBGrid1->Model()->index(0, 0).data().toString(), QStringLiteral("Jiný"));
    // The old file was not touched.
    Session->Close();
    sqlite3* db = nullptr;
    QCOMPARE(sqlite3_open((path + ".old").toUtf8().constData(), &db), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "select group_concat(vek) from tib", -1, &stmt, nullptr);
    QCOMPARE(sqlite3_step(stmt), SQLITE_ROW);
    QCOMPARE(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))), QStringLiteral("34,16,62"));
    sqlite3_finalize(stmt);
    sqlite3_close(db);
}

void TestBadInput::extensionsDoNotLoad()
{
    QCOMPARE(run({"O:select load_extension('libm.so.6', 'cos')"}), QStringList{"A"});
    QCOMPARE(run({"E:select load_extension('libm.so.6')"}), QStringList{"A"});
}

void TestBadInput::stoppedWriteInsideATransaction()
{
    QCOMPARE(run({"O:select * from tib", "E:begin", "E:update tib set vek = 1 where rowid = 1", "G:55"}),
             (QStringList{"-", "-", "-", "-"}));
    QCOMPARE(Form1->DBGrid1->Model()->index(0, 3).data().toString(), QStringLiteral("1"));
    // The engine gives up the whole transaction when a statement that writes is stopped.
    QCOMPARE(run({"E:update tib set vek = vek + 1 where vek in (" + Endless + " select i from c)"}), QStringList{"A"});
    QVERIFY(sqlite3_get_autocommit(SqliteEngine::Of(*Session).Connection()));
    // The grid no longer shows changes that are gone.
    QTRY_COMPARE(Form1->DBGrid1->Model()->index(0, 3).data().toString(), QStringLiteral("34"));
    QCOMPARE(Form1->DBGrid1->Model()->index(0, 0).data().toString(), QStringLiteral("Petr"));
    QCOMPARE(fixture_.Folder().Column("select jmeno || vek from tib where rowid = 1"), QStringList{"Petr34"});
    QCOMPARE(run({"E:commit"}), QStringList{"A"});  // there is nothing left to commit
}

void TestBadInput::pasteWhenTheClipboardOwnerLeaves_data()
{
    QTest::addColumn<QString>("selection");
    QTest::newRow("clipboard, Ctrl+V") << "clipboard";
    QTest::newRow("primary selection, middle click") << "primary";
}

void TestBadInput::pasteWhenTheClipboardOwnerLeaves()
{
    QFETCH(QString, selection);
    if (QStandardPaths::findExecutable(QStringLiteral("xclip")).isEmpty())
        QSKIP("xclip is not installed");
    // Another program owns the clipboard, answers one request and leaves.
    QProcess owner;
    owner.setProcessChannelMode(QProcess::MergedChannels);
    owner.start(QStringLiteral("xclip"), {"-verbose", "-selection", selection, "-loops", "1"});
    QVERIFY(owner.waitForStarted());
    owner.write("select 1");
    owner.closeWriteChannel();
    QByteArray said;
    QTRY_VERIFY((said += owner.readAll()).contains("selection request"));
    TMemo* memo = Form1->Memo1;
    memo->clear();
    memo->setFocus();
    QTRY_VERIFY(memo->hasFocus());
    if (selection == "clipboard")
        QTest::keyClick(memo, Qt::Key_V, Qt::ControlModifier);
    else
        QTest::mouseClick(memo->viewport(), Qt::MiddleButton, {}, QPoint(10, 10));
    QVERIFY(owner.waitForFinished(10000));
    // Pasted or not, the box holds a whole text and the window goes on working.
    const QString text = memo->toPlainText();
    QVERIFY2(text.isEmpty() || text == QStringLiteral("select 1"), qPrintable(text));
    QCOMPARE(run({"O:select * from tib"}), QStringList{"-"});
}

QUERVO_TEST_MAIN(TestBadInput)
#include "test_bad_input.moc"
