// The places of a live result's rows against a plain list of the table's rowids: places found
// from either side, by arithmetic where the rowids run on one by one, as islands far from both
// sides; the grid's own changes; rows another program deleted before they were placed.
#include "db/RowOrder.h"
#include <QRandomGenerator>
#include <QTest>
#include <algorithm>

namespace {

// A table's rowids, and the answers the engine gives about them.
struct Table {
    std::vector<qint64> ids;  // in rowid order

    // Up to limit rowids past from, up or down the rowids.
    std::vector<qint64> past(qint64 from, bool down, qint64 limit) const
    {
        std::vector<qint64> found;
        if (down) {
            for (auto it = std::lower_bound(ids.begin(), ids.end(), from); it != ids.begin() && qint64(found.size()) < limit;)
                found.push_back(*--it);
        } else {
            for (auto it = std::upper_bound(ids.begin(), ids.end(), from); it != ids.end() && qint64(found.size()) < limit; ++it)
                found.push_back(*it);
        }
        return found;
    }
};

// Places the rows around a place in the gap, as a live result does before showing its row, or,
// from a side, before changing it.
void place(RowOrder& order, const Table& table, qint64 index, bool descending, bool forChange = false)
{
    const std::optional<qint64> gapIndex = order.GapIndexOf(index);
    if (!gapIndex || order.FillDense(*gapIndex))
        return;
    if (const std::optional<RowOrder::IslandAsk> ask = forChange ? std::nullopt : order.IslandFor(*gapIndex)) {
        std::vector<qint64> past = table.past(ask->From, descending, ask->Offset + ask->Limit);
        past.erase(past.begin(), past.begin() + std::min<qint64>(ask->Offset, past.size()));
        if (order.MakeIsland(*gapIndex, *ask, past))
            return;
    }
    const RowOrder::Fill fill = order.FillFor(*gapIndex);
    std::vector<qint64> found;
    qint64 reached = fill.From;
    for (qint64 id : table.past(fill.From, fill.Down, qint64(table.ids.size()))) {
        if ((fill.Down ? id <= fill.Other : id >= fill.Other) || qint64(found.size()) == fill.Wanted)
            break;
        reached = id;
        if (!order.Touched(id))  // written by the grid: it has its place
            found.push_back(id);
    }
    order.Place(fill, found, reached);
}

// The rowid at a place: where it does not follow from the place, its rows are placed first.
qint64 rowIdAt(RowOrder& order, const Table& table, qint64 index, bool descending)
{
    if (const std::optional<qint64> id = order.RowIdAt(index))
        return *id;
    place(order, table, index, descending);
    return *order.RowIdAt(index);
}

// Ctrl+End on the whole table: the first rows taken from the run, the rest counted.
RowOrder endedFromCount(const Table& table, bool descending, qint64 taken)
{
    RowOrder order(descending);
    for (qint64 i = 0; i < taken; ++i)
        order.Take(descending ? table.ids[table.ids.size() - 1 - i] : table.ids[i]);
    order.EndWithGap(qint64(table.ids.size()) - taken);
    return order;
}

Table table(int pattern, qint64 rows)
{
    Table t;
    QRandomGenerator random(77 + pattern);
    for (qint64 id = 1; qint64(t.ids.size()) < rows; ++id)
        if (pattern == 0 || (pattern == 1 && id % 7 != 0) || (pattern == 2 && random.bounded(3) != 0))
            t.ids.push_back(id);
    return t;
}

}  // namespace

class TestRowOrder : public QObject {
    Q_OBJECT
private slots:
    void placesAreTheTablesRows_data();
    void placesAreTheTablesRows();
    void gridChangesKeepTheOtherPlaces();
    void rowsDeletedMeanwhileLeaveEmptyPlaces_data();
    void rowsDeletedMeanwhileLeaveEmptyPlaces();
};

void TestRowOrder::placesAreTheTablesRows_data()
{
    QTest::addColumn<int>("pattern");
    QTest::addColumn<bool>("descending");
    for (bool descending : {false, true}) {
        QTest::addRow("one by one%s", descending ? ", downwards" : "") << 0 << descending;
        QTest::addRow("every seventh gone%s", descending ? ", downwards" : "") << 1 << descending;
        QTest::addRow("random holes%s", descending ? ", downwards" : "") << 2 << descending;
    }
}

