// The query component on a real database file: what opens, what executes, what fails, the
// engine's dialect, and the row cursor.
#include "FileCaseDatabase.h"
#include "TestFolder.h"
#include <QTest>
#include "db/DBTables.h"
#include "db/Session.h"
#include "db/sqlite/Statement.h"
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <limits>
#include <sqlite3.h>
#include <QProcess>
#include <QRandomGenerator>
#include <cmath>
#include <QSignalSpy>
#include <csignal>
#include <sys/resource.h>

namespace {

void setSql(TQuery& q, const QStringList& lines)
{
    q.SQL->Clear();
    q.SQL->AddStrings(lines);
}

// Rows wider than a screenful of text, so that a few thousand go past what is kept in memory.
void makePaddedTable(const TestFolder& folder)
{
    folder.Exec("create table big (n integer, k integer, pad text); with recursive c(i) as (select 1 union all"
                " select i + 1 from c where i < 6000) insert into big select i, (i * 7919) % 1500,"
                " printf('%.300c', 'x') || i from c");
}

// Every row of a query as its columns' texts joined by |, through a connection of its own.
QStringList fullRead(const TestFolder& folder, const QString& sql)
{
    QStringList rows;
    sqlite3* db = nullptr;
    sqlite3_open_v2(folder.DatabasePath().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &stmt, nullptr);
    while (stmt && sqlite3_step(stmt) == SQLITE_ROW) {
        QStringList cells;
        for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
            cells << (text ? QString::fromUtf8(text) : QStringLiteral("NULL"));
        }
        rows << cells.join(u'|');
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return rows;
}

QString rowText(TQuery& q, qint64 index)
{
    const auto* row = q.RowAt(index);
    if (!row)
        return QStringLiteral("<none>");
    QStringList cells;
    for (int i = 0; i < int(row->size()); ++i)
        if (q.Fields(i).Visible)  // not a keyed result's rowid
            cells << (row->at(i).isNull() ? QStringLiteral("NULL") : row->at(i).toString());
    return cells.join(u'|');
}

QStringList rowTexts(TQuery& q, qint64 from, qint64 count)
{
    QStringList rows;
    for (qint64 i = from; i < from + count; ++i)
        rows << rowText(q, i);
    return rows;
}

}  // namespace

class TestQuery : public QObject {
    Q_OBJECT
private slots:
    void deferredWorkWaitsForTheRunningCommand();
    void databaseNamedOnTheCommandLine();
    void readOnlyRowsAsAFullRead_data();
    void readOnlyRowsAsAFullRead();
    void rowsKeptWhenTheTemporaryFolderFails_data();
    void rowsKeptWhenTheTemporaryFolderFails();
    void databaseFileProblems_data();
    void databaseFileProblems();
    void crlfLinesReachEngine();
    void realsShownWithFifteenDigits();
    void wholeNumbersShownInFull();
    void textDecodedAsUtf8();
    void sampleDatabaseIsMadeOnce();

    // The cases both engines share, on a file.
    void open_data() { OpenCases(); }
    void open() { RunOpenCase(db_); }
    void execSql_data() { ExecCases(); }
    void execSql() { RunExecCase(db_); }
    void closing() { RunClosingCase(db_); }
    void refusedWithItsPlace_data() { RefusedWithItsPlaceCases(); }
    void refusedWithItsPlace() { RunRefusedWithItsPlaceCase(db_); }
    void statementWithoutResultSet_data() { WithoutResultSetCases(); }
    void statementWithoutResultSet() { RunWithoutResultSetCase(db_); }
    void dialect_data() { DialectCases(); }
    void dialect() { RunDialectCase(db_); }
    void cribSheet_data()
    {
        CribSheetCases();
        QTest::newRow("order by: NULL first") << "select * from tib order by jmeno" << true << "NULL" << qint64(40);
    }
    void cribSheet() { RunCribSheetCase(db_); }
    void userSavepoints() { RunSavepointsCase(db_); }
    void cursorReadsOnDemand() { RunCursorCase(db_); }
    void execWhileResultOpen() { RunExecWhileResultOpenCase(db_); }
    void cleanup() { db_.End(); }

private:
    FileCaseDatabase db_;
};

void TestQuery::databaseFileProblems_data()
{
    QTest::addColumn<QByteArray>("content");  // empty: no file at all
    QTest::newRow("missing") << QByteArray();
    QTest::newRow("not a database") << QByteArray("This is not a database file, only some text.\n").repeated(200);
}

