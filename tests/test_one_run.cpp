// Every result shown is one run of its statement, whatever another program does to the file
// while the program waits for the user: no row at two places, no row of the run left out, the
// run's order kept; or the result says it changed and starts over as a new run. Random moves,
// a seed per run (printed on failure, QUERVO_SEED replays it).
#include "TestFolder.h"
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTest>
#include "db/DBTables.h"
#include "db/Session.h"
#include <map>
#include <set>

namespace {

constexpr int Rows = 500;

// Rows another program never touches: every result must show each of them that it has.
bool stableId(qint64 id)
{
    return id >= 1 && id <= Rows && id % 10 != 0;
}

void openQuery(TQuery& q, const QString& sql)
{
    q.Close();
    q.SQL->Clear();
    q.SQL->Add(sql);
    q.Open();
}

// The clock that times reading on: a nanosecond a look, or a second when reading on is to stop
// at its first look.
struct TestClock {
    qint64 now = 0;
    qint64 step = 1;
};

quint32 seedOfThisRun()
{
    bool ok = false;
    const quint32 given = qgetenv("QUERVO_SEED").toUInt(&ok);
    return ok ? given : QRandomGenerator::global()->generate();
}

}  // namespace

class TestOneRun : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void randomMovesWhileAnotherProgramWrites_data();
    void randomMovesWhileAnotherProgramWrites();
    void rowidDownwardsWithRowsInsertedAbove();
    void keptRowsPassedOnlyWhenTheyComeAgain_data();
    void keptRowsPassedOnlyWhenTheyComeAgain();
    void shuffledResultIsOneShuffle();
    void readsOnAsLongAsItsFirstRowTook_data();
    void readsOnAsLongAsItsFirstRowTook();
    void rowEditedAcrossAStartOverWrittenByRowid();

private:
    // Back to waiting for the user, where results that read on stop at once and let go.
    void idleLettingGo();
    // Another program's change: rows of its own come and go, the rows that are not stable
    // change and go, the file is vacuumed.
    // Returns what it did.
    QString anotherProgramWrites(QRandomGenerator& random);

    std::unique_ptr<TestFolder> folder_;
    TestClock clock_;
    qint64 nextId_ = 0;
};

void TestOneRun::init()
{
    folder_ = std::make_unique<TestFolder>();
    // a of a stable row is one of 0..96; the others' a is 900 or more, and so is every a
    // another program writes.
    folder_->Exec(QStringLiteral("create table t (id integer primary key, a integer, b text);"
                                 " with recursive c(i) as (select 1 union all select i + 1 from c where i < %1)"
                                 " insert into t select i, case when i % 10 = 0 then 900 + i % 50 else i * 37 % 97 end,"
                                 " 'b' || i from c; create index t_a on t(a);")
                      .arg(Rows));
    nextId_ = 1000;
    clock_ = {};
    Session->SetClock([this] { return clock_.now += clock_.step; });
}

void TestOneRun::idleLettingGo()
{
    clock_.step = 1'000'000'000;
    BackToIdle();
    clock_.step = 1;
}

void TestOneRun::cleanup()
{
    Session->SetClock({});
    folder_.reset();
}

QString TestOneRun::anotherProgramWrites(QRandomGenerator& random)
{
    const int volatileId = 10 * (1 + int(random.bounded(Rows / 10)));
    const int a = 900 + int(random.bounded(50));
    QString sql;
    switch (random.bounded(6)) {
    case 0: sql = QStringLiteral("insert into t values (%1, %2, 'new')").arg(nextId_++).arg(a); break;
    case 1:  // before every row, in rowid order
        sql = QStringLiteral("insert into t values ((select min(id) - 1 from t), %1, 'low')").arg(a);
        break;
    case 2:
        sql = QStringLiteral("delete from t where id = %1 or id = (select max(id) from t where id > %2)").arg(volatileId).arg(Rows);
        break;
    case 3: sql = QStringLiteral("update t set a = %1, b = 'changed' where id = %2").arg(a).arg(volatileId); break;
    case 4: sql = QStringLiteral("insert or replace into t values (%1, %2, 'back')").arg(volatileId).arg(a); break;
    default: sql = QStringLiteral("vacuum");
    }
    folder_->Exec(sql);
    return sql;
}

