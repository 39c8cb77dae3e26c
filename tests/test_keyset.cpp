// The compact rowid list of live results against a plain vector, through long runs of random
// changes on the kinds of rowids tables have.
#include "db/KeySet.h"
#include <QRandomGenerator>
#include <QTest>

// The plain vector is the model: each change is made to both lists, and they must end up equal. A
// second test holds the memory used under fixed limits.
class TestKeySet : public QObject {
    Q_OBJECT
private slots:
    void matchesPlainList_data();
    void matchesPlainList();
    void staysSmall();
};

void TestKeySet::matchesPlainList_data()
{
    QTest::addColumn<int>("pattern");
    QTest::newRow("consecutive") << 0;
    QTest::newRow("gaps") << 1;
    QTest::newRow("random order") << 2;
    QTest::newRow("negative and extreme") << 3;
    QTest::newRow("consecutive backwards") << 4;
}

void TestKeySet::matchesPlainList()
{
    QFETCH(int, pattern);
    // A fixed seed for each pattern makes a failing run repeatable.
    QRandomGenerator rng(1234 + pattern);
    auto key = [&](qint64 i) -> qint64 {
        switch (pattern) {
        case 0: return 1000 + i;
        // Steps of mostly 3, with a jump around every seventh key: 18, 22, 24 for i = 6, 7, 8.
        case 1: return i * 3 + (i % 7 == 0 ? 1 : 0);
        case 2: return qint64(rng.bounded(1000000));
        case 4: return 50000 - i;
        // Neighbours lie at opposite ends of the range, as min, max - 1, -2 for i = 0, 1, 2, so
        // the difference between two keys can overflow qint64.
        default: return i % 3 == 0 ? std::numeric_limits<qint64>::min() + i
                                   : (i % 3 == 1 ? std::numeric_limits<qint64>::max() - i : -i);
        }
    };
    KeySet keys;
    std::vector<qint64> plain;
    for (qint64 i = 0; i < 20000; ++i) {
        // Drawn once and kept, since pattern 2 gives another number on each call.
        const qint64 k = key(i);
        keys.push_back(k);
        plain.push_back(k);
    }
    for (int step = 0; step < 3000; ++step) {
        // Starting from 20000 keys, 3000 steps leave at least 17000, so the list is never empty
        // and the index is valid for every operation.
        const qint64 at = qint64(rng.bounded(quint32(plain.size())));
        const qint64 value = key(qint64(rng.bounded(50000)));
        switch (rng.bounded(4)) {
        case 0: keys.set(at, value); plain[size_t(at)] = value; break;
        case 1: keys.insert(at, value); plain.insert(plain.begin() + at, value); break;
        case 2: keys.erase(at); plain.erase(plain.begin() + at); break;
        default: keys.push_back(value); plain.push_back(value);
        }
    }
    // Emptying a whole stretch removes its chunks.
    for (int i = 0; i < 9000; ++i) {
        // At least 8000 keys remain after these 9000 removals, so position 100 exists throughout.
        keys.erase(100);
        plain.erase(plain.begin() + 100);
    }
    QCOMPARE(keys.size(), qint64(plain.size()));
    for (size_t i = 0; i < plain.size(); ++i)
        if (keys.at(qint64(i)) != plain[i])
            QFAIL(qPrintable(QStringLiteral("key %1: %2, expected %3").arg(i).arg(keys.at(qint64(i))).arg(plain[i])));
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, keys.at(keys.size()));
}

void TestKeySet::staysSmall()
{
    KeySet consecutive, backwards, scattered;
    QRandomGenerator rng(7);
    for (qint64 i = 0; i < 1000000; ++i) {
        consecutive.push_back(i + 1);
        backwards.push_back(1000000 - i);
        scattered.push_back(qint64(rng.bounded(10000000)));
    }
    // A plain list would take 8,000,000 bytes for a million keys; runs in either direction must
    // stay under 100,000.
    QVERIFY2(consecutive.MemoryBytes() < 100000, qPrintable(QString::number(consecutive.MemoryBytes())));
    QVERIFY2(backwards.MemoryBytes() < 100000, qPrintable(QString::number(backwards.MemoryBytes())));
    // Keys without order get about 4.3 bytes each, still little more than half of a qint64.
    QVERIFY2(scattered.MemoryBytes() < 4300000, qPrintable(QString::number(scattered.MemoryBytes())));
}

QTEST_GUILESS_MAIN(TestKeySet)
#include "test_keyset.moc"