void TestQuery::databaseFileProblems()
{
    QFETCH(QByteArray, content);
    TestFolder folder;
    if (!content.isEmpty()) {
        QFile f(folder.DatabasePath());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    TQuery q;
    setSql(q, {"select * from tib"});
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, q.Open());
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, q.ExecSQL());
    // Nothing was created or changed.
    QFile f(folder.DatabasePath());
    QCOMPARE(f.exists(), !content.isEmpty());
    if (f.exists()) {
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), content);
    }
    // A database appearing later is found by the next statement.
    f.remove();
    MakeSmallTib(folder);
    q.Open();
    QVERIFY(q.Active());
}

void TestQuery::crlfLinesReachEngine()
{
    // A constant broken across lines reaches the engine with CR LF inside it.
    TestFolder folder;
    MakeSmallTib(folder);
    TQuery q;
    setSql(q, {"insert into tib (jmeno) values (\"Or", "vin\")"});
    q.ExecSQL();
    Session->Close();
    QCOMPARE(folder.Column("select hex(jmeno) from tib where jmeno like 'Or%'"),
             QStringList{QString::fromLatin1(QByteArray("Or\r\nvin").toHex().toUpper())});
}

void TestQuery::realsShownWithFifteenDigits()
{
    // The text of a real is its value to 15 significant digits, whatever its size.
    QRandomGenerator rng(99);
    std::vector<double> values = {32500, 39500.5, 0.1 + 0.2, 1e-4, 1e-5, 1e15, 123456789012345.0, 1.0 / 3, -2.5, 0,
                                  -0.0, 1, 100000, -1e14, 999999999999999.0, 999999999999999.5, 1e15 - 0.125,
                                  12345678901234.56, 1.5e-300, 1e300, 52489.5, 0.05 + 1, 99999999999999.9, 9999999999999.99,
                                  999999999999.999, 1.001, 10.010, -7.25,
                                  // Halfway between two texts of 15 digits, and no numbers at all.
                                  683539526216836.5, -319023364748.5625, 3663141382217805, 12345678901234550,
                                  std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                                  std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN()};
    for (int i = 0; i < 20000; ++i) {
        const double scale = std::pow(10.0, rng.bounded(-12, 20));
        values.push_back((rng.generateDouble() - 0.5) * scale);
        values.push_back(std::round(rng.generateDouble() * 1e6) / std::pow(10.0, rng.bounded(0, 7)));
        values.push_back(-std::round(rng.generateDouble() * scale));
        // A few decimals at any size, and the reals just beside them.
        const double decimal =
            std::round(rng.generateDouble() * std::pow(10.0, rng.bounded(1, 17))) / std::pow(10.0, rng.bounded(1, 4));
        for (double near : {decimal, std::nextafter(decimal, 0.0), std::nextafter(decimal, 1e300)})
            values.insert(values.end(), {near, -near});
    }
    TNumberText number;
    for (double d : values) {
        if (FieldDisplayText(QVariant(d)) != QString::number(d, 'g', 15))
            QFAIL(qPrintable(QStringLiteral("%1 shown as %2").arg(QString::number(d, 'g', 17), FieldDisplayText(QVariant(d)))));
        // The text measured for sizing a column is the text shown.
        if (!FieldNumberText(QVariant(d), number) || QString::fromLatin1(number.View()) != QString::number(d, 'g', 15))
            QFAIL(qPrintable(QStringLiteral("%1 measured as %2").arg(QString::number(d, 'g', 17), QString::fromLatin1(number.View()))));
    }
    QCOMPARE(FieldDisplayText(QVariant(0.0001)), QStringLiteral("0.0001"));
}

void TestQuery::textDecodedAsUtf8()
{
    // Whatever bytes a text holds, its value is what Qt's UTF-8 decoder makes of them.
    const QByteArray plain(64, 'x');
    const QList<QByteArray> texts = {"", "a", "Petr", QByteArray("a\0b", 3), "\x7f~", plain, plain + "y",
                                     "Nov\xc3\xa1k", "\xff\xfe", "abc\xe2\x82", QByteArray(63, 'x') + "\xc3\xa1",
                                     "abcdefghijklmno\xc3\xa1", "ab\xc3\xa1" + QByteArray(12, 'x')};
    for (const QByteArray& utf8 : texts) {
        const QVariant value = TextValue(utf8.constData(), utf8.size(), false);
        QCOMPARE(value.typeId(), QMetaType::QString);
        QCOMPARE(value.toString(), QString::fromUtf8(utf8));
    }
}