void TestOneRun::randomMovesWhileAnotherProgramWrites_data()
{
    QTest::addColumn<QString>("journal");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("ordered");   // the order is total: the stable rows keep theirs
    QTest::addColumn<bool>("complete");  // every stable row is in the result
    QTest::addColumn<bool>("byKey");     // goes on by rowid: never starts over
    QTest::addColumn<bool>("longValues");  // every row starts with a value too long to show whole
    const std::tuple<const char*, const char*, bool, bool, bool> statements[] = {
        {"whole table", "select * from t", true, true, true},
        {"rowid downwards", "select * from t order by rowid desc", true, true, true},
        {"live, index order", "select id, a, b from t where a >= 0", true, true, false},
        {"live, limit", "select * from t limit 400", true, false, false},
        {"sorted by a key", "select id, a, b from t order by a desc, id", true, true, false},
        {"sorted with ties", "select id, a from t order by a", false, true, false},
        {"grouped", "select a, count(*) from t group by a", true, true, false},
        {"joined", "select x.id, y.b from t x join t y on y.id = x.a", true, true, false},
        {"expression", "select id, a * 2, b from t", true, true, false},
        {"shuffled", "select id from t order by random()", false, true, false},
    };
    for (const char* journal : {"delete", "wal"})
        for (const auto& [name, sql, ordered, complete, byKey] : statements) {
            QTest::addRow("%s, %s", journal, name) << journal << sql << ordered << complete << byKey << false;
            if (QByteArray(name).startsWith("live") || byKey)  // live results read those by rowid
                QTest::addRow("%s, %s, long values", journal, name) << journal << sql << ordered << complete << byKey << true;
        }
}

