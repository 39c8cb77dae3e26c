// A program killed while it writes leaves the table as it was before the statement or as it is
// after it, never in between, and the file whole: a child process writes, the test kills it.
#include "TestFolder.h"
#include <QTest>
#include <QProcess>
#include <sqlite3.h>

namespace {

// Large enough that the child's update takes a while and some kill can land inside it; it is also
// the count a finished update must reach.
constexpr int Rows = 100000;

QString integrity(const QString& path)
{
    sqlite3* db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);  // read-write: a hot journal is rolled back
    sqlite3_stmt* stmt = nullptr;
    QString verdict = QStringLiteral("no answer");
    if (sqlite3_prepare_v2(db, "pragma integrity_check", -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
        verdict = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
    // The statement goes first, because sqlite3_close refuses a connection that still has one;
    // finalizing null does nothing.
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return verdict;
}

// Starts the child and waits for it to say word.
bool startChild(QProcess& child, const QString& mode, const QString& folder, const QByteArray& word)
{
    child.start(QStringLiteral(QUERVO_CRASH_CHILD), {mode, folder});
    if (!child.waitForStarted(5000))
        return false;
    // Output can arrive in pieces, so it is gathered until word is complete. Each wait has its own
    // 10 s limit.
    QByteArray said;
    while (!said.contains(word)) {
        if (!child.waitForReadyRead(10000))
            return false;
        said += child.readAllStandardOutput();
    }
    return true;
}

}  // namespace

class TestCrashSafety : public QObject {
    Q_OBJECT
private slots:
    void killedDuringExecSql();
    void killedRightAfterGridWrite();
};

void TestCrashSafety::killedDuringExecSql()
{
    int killedMidway = 0;
    // Several delays, each on a new folder, spread the kills over the run of the update, whose
    // speed differs between machines.
    for (int delay : {20, 60, 120, 250, 400}) {
        TestFolder folder;
        folder.Exec(QStringLiteral("create table tib (jmeno text, prijmeni text, adresa text, vek integer, plat real);"
                                   "with recursive c(i) as (select 1 union all select i + 1 from c where i < %1)"
                                   " insert into tib select 'J' || i, 'P' || i, 'A' || i, i % 90, i from c")
                        .arg(Rows));
        QProcess child;
        QVERIFY(startChild(child, "exec", folder.Path(), "start"));
        QTest::qWait(delay);
        // Must be asked before the kill, since afterwards the child is not running in either case.
        const bool finished = child.readAllStandardOutput().contains("done") || child.state() == QProcess::NotRunning;
        child.kill();
        child.waitForFinished(5000);
        killedMidway += finished ? 0 : 1;
        QCOMPARE(integrity(folder.DatabasePath()), QStringLiteral("ok"));
        // The rows start with vek = i % 90, so 89 at most, and a value from 1000 up can only come
        // from the child. The count must be 0 or 100000; one between them is a half-made update.
        const QStringList changed = folder.Column("select count(*) from tib where vek >= 1000");
        QVERIFY2(changed == QStringList{"0"} || changed == QStringList{QString::number(Rows)}, qPrintable(changed.join(',')));
        QCOMPARE(folder.Count(), qint64(Rows));
    }
    // Without one kill before the end, the loop would pass having tested nothing.
    QVERIFY2(killedMidway > 0, "the update always ended before the kill: make it longer");
}

void TestCrashSafety::killedRightAfterGridWrite()
{
    TestFolder folder;
    folder.LoadSample();
    QProcess child;
    QVERIFY(startChild(child, "grid", folder.Path(), "written"));
    child.kill();
    child.waitForFinished(5000);
    QCOMPARE(integrity(folder.DatabasePath()), QStringLiteral("ok"));
    QCOMPARE(folder.Column("select vek from tib where rowid = 1"), QStringList{"77"});
}

QTEST_GUILESS_MAIN(TestCrashSafety)
#include "test_crash_safety.moc"