void TestQuery::wholeNumbersShownInFull()
{
    QRandomGenerator rng(7);
    std::vector<qint64> values = {0, -1, 1, 9, 10, std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::min()};
    for (int i = 0; i < 2000; ++i)
        values.push_back(qint64(rng.generate64()) >> rng.bounded(0, 63));
    TNumberText number;
    for (qint64 n : values) {
        QCOMPARE(FieldDisplayText(QVariant(qlonglong(n))), QString::number(n));
        QVERIFY(FieldNumberText(QVariant(qlonglong(n)), number));
        QCOMPARE(QString::fromLatin1(number.View()), QString::number(n));
    }
    QVERIFY(!FieldNumberText(QVariant(QStringLiteral("12")), number));
}

void TestQuery::sampleDatabaseIsMadeOnce()
{
    TestFolder folder;
    const QString script = QStringLiteral(QUERVO_SOURCE_DIR "/sample/tib.sql");
    QCOMPARE(QProcess::execute(QUERVO_SAMPLEDB_TOOL, {script, folder.DatabasePath()}), 0);
    const qint64 rows = folder.Count();
    QVERIFY(rows >= 30 && rows <= 50);
    QCOMPARE(folder.Column("select count(*) from tib where jmeno is null"), QStringList{"1"});
    // A database the user has changed is never made again.
    folder.Exec("delete from tib where vek < 18");
    const qint64 changed = folder.Count();
    QVERIFY(changed < rows);
    QCOMPARE(QProcess::execute(QUERVO_SAMPLEDB_TOOL, {script, folder.DatabasePath()}), 0);
    QCOMPARE(folder.Count(), changed);
}

void TestQuery::deferredWorkWaitsForTheRunningCommand()
{
    // Work that may not run while a command runs (the windows being kept painted in the
    // middle of it) runs once it has ended, and not at all for an object gone by then.
    QObject kept;
    auto gone = std::make_unique<QObject>();
    QStringList ran;
    {
        TSession::Work work;
        Session->Defer(&kept, [&] { ran << "kept"; });
        Session->Defer(gone.get(), [&] { ran << "gone"; });
        QCoreApplication::processEvents();  // as the windows are kept painted meanwhile
        QCOMPARE(ran, QStringList());
    }
    gone.reset();
    QCoreApplication::processEvents();
    QCOMPARE(ran, QStringList{"kept"});
}

QTEST_GUILESS_MAIN(TestQuery)
void TestQuery::databaseNamedOnTheCommandLine()
{
    TestFolder folder;  // the working directory, with a quervo.db that is not the one named
    folder.Exec("create table t (x); insert into t values ('here')");
    QTemporaryDir elsewhere;
    const QString file = elsewhere.filePath(QStringLiteral("other.sqlite"));
    sqlite3* db = nullptr;
    sqlite3_open(file.toUtf8().constData(), &db);
    sqlite3_exec(db, "create table t (x); insert into t values ('there')", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    const auto backToTheDefault = qScopeGuard([] { Session->SetDatabase(QString()); });
    for (const QString& path : {file, QDir::current().relativeFilePath(file)}) {
        Session->SetDatabase(path);
        TQuery q;
        setSql(q, {"select x from t"});
        q.Open();
        QCOMPARE(q.RowAt(0)->at(0).toString(), QStringLiteral("there"));
    }
    // A missing file is never created: the first statement fails.
    const QString missing = elsewhere.filePath(QStringLiteral("missing.db"));
    Session->SetDatabase(missing);
    TQuery q;
    setSql(q, {"select 1"});
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, q.Open());
    QVERIFY(!QFile::exists(missing));
    Session->SetDatabase(QString());
    setSql(q, {"select x from t"});
    q.Open();
    QCOMPARE(q.RowAt(0)->at(0).toString(), QStringLiteral("here"));
}

void TestQuery::readOnlyRowsAsAFullRead_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("requestLive");  // sorted rows of one table are then read by rowid
    const char* const statements[][2] = {
        {"group by", "select k, count(*), max(pad) from big group by k"},
        {"join", "select a.n, b.n, a.pad from big a join big b on b.n = a.k"},
        {"order by rowid desc", "select n, pad from big order by rowid desc"},
        {"expressions", "select n * 2, k / 3, pad || 'y' from big"},
        {"distinct", "select distinct k % 700, substr(pad, 1, 280) from big"},
        {"order by", "select n, pad from big order by k, n"},
        {"order by aliases named like columns", "select k as n, n as k, pad from big order by n, k desc"},
        {"order by rowid, where, limit", "select pad, n from big b where k > 100 order by b.rowid limit 5000"},
    };
    for (const auto& [name, sql] : statements)
        for (bool live : {false, true})
            QTest::addRow("%s%s", name, live ? ", live requested" : "") << sql << live;
}

