// Which results are live, and writing through the query component's edit buffer, on a real
// database file: the table's content is checked through a connection of its own.
#include "db/sqlite/SqliteEngine.h"
#include "FileCaseDatabase.h"
#include "LiveCases.h"
#include "TestFolder.h"
#include <QTest>
#include <QFile>
#include "db/DBTables.h"
#include "sql/LiveSelect.h"
#include "db/sqlite/LiveResult.h"
#include "db/Session.h"
#include <sqlite3.h>

namespace QTest {
template <>
char* toString(const TReadOnlyReason& reason)
{
    return qstrdup(reason == TReadOnlyReason::None ? "(live)" : qPrintable(ReadOnlyReasonText(reason)));
}
}  // namespace QTest

namespace {

void openQuery(TQuery& q, const QString& sql)
{
    q.Close();
    q.SQL->Clear();
    q.SQL->Add(sql);
    q.Open();
}

int visibleFieldCount(const TQuery& q)
{
    int n = 0;
    for (int i = 0; i < q.FieldCount(); ++i)
        n += q.Fields(i).Visible ? 1 : 0;
    return n;
}

}  // namespace

class TestLiveResults : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void verdict_data();
    void verdict();
    void enginePlanReadAsItReads_data();
    void enginePlanReadAsItReads();
    void notLiveWithoutRequest();
    void fieldReasons();
    void editPostAndReadBack();
    void insertAndDeleteKeepPlaces();
    void failedWriteKeepsBuffer();
    void unpostedChangesDropped();
    void rowsKeepPlacesAfterParking();
    void endReachedInResultOrder_data();
    void endReachedInResultOrder();
    void wholeTableEndedFromItsCount();
    void farPlacesFoundByTheirPlace_data();
    void farPlacesFoundByTheirPlace();
    void oddNamesWrittenSafely();
    void refusedCommitLeavesNoTransaction();
    void rowTakenByAnotherProgramNotWritten_data();
    void rowTakenByAnotherProgramNotWritten();
    void tempViewNamedLikeTheTable();
    void readBackFailureToldApart();
    void typedValuesFollowAffinity_data();
    void typedValuesFollowAffinity();
    void unsafeJournalModesRefused_data();
    void unsafeJournalModesRefused();
    void resumedAfterOthersDeletedRowsRead();
    void vanishedPlacesHaveNoRowId();
    void idleResultHoldsNoLock_data();
    void idleResultHoldsNoLock();
    void pagedOnWithIdleBetween_data();
    void pagedOnWithIdleBetween();
    void rowsComeBackAsFirstShown();
    void mixedKindsShownAsTheTableHoldsThem();
    void rowsOfAReplacedFileStayTheirs();
    void longValuesKeptAsPreviews();
    void longValuesReadAsFarAsShown_data();
    void longValuesReadAsFarAsShown();

    // The cases both engines share, on a file.
    void staleRowCheck_data() { StaleRowCases(); }
    void staleRowCheck() { RunStaleRowCase(db_); }
    void longValueChanged_data() { LongValueChangedCases(); }
    void longValueChanged() { RunLongValueChangedCase(db_); }
    void caseOnlyChange()
    {
        QString people = livecases::People;
        RunCaseOnlyChangeCase(db_, people.replace(QStringLiteral("jmeno text"), QStringLiteral("jmeno text collate nocase")));
    }

private:
    FileCaseDatabase db_;
    std::unique_ptr<TestFolder> folder_;
    std::unique_ptr<TQuery> q_;
};

void TestLiveResults::init()
{
    folder_ = std::make_unique<TestFolder>();
    folder_->LoadSample();
    folder_->Exec("create view v as select * from tib;"
                  "create table w (k text primary key, x integer) without rowid;"
                  "create table g (a integer, b integer generated always as (a * 2), c blob);"
                  "create table r (rowid text, x integer); create table [] (a integer);"
                  "insert into w values ('a', 1); insert into g (a, c) values (1, x'00'); insert into r values ('k', 1);");
    q_ = std::make_unique<TQuery>();
    q_->RequestLive = true;
}

void TestLiveResults::cleanup()
{
    db_.End();  // a shared case's folder, made after the one of init
    q_.reset();
    folder_.reset();
}

void TestLiveResults::verdict_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<TReadOnlyReason>("reason");  // None: live
    // The crib sheet's own statements first.
    QTest::newRow("all columns") << "select * from tib" << TReadOnlyReason::None;
    QTest::newRow("column list") << "select jmeno, prijmeni from tib" << TReadOnlyReason::None;
    QTest::newRow("where") << "select * from tib where vek > 30" << TReadOnlyReason::None;
    QTest::newRow("like") << "select * from tib where jmeno like 'P_t'" << TReadOnlyReason::None;
    QTest::newRow("between, and, or") << "select * from tib where vek between 20 and 30 or plat < 1000" << TReadOnlyReason::None;
    QTest::newRow("as alias") << "select jmeno as krestni from tib" << TReadOnlyReason::None;
    QTest::newRow("order by") << "select * from tib order by jmeno" << TReadOnlyReason::OrderBy;
    QTest::newRow("order by rowid desc") << "select * from tib order by rowid desc" << TReadOnlyReason::OrderBy;
    QTest::newRow("order by rowid, where, limit") << "select jmeno from tib t where vek > 1 order by t.rowid asc limit 3" << TReadOnlyReason::OrderBy;
    QTest::newRow("order by a number") << "select jmeno from tib where vek > 1 order by 1 limit 3" << TReadOnlyReason::OrderBy;
    QTest::newRow("order by rowid, then more") << "select * from tib order by rowid, jmeno" << TReadOnlyReason::OrderBy;
    QTest::newRow("order by an alias named rowid") << "select jmeno as rowid from tib order by rowid" << TReadOnlyReason::OrderBy;
    QTest::newRow("order by a column named rowid") << "select * from r order by rowid" << TReadOnlyReason::OrderBy;
    QTest::newRow("avg") << "select avg(vek) from tib" << TReadOnlyReason::NotPlainColumn;
    QTest::newRow("count distinct") << "select count(distinct jmeno) from tib" << TReadOnlyReason::NotPlainColumn;
    QTest::newRow("distinct") << "select distinct jmeno from tib" << TReadOnlyReason::Distinct;
    QTest::newRow("arithmetic") << "select jmeno, plat/vek from tib" << TReadOnlyReason::NotPlainColumn;
    // Further shapes.
    QTest::newRow("bare alias") << "select jmeno j from tib" << TReadOnlyReason::None;
    QTest::newRow("table alias") << "select t.jmeno from tib t where t.vek > 1" << TReadOnlyReason::None;
    QTest::newRow("qualified star") << "select tib.* from tib" << TReadOnlyReason::None;
    QTest::newRow("schema") << "select * from main.tib" << TReadOnlyReason::None;
    QTest::newRow("limit") << "select * from tib limit 5 offset 2" << TReadOnlyReason::None;
    QTest::newRow("subquery in where") << "select * from tib where vek > (select avg(vek) from tib)" << TReadOnlyReason::None;
    QTest::newRow("capitals, semicolon") << "SELECT * FROM TIB;" << TReadOnlyReason::None;
    QTest::newRow("bracketed name") << "select [jmeno] from tib" << TReadOnlyReason::None;
    QTest::newRow("double quotes are text") << "select \"jmeno\" from tib" << TReadOnlyReason::NotPlainColumn;
    QTest::newRow("constant") << "select 1 from tib" << TReadOnlyReason::NotPlainColumn;
    QTest::newRow("max beside column") << "select jmeno, max(vek) from tib" << TReadOnlyReason::NotPlainColumn;
    QTest::newRow("group by") << "select jmeno from tib group by jmeno" << TReadOnlyReason::GroupBy;
    QTest::newRow("having") << "select jmeno from tib group by jmeno having count(*) > 1" << TReadOnlyReason::GroupBy;
    QTest::newRow("comma join") << "select * from tib a, tib b" << TReadOnlyReason::Join;
    QTest::newRow("join") << "select a.* from tib a join tib b on a.rowid = b.rowid" << TReadOnlyReason::Join;
    QTest::newRow("subquery in from") << "select * from (select * from tib)" << TReadOnlyReason::SubqueryInFrom;
    QTest::newRow("scalar subquery column") << "select (select jmeno from tib limit 1) from tib" << TReadOnlyReason::NotPlainColumn;
    QTest::newRow("union") << "select * from tib union all select * from tib" << TReadOnlyReason::CompoundSelect;
    QTest::newRow("with") << "with t as (select * from tib) select * from t" << TReadOnlyReason::CommonTableExpression;
    QTest::newRow("window function") << "select jmeno, row_number() over (order by vek) from tib" << TReadOnlyReason::NotPlainColumn;
    QTest::newRow("view") << "select * from v" << TReadOnlyReason::OtherTable;
    QTest::newRow("table with an empty name") << "select * from [] where a > 0" << TReadOnlyReason::None;
    QTest::newRow("without rowid") << "select * from w" << TReadOnlyReason::NoRowIdentity;
    QTest::newRow("system table") << "select * from sqlite_schema" << TReadOnlyReason::NoRowIdentity;
    QTest::newRow("table-valued function") << "select * from pragma_table_info('tib')" << TReadOnlyReason::TableValuedFunction;
    QTest::newRow("rowid column named rowid") << "select * from r" << TReadOnlyReason::None;
}

