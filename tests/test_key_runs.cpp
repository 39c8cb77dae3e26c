// Runs of keys against a plain list of the places: runs joining when the gap between them
// closes, whichever of them is the longer, and the grid's changes at either end of a run.
#include "db/KeyRuns.h"
#include "db/KeySet.h"
#include <QTest>
#include <algorithm>
#include <iterator>
#include <numeric>

namespace {

using Runs = KeyRuns<KeySet>;

// The keys at every place, with -1 for a place in a gap.
std::vector<qint64> places(const Runs& runs)
{
    std::vector<qint64> keys;
    for (qint64 i = 0; i < runs.Places(); ++i)
        keys.push_back(runs.Locate(i).inGap ? -1 : runs.KeyAt(i));
    return keys;
}

// Keys 0..total-1 in places 0..total-1: a run of `front` from the start, then a gap, and a run
// at the end that holds `back` keys placed backwards from the end.
Runs frontAndBack(qint64 total, qint64 front, qint64 back)
{
    Runs runs;
    for (qint64 k = 0; k < front; ++k)
        runs.Append(0, k);
    Runs::Run end;
    end.gapBefore = total - front;
    runs.InsertRun(1, std::move(end));
    for (qint64 k = total - 1; k >= total - back; --k)
        runs.Prepend(1, k);
    return runs;
}

}  // namespace

class TestKeyRuns : public QObject {
    Q_OBJECT
private slots:
    void closingTheGapJoinsTheRuns_data();
    void closingTheGapJoinsTheRuns();
    void readPlacesFromItsSide_data();
    void readPlacesFromItsSide();
    void gridChangesKeepTheOtherPlaces();
};

void TestKeyRuns::closingTheGapJoinsTheRuns_data()
{
    QTest::addColumn<qint64>("front");
    QTest::addColumn<bool>("fromFront");  // the gap closed by the run before it, or the one after
    QTest::newRow("longer run first") << qint64(30) << false;
    QTest::newRow("shorter run first") << qint64(3) << false;
    QTest::newRow("closed by the first run") << qint64(3) << true;
}

void TestKeyRuns::closingTheGapJoinsTheRuns()
{
    QFETCH(qint64, front);
    QFETCH(bool, fromFront);
    constexpr qint64 Total = 40, Back = 5;
    Runs runs = frontAndBack(Total, front, Back);
    QCOMPARE(runs.Gaps(), Total - front - Back);
    QVERIFY(runs.Locate(front).inGap);
    for (qint64 n = 0, gap = runs.Gaps(); n < gap; ++n) {
        const qint64 key = fromFront ? front + n : Total - Back - 1 - n;
        QCOMPARE(fromFront ? runs.Append(0, key) : runs.Prepend(1, key), key);
    }
    runs.Join();
    QCOMPARE(runs.Runs().size(), size_t(1));
    std::vector<qint64> expected(Total);
    std::iota(expected.begin(), expected.end(), 0);
    QCOMPARE(places(runs), expected);
    // Its bounds are the outer ones.
    QCOMPARE(runs.Runs()[0].low, std::optional<qint64>(0));
    QCOMPARE(runs.Runs()[0].high, std::optional<qint64>(Total - 1));
}

void TestKeyRuns::readPlacesFromItsSide_data()
{
    // A read of 4 places in the middle of a gap of 10 (places 4..13), found keys in result
    // order; -2 marks a vanished place.
    QTest::addColumn<bool>("backwards");
    QTest::addColumn<std::vector<qint64>>("found");
    QTest::addColumn<std::vector<qint64>>("placed");
    QTest::addColumn<bool>("beyond");
    QTest::newRow("all, forwards") << false << std::vector<qint64>{7, 8, 9, 10} << std::vector<qint64>{7, 8, 9, 10} << false;
    QTest::newRow("fewer, forwards") << false << std::vector<qint64>{7, 8} << std::vector<qint64>{7, 8, -2, -2} << false;
    QTest::newRow("fewer, backwards") << true << std::vector<qint64>{9, 10} << std::vector<qint64>{-2, -2, 9, 10} << false;
    QTest::newRow("one more, forwards") << false << std::vector<qint64>{7, 8, 9, 10, 11} << std::vector<qint64>{7, 8, 9, 10} << true;
    QTest::newRow("one more, backwards") << true << std::vector<qint64>{6, 7, 8, 9, 10} << std::vector<qint64>{7, 8, 9, 10} << true;
}

void TestKeyRuns::readPlacesFromItsSide()
{
    QFETCH(bool, backwards);
    QFETCH(std::vector<qint64>, found);
    QFETCH(std::vector<qint64>, placed);
    QFETCH(bool, beyond);
    Runs runs = frontAndBack(20, 4, 6);
    QCOMPARE(runs.PlaceRead(1, 3, 4, backwards, found), beyond);
    QCOMPARE(runs.Runs().size(), size_t(3));  // gaps stay on both sides
    std::vector<qint64> middle;
    for (qint64 i = 7; i < 11; ++i)
        middle.push_back(runs.Vanished(i) ? -2 : runs.KeyAt(i));
    QCOMPARE(middle, placed);
    QVERIFY(runs.Locate(6).inGap && runs.Locate(11).inGap);
    QCOMPARE(runs.Gaps(), 6);
    // The read's bounds are the keys it found nearest either side.
    std::vector<qint64> keys;
    std::copy_if(placed.begin(), placed.end(), std::back_inserter(keys), [](qint64 k) { return k >= 0; });
    QCOMPARE(runs.Runs()[1].low, std::optional<qint64>(keys.front()));
    QCOMPARE(runs.Runs()[1].high, std::optional<qint64>(keys.back()));
}

void TestKeyRuns::gridChangesKeepTheOtherPlaces()
{
    // Changes at both kinds of places of a run: those placed backwards and those placed on.
    Runs runs = frontAndBack(20, 4, 6);
    runs.MarkVanished(15);
    std::vector<qint64> expected = places(runs);
    const auto insert = [&](qint64 index, qint64 key) {
        runs.Insert(index, key);
        expected.insert(expected.begin() + index, key);
    };
    const auto erase = [&](qint64 index) {
        runs.Erase(index);
        expected.erase(expected.begin() + index);
    };
    insert(14, 100);  // before the run's first place
    insert(17, 101);  // among the keys placed backwards
    insert(4, 102);   // just past the first run, before the gap
    erase(2);
    erase(15);
    runs.Set(16, 103);
    expected[16] = 103;
    QCOMPARE(places(runs), expected);
    // The vanished place moved with the rows before it, and a row set there is no longer gone.
    QVERIFY(runs.Vanished(15));
    QVERIFY(!runs.Vanished(16));
    runs.Set(15, 104);
    expected[15] = 104;
    QVERIFY(!runs.AnyVanished());
    QCOMPARE(places(runs), expected);
}

QTEST_GUILESS_MAIN(TestKeyRuns)
#include "test_key_runs.moc"