void TestOneRun::randomMovesWhileAnotherProgramWrites()
{
    QFETCH(QString, journal);
    QFETCH(QString, sql);
    QFETCH(bool, ordered);
    QFETCH(bool, complete);
    QFETCH(bool, byKey);
    QFETCH(bool, longValues);
    folder_->Exec(QStringLiteral("pragma journal_mode = %1").arg(journal));
    if (longValues)
        folder_->Exec("update t set b = printf('%.2000c', 'L') || b");
    const quint32 seed = seedOfThisRun();
    QRandomGenerator random(seed);
    QStringList steps;  // told with the seed on failure
    auto tellSteps = qScopeGuard([&] {
        qWarning("seed %u (QUERVO_SEED=%u replays it), steps: %s", seed, seed, qPrintable(steps.join(QLatin1String("; "))));
    });
    // Whether a key (the first column) stands for rows another program never touches.
    const bool grouped = sql.contains(QLatin1String("group by"));
    const bool joined = sql.contains(QLatin1String("join"));
    const auto stable = [&](const QVariant& key) {
        const qint64 k = key.toLongLong();
        if (grouped)
            return k < 900;
        return stableId(k) && (!joined || stableId(k * 37 % 97));
    };
    TQuery q;
    q.RequestLive = true;
    openQuery(q, sql);
    std::map<QString, qint64> placeOf;  // where each row of this run has been shown
    bool counted = false;          // Ctrl+End has counted the rows of this run
    bool putAmongCounted = false;  // and another program has put a row among them since
    // The rows from first on as far as shown; a row at two places fails.
    const auto look = [&](qint64 first, qint64 rows) {
        for (qint64 i = first; i < first + rows; ++i) {
            const ResultCursor::Row* row = q.RowAt(i);
            if (!row)
                break;
            if (!row->at(0).isValid())
                continue;  // a live row another program deleted keeps its place, empty
            const QString key = row->at(0).toString();
            const auto [at, fresh] = placeOf.emplace(key, i);
            QVERIFY2(fresh || at->second == i,
                     qPrintable(QStringLiteral("%1 at %2 and at %3").arg(key).arg(at->second).arg(i)));
        }
    };
    for (int move = 0; move < 30; ++move) {
        if (random.bounded(3) == 0) {
            idleLettingGo();  // the next read past the rows kept runs the statement again
            steps << QStringLiteral("idle, let go");
        } else {
            BackToIdle();
        }
        if (random.bounded(2) == 0) {
            steps << anotherProgramWrites(random);
            putAmongCounted = putAmongCounted || (counted && steps.last().startsWith(QLatin1String("insert or replace")));
        }
        try {
            const int to = int(random.bounded(Rows + 50));
            if (q.CanModify() && q.RecNo() >= 0 && random.bounded(4) == 0) {
                // The grid's own change, written now or by the next move.
                steps << QStringLiteral("typed into %1").arg(q.RecNo());
                q.SetFieldText(2, QStringLiteral("typed %1").arg(move));
                if (random.bounded(2) == 0)
                    q.Post();
            }
            switch (random.bounded(6)) {
            case 0: steps << QStringLiteral("PgDn"); q.MoveBy(11); break;
            case 1: steps << QStringLiteral("PgUp"); q.MoveBy(-11); break;
            case 2: steps << QStringLiteral("Ctrl+End"); q.Last(); break;
            case 3: steps << QStringLiteral("Ctrl+Home"); q.First(); break;
            case 4: steps << QStringLiteral("let go"); Session->ReleaseReaders(); break;  // as a grid's write does
            default: steps << QStringLiteral("to %1").arg(to); q.MoveTo(to); break;
            }
            look(std::max<qint64>(0, q.RecNo() - 5), 16);
        } catch (const EResultChanged&) {
            // By rowid, only a row put among the rows counted for Ctrl+End has no place.
            QVERIFY2(!byKey || putAmongCounted, "a result that goes on by rowid started over");
            steps << QStringLiteral("started over");
            placeOf.clear();
            counted = putAmongCounted = false;
        } catch (const EDatabaseError& e) {
            // Typed into a row another program changed or deleted: the typing stays unwritten.
            QVERIFY2(e.Message.startsWith(QStringLiteral("Řádek")), qPrintable(e.Message));
            steps << e.Message;
            q.Cancel();
        }
        if (steps.last() == QLatin1String("Ctrl+End"))
            counted = true;
        if (QTest::currentTestFailed())
            return;
    }
    // The whole result, to its end: every row once, the stable ones all there in their order.
    try {
        q.CheckBrowseMode();
    } catch (const EDatabaseError&) {
        q.Cancel();  // typed into a row another program changed
    }
    BackToIdle();
    for (int tries = 0;; ++tries) {
        try {
            q.Last();
            look(0, q.RecordCount());
            break;
        } catch (const EResultChanged&) {
            QVERIFY(tries < 2);
            placeOf.clear();
        }
    }
    if (QTest::currentTestFailed())
        return;
    QStringList shownStable;
    for (qint64 i = 0; i < q.RecordCount(); ++i)
        if (const QVariant key = q.RowAt(i)->at(0); key.isValid() && stable(key))
            shownStable << key.toString();
    QStringList expectedStable;
    for (const QString& key : folder_->Column(sql))
        if (stable(key))
            expectedStable << key;
    if (!ordered) {
        shownStable.sort();
        expectedStable.sort();
    }
    if (complete) {
        QCOMPARE(shownStable, expectedStable);
    } else {
        // Rows put before the first push rows out of a limit: those shown keep their order.
        for (qsizetype i = 1; i < shownStable.size(); ++i)
            QVERIFY(shownStable[i - 1].toLongLong() < shownStable[i].toLongLong());
    }
    tellSteps.dismiss();
}