void TestLiveResults::verdict()
{
    QFETCH(QString, sql);
    QFETCH(TReadOnlyReason, reason);
    const bool live = reason == TReadOnlyReason::None;
    openQuery(*q_, sql);
    QCOMPARE(q_->CanModify(), live);
    // The row identity is a hidden last field of results whose rows are a table's rows: live
    // ones, and those sorted by rowid, which are read again by rowid but not written.
    const QString tag = QString::fromLatin1(QTest::currentDataTag());
    const bool keyed = live || tag == u"order by rowid desc" || tag == u"order by rowid, where, limit";
    QCOMPARE(q_->FieldCount() - visibleFieldCount(*q_), keyed ? 1 : 0);
    if (keyed)
        QVERIFY(!q_->Fields(q_->FieldCount() - 1).CanModify());
    if (live) {
        QVERIFY(q_->Fields(0).CanModify());
    } else {
        for (int i = 0; i < visibleFieldCount(*q_); ++i)
            QCOMPARE(q_->Fields(i).ReadOnlyReason, reason);
    }
}

void TestLiveResults::enginePlanReadAsItReads_data()
{
    // How a live result goes on and reaches its end follows from the engine's query plan, whose
    // wording SQLite may change: these fail first if it does.
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("everyRowInRowIdOrder");
    QTest::addColumn<bool>("readsInRowIdOrder");
    QTest::addColumn<bool>("keyScan");  // a statement of rowids alone runs the same way
    QTest::newRow("whole table") << "select * from tib" << true << true << true;
    QTest::newRow("rowid downwards") << "select * from tib order by rowid desc" << true << true << true;
    QTest::newRow("where, plain scan") << "select * from tib where vek > 30" << false << true << true;
    QTest::newRow("where on the rowid") << "select * from tib where rowid > 3" << false << true << true;
    QTest::newRow("through an index") << "select * from tib where jmeno = 'Petr'" << false << false << true;
    QTest::newRow("limit") << "select * from tib limit 5" << false << false << true;
}

void TestLiveResults::enginePlanReadAsItReads()
{
    QFETCH(QString, sql);
    QFETCH(bool, everyRowInRowIdOrder);
    QFETCH(bool, readsInRowIdOrder);
    QFETCH(bool, keyScan);
    folder_->Exec("create index tib_jmeno on tib(jmeno)");
    const PreparedResult result = PrepareResult(SqliteEngine::Of(*Session), sql, true);
    QVERIFY(result.Live);
    QCOMPARE(result.Plan.EveryRowInRowIdOrder(), everyRowInRowIdOrder);
    QCOMPARE(result.Plan.ReadsInRowIdOrder(), readsInRowIdOrder);
    QCOMPARE(bool(result.Plan.PrepareKeyScan()), keyScan);
}

void TestLiveResults::notLiveWithoutRequest()
{
    q_->RequestLive = false;
    openQuery(*q_, "select * from tib");
    QVERIFY(!q_->CanModify());
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, q_->Edit());
    QCOMPARE(q_->State(), TDataSetState::dsBrowse);
}

void TestLiveResults::fieldReasons()
{
    openQuery(*q_, "select * from g");
    QVERIFY(q_->CanModify());
    QCOMPARE(q_->Fields(0).FieldName, QStringLiteral("a"));
    QVERIFY(q_->Fields(0).CanModify());
    QCOMPARE(q_->Fields(1).ReadOnlyReason, TReadOnlyReason::GeneratedColumn);
    QCOMPARE(q_->Fields(2).ReadOnlyReason, TReadOnlyReason::BinaryData);
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, q_->SetFieldText(1, "5"));
    QCOMPARE(q_->State(), TDataSetState::dsBrowse);
    openQuery(*q_, "select * from tib order by jmeno");
    QCOMPARE(q_->Fields(0).ReadOnlyReason, TReadOnlyReason::OrderBy);
    QCOMPARE(ReadOnlyReasonText(q_->Fields(0).ReadOnlyReason), QStringLiteral("ORDER BY"));
}

void TestLiveResults::editPostAndReadBack()
{
    openQuery(*q_, "select jmeno, vek as v, plat from tib where rowid = 1");
    q_->SetFieldText(1, "+7");
    q_->SetFieldText(2, "32500.50");
    QCOMPARE(q_->State(), TDataSetState::dsEdit);
    QCOMPARE(folder_->Column("select vek from tib where rowid = 1"), QStringList{"34"});
    q_->Post();
    QCOMPARE(q_->State(), TDataSetState::dsBrowse);
    QCOMPARE(folder_->Column("select vek || ' ' || typeof(vek) || ' ' || plat from tib where rowid = 1"),
             QStringList{"7 integer 32500.5"});
    // The grid shows what the table holds, converted.
    QCOMPARE(q_->RowAt(0)->at(1), QVariant(qlonglong(7)));
    QCOMPARE(q_->RowAt(0)->at(2), QVariant(32500.5));
    // A row edited so it no longer matches WHERE keeps its place until the query runs again.
    q_->SetFieldText(0, "Pavel");
    q_->SetFieldText(1, "");
    q_->Post();
    QCOMPARE(q_->RowAt(0)->at(0).toString(), QStringLiteral("Pavel"));
    QVERIFY(!q_->RowAt(0)->at(1).isValid());
    QCOMPARE(folder_->Column("select count(*) from tib where rowid = 1 and jmeno = 'Pavel' and vek is null"), QStringList{"1"});
    // Typing back the value the field holds changes nothing.
    q_->SetFieldText(0, "Pavel");
    QCOMPARE(q_->State(), TDataSetState::dsBrowse);
}

