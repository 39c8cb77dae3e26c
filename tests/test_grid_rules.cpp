// The grid's rules that need no window: where the vertical scroll bar stands, and what keys
// and typing do to a real dataset, with the screen (question box, beep, error box, editor)
// stood in for by a recorder.
#include "TestFolder.h"
#include "db/DBTables.h"
#include "dbctrls/GridController.h"
#include "dbctrls/ScrollBarRule.h"
#include <QTest>

namespace {

// The screen as the rules see it, recording what they asked of it.
class RecordingScreen : public GridScreen {
public:
    // Keeps a reference, so the query must outlive the screen.
    explicit RecordingScreen(TQuery& q) : q_(q) {}
    bool answer = true;  // what the question box answers
    // Both lists only grow, so a test sees all questions and errors since init(), in order.
    QStringList asked, errors;
    int beeps = 0;
    int editorsOpened = 0;

    TQuery* DataSet() const override { return &q_; }
    bool AutoEdit() const override { return true; }
    // Counts only the visible fields.
    int ColumnCount() const override
    {
        int n = 0;
        for (int i = 0; i < q_.FieldCount(); ++i)
            n += q_.Fields(i).Visible ? 1 : 0;
        return n;
    }
    // The column number is used directly as the field number. This fits ColumnCount() as long as
    // no hidden field stands before a visible one, and these tests hide none.
    const TField& ColumnField(int column) const override { return q_.Fields(column); }
    // Columns are never dragged here, so the order on screen and the logical order are the same
    // both ways.
    int VisualIndex(int column) const override { return column; }
    int LogicalIndex(int visual) const override { return visual; }
    // More than the three rows of the test table, so every row fits the window at once.
    int VisibleRows() const override { return 10; }
    void SyncWindow() override {}
    void OpenEditor(bool) override { ++editorsOpened; }
    // No editor is ever reported as open, so keys and characters are handled as on a plain cell.
    // OpenEditor() only counts the calls.
    bool EditorOpen() const override { return false; }
    // Answers at once from the preset field, so set it before the key that leads to the question.
    // The caption and the text are joined to one string, as in "Confirm: Delete record?".
    bool Ask(const QString& text, const QString& caption) override
    {
        asked << caption + ": " + text;
        return answer;
    }
    void Beep() override { ++beeps; }
    void ShowError(const Exception& e) override { errors << e.Message; }

private:
    TQuery& q_;
};

}  // namespace

class TestGridRules : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void scrollBar_data();
    void scrollBar();
    void deleteAsksAboutTheRowItDeletes_data();
    void deleteAsksAboutTheRowItDeletes();
    void typing_data();
    void typing();
    void newRowsAtTheEnd();

private:
    void open(const QString& sql);
    // The order matters: the screen refers to the query and the controller to the screen. Members
    // are destroyed from the last to the first, so nothing outlives what it refers to.
    std::unique_ptr<TestFolder> folder_;
    std::unique_ptr<TQuery> q_;
    std::unique_ptr<RecordingScreen> screen_;
    std::unique_ptr<GridController> grid_;
};

void TestGridRules::init()
{
    folder_ = std::make_unique<TestFolder>();
    MakeSmallTib(*folder_);
    q_ = std::make_unique<TQuery>();
    // The tests edit through this query, so it asks for a live result. The sorted selects used
    // below come out read-only all the same.
    q_->RequestLive = true;
    screen_ = std::make_unique<RecordingScreen>(*q_);
    grid_ = std::make_unique<GridController>(*screen_);
}

// Takes things down in the reverse order of init(): the users first, the folder with the database
// last.
void TestGridRules::cleanup()
{
    grid_.reset();
    screen_.reset();
    q_.reset();
    folder_.reset();
}