void TestOneRun::rowidDownwardsWithRowsInsertedAbove()
{
    // Rows another program puts above the first one shown were not there for this run: the
    // end comes from counting the rows below, and no row shows twice.
    folder_->Exec("delete from t where id > 100");
    TQuery q;
    openQuery(q, "select * from t order by rowid desc");
    BackToIdle();
    folder_->Exec("insert into t values (1001, 1, 'a'), (1002, 1, 'a'), (1003, 1, 'a'), (1004, 1, 'a'), (1005, 1, 'a')");
    q.Last();
    BackToIdle();
    q.First();
    q.MoveBy(11);
    BackToIdle();
    q.MoveBy(11);
    QCOMPARE(q.RecordCount(), qint64(100));
    for (qint64 i = 0; i < 100; ++i)
        QCOMPARE(q.RowAt(i)->at(0).toLongLong(), 100 - i);
}

void TestOneRun::keptRowsPassedOnlyWhenTheyComeAgain_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("change");
    QTest::newRow("rows shown deleted") << "select id, a * 2, b from t" << "delete from t where id between 2 and 6";
    QTest::newRow("rows put before") << "select id, a * 2, b from t" << "insert into t values (0, 1, 'a'), (-1, 1, 'a')";
    QTest::newRow("sorted, first rows deleted")
        << "select id, a, b from t order by a desc, id" << "delete from t where id in (select id from t order by a desc, id limit 5)";
    QTest::newRow("live in index order, a row shown changed")
        << "select id, a, b from t where a >= 0" << "update t set a = 2000 where id = (select id from t where a >= 0 limit 1 offset 3)";
}

void TestOneRun::keptRowsPassedOnlyWhenTheyComeAgain()
{
    // Rows kept, the statement let go of, rows shown changed by another program: running it
    // again does not yield the rows kept, so the result starts over from its first row instead
    // of going on rows late or showing rows twice.
    QFETCH(QString, sql);
    QFETCH(QString, change);
    TQuery q;
    q.RequestLive = true;
    openQuery(q, sql);
    const QStringList first = folder_->Column(sql);
    for (qint64 i = 0; i < 22; ++i)
        QCOMPARE(q.RowAt(i)->at(0).toString(), first.at(i));
    q.MoveBy(11);
    q.MoveBy(11);
    idleLettingGo();
    folder_->Exec(change);
    // The rows kept show as they were read; going past them starts over.
    bool changed = false;
    while (!changed && q.RecNo() < 200) {
        try {
            q.MoveBy(11);
        } catch (const EResultChanged&) {
            changed = true;
        }
    }
    QVERIFY(changed);
    BackToIdle();
    QCOMPARE(q.RecNo(), qint64(0));
    const QStringList expected = folder_->Column(sql);
    QCOMPARE(q.RecordCount(), qint64(expected.size()));
    for (qint64 i = 0; i < expected.size(); ++i)
        QCOMPARE(q.RowAt(i)->at(0).toString(), expected.at(i));
}

void TestOneRun::shuffledResultIsOneShuffle()
{
    // A statement whose order differs from run to run: read on within its one read while the
    // program waits, every row comes once; let go of before its end, going on starts over.
    folder_->Exec("with recursive c(i) as (select 1 union all select i + 1 from c where i < 20000)"
                  " insert into t select i + 1000, 1, 'x' from c");
    for (bool letGo : {false, true}) {
        TQuery q;
        openQuery(q, "select id from t order by random()");
        std::set<qint64> seen;
        bool changed = false;
        for (qint64 top = 0; top < 20500 && !changed; top += 40) {
            if (letGo)
                idleLettingGo();
            else
                BackToIdle();
            try {
                for (qint64 i = top; i < top + 40 && q.RowAt(i); ++i)
                    QVERIFY2(seen.insert(q.RowAt(i)->at(0).toLongLong()).second, "a row shown twice");
            } catch (const EResultChanged&) {
                changed = true;
            }
        }
        QCOMPARE(changed, letGo);
        if (!letGo)
            QCOMPARE(seen.size(), size_t(20500));
    }
}