void TestLiveResults::insertAndDeleteKeepPlaces()
{
    openQuery(*q_, "select jmeno, vek from tib");
    const qint64 before = folder_->Count();
    q_->MoveTo(2);
    const QString third = q_->RowAt(2)->at(0).toString();
    q_->Insert();
    QCOMPARE(q_->RecNo(), qint64(2));
    QCOMPARE(q_->RowAt(3)->at(0).toString(), third);
    q_->SetFieldText(0, "Nový");
    q_->MoveTo(0);  // moving away writes the new row
    QCOMPARE(folder_->Count(), before + 1);
    QCOMPARE(folder_->Column("select vek from tib where jmeno = 'Nový'"), QStringList{"NULL"});
    QCOMPARE(q_->RowAt(2)->at(0).toString(), QStringLiteral("Nový"));
    QCOMPARE(q_->RowAt(3)->at(0).toString(), third);
    // An unchanged new row is dropped, not written, when the cursor leaves it.
    q_->MoveTo(5);
    q_->Insert();
    q_->MoveTo(7);
    QCOMPARE(q_->RecNo(), qint64(6));
    QCOMPARE(q_->State(), TDataSetState::dsBrowse);
    QCOMPARE(folder_->Count(), before + 1);
    // Reading on to the end does not meet the new row a second time.
    QCOMPARE(q_->RecordCount(), before + 1);
    // Append at the end, then delete it and the inserted one.
    q_->Append();
    QCOMPARE(q_->RecNo(), before + 1);
    q_->SetFieldText(0, "Poslední");
    q_->Post();
    QCOMPARE(q_->RecordCount(), before + 2);
    q_->Delete();
    QCOMPARE(q_->RecNo(), before);
    q_->MoveTo(2);
    q_->Delete();
    QCOMPARE(q_->RowAt(2)->at(0).toString(), third);
    QCOMPARE(q_->RecordCount(), before);
    QCOMPARE(folder_->Count(), before);
    QCOMPARE(folder_->Column("select count(*) from tib where jmeno in ('Nový', 'Poslední')"), QStringList{"0"});
}

void TestLiveResults::failedWriteKeepsBuffer()
{
    folder_->Exec("create table c (a text not null, n integer check (n < 100)); insert into c values ('x', 1)");
    openQuery(*q_, "select * from c");
    q_->SetFieldText(1, "500");
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, q_->MoveTo(1));
    QCOMPARE(q_->State(), TDataSetState::dsEdit);
    QCOMPARE(q_->RowAt(0)->at(1).toString(), QStringLiteral("500"));
    q_->SetFieldText(1, "1-2");
    try {
        q_->Post();
        QFAIL("a value that does not convert was written");
    } catch (const EDatabaseError& e) {
        QCOMPARE(e.Message, QStringLiteral("„1-2“ není platné celé číslo"));
    }
    q_->SetFieldText(1, "5");
    q_->SetFieldText(0, "");
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, q_->Post());
    QCOMPARE(folder_->Column("select a || n from c"), QStringList{"x1"});
    // Locked by another program: the write waits, then fails and keeps the typing.
    q_->SetFieldText(0, "y");
    sqlite3* other = nullptr;
    QCOMPARE(sqlite3_open(folder_->DatabasePath().toUtf8().constData(), &other), SQLITE_OK);
    QCOMPARE(sqlite3_exec(other, "begin exclusive", nullptr, nullptr, nullptr), SQLITE_OK);
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, q_->Post());
    QCOMPARE(q_->State(), TDataSetState::dsEdit);
    sqlite3_exec(other, "rollback", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    q_->Post();
    QCOMPARE(folder_->Column("select a || n from c"), QStringList{"y5"});
}

void TestLiveResults::unpostedChangesDropped()
{
    openQuery(*q_, "select * from tib");
    q_->SetFieldText(0, "Zmena");
    q_->Close();
    openQuery(*q_, "select * from tib");
    q_->Insert();
    q_->SetFieldText(0, "Zmena");
    q_->SQL->Clear();  // a new statement closes the query
    QVERIFY(!q_->Active());
    openQuery(*q_, "select * from tib");
    q_->SetFieldText(0, "Zmena");
    q_.reset();  // the program ends
    QCOMPARE(folder_->Column("select count(*) from tib where jmeno = 'Zmena'"), QStringList{"0"});
    QCOMPARE(folder_->Count(), qint64(40));
}

void TestLiveResults::rowsKeepPlacesAfterParking()
{
    folder_->Exec("create table big (n integer); with recursive c(i) as (select 1 union all select i + 1 from c"
                  " where i < 1000) insert into big select i from c");
    openQuery(*q_, "select n from big");
    q_->MoveTo(100);
    q_->MoveTo(1);
    q_->Delete();
    q_->MoveTo(0);
    q_->SetFieldText(0, "5000");
    q_->Post();
    Session->ReleaseReaders();  // as a statement run meanwhile would
    QCOMPARE(q_->RowAt(0)->at(0).toLongLong(), 5000);
    QCOMPARE(q_->RowAt(1)->at(0).toLongLong(), 3);
    QCOMPARE(q_->RowAt(150)->at(0).toLongLong(), 152);
    QCOMPARE(q_->RecordCount(), qint64(999));
    QCOMPARE(q_->RowAt(998)->at(0).toLongLong(), 1000);
}

void TestLiveResults::endReachedInResultOrder_data()
{
    // k runs against n, so an index on k gives another order than the table's own. Parked:
    // the statement lets go of the file meanwhile, and the rest is read by running it again.
    QTest::addColumn<QString>("schema");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("parked");
    const QString bk = QStringLiteral("create index bk on big (k)");
    const QString both = QStringLiteral("create index bk on big (k); create index bn on big (n)");
    for (bool parked : {false, true}) {
        const char* how = parked ? ", parked" : "";
        QTest::addRow("table order%s", how) << "" << "select n, k from big" << parked;
        QTest::addRow("index the scan passes by%s", how) << bk << "select n, k from big" << parked;
        QTest::addRow("index the scan uses%s", how) << bk << "select n, k from big where k > 100" << parked;
        QTest::addRow("alias, index named%s", how)
            << bk << "select b.n, b.k from big b indexed by bk where k < 3000 limit 1500" << parked;
        QTest::addRow("no index left to use%s", how) << bk << "select * from big not indexed" << parked;
        QTest::addRow("two indexes, or%s", how) << both << "select n from big where k < 50 or n < 40" << parked;
    }
}

