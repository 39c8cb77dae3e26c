// The grid's rules that need no window: where the vertical scroll bar stands.
#include "dbctrls/ScrollBarRule.h"
#include <QTest>

class TestGridRules : public QObject {
    Q_OBJECT
private slots:
    void scrollBar_data();
    void scrollBar();
};

void TestGridRules::scrollBar_data()
{
    QTest::addColumn<qint64>("recNo");
    QTest::addColumn<qint64>("count");  // -1: not known yet
    QTest::addColumn<bool>("last");     // what asking whether the row is the last one says
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("position");
    QTest::addColumn<bool>("proportional");
    QTest::addColumn<bool>("asksLast");
    QTest::newRow("no current row") << qint64(-1) << qint64(-1) << false << 0 << 0 << false << false;
    QTest::newRow("counted, first") << qint64(0) << qint64(36) << false << 35 << 0 << true << false;
    QTest::newRow("counted, middle") << qint64(20) << qint64(36) << false << 35 << 20 << true << false;
    QTest::newRow("counted, one row") << qint64(0) << qint64(1) << true << 0 << 0 << true << false;
    QTest::newRow("not counted, first") << qint64(0) << qint64(-1) << false << 2 << 0 << false << false;
    QTest::newRow("not counted, between") << qint64(500) << qint64(-1) << false << 2 << 1 << false << true;
    QTest::newRow("not counted, last") << qint64(500) << qint64(-1) << true << 2 << 2 << false << true;
    QTest::newRow("more rows than the bar can number")
        << qint64(5) << qint64(3'000'000'000) << false << 2 << 1 << false << true;
}

void TestGridRules::scrollBar()
{
    QFETCH(qint64, recNo);
    QFETCH(qint64, count);
    QFETCH(bool, last);
    QFETCH(int, maximum);
    QFETCH(int, position);
    QFETCH(bool, proportional);
    QFETCH(bool, asksLast);
    bool asked = false;
    const TScrollBarSetting bar = ScrollBarFor(recNo, count, 12, [&] {
        asked = true;
        return last;
    });
    QCOMPARE(bar.Maximum, maximum);
    QCOMPARE(bar.Position, position);
    QCOMPARE(bar.Proportional, proportional);
    QCOMPARE(bar.PageStep, proportional ? 12 : 1);
    QCOMPARE(asked, asksLast);  // asking may read a row: only while the count is unknown
}

QTEST_GUILESS_MAIN(TestGridRules)
#include "test_grid_rules.moc"