void TestGridRules::open(const QString& sql)
{
    // Add() appends a line, so without this a second open() in the same test would run both
    // statements as one text.
    q_->SQL->Clear();
    q_->SQL->Add(sql);
    q_->Open();
    grid_->SetColumn(0);
}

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
    // With a known count the bar numbers the rows themselves: 36 rows give the positions 0 to 35.
    QTest::newRow("counted, first") << qint64(0) << qint64(36) << false << 35 << 0 << true << false;
    QTest::newRow("counted, middle") << qint64(20) << qint64(36) << false << 35 << 20 << true << false;
    QTest::newRow("counted, one row") << qint64(0) << qint64(1) << true << 0 << 0 << true << false;
    // Without a count the bar has just three positions: 0 for the first row, 1 for somewhere
    // between, 2 for the last. Row 0 is known to be the first from its number, so nothing is
    // asked.
    QTest::newRow("not counted, first") << qint64(0) << qint64(-1) << false << 2 << 0 << false << false;
    QTest::newRow("not counted, between") << qint64(500) << qint64(-1) << false << 2 << 1 << false << true;
    QTest::newRow("not counted, last") << qint64(500) << qint64(-1) << true << 2 << 2 << false << true;
    // The highest position would be 2,999,999,999, above the 2,147,483,647 a 32-bit int can hold.
    // The count is known but no use, so the three positions serve here too, and the last row has
    // to be asked about.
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
    // 12 is the number of rows on a page. The callback notes that it was called, so that the test
    // can check when the question is asked as well as what comes of it.
    const TScrollBarSetting bar = ScrollBarFor(recNo, count, 12, [&] {
        asked = true;
        return last;
    });
    QCOMPARE(bar.Maximum, maximum);
    QCOMPARE(bar.Position, position);
    QCOMPARE(bar.Proportional, proportional);
    // A page step of 12 makes sense only where one position is one row; with three positions it is
    // 1.
    QCOMPARE(bar.PageStep, proportional ? 12 : 1);
    QCOMPARE(asked, asksLast);  // asking may read a row: only while the count is unknown
}

void TestGridRules::deleteAsksAboutTheRowItDeletes_data()
{
    QTest::addColumn<bool>("newRow");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QStringList>("left");  // jmeno of the table's rows afterwards
    QTest::addColumn<TDataSetState>("state");
    QTest::newRow("row, OK") << false << true << QStringList{"Petr", "Voze"} << TDataSetState::dsBrowse;
    QTest::newRow("row, Cancel") << false << false << QStringList{"Petr", "Jana", "Voze"} << TDataSetState::dsBrowse;
    // OK on a new row just drops it. It was never written, so the table keeps all three rows.
    QTest::newRow("new row, OK") << true << true << QStringList{"Petr", "Jana", "Voze"} << TDataSetState::dsBrowse;
    // Cancel leaves the new row as it was, still being inserted.
    QTest::newRow("new row, Cancel") << true << false << QStringList{"Petr", "Jana", "Voze"} << TDataSetState::dsInsert;
}

void TestGridRules::deleteAsksAboutTheRowItDeletes()
{
    QFETCH(bool, newRow);
    QFETCH(bool, answer);
    QFETCH(QStringList, left);
    QFETCH(TDataSetState, state);
    open("select * from tib");
    // Goes to the second row first, so that deleting the wrong one, say the first, would show in
    // the names left.
    QVERIFY(grid_->HandleKey(Qt::Key_Down, Qt::NoModifier));
    if (newRow)
        QVERIFY(grid_->HandleKey(Qt::Key_Insert, Qt::NoModifier));
    screen_->answer = answer;
    QVERIFY(grid_->HandleKey(Qt::Key_Delete, Qt::ControlModifier));
    // One question, in the same words for a new row as for a written one.
    QCOMPARE(screen_->asked, QStringList{"Confirm: Delete record?"});
    QCOMPARE(folder_->Column("select jmeno from tib order by rowid"), left);
    QCOMPARE(q_->State(), state);
    // Holds in all four cases. After the deletion Voze moves up to place 1; after a dropped new
    // row Jana is back there; after Cancel the cursor hasn't moved.
    QCOMPARE(q_->RecNo(), qint64(1));
    // Delete without Ctrl is no key of the grid's.
    QVERIFY(!grid_->HandleKey(Qt::Key_Delete, Qt::NoModifier));
    QVERIFY(screen_->errors.isEmpty());
}