void TestLiveResults::endReachedInResultOrder()
{
    QFETCH(QString, schema);
    QFETCH(QString, sql);
    QFETCH(bool, parked);
    folder_->Exec("create table big (n integer, k integer, note text); with recursive c(i) as (select 1 union all"
                  " select i + 1 from c where i < 3000) insert into big select i, 3001 - i, 'x' from c;"
                  + schema);
    const QStringList expected = folder_->Column(sql);
    openQuery(*q_, sql);
    QVERIFY(q_->CanModify());
    // Part of the result read, a row changed and one added by the grid, and the end reached.
    q_->MoveTo(70);
    q_->MoveTo(2);
    q_->SetFieldText(0, q_->RowAt(2)->at(0).toString());
    q_->Post();
    q_->MoveTo(5);
    q_->Insert();
    q_->SetFieldText(0, "-1");
    q_->Post();
    if (parked) {
        Session->ReleaseReaders();
        for (qint64 i = 0; q_->RowAt(i); ++i) {
        }
    } else {
        q_->Last();
    }
    QStringList shown;
    for (qint64 i = 0; i < q_->RecordCount(); ++i)
        if (i != 5)
            shown << q_->RowAt(i)->at(0).toString();
    QCOMPARE(shown, expected);
    QCOMPARE(q_->RowAt(5)->at(0).toLongLong(), -1);
}

void TestLiveResults::wholeTableEndedFromItsCount()
{
    // Rowids with holes, so the rows between the start and the end must be looked up.
    folder_->Exec("create table big (n integer); with recursive c(i) as (select 1 union all select i + 1 from c"
                  " where i < 3000) insert into big select i from c; delete from big where n % 7 = 0");
    QStringList expected = folder_->Column("select n from big");
    openQuery(*q_, "select n from big");
    q_->Last();
    const qint64 count = expected.size();
    QCOMPARE(q_->RecordCount(), count);
    QCOMPARE(q_->RowAt(count - 1)->at(0).toString(), expected.last());
    // Changes near the end, before the rows between are known.
    q_->SetFieldText(0, "99999");
    q_->Post();
    expected.last() = "99999";
    q_->MoveTo(count - 3);
    q_->Delete();
    expected.removeAt(count - 3);
    q_->MoveTo(count - 5);
    q_->Insert();
    q_->SetFieldText(0, "-7");
    q_->Post();
    expected.insert(count - 5, "-7");
    q_->Last();
    q_->Append();
    q_->SetFieldText(0, "-8");
    q_->Post();
    expected.append("-8");
    QCOMPARE(q_->RecordCount(), qint64(expected.size()));
    q_->MoveTo(count / 2);  // the middle, looked up from the nearer side
    QCOMPARE(q_->RowAt(count / 2)->at(0).toString(), expected[count / 2]);
    QStringList shown;
    for (qint64 i = 0; const auto* row = q_->RowAt(i); ++i)
        shown << row->at(0).toString();
    QCOMPARE(shown, expected);
    // The table holds the same rows (a new row stays where it was typed until the query runs again).
    QStringList stored = folder_->Column("select n from big"), wanted = expected;
    stored.sort();
    wanted.sort();
    QCOMPARE(stored, wanted);

    // Another program deletes rows nobody has looked at yet: their places stay, empty, and no
    // row shows twice.
    openQuery(*q_, "select n from big");
    q_->Last();
    BackToIdle();
    folder_->Exec("delete from big where n between 1000 and 1100");
    QStringList after;
    for (qint64 i = 0; const auto* row = q_->RowAt(i); ++i)
        if (!row->at(0).isNull())
            after << row->at(0).toString();
    QCOMPARE(q_->RecordCount(), qint64(expected.size()));
    QCOMPARE(after, folder_->Column("select n from big"));
}

void TestLiveResults::farPlacesFoundByTheirPlace_data()
{
    QTest::addColumn<QString>("sql");
    QTest::newRow("rowid order") << "select n from big";
    QTest::newRow("rowid downwards") << "select n from big order by rowid desc";
}

void TestLiveResults::farPlacesFoundByTheirPlace()
{
    // After Ctrl+End the rows between the first and the last screen have no rowids yet; where
    // the rowids have holes, a place far from both is found by its place among them, and
    // moving on from there places the rows on either side.
    QFETCH(QString, sql);
    folder_->Exec("create table big (n integer); with recursive c(i) as (select 1 union all select i + 1 from c"
                  " where i < 30000) insert into big select i from c; delete from big where n % 7 = 0");
    QStringList expected = folder_->Column(sql);
    const qint64 count = expected.size(), middle = count / 2;
    const auto shown = [&](qint64 from, qint64 to) {
        QStringList rows;
        for (qint64 i = std::max<qint64>(0, from); i < std::min(to, count); ++i)
            rows << (q_->RowAt(i)->at(0).isValid() ? q_->RowAt(i)->at(0).toString() : QStringLiteral("(gone)"));
        return rows;
    };
    const auto expectedRows = [&](qint64 from, qint64 to) { return expected.mid(std::max<qint64>(0, from), std::min(to, count) - std::max<qint64>(0, from)); };
    const auto ctrlEnd = [&] {
        openQuery(*q_, sql);
        q_->Last();
        BackToIdle();
    };
    ctrlEnd();
    // Near the island on both sides; from the end towards it until they meet; far from both.
    std::vector<qint64> moves = {middle, middle + 11, middle - 300, middle + 700};
    for (qint64 to = count - 300; to > middle; to -= 300)
        moves.push_back(to);
    moves.insert(moves.end(), {count / 4, 3 * count / 4, 100, count - 100});
    for (const qint64 to : moves) {
        q_->MoveTo(to);
        QCOMPARE(shown(to - 20, to + 20), expectedRows(to - 20, to + 20));
        BackToIdle();
    }
    QCOMPARE(shown(0, count), expected);

    // Another program deletes rows on both sides of the rows placed: the rows shown keep their
    // places, every row left shows once, in order, and the places counted stay.
    ctrlEnd();
    q_->MoveTo(middle);
    const QStringList aroundMiddle = shown(middle - 20, middle + 20);
    BackToIdle();
    folder_->Exec(QStringLiteral("delete from big where n in (%1, %2)").arg(expected[middle / 2], expected[middle + middle / 2]));
    QStringList left = shown(0, count);
    QCOMPARE(left.mid(middle - 20, 40), aroundMiddle);
    QCOMPARE(left.removeAll(QStringLiteral("(gone)")), 2);
    QCOMPARE(left, folder_->Column(sql));
    expected = left;

    // A row written there keeps its place, and every other row keeps its own.
    ctrlEnd();
    if (!q_->CanModify())
        return;  // sorted: read-only
    q_->MoveTo(middle);
    q_->SetFieldText(0, QStringLiteral("-1"));
    q_->Post();
    expected[middle] = QStringLiteral("-1");
    QCOMPARE(shown(0, count - 2), expected);
    QCOMPARE(folder_->Column("select count(*) from big where n = -1"), QStringList{"1"});
}

void TestLiveResults::oddNamesWrittenSafely()
{
    folder_->Exec("create table [x\"; drop table tib; --] ([select] integer, [a b\"c] text, [%2] text);"
                  "insert into [x\"; drop table tib; --] values (1, 'q', 'r')");
    openQuery(*q_, "select * from [x\"; drop table tib; --]");
    QVERIFY(q_->CanModify());
    q_->SetFieldText(0, "2");
    q_->SetFieldText(1, "it's \"quoted\"");
    q_->SetFieldText(2, "%1");
    q_->Post();
    q_->Append();
    q_->SetFieldText(0, "3");
    q_->Post();
    QCOMPARE(folder_->Column("select [select] || ':' || [a b\"c] || ':' || [%2] from [x\"; drop table tib; --] limit 1"),
             QStringList{"2:it's \"quoted\":%1"});
    QCOMPARE(folder_->Count("x\"; drop table tib; --"), qint64(2));
    QCOMPARE(folder_->Count(), qint64(40));
}