void TestQuery::readOnlyRowsAsAFullRead()
{
    // Ctrl+End, Ctrl+Home, a jump to the middle, with the program idle between: exactly the rows
    // a plain full read gives, in its order.
    QFETCH(QString, sql);
    QFETCH(bool, requestLive);
    TestFolder folder;
    makePaddedTable(folder);
    const QStringList expected = fullRead(folder, sql);
    const qint64 count = expected.size();
    QVERIFY(count > 100);
    TQuery q;
    q.RequestLive = requestLive;
    setSql(q, {sql});
    q.Open();
    // Sorted rows of one table are read by rowid: the rowid rides along, hidden.
    const bool keyed = requestLive && QByteArray(QTest::currentDataTag()).startsWith("order by rowid");
    QCOMPARE(!q.Fields(q.FieldCount() - 1).Visible, keyed);
    BackToIdle();
    q.Last();
    QCOMPARE(q.RecNo(), count - 1);
    QCOMPARE(q.KnownRecordCount(), count);
    QCOMPARE(rowTexts(q, count - 40, 40), expected.mid(count - 40));
    BackToIdle();
    q.First();
    QCOMPARE(rowTexts(q, 0, 40), expected.mid(0, 40));
    BackToIdle();
    q.MoveTo(count / 2);
    QCOMPARE(rowTexts(q, count / 2 - 20, 40), expected.mid(count / 2 - 20, 40));
    QCOMPARE(rowTexts(q, 0, count), expected);
    QCOMPARE(rowText(q, count), QStringLiteral("<none>"));
}

void TestQuery::rowsKeptWhenTheTemporaryFolderFails_data()
{
    QTest::addColumn<bool>("full");
    QTest::addColumn<QString>("cause");
    QTest::newRow("a folder nobody can create files in") << false << "No such file or directory";
    QTest::newRow("no room left") << true << "File too large";
}

void TestQuery::rowsKeptWhenTheTemporaryFolderFails()
{
    QFETCH(bool, full);
    QFETCH(QString, cause);
    TestFolder folder;
    makePaddedTable(folder);
    const QString sql = QStringLiteral("select n, pad from big order by k, n");
    const QStringList expected = fullRead(folder, sql);
    const QByteArray temp = qgetenv("TMPDIR");
    rlimit fileSize{};
    getrlimit(RLIMIT_FSIZE, &fileSize);
    const auto tooLarge = std::signal(SIGXFSZ, SIG_IGN);
    const auto restore = qScopeGuard([&] {
        if (temp.isEmpty())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", temp);
        setrlimit(RLIMIT_FSIZE, &fileSize);
        std::signal(SIGXFSZ, tooLarge);
    });
    if (full) {
        // Files may not grow past 256 KB: the rows' first write to the temporary file is cut
        // short, as on a full disk.
        rlimit small = fileSize;
        small.rlim_cur = 256 << 10;
        QVERIFY(setrlimit(RLIMIT_FSIZE, &small) == 0);
    } else {
        qputenv("TMPDIR", "/proc");  // a folder nobody can create files in, not even root
    }
    TQuery q;
    setSql(q, {sql});
    q.Open();
    // Reading on fails once the rows no longer fit in memory; the rows read before stay.
    qint64 failedAt = -1;
    QString message;
    for (qint64 i = 0; i < expected.size() && failedAt < 0; ++i) {
        try {
            q.RowAt(i);
        } catch (const EDatabaseError& e) {
            failedAt = i;
            message = e.Message;
        }
    }
    QVERIFY(failedAt > 100);
    QVERIFY2(message.contains(QStringLiteral("dočasné složky: ") + cause), qPrintable(message));
    QCOMPARE(rowTexts(q, 0, failedAt), expected.mid(0, failedAt));
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, q.RowAt(failedAt));
    // With room again, the rest comes.
    qunsetenv("TMPDIR");
    setrlimit(RLIMIT_FSIZE, &fileSize);
    QCOMPARE(rowTexts(q, 0, expected.size()), expected);
}

#include "test_query.moc"