void TestRowOrder::placesAreTheTablesRows()
{
    // Far jumps, moves near the last place and back: every place shows its own row.
    QFETCH(int, pattern);
    QFETCH(bool, descending);
    const Table t = table(pattern, 30000);
    std::vector<qint64> expected = t.ids;
    if (descending)
        std::reverse(expected.begin(), expected.end());
    const qint64 count = qint64(expected.size());
    RowOrder order = endedFromCount(t, descending, 40);
    QRandomGenerator random(5 + pattern);
    qint64 at = 0;
    for (int move = 0; move < 400; ++move) {
        at = random.bounded(4) == 0 ? qint64(random.bounded(int(count)))
                                    : std::clamp<qint64>(at + qint64(random.bounded(1200)) - 600, 0, count - 1);
        QCOMPARE(rowIdAt(order, t, at, descending), expected[at]);
        QCOMPARE(order.Count(), count);
    }
    for (qint64 i = 0; i < count; ++i)
        QCOMPARE(rowIdAt(order, t, i, descending), expected[i]);
    QVERIFY(!order.HasIsland());
}

void TestRowOrder::gridChangesKeepTheOtherPlaces()
{
    // An island first, then rows written, put in and deleted anywhere.
    const Table t = table(1, 30000);
    std::vector<qint64> expected = t.ids;
    RowOrder order = endedFromCount(t, false, 40);
    rowIdAt(order, t, 15000, false);
    QVERIFY(order.HasIsland());
    QRandomGenerator random(11);
    qint64 next = 1'000'000;
    for (int change = 0; change < 300; ++change) {
        const qint64 at = qint64(random.bounded(int(expected.size())));
        if (order.HasIsland()) {
            // As the live result does before a change: the rows before the island are placed.
            const RowOrder::Fill fill = order.JoinIsland();
            std::vector<qint64> found = t.past(fill.From, false, fill.Wanted);
            order.Place(fill, found, found.back());
            QVERIFY(!order.HasIsland());
        }
        place(order, t, at, false, true);
        switch (random.bounded(3)) {
        case 0: order.Replace(at, next); expected[at] = next++; break;
        case 1: order.Insert(at, next); expected.insert(expected.begin() + at, next++); break;
        default: order.Remove(at); expected.erase(expected.begin() + at);
        }
        QCOMPARE(order.Count(), qint64(expected.size()));
    }
    // A row written has its place: met again among the table's rows, it is passed.
    for (qint64 i = 0; i < qint64(expected.size()); ++i)
        QCOMPARE(rowIdAt(order, t, i, false), expected[i]);
}

void TestRowOrder::rowsDeletedMeanwhileLeaveEmptyPlaces_data()
{
    QTest::addColumn<bool>("upwards");
    QTest::newRow("walked from the first row") << true;
    QTest::newRow("walked from the last row") << false;
}

void TestRowOrder::rowsDeletedMeanwhileLeaveEmptyPlaces()
{
    // Counted, then deleted by another program before being placed: the places stay, empty;
    // every row left shows once, in order.
    QFETCH(bool, upwards);
    Table t = table(1, 30000);
    RowOrder order = endedFromCount(t, false, 40);
    rowIdAt(order, t, 15000, false);  // an island
    const std::vector<qint64> counted = t.ids;
    for (qint64 gone : {qint64(5000), qint64(20000), qint64(29000)})
        t.ids.erase(std::find(t.ids.begin(), t.ids.end(), counted[gone]));
    const qint64 count = qint64(counted.size());
    for (qint64 n = 0; n < count; ++n)
        rowIdAt(order, t, upwards ? n : count - 1 - n, false);
    std::vector<qint64> shown;
    int vanished = 0;
    for (qint64 i = 0; i < count; ++i) {
        const qint64 id = rowIdAt(order, t, i, false);
        if (order.Vanished(i))
            ++vanished;
        else
            shown.push_back(id);
    }
    QCOMPARE(vanished, 3);
    QCOMPARE(shown, t.ids);
    QCOMPARE(order.Count(), qint64(counted.size()));
}

QTEST_APPLESS_MAIN(TestRowOrder)
#include "test_row_order.moc"