namespace {
// Another program's connection to the test file, holding a read transaction while it lives.
struct Reader {
    sqlite3* db = nullptr;
    explicit Reader(const TestFolder& folder)
    {
        sqlite3_open(folder.DatabasePath().toUtf8().constData(), &db);
        sqlite3_exec(db, "begin; select count(*) from tib", nullptr, nullptr, nullptr);
    }
    ~Reader()
    {
        sqlite3_exec(db, "commit", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
};
}  // namespace

void TestLiveResults::refusedCommitLeavesNoTransaction()
{
    openQuery(*q_, "select * from tib");
    {
        Reader reader(*folder_);
        q_->SetFieldText(3, "50");
        try {
            q_->Post();
            QFAIL("the write was committed under another program's read");
        } catch (const EDatabaseError& e) {
            QCOMPARE(e.Message, QStringLiteral("database is locked"));
        }
        QCOMPARE(q_->State(), TDataSetState::dsEdit);  // the typing stays
        // Our connection holds no transaction and no lock that keeps others from reading.
        QVERIFY(!Session->InTransaction());
        QCOMPARE(folder_->Column("select count(*) from tib"), QStringList{"40"});
    }
    // Nor from writing, once the result has let go of its read.
    Session->ReleaseReaders();
    folder_->Exec("update tib set plat = 1 where rowid = 2");
    // The next write is a transaction of its own again, and stays when the program ends.
    q_->Post();
    q_->MoveTo(2);
    q_->SetFieldText(3, "51");
    q_->Post();
    QVERIFY(!Session->InTransaction());
    q_.reset();
    Session->Close();
    QCOMPARE(folder_->Column("select vek from tib where rowid in (1, 3) order by rowid"), (QStringList{"50", "51"}));
}

void TestLiveResults::rowTakenByAnotherProgramNotWritten_data()
{
    QTest::addColumn<QString>("meanwhile");
    QTest::addColumn<bool>("deleting");
    const QString reuse = QStringLiteral(
        "delete from tib where rowid = 2; insert into tib (rowid, jmeno, prijmeni, adresa, vek, plat)"
        " values (2, 'Cizí', 'Řádek', 'Jinde', 99, 1)");
    // Rowids of a table without an INTEGER PRIMARY KEY are numbered anew.
    const QString vacuum = QStringLiteral("delete from tib where rowid = 1; vacuum");
    QTest::newRow("rowid reused, update") << reuse << false;
    QTest::newRow("rowid reused, delete") << reuse << true;
    QTest::newRow("vacuum, update") << vacuum << false;
    QTest::newRow("vacuum, delete") << vacuum << true;
}

void TestLiveResults::rowTakenByAnotherProgramNotWritten()
{
    QFETCH(QString, meanwhile);
    QFETCH(bool, deleting);
    openQuery(*q_, "select * from tib");
    q_->MoveTo(1);
    const QString shown = q_->RowAt(1)->at(0).toString();
    if (!deleting)
        q_->SetFieldText(4, "777");
    Session->ReleaseReaders();
    folder_->Exec(meanwhile);
    const QStringList before = folder_->Column("select quote(jmeno) || vek || plat from tib order by rowid");
    try {
        deleting ? q_->Delete() : q_->Post();
        QFAIL("a row the grid did not show was written");
    } catch (const EDatabaseError& e) {
        QCOMPARE(e.Message, QStringLiteral("Řádek mezitím změnil jiný program"));
    }
    QCOMPARE(folder_->Column("select quote(jmeno) || vek || plat from tib order by rowid"), before);
    QCOMPARE(q_->State(), deleting ? TDataSetState::dsBrowse : TDataSetState::dsEdit);
    QCOMPARE(q_->RowAt(1)->at(0).toString(), shown);
    if (!deleting)
        QCOMPARE(q_->RowAt(1)->at(4).toString(), QStringLiteral("777"));
    QVERIFY(!Session->InTransaction());
}

void TestLiveResults::tempViewNamedLikeTheTable()
{
    TQuery exec;
    exec.SQL->Add("create temp view tib as select * from main.tib where vek > 50");
    exec.ExecSQL();
    // A bare name stands for the view: its rows are not the table's rows by rowid.
    openQuery(*q_, "select * from tib");
    QVERIFY(!q_->CanModify());
    QCOMPARE(q_->Fields(0).ReadOnlyReason, TReadOnlyReason::View);
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, q_->SetFieldText(0, "x"));
    openQuery(*q_, "select jmeno from tib where vek > 60");
    QVERIFY(!q_->CanModify());
    // The table itself, named with its database, stays live.
    openQuery(*q_, "select * from main.tib");
    QVERIFY(q_->CanModify());
    // A view that passes on the rowid of the table under the name of its own column.
    exec.SQL->Clear();
    exec.SQL->Add("create temp view k as select jmeno, rowid as r from main.tib");
    exec.ExecSQL();
    openQuery(*q_, "select * from k");
    QVERIFY(!q_->CanModify());
}

void TestLiveResults::readBackFailureToldApart()
{
    folder_->Exec("create table k (id integer primary key, a text, b text); insert into k values (1, 'x', 'y')");
    openQuery(*q_, "select * from k");
    q_->SetFieldText(1, "z");
    BackToIdle();
    folder_->Exec("alter table k drop column b");  // another program, between the typing and the write
    try {
        q_->Post();
        QFAIL("the failed read-back was not reported");
    } catch (const ENotReadBack& e) {
        QVERIFY2(e.Message.startsWith(QStringLiteral("Řádek se uložil, ale znovu ho přečíst se nepodařilo.\nHlášení databáze: ")),
                 qPrintable(e.Message));
    }
    // Written, and out of editing.
    QCOMPARE(folder_->Column("select a from k"), QStringList{"z"});
    QCOMPARE(q_->State(), TDataSetState::dsBrowse);
    QCOMPARE(q_->RowAt(0)->at(1).toString(), QStringLiteral("z"));
    QVERIFY(!Session->InTransaction());
}

void TestLiveResults::typedValuesFollowAffinity_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");  // typeof and value in the file afterwards
    QTest::addColumn<QString>("refusedChars");  // characters the typing filter refuses
    QTest::newRow("typeless that held an integer") << "a" << "6" << "integer 6" << "";
    QTest::newRow("typeless that held a real") << "b" << "2.5" << "real 2.5" << "";
    QTest::newRow("typeless that held text") << "t" << "6" << "text 6" << "";
    QTest::newRow("typeless, not a number") << "a" << "6 kusů" << "text 6 kusů" << "";
    QTest::newRow("date") << "d" << "2024-05-01" << "text 2024-05-01" << "";
    QTest::newRow("datetime") << "dt" << "2024-05-01 10:30" << "text 2024-05-01 10:30" << "";
    QTest::newRow("boolean") << "bo" << "1" << "integer 1" << "x: ";
    QTest::newRow("decimal keeps every digit") << "de" << "9007199254740993" << "integer 9007199254740993" << "x: ";
    QTest::newRow("decimal fraction") << "de" << "12.50" << "real 12.5" << "x: ";
    QTest::newRow("strict any") << "an" << "abc" << "text abc" << "";
    QTest::newRow("strict any that held a number") << "an" << "8" << "integer 8" << "";
    QTest::newRow("integer") << "i" << "-3" << "integer -3" << ".eEx: ";
    QTest::newRow("real") << "r" << "1e3" << "real 1000.0" << "x: ";
}