void TestGridRules::typing_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<int>("column");
    QTest::addColumn<QChar>("typed");
    QTest::addColumn<int>("outcome");  // GridController::Typing
    QTest::addColumn<int>("beeps");
    QTest::addColumn<TDataSetState>("state");
    using T = GridController::Typing;
    QTest::newRow("digit into an integer") << "select * from tib" << 3 << QChar('7') << int(T::ToEditor) << 0
                                           << TDataSetState::dsEdit;
    QTest::newRow("letter into an integer") << "select * from tib" << 3 << QChar('x') << int(T::Refused) << 1
                                            << TDataSetState::dsBrowse;
    QTest::newRow("letter into text") << "select * from tib" << 0 << QChar('x') << int(T::ToEditor) << 0
                                      << TDataSetState::dsEdit;
    // The "x" fits a text column, so only the read-only result stands in its way, and that is
    // passed over silently. In the next row the column's type refuses it first, which beeps.
    QTest::newRow("read-only result says nothing") << "select * from tib order by vek" << 0 << QChar('x')
                                                   << int(T::Ignored) << 0 << TDataSetState::dsBrowse;
    QTest::newRow("read-only result still beeps") << "select * from tib order by vek" << 3 << QChar('x')
                                                  << int(T::Refused) << 1 << TDataSetState::dsBrowse;
    // The condition 0 lets no row through, so the character starts a new row instead of editing
    // one.
    QTest::newRow("empty result starts a row") << "select * from tib where 0" << 0 << QChar('x')
                                               << int(T::ToEditor) << 0 << TDataSetState::dsInsert;
}

void TestGridRules::typing()
{
    QFETCH(QString, sql);
    QFETCH(int, column);
    QFETCH(QChar, typed);
    QFETCH(int, outcome);
    QFETCH(int, beeps);
    QFETCH(TDataSetState, state);
    open(sql);
    grid_->SetColumn(column);
    QCOMPARE(int(grid_->TypeChar(typed)), outcome);
    QCOMPARE(screen_->beeps, beeps);
    QCOMPARE(q_->State(), state);
    // The editor is opened exactly once when the character is meant for it, and not at all when it
    // is refused or ignored.
    QCOMPARE(screen_->editorsOpened, outcome == int(GridController::Typing::ToEditor) ? 1 : 0);
}

void TestGridRules::newRowsAtTheEnd()
{
    open("select * from tib");
    grid_->HandleKey(Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(q_->RecNo(), qint64(2));
    // Down on the last row adds one; Down on that untouched one keeps it and adds no other.
    grid_->HandleKey(Qt::Key_Down, Qt::NoModifier);
    QCOMPARE(q_->State(), TDataSetState::dsInsert);
    QCOMPARE(q_->RecNo(), qint64(3));
    grid_->HandleKey(Qt::Key_Down, Qt::NoModifier);
    QCOMPARE(q_->RecNo(), qint64(3));
    // The untouched new row counts while it is there: three written rows and this one.
    QCOMPARE(q_->RecordCount(), qint64(4));
    // Up leaves it: dropped, nothing written.
    grid_->HandleKey(Qt::Key_Up, Qt::NoModifier);
    QCOMPARE(q_->State(), TDataSetState::dsBrowse);
    QCOMPARE(folder_->Count(), qint64(3));
    // Tab from the last cell of the last row adds one too.
    grid_->HandleKey(Qt::Key_End, Qt::NoModifier);
    // The table has five columns, 0 to 4, so End stops at 4, and Tab then goes on to column 0 of a
    // new row.
    QCOMPARE(grid_->Column(), 4);
    grid_->HandleKey(Qt::Key_Tab, Qt::NoModifier);
    QCOMPARE(q_->State(), TDataSetState::dsInsert);
    QCOMPARE(grid_->Column(), 0);
    // Insert on a read-only result does nothing.
    open("select * from tib order by jmeno");
    // The key still counts as handled, although it changes nothing.
    QVERIFY(grid_->HandleKey(Qt::Key_Insert, Qt::NoModifier));
    // The second open() came while the row added by Tab was still being inserted; nothing of that
    // state is left.
    QCOMPARE(q_->State(), TDataSetState::dsBrowse);
    QVERIFY(screen_->errors.isEmpty());
}

// Runs without a GUI application, which is enough because the recorder stands in for everything on
// screen.
QTEST_GUILESS_MAIN(TestGridRules)
#include "test_grid_rules.moc"