void TestOneRun::readsOnAsLongAsItsFirstRowTook_data()
{
    QTest::addColumn<QString>("journal");
    QTest::addColumn<qint64>("firstRowMs");
    QTest::addColumn<qint64>("readsOnMs");
    QTest::newRow("quick statement") << "delete" << qint64(1) << qint64(500);
    QTest::newRow("first row later than half a second") << "delete" << qint64(1500) << qint64(1500);
    QTest::newRow("wal, quick statement") << "wal" << qint64(1) << qint64(10000);
    QTest::newRow("wal, first row later than ten seconds") << "wal" << qint64(12000) << qint64(12000);
}

void TestOneRun::readsOnAsLongAsItsFirstRowTook()
{
    // A sort is done before the first row: the read lock was held that long already, so a
    // result whose first row took long reads on as long, and is not sorted again after a pause.
    QFETCH(QString, journal);
    QFETCH(qint64, firstRowMs);
    QFETCH(qint64, readsOnMs);
    folder_->Exec(QStringLiteral("pragma journal_mode = %1").arg(journal));
    // More rows than reading on gets through in the time given, at a millisecond a look.
    folder_->Exec("with recursive c(i) as (select 1 union all select i + 1 from c where i < 20000)"
                  " insert into t select i + 1000, 1, 'x' || i from c");
    TQuery q;
    // Each look at the clock moves it on a step: the statement's first step, looked at before
    // and after, takes one.
    clock_.step = firstRowMs * 1'000'000;
    openQuery(q, "select id, b from t order by b desc");
    QVERIFY(!q.CanModify());
    clock_.step = 1'000'000;
    const qint64 idleFrom = clock_.now;
    BackToIdle();
    const qint64 readOnMs = (clock_.now - idleFrom) / 1'000'000;
    QVERIFY2(readOnMs >= readsOnMs && readOnMs < readsOnMs + 20, qPrintable(QStringLiteral("read on for %1 ms").arg(readOnMs)));
    QCOMPARE(q.KnownRecordCount(), qint64(-1));  // stopped by its time, short of its end
}

void TestOneRun::rowEditedAcrossAStartOverWrittenByRowid()
{
    // Typing into a row of a live result, the result let go of; another program deletes rows
    // shown before it, so the result starts over. The typing is written to its own row by
    // rowid, and the grid goes on from the new run's first row.
    const QString sql = QStringLiteral("select id, a, b from t where a >= 0");
    TQuery q;
    q.RequestLive = true;
    openQuery(q, sql);
    q.MoveTo(30);
    const qint64 edited = q.RowAt(30)->at(0).toLongLong();
    q.SetFieldText(2, QStringLiteral("typed"));
    idleLettingGo();
    folder_->Exec("delete from t where id in (select id from t where a >= 0 limit 3)");
    QVERIFY_THROWS_EXCEPTION(EResultChanged, q.RowAt(200));
    BackToIdle();
    QCOMPARE(q.State(), TDataSetState::dsEdit);
    QCOMPARE(q.RowAt(30)->at(2).toString(), QStringLiteral("typed"));
    for (qint64 i = 0; i < 60; ++i)
        QVERIFY(q.RowAt(i));  // the new run's rows around it, read while the typing waits
    q.Post();
    QCOMPARE(folder_->Column(QStringLiteral("select b from t where id = %1").arg(edited)), QStringList{"typed"});
    QCOMPARE(q.RecNo(), qint64(0));
    const QStringList expected = folder_->Column(sql);
    QCOMPARE(q.RecordCount(), qint64(expected.size()));
    for (qint64 i = 0; i < expected.size(); ++i) {
        QCOMPARE(q.RowAt(i)->at(0).toString(), expected.at(i));
        if (q.RowAt(i)->at(0).toLongLong() == edited)
            QCOMPARE(q.RowAt(i)->at(2).toString(), QStringLiteral("typed"));  // shown as written
    }
}

QTEST_GUILESS_MAIN(TestOneRun)
#include "test_one_run.moc"