void TestLiveResults::typedValuesFollowAffinity()
{
    QFETCH(QString, column);
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    QFETCH(QString, refusedChars);
    folder_->Exec("create table u (a, b, t, d date, dt datetime, bo boolean, de decimal(20, 2), i integer, r real);"
                  "insert into u values (5, 1.5, 'text', null, null, 0, 1, 1, 1);"
                  "create table s (an any) strict; insert into s values (7)");
    const QString table = column == "an" ? QStringLiteral("s") : QStringLiteral("u");
    openQuery(*q_, QStringLiteral("select %1 from %2").arg(column, table));
    for (QChar c : QStringLiteral("0123456789+-.eEx: "))
        QCOMPARE(FieldAcceptsChar(q_->Fields(0).DataType, c), !refusedChars.contains(c));
    q_->SetFieldText(0, typed);
    q_->Post();
    QCOMPARE(folder_->Column(QStringLiteral("select typeof(%1) || ' ' || %1 from %2").arg(column, table)), QStringList{stored});
    // The new value is found by what it is.
    if (stored.startsWith(QStringLiteral("integer")) || stored.startsWith(QStringLiteral("real")))
        QCOMPARE(folder_->Column(QStringLiteral("select count(*) from %2 where %1 = %3").arg(column, table, typed)), QStringList{"1"});
}

void TestLiveResults::unsafeJournalModesRefused_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("refused");
    QTest::newRow("memory") << "pragma journal_mode = memory" << true;
    QTest::newRow("MEMORY, quoted, schema") << "PRAGMA main.journal_mode = 'MEMORY'" << true;
    QTest::newRow("off") << "pragma journal_mode=off" << true;
    QTest::newRow("truncate") << "pragma journal_mode = truncate" << false;
    QTest::newRow("asking") << "pragma journal_mode" << false;
}

void TestLiveResults::unsafeJournalModesRefused()
{
    QFETCH(QString, sql);
    QFETCH(bool, refused);
    TQuery exec;
    exec.SQL->Add(sql);
    if (refused)
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, exec.ExecSQL());
    else
        exec.ExecSQL();
    // The mode belongs to the connection: ask it.
    sqlite3_stmt* mode = nullptr;
    QCOMPARE(sqlite3_prepare_v2(SqliteEngine::Of(*Session).Connection(), "pragma journal_mode", -1, &mode, nullptr), SQLITE_OK);
    QCOMPARE(sqlite3_step(mode), SQLITE_ROW);
    const QString now = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(mode, 0)));
    sqlite3_finalize(mode);
    QCOMPARE(now, sql.contains("truncate") ? QStringLiteral("truncate") : QStringLiteral("delete"));
}

void TestLiveResults::resumedAfterOthersDeletedRowsRead()
{
    folder_->Exec("create table big (n integer); with recursive c(i) as (select 1 union all select i + 1 from c"
                  " where i < 3000) insert into big select i from c");
    openQuery(*q_, "select n from big where n > 0");
    q_->MoveTo(100);
    Session->ReleaseReaders();  // parked, as a statement run meanwhile would do
    // Another program deletes rows the result has already passed; the rest must come on.
    folder_->Exec("delete from big where n between 10 and 19");
    // Rows still in memory show as they were read; every row of the table is there once.
    QStringList shown;
    for (qint64 i = 0; const auto* row = q_->RowAt(i); ++i)
        if (!row->at(0).isNull() && (row->at(0).toInt() < 10 || row->at(0).toInt() > 19))
            shown << row->at(0).toString();
    QCOMPARE(shown, folder_->Column("select n from big"));
}

void TestLiveResults::vanishedPlacesHaveNoRowId()
{
    // The smallest rowid there is belongs to a row like any other.
    folder_->Exec("create table big (n integer); insert into big (rowid, n) values (-9223372036854775808, -1);"
                  "with recursive c(i) as (select 1 union all select i + 1 from c where i < 3000)"
                  " insert into big select i from c");
    openQuery(*q_, "select n from big");
    q_->Last();  // from the count: the rows between are looked up later
    BackToIdle();
    folder_->Exec("delete from big where n between 1000 and 1100");
    QStringList shown;
    qint64 firstEmpty = -1;
    for (qint64 i = 0; const auto* row = q_->RowAt(i); ++i) {
        if (!row->at(0).isNull())
            shown << row->at(0).toString();
        else if (firstEmpty < 0)
            firstEmpty = i;
    }
    QCOMPARE(shown, folder_->Column("select n from big"));
    QVERIFY(firstEmpty > 0);
    // An empty place is no row to write to.
    q_->MoveTo(firstEmpty);
    q_->SetFieldText(0, "5");
    try {
        q_->Post();
        QFAIL("a vanished row was written");
    } catch (const EDatabaseError& e) {
        QCOMPARE(e.Message, QStringLiteral("Řádek už v tabulce není"));
    }
    QCOMPARE(folder_->Column("select n from big where rowid = -9223372036854775808"), QStringList{"-1"});
    QCOMPARE(folder_->Column("select count(*) from big where n = 5"), QStringList{"1"});
}

void TestLiveResults::rowsOfAReplacedFileStayTheirs()
{
    folder_->Exec("create table big (n integer); with recursive c(i) as (select 1 union all select i + 1 from c"
                  " where i < 5000) insert into big select i from c");
    openQuery(*q_, "select n from big");
    q_->MoveTo(3000);  // the first rows are no longer in memory: they are read again when shown
    // Another file takes the database's name, with other rows under the same rowids.
    const QString path = folder_->DatabasePath();
    QVERIFY(QFile::rename(path, path + ".old"));
    folder_->Exec("create table big (n integer); with recursive c(i) as (select 1 union all select i + 1 from c"
                  " where i < 5000) insert into big select -i from c");
    q_->SetFieldText(0, "7");
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, q_->Post());  // not written into the new file
    q_->Cancel();
    for (qint64 i : {0, 1, 2000, 4999})
        QCOMPARE(q_->RowAt(i)->at(0).toLongLong(), i + 1);
    QCOMPARE(q_->RecordCount(), qint64(5000));
    QCOMPARE(folder_->Column("select count(*) from big where n > 0"), QStringList{"0"});
}

void TestLiveResults::longValuesKeptAsPreviews()
{
    // Row 2 holds a text and a binary value too long to be kept whole for showing.
    folder_->Exec("update tib set adresa = 'S' || printf('%.5000c', 'x'), prijmeni = zeroblob(3000) where rowid = 2");
    const auto shownText = [&](qint64 index) { return FieldDisplayText(q_->RowAt(index)->at(2)); };
    const QString start = u'S' + QString(PreviewChars - 1, u'x');
    for (const char* sql : {"select * from tib", "select * from tib order by rowid"}) {
        openQuery(*q_, sql);
        QVERIFY(IsPreview(q_->RowAt(1)->at(2)));
        QCOMPARE(shownText(1), start);
        QCOMPARE(FieldDisplayText(q_->RowAt(1)->at(1)), QStringLiteral("(BLOB)"));
        QVERIFY(!IsPreview(q_->RowAt(0)->at(2)));
        const ResultCursor::Row whole = q_->WholeRow(1);
        QCOMPARE(whole.at(2).toString().size(), 5001);
        QCOMPARE(whole.at(1).toByteArray(), QByteArray(3000, '\0'));
    }

    // Writing compares the whole values: the row is still the one shown.
    openQuery(*q_, "select * from tib");
    q_->MoveTo(1);
    q_->SetFieldText(0, QStringLiteral("Nove"));
    q_->Post();
    QCOMPARE(folder_->Column("select jmeno || length(adresa) || typeof(prijmeni) || length(prijmeni) from tib where rowid = 2"),
             QStringList{"Nove5001blob3000"});
    QVERIFY(IsPreview(q_->RowAt(1)->at(2)));

    // Another program changes what the cell shows: not edited, and shown as it is now.
    BackToIdle();
    folder_->Exec("update tib set adresa = 'T' || substr(adresa, 2) where rowid = 2");
    try {
        q_->SetFieldText(0, QStringLiteral("Jina"));
        QFAIL("a row the grid did not show went into editing");
    } catch (const EDatabaseError& e) {
        QCOMPARE(e.Message, QStringLiteral("Řádek mezitím změnil jiný program"));
    }
    QCOMPARE(q_->State(), TDataSetState::dsBrowse);
    QVERIFY(shownText(1).startsWith(u'T'));
    // Only its end changed: the whole value is read as it is now, and kept by the write.
    BackToIdle();
    folder_->Exec("update tib set adresa = adresa || 'konec' where rowid = 2");
    q_->SetFieldText(0, QStringLiteral("Jina"));
    q_->Post();
    QCOMPARE(folder_->Column("select jmeno || length(adresa) || substr(adresa, -5) from tib where rowid = 2"),
             QStringList{"Jina5006konec"});

    // Deleting compares the whole values too.
    const qint64 before = folder_->Count();
    q_->Delete();
    QCOMPARE(folder_->Count(), before - 1);
    QCOMPARE(folder_->Column("select count(*) from tib where rowid = 2"), QStringList{"0"});
}

namespace {
// The largest piece of memory the engine has asked for since the last call: loading a whole
// value asks for its size at once.
int largestAllocation()
{
    int current = 0, highest = 0;
    sqlite3_status(SQLITE_STATUS_MALLOC_SIZE, &current, &highest, 1);
    return highest;
}

// The rows of a result as the grid shows them: each value's kind, and its text or preview.
QStringList shownRows(TQuery& q, qint64 rows)
{
    QStringList shown;
    for (qint64 i = 0; i < rows; ++i) {
        QStringList cells;
        const ResultCursor::Row& row = *q.RowAt(i);
        for (int c = 0; c < q.FieldCount(); ++c)
            if (q.Fields(c).Visible)
                cells << QStringLiteral("%1%2:%3").arg(row.at(c).typeName(), IsPreview(row.at(c)) ? "…" : "", FieldDisplayText(row.at(c)));
        shown << cells.join(u'|');
    }
    return shown;
}
}  // namespace

void TestLiveResults::longValuesReadAsFarAsShown_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<bool>("partly");  // the long values are read only as far as shown
    QTest::newRow("whole table") << "select * from doc" << "UTF-8" << true;
    QTest::newRow("rowid downwards") << "select * from doc order by rowid desc" << "UTF-8" << true;
    QTest::newRow("index order") << "select n, body from doc where n >= 0" << "UTF-8" << true;
    QTest::newRow("limit") << "select * from doc limit 30" << "UTF-8" << true;
    QTest::newRow("generated column") << "select * from gdoc" << "UTF-8" << false;
    QTest::newRow("text kept as UTF-16") << "select * from doc" << "UTF-16le" << false;
}

void TestLiveResults::longValuesReadAsFarAsShown()
{
    // Long values of every kind in the first and the last row and between, among numbers, NULL
    // and short texts; texts whose preview ends inside a character of two, three or four bytes.
    QFETCH(QString, sql);
    QFETCH(QString, encoding);
    QFETCH(bool, partly);
    q_.reset();
    folder_.reset();  // a file of its own, to choose its encoding
    folder_ = std::make_unique<TestFolder>();
    q_ = std::make_unique<TQuery>();
    q_->RequestLive = true;
    folder_->Exec(QStringLiteral("pragma encoding = '%1';").arg(encoding) + "create table doc (n integer, body, tail text); create index doc_n on doc(n);"
                  "insert into doc values (1, printf('%.3000c', 'x') || 'ž' || printf('%.3000c', 'y'), 'a'),"
                  " (2, 42, 'b'), (3, null, 'c'), (4, 'short', null), (5, zeroblob(5000), 'e'), (6, '', 'f'),"
                  " (7, 'a' || replace(printf('%.2000c', '_'), '_', '😀'), 'g'), (8, 2.5, 'h'),"
                  " (9, 'ab' || replace(printf('%.2000c', '_'), '_', '€'), 'i');"
                  "with recursive c(i) as (select 10 union all select i + 1 from c where i < 39)"
                  " insert into doc select i, i || printf('%.50000c', 'z'), 't' || i from c;"
                  "insert into doc values (40, printf('%.2000c', 'w'), 'k');"
                  "create table gdoc (n integer, g generated always as (n * 2), body, tail text);"
                  "insert into gdoc (n, body, tail) select n, body, tail from doc;");
    const int rows = folder_->Column(sql).size();
    TQuery expected;  // read-only: every value stepped through and kept as shown
    openQuery(expected, sql);
    const QStringList shown = shownRows(expected, rows);
    expected.Close();

    largestAllocation();
    openQuery(*q_, sql);
    QVERIFY(!q_->Fields(q_->FieldCount() - 1).Visible);  // live: read by rowid
    const QStringList firstScreen = shownRows(*q_, 12);
    QCOMPARE(largestAllocation() < 50000, partly);  // no 50 KB value was loaded whole
    QCOMPARE(firstScreen, shown.mid(0, 12));
    BackToIdle();
    QCOMPARE(shownRows(*q_, rows), shown);  // read on after letting go, and back by rowid
    q_->Last();
    BackToIdle();
    QCOMPARE(shownRows(*q_, rows), shown);

    // Edited, a row is written only when the whole values are what the grid showed.
    q_->MoveTo(0);
    if (q_->CanModify()) {
        q_->SetFieldText(0, QStringLiteral("100"));
        q_->Post();
        QCOMPARE(folder_->Column(QStringLiteral("select n || length(body) from %1 where rowid = 1").arg(sql.section(QLatin1String(" from "), 1).section(u' ', 0, 0))),
                 QStringList{"1006001"});
    }
}

void TestLiveResults::idleResultHoldsNoLock_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("journal");
    QTest::addColumn<QString>("position");
    const char* const statements[] = {
        "select n, k from big",                         // live, in rowid order
        "select n, k from big order by k",              // live, sorted
        "select n, k from big order by rowid desc",     // live, backwards
        "select n, count(*) from big group by n",       // read-only
        "select a.n, b.k from big a join big b on b.n = a.k",
        "select n, k, t from big",                      // long values read through the blob interface
        "select n, t from big where k >= 0 order by rowid desc",
    };
    for (const char* journal : {"delete", "wal"})
        for (const char* position : {"first screen", "middle", "end"})
            for (const char* sql : statements)
                QTest::addRow("%s, %s, %s", journal, position, sql) << sql << journal << position;
}

void TestLiveResults::idleResultHoldsNoLock()
{
    QFETCH(QString, sql);
    QFETCH(QString, journal);
    QFETCH(QString, position);
    folder_->Exec("pragma journal_mode = " + journal
                  + "; create table big (n integer, k integer, t text); create table other (x);"
                    "with recursive c(i) as (select 1 union all select i + 1 from c where i < 3000)"
                    " insert into big select i, (i * 7919) % 3001, case when i % 100 in (0, 1) then printf('%.3000c', 'x') end from c");
    QStringList expected = folder_->Column(sql);
    openQuery(*q_, sql);
    if (position == "middle")
        q_->MoveTo(1500);
    else if (position == "end")
        q_->Last();
    BackToIdle();
    // Another program writes while the result is shown; it never waits for us (no busy timeout).
    folder_->Exec("insert into other values (1); update big set k = k where n = 2");
    if (q_->CanModify()) {
        // Our own write starts from what the other program committed.
        q_->MoveTo(10);
        q_->SetFieldText(1, "-5");
        q_->Post();
        QCOMPARE(folder_->Column("select k from big where n = " + q_->RowAt(10)->at(0).toString()), QStringList{"-5"});
        BackToIdle();
        folder_->Exec("insert into other values (2)");
    }
    QStringList shown;
    for (qint64 i = 0; const auto* row = q_->RowAt(i); ++i)
        shown << row->at(0).toString();
    QCOMPARE(shown, expected);
    BackToIdle();
    folder_->Exec("insert into other values (3)");
}

void TestLiveResults::pagedOnWithIdleBetween_data()
{
    QTest::addColumn<QString>("sql");
    for (const char* sql : {"select n, k from big", "select n, k from big where k % 3 = 1", "select n, k from big order by k",
                            "select n, k from big order by rowid desc", "select n, count(*) from big group by n",
                            "select n, k from big where k % 3 = 1 or n < 5",
                            "select n, k from big b where b.k % 3 = 1 order by b.rowid desc",
                            "select n, k from big where k > 10 /* on */ order by rowid", "select n, k from big where k > 10 limit 2000"})
        QTest::newRow(sql) << sql;
}

void TestLiveResults::pagedOnWithIdleBetween()
{
    // Page after page with the program idle in between, as PgDn goes: each read takes more
    // rows ahead, and every page shows the rows a full read gives there.
    QFETCH(QString, sql);
    folder_->Exec("create table big (n integer, k integer); with recursive c(i) as (select 1 union all"
                  " select i + 1 from c where i < 3000) insert into big select i, (i * 7919) % 3001 from c");
    const QStringList expected = folder_->Column(sql);
    openQuery(*q_, sql);
    constexpr int Page = 11;
    for (qint64 top = 0; top < expected.size(); top += Page) {
        BackToIdle();
        q_->MoveTo(top);
        QStringList shown, wanted;
        for (qint64 i = top; i < std::min<qint64>(top + Page, expected.size()); ++i) {
            const auto* row = q_->RowAt(i);
            QVERIFY2(row, qPrintable(QStringLiteral("no row %1").arg(i)));
            shown << row->at(0).toString();
            wanted << expected.at(i);
        }
        QCOMPARE(shown, wanted);
    }
    QVERIFY(!q_->RowAt(expected.size()));
}

void TestLiveResults::rowsComeBackAsFirstShown()
{
    // Computed once, a row keeps its place: even a shuffled result shows the same rows again.
    folder_->Exec("create table big (n integer); with recursive c(i) as (select 1 union all select i + 1"
                  " from c where i < 5000) insert into big select i from c");
    openQuery(*q_, "select n from big order by random()");
    QStringList first;
    for (qint64 i = 0; i < 40; ++i)
        first << q_->RowAt(i)->at(0).toString();
    q_->MoveTo(4000);
    BackToIdle();
    q_->Last();
    QCOMPARE(q_->RecordCount(), qint64(5000));
    BackToIdle();
    QStringList again;
    for (qint64 i = 0; i < 40; ++i)
        again << q_->RowAt(i)->at(0).toString();
    QCOMPARE(again, first);
}

void TestLiveResults::mixedKindsShownAsTheTableHoldsThem()
{
    // Paging far enough on that rows read long before are let go of: each value is exactly what
    // the table holds, whatever kind each column held in the rows before, and a text still held
    // elsewhere stays what it was.
    folder_->Exec("create table mix (a, b); with recursive c(i) as (select 1 union all select i + 1 from c"
                  " where i < 6000) insert into mix select case when i % 7 = 0 then i when i % 7 = 3 then null"
                  " when i % 7 = 5 then x'00ff' when i % 11 = 4 then 'Příliš ' || i when i % 13 = 2 then i + 0.5"
                  " else printf('T%05d', i) end,"
                  " case i % 4 when 0 then 'b' || i when 1 then i when 2 then '' else 'dlouhý text ' || i end from c");
    const QString kinds = QStringLiteral("typeof(%1) || '|' || case typeof(%1) when 'blob' then '(BLOB)' when 'null'"
                                         " then '' else cast(%1 as text) end");
    const QStringList expected =
        folder_->Column(QStringLiteral("select %1 || '#' || %2 from mix").arg(kinds.arg('a'), kinds.arg('b')));
    const auto kindOf = [](const QVariant& v) {
        switch (v.typeId()) {
        case QMetaType::LongLong:
            return "integer";
        case QMetaType::Double:
            return "real";
        case QMetaType::QString:
            return "text";
        case QMetaType::QByteArray:
            return "blob";
        default:
            return v.isValid() ? "?" : "null";
        }
    };
    const auto shown = [&](const QVariant& v) { return kindOf(v) + (u'|' + FieldDisplayText(v)); };
    openQuery(*q_, "select * from mix");
    // Every text read is held on to, as a copy of a cell's value may be: it shares the row's string.
    QStringList held, heldAsRead;
    constexpr int Page = 11;
    for (qint64 top = 0; top < expected.size(); top += Page) {
        BackToIdle();
        q_->MoveTo(top);
        for (qint64 i = top; i < std::min<qint64>(top + Page, expected.size()); ++i) {
            const auto* row = q_->RowAt(i);
            QVERIFY2(row, qPrintable(QStringLiteral("no row %1").arg(i)));
            QCOMPARE(shown(row->at(0)) + u'#' + shown(row->at(1)), expected.at(i));
            held << row->at(0).toString();
            heldAsRead << QString(held.back().constData(), held.back().size());  // a copy of its own
        }
    }
    QCOMPARE(held, heldAsRead);
    // Back at the start, read again into the room of rows let go of on the way.
    BackToIdle();
    q_->MoveTo(0);
    QCOMPARE(shown(q_->RowAt(0)->at(0)) + u'#' + shown(q_->RowAt(0)->at(1)), expected.at(0));
}

QTEST_GUILESS_MAIN(TestLiveResults)
#include "test_live_results.moc"

