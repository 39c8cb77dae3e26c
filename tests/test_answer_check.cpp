// The answer check on real database files: a learner's query against the task's expected one,
// rule by rule; task statements that may not run; a table copied before a change, the change
// checked against the expected one on the copy, and the table put back.
#include "db/sqlite/SqliteEngine.h"
#include "TestFolder.h"
#include "check/AnswerCheck.h"
#include "db/Session.h"
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>
#include <sqlite3.h>

// The data tables below keep a Kind in each row, and QTest stores column values by their meta
// type. The macro specialises a Qt template, so it has to stand at global scope, ahead of the
// unnamed namespace and of the first addColumn<Kind>.
Q_DECLARE_METATYPE(AnswerDifference::Kind)

namespace {

using Kind = AnswerDifference::Kind;

// The order of the arguments matters, as the verdict is not symmetric: a row only the answer has
// gives ExtraRow, a row only the expected result has gives RowCount. Exceptions pass through to
// the caller: ETaskRefused for a statement that may not run, EDatabaseError for one that fails.
// The callers create their TestFolder first.
AnswerDifference check(const QString& answer, const QString& expected)
{
    return CheckQuery(*Session, answer, expected);
}

// Joins the cells of a row with a bar, so that an example row can be compared as one text: the
// cells Pit and 58 become "Pit|58". A NULL arrives as an invalid QVariant and is spelled out,
// which keeps it apart from an empty text.
QString rowText(const TRow& row)
{
    QStringList cells;
    for (const QVariant& v : row)
        cells << (v.isValid() ? v.toString() : QStringLiteral("NULL"));
    return cells.join(u'|');
}

// Values of every kind, for the rules on how values compare.
void makeValues(const TestFolder& folder)
{
    // Column t has no declared type, so its text, NULL and blob keep their own storage class. The
    // two reals in v lie 1.5e-9 apart, too far to equal each other under a tolerance of 1e-9,
    // while a value halfway, 1.00000000075, is within 7.5e-10 of both. The pairing cases below are
    // built on this.
    folder.Exec(QStringLiteral("create table n (k integer, r real, t);"
                               "insert into n values (1, 0.1 + 0.2, '1'), (2, 1.0, NULL), (3, NULL, x'00ff');"
                               "create table v (x real); insert into v values (1.0), (1.0000000015);"));
}

}  // namespace

// Query checks come first and go through CheckQuery; checks of changes follow and go through
// TableSnapshot. The class has no fields, and every test makes its own TestFolder, so no test
// depends on what another left behind. QTest calls a slot ending in _data before its namesake and
// then runs the namesake once per row, each time on a fresh folder.
class TestAnswerCheck : public QObject {
    Q_OBJECT

private slots:
    void queryVerdicts_data();
    void queryVerdicts();
    void sortRules_data();
    void sortRules();
    void randomSortDecidesNothing();
    void orderOracle();
    void verdictDetails();
    void largeResults();
    void againstOracle_data();
    void againstOracle();
    void refusedTasks_data();
    void refusedTasks();
    void faultyStatements();
    void insideUserTransaction();
    void stoppedCheck();

    // From here on the usual path is: TableWritten names the table a statement changes, Take
    // copies it, the learner's change runs on the real table, CompareAfter runs the expected
    // statement on the copy and compares the two, and Restore puts the copied rows back. Take has
    // to come before the change, or there is nothing left to compare with.
    void tableWritten();
    void changeVerdicts_data();
    void changeVerdicts();
    void copyStaysAsTaken();
    void restore();
    void restoreWithinUserTransaction();
    void restoreOnLockedFile();
    void tableOverLimit();
    void keyedTables_data();
    void keyedTables();
    void restoreLeavesReferringRows();
    void changeReadingOtherTables();
    void triggersOnTheCopy_data();
    void triggersOnTheCopy();
    void triggersBeyondTheCopy();
    void shadowedRowids_data();
    void shadowedRowids();
    void anotherProgramWrites();
};

// Each row names the one verdict a pair of statements must get, which also fixes which verdict
// wins when several would fit. The table tib comes from LoadSample, n and v from makeValues.
void TestAnswerCheck::queryVerdicts_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<Kind>("verdict");

    const QString over60 = QStringLiteral("select jmeno from tib where vek > 60");
    QTest::newRow("right") << over60 << over60 << Kind::None;
    QTest::newRow("unsorted task, any order") << over60 + " order by jmeno desc" << over60 << Kind::None;
    // The order counts only because the expected statement has an ORDER BY. With the same pair of
    // orders but no sort in the expected statement, as in the row before, the verdict is None.
    QTest::newRow("sorted task, wrong order") << "select jmeno, vek from tib order by vek desc"
                                              << "select jmeno, vek from tib order by vek" << Kind::Order;
    // The expected sort names vek alone, so people of the same age may stand in any order among
    // themselves. The answer settles such ties by prijmeni, which the task did not ask for and
    // which must not count against it.
    QTest::newRow("ties in another order") << "select prijmeni, vek from tib order by vek, prijmeni desc"
                                           << "select prijmeni, vek from tib order by vek" << Kind::None;
    // The result shows only prijmeni, so neither the ties nor the right order can be read from the
    // rows. The check has to find the value of vek behind each row; the next case has the same
    // columns and must come out as Order.
    QTest::newRow("key not in result, ties") << "select prijmeni from tib order by vek, prijmeni desc"
                                             << "select prijmeni from tib order by vek" << Kind::None;
    QTest::newRow("key not in result, wrong") << "select prijmeni from tib order by prijmeni"
                                              << "select prijmeni from tib order by vek" << Kind::Order;
    QTest::newRow("key not in result, text ties") << "select jmeno from tib order by adresa, jmeno"
                                                  << "select jmeno from tib order by adresa" << Kind::None;
    // DISTINCT rows sorted by a key they do not show.
    QTest::newRow("distinct, key not in result") << "select distinct adresa from tib where jmeno like 'J%' order by vek"
                                                 << "select distinct adresa from tib where jmeno like 'J%' order by vek"
                                                 << Kind::None;
    QTest::newRow("distinct, key not in result, wrong")
        << "select distinct adresa from tib where jmeno like 'J%' order by vek desc"
        << "select distinct adresa from tib where jmeno like 'J%' order by vek" << Kind::Order;
    // A number in ORDER BY means a column of the result, so 2 desc and d desc are the same sort,
    // on vek * 2. The further term 1 only settles ties.
    QTest::newRow("sort by alias and number") << "select prijmeni, vek * 2 as d from tib order by 2 desc, 1"
                                              << "select prijmeni, vek * 2 as d from tib order by d desc" << Kind::None;
    QTest::newRow("sort by alias, wrong") << "select prijmeni, vek * 2 as d from tib order by d"
                                          << "select prijmeni, vek * 2 as d from tib order by d desc" << Kind::Order;
    // LIKE ignores ASCII case, so '_dam' finds names that differ only in case. Under nocase they
    // all tie and descending order is as good as any; in the next case the expected sort is
    // binary, they no longer tie, and the same answer is out of order.
    QTest::newRow("nocase sort, case ties") << "select jmeno from tib where jmeno like '_dam' order by jmeno desc"
                                            << "select jmeno from tib where jmeno like '_dam' order by jmeno collate nocase"
                                            << Kind::None;
    QTest::newRow("binary sort, case differs") << "select jmeno from tib where jmeno like '_dam' order by jmeno desc"
                                               << "select jmeno from tib where jmeno like '_dam' order by jmeno"
                                               << Kind::Order;
    QTest::newRow("compound sorted") << "select jmeno from tib where vek < 16 union all select prijmeni from tib where vek > 75 order by 1 desc"
                                     << "select jmeno from tib where vek < 16 union all select prijmeni from tib where vek > 75 order by 1"
                                     << Kind::Order;
    // Only a sort of the outermost statement makes order part of the task. An ORDER BY inside a
    // subquery does not, and neither does the one inside over (...) in the next case, which ranks
    // the rows without arranging the result.
    QTest::newRow("sorted only inside") << "select jmeno from tib order by jmeno desc"
                                        << "select * from (select jmeno from tib order by jmeno)" << Kind::None;
    QTest::newRow("window sorts no rows") << "select jmeno, rank() over (order by vek) from tib order by jmeno"
                                          << "select jmeno, rank() over (order by vek) from tib" << Kind::None;
    // An answer row with no partner in the expected result gives ExtraRow, even when the number of
    // rows differs too: vek >= 58 in the next case returns all the expected rows and more.
    // RowCount is left for an answer whose rows are all expected but too few, such as vek > 61.
    QTest::newRow("extra row") << "select jmeno from tib where vek >= 58 and vek <> 80" << over60 << Kind::ExtraRow;
    QTest::newRow("extra row, more rows") << "select jmeno from tib where vek >= 58" << over60 << Kind::ExtraRow;
    QTest::newRow("missing row") << "select jmeno from tib where vek > 61" << over60 << Kind::RowCount;
    // Rows are matched with their number of occurrences, not as a set. A name expected once can
    // pair once, so the added 'Jana' finds no free partner although the name itself may be
    // expected. Dropping repeats with DISTINCT, in the next case, leaves expected rows unpaired
    // and gives RowCount.
    QTest::newRow("duplicate for another row")
        << "select jmeno from tib where jmeno like 'J%' and jmeno <> 'Josef' union all select 'Jana'"
        << "select jmeno from tib where jmeno like 'J%'" << Kind::ExtraRow;
    QTest::newRow("duplicates dropped") << "select distinct jmeno from tib where jmeno like 'J%'"
                                        << "select jmeno from tib where jmeno like 'J%'" << Kind::RowCount;
    // When the rows agree in everything but one column, the verdict names that column instead of
    // calling the rows extra. This needs at least one other column that matches: in the results of
    // a single column below, a wrong value is an ExtraRow.
    QTest::newRow("one column wrong") << "select jmeno, vek + 1 from tib where vek > 60"
                                      << "select jmeno, vek from tib where vek > 60" << Kind::ColumnValues;
    QTest::newRow("columns missing") << "select jmeno from tib" << "select jmeno, vek from tib" << Kind::ColumnCount;
    // A column's name is compared only where the expected statement gives an alias. The cases that
    // follow fix the edges: an alias without AS counts as well, upper and lower case are the same,
    // and where no alias is asked the answer may call the column anything.
    QTest::newRow("alias asked, none given") << "select jmeno, vek from tib" << "select jmeno as name, vek from tib"
                                             << Kind::ColumnName;
    QTest::newRow("alias asked without as") << "select jmeno, vek from tib" << "select jmeno j, vek from tib"
                                            << Kind::ColumnName;
    QTest::newRow("alias given") << "select jmeno Name, vek from tib" << "select jmeno as name, vek from tib"
                                 << Kind::None;
    // The star stands for several columns, so the alias d belongs to the last column of the result
    // and not to the second. The position has to be counted after the star is expanded.
    QTest::newRow("alias after a star") << "select *, vek * 2 from tib" << "select *, vek * 2 as d from tib"
                                        << Kind::ColumnName;
    QTest::newRow("no alias asked, any name") << "select jmeno as x, t.vek y from tib t"
                                              << "select t.jmeno, vek from tib t" << Kind::None;
    QTest::newRow("expression, any name") << "select 2 * vek from tib" << "select vek * 2 from tib" << Kind::None;
    // SQLite takes a double-quoted name that matches no column for a text. There is no FROM here,
    // so both statements return the text jmeno, and as the expected one has no alias the differing
    // column names do not matter.
    QTest::newRow("double quotes are text") << "select \"jmeno\"" << "select 'jmeno'" << Kind::None;

    // In binary floating point 0.1 + 0.2 is not exactly 0.3, so reals are compared with a
    // tolerance of 1e-9 relative to their size. That it is relative shows two cases further on:
    // 0.3 * 2e-9 is a difference of only 6e-10, yet it is too much for a value of 0.3.
    QTest::newRow("reals, last digit") << "select 0.3" << "select 0.1 + 0.2" << Kind::None;
    QTest::newRow("reals, within 1e-9") << "select 0.3 * (1 + 5e-10)" << "select 0.3" << Kind::None;
    QTest::newRow("reals, past 1e-9") << "select 0.3 * (1 + 2e-9)" << "select 0.3" << Kind::ExtraRow;
    QTest::newRow("reals, far apart") << "select 0.3001" << "select 0.3" << Kind::ExtraRow;
    // For r = 1.0 the two values are 1e12 and about 300 less, and they are still equal, since
    // 3e-10 of the value is within the tolerance. A fixed allowance would fail here.
    QTest::newRow("large reals within") << "select r * 1e12 * (1 - 3e-10) from n" << "select r * 1e12 from n" << Kind::None;
    // The two values lie on either side of 1.0, where the binary exponent changes. Equality must
    // therefore not rest on comparing leading bits or a rounded form of the number, which would
    // put these neighbours in different groups.
    QTest::newRow("reals either side of a power of two") << "select 1.0 - 1e-12" << "select 1.0" << Kind::None;
    QTest::newRow("real column within, not wrong") << "select k, r * (1 - 1e-12) from n" << "select k, r from n"
                                                   << Kind::None;
    QTest::newRow("sorted reals within") << "select k, r * (1 - 1e-12) from n order by k"
                                         << "select k, r from n order by k" << Kind::None;
    QTest::newRow("sorted reals within, wrong order") << "select k, r * (1 - 1e-12) from n order by k desc"
                                                      << "select k, r from n order by k" << Kind::Order;
    QTest::newRow("integer and real") << "select 1.0" << "select 1" << Kind::None;
    // An integer and a real are compared within the tolerance, two integers exactly. In the next
    // case 1099511627778 and 1099511627777 differ by less than 1e-12 of their size, far inside the
    // tolerance, and still count as different.
    QTest::newRow("large integer and real") << "select 1099511627777.0" << "select 1099511627777" << Kind::None;
    QTest::newRow("close integers differ") << "select 1099511627778" << "select 1099511627777" << Kind::ExtraRow;
    QTest::newRow("text is no number") << "select '1'" << "select 1" << Kind::ExtraRow;
    // Two NULLs count as equal here, unlike in SQL's own comparison; otherwise a correct answer
    // with a NULL in it could never match. A NULL still differs from an empty text, as the next
    // case shows.
    QTest::newRow("NULLs") << "select t, r from n order by k desc" << "select t, r from n" << Kind::None;
    QTest::newRow("NULL is no empty text") << "select coalesce(t, '') from n" << "select t from n" << Kind::ExtraRow;
    QTest::newRow("blobs bytewise") << "select x'00fe'" << "select x'00ff'" << Kind::ExtraRow;
    // The bytes are the same, 0x41 on both sides, but one value is text and the other a blob. The
    // kind of value is part of the comparison.
    QTest::newRow("blob is no text") << "select cast(x'41' as text)" << "select x'41'" << Kind::ExtraRow;

    // Past 2^21 an integral real and one a rounding off it are still equal.
    QTest::newRow("past 2^21, within") << "select 1, 3000000.0 * (1 + 1e-12)" << "select 1, 3000000.0" << Kind::None;
    // The same salary formula written in two ways: 1.1 has no exact binary form, so the products
    // may differ in their last digits. Such answers must still be right, however large the numbers
    // get.
    QTest::newRow("past 2^21, formula") << "select prijmeni, plat * 1.1 * 100 * 1000 from tib"
                                        << "select prijmeni, plat * 110 * 1000 from tib" << Kind::None;
    // 9007199254740993 is 2^53 + 1, the first integer a double cannot hold. Set against a real it
    // falls under the tolerance, so turning it into a double may lose the last unit without
    // changing the verdict.
    QTest::newRow("past 2^53, integer and real") << "select 9007199254740993" << "select 9007199254740992.0 * (1 + 1e-12)"
                                                 << Kind::None;
    // Equality within the tolerance does not chain: rows pair so that every pair is within it.
    QTest::newRow("within the tolerance, paired across places")
        << "select 1.00000000225 union all select 1.00000000075" << "select x from v" << Kind::None;
    // Of the expected 1.0 and 1.0000000015, the answer's 1.00000000225 can pair only with the
    // second, 7.5e-10 away. The other value, 1.0000000035, is 2e-9 from the second and further
    // still from the first, so it stays without a partner. In the case before, 1.00000000075 could
    // take 1.0 and both rows found one.
    QTest::newRow("within the tolerance, one pair too far")
        << "select 1.00000000225 union all select 1.0000000035" << "select x from v" << Kind::ExtraRow;
    // Here every row has a partner, but the partners stand in reverse: the larger answer value
    // comes first and belongs to the larger expected one. Pairing has to succeed before the order
    // can be judged, so the verdict is Order and not ExtraRow.
    QTest::newRow("sorted, paired across places, wrong order")
        << "select 1.00000000225 as x union all select 1.00000000075 order by x desc" << "select x from v order by x"
        << Kind::Order;
    QTest::newRow("fewer rows, paired across places") << "select 1.00000000225 union all select 1.00000000075"
                                                      << "select x from v union all select 3" << Kind::RowCount;
    // The integers 2^53 and 2^53 + 1 differ, as integers are compared exactly. Each can still pair
    // with the real 2^53 on the other side, so crossing the pairs matches both rows. In the next
    // case the only real is 1.5, no such crossing exists, and the answer's integer is extra.
    QTest::newRow("integers past 2^53 paired through a real")
        << "select 9007199254740992 union all select 9007199254740992.0"
        << "select 9007199254740993 union all select 9007199254740992.0" << Kind::None;
    QTest::newRow("integers past 2^53 apart beside a real") << "select 9007199254740992 union all select 1.5"
                                                            << "select 9007199254740993 union all select 1.5"
                                                            << Kind::ExtraRow;
    // The literal 1e999 overflows to infinity. A tolerance relative to infinity would itself be
    // infinite and let any number pass as equal, so an infinity may match only an infinity of the
    // same sign, which the cases that follow check with 1e308 and -1e999.
    QTest::newRow("infinity, a number") << "select 1" << "select 1e999" << Kind::ExtraRow;
    QTest::newRow("infinity, the largest real") << "select 1e308" << "select 1e999" << Kind::ExtraRow;
    QTest::newRow("infinity, its negative") << "select -1e999" << "select 1e999" << Kind::ExtraRow;
    QTest::newRow("infinity, itself") << "select 1e999, -1e999" << "select 2e999, -1e999" << Kind::None;
    QTest::newRow("a number, infinity") << "select k, 1e999 from n" << "select k, r from n" << Kind::ColumnValues;
    // More rows than were once matched each against each, all a rounding off past 2^21.
    const QString many = QStringLiteral("with recursive c(i) as (select 1 union all select i + 1 from c where i < 3000) ");
    // The values run from 3000002 to 3006000 in steps of 2, while the tolerance there is about
    // 0.003, so each row has exactly one possible partner. The answer comes in reverse, so the
    // partners stand far apart.
    QTest::newRow("3000 rows within, past 2^21") << many + "select 3000000.0 + i * 2 from c order by i desc"
                                                 << many + "select (3000000.0 + i * 2) * (1 + 1e-12) from c" << Kind::None;
    // 2097152 is 2^21, and the answer's value lies just below it, across the change of exponent.
    // The column i keeps the 3000 rows apart, so a pair can be found only if the reals are
    // recognised as equal.
    QTest::newRow("3000 rows within, by a power of two") << many + "select i, 2097152.0 * (1 - 1e-12) from c"
                                                         << many + "select i, 2097152.0 from c" << Kind::None;
}

void TestAnswerCheck::queryVerdicts()
{
    QFETCH(QString, answer);
    QFETCH(QString, expected);
    QFETCH(Kind, verdict);
    TestFolder folder;
    folder.LoadSample();
    makeValues(folder);
    const AnswerDifference d = check(answer, expected);
    QCOMPARE(d.What, verdict);
}

// Sorts as the engine resolves and collates their terms: names of the result before those of
// the table, declared collations, collations in the select list and on numbered terms.
void TestAnswerCheck::sortRules_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<Kind>("verdict");

    // The sort term is a column number with a collation of its own. By case-blind order Adam and
    // adam tie and come first, then both Bobs, cyril and eva; the unsorted table starts with eva.
    const QString byNumber = QStringLiteral("select name from nc order by 1 collate nocase");
    QTest::newRow("numbered term with collation, unsorted") << "select name from nc" << byNumber << Kind::Order;
    QTest::newRow("numbered term with collation, reversed") << byNumber + " desc" << byNumber << Kind::Order;
    QTest::newRow("numbered term with collation, ties") << "select name from nc order by lower(name), name desc"
                                                        << byNumber << Kind::None;

    // The alias g names the result's second column, not the table's g.
    const QString shadowing = QStringLiteral("select g as x, name as g from nc order by g");
    QTest::newRow("alias shadows a column, sorted by the column")
        << "select g as x, name as g from nc order by x" << shadowing << Kind::Order;
    // The computed key gives Bob (id 4), Adam (id 2), Bob (id 6) and then the rest by name. By
    // name Adam must precede Bob, so the order is wrong. A check that took g for the table's
    // column would see 'a' in both of the first rows and pass them as a tie.
    QTest::newRow("alias shadows a column, tied on the column only")  // Bob before Adam, both of g 'a'
        << "select g as x, name as g from nc order by case id when 2 then 'Bob' when 6 then 'Bobb' else name end, id desc"
        << shadowing << Kind::Order;
    QTest::newRow("alias shadows a column, ties") << "select g as x, name as g from nc order by name, x desc"
                                                  << shadowing << Kind::None;

    // The sort is on -v, an expression and not the bare alias, and v stands for w. Ascending -v is
    // descending w, so the row with w 3 comes first and the three rows with w 2 may stand in any
    // order among themselves.
    const QString overAlias = QStringLiteral("select w as v, name from nc order by -v");
    QTest::newRow("expression over an alias, ties") << "select w as v, name from nc order by v desc, name"
                                                    << overAlias << Kind::None;
    QTest::newRow("expression over an alias, wrong") << "select w as v, name from nc order by v" << overAlias
                                                     << Kind::Order;

    // The term carries no collation of its own: nocase comes from the declaration of city, a
    // column the result does not show. So brno, Brno and brno tie, as do Praha and praha. In
    // binary order Praha would come between Brno and brno, which is the wrong answer two cases on.
    const QString byCity = QStringLiteral("select name from nc order by city");
    QTest::newRow("nocase column not selected, ties") << "select name from nc order by lower(city), name desc"
                                                      << byCity << Kind::None;
    QTest::newRow("nocase column not selected, wrong") << "select name from nc order by city collate binary"
                                                       << byCity << Kind::Order;
    QTest::newRow("rtrim column not selected, ties") << "select name from nc order by rtrim(tag), name desc"
                                                     << "select name from nc order by tag" << Kind::None;
    QTest::newRow("nocase column behind a star, ties") << "select * from nc order by lower(city), id desc"
                                                       << "select * from nc order by city" << Kind::None;
    QTest::newRow("nocase column qualified, ties") << "select name from nc order by city collate nocase, name desc"
                                                   << "select nc.name from nc order by nc.city" << Kind::None;

    // The collation is attached to the expression in the select list, and sorting by its alias j
    // takes it over. Adam and adam therefore tie, while the plain binary sort of the case after
    // next puts both Bobs between them.
    const QString selectedNocase = QStringLiteral("select name collate nocase as j from nc order by j");
    QTest::newRow("collation in the select list, ties")
        << "select name as j from nc order by lower(name), name desc" << selectedNocase << Kind::None;
    QTest::newRow("collation in the select list, wrong") << "select name as j from nc order by name"
                                                         << selectedNocase << Kind::Order;

    // The two halves split the table by w and together return all six rows, so a plain query over
    // nc is a fair answer. The collated sort term applies to the joined result, not to the second
    // half.
    const QString compound =
        QStringLiteral("select name from nc where w < 2 union all select name from nc where w >= 2 order by 1 collate nocase");
    QTest::newRow("compound, numbered term with collation, ties")
        << "select name from nc order by lower(name), name desc" << compound << Kind::None;
    // Ties broken otherwise would keep other rows at the cut.
    const QString limited = QStringLiteral("select name from nc order by w limit 3");
    // Adam and cyril have w 1 and are always kept; the third place goes to one of eva, adam and
    // Bob, who all have w 2. The next case also sorts by name, which picks Bob, while the task's
    // own statement keeps another of the three.
    QTest::newRow("limit cutting through ties, the task's own statement") << limited << limited << Kind::None;
    QTest::newRow("limit cutting through ties, other rows kept")
        << "select name from nc order by w, name limit 3" << limited << Kind::ExtraRow;
    // The value a compound keeps of those nocase holds equal depends on how it is sorted.
    for (const char* op : {"union", "except", "intersect"}) {
        // The same statement stands on both sides, so only None can be right. With except, for
        // example, Praha and praha are left as one value under nocase, and either spelling may be
        // the one kept: whatever the check does to learn the sort keys must not change which.
        const QString own = QStringLiteral("select city from nc %1 select city from nc where w = 1 order by 1").arg(op);
        QTest::newRow(qPrintable(QStringLiteral("compound %1 of nocase values, the task's own statement").arg(op)))
            << own << own << Kind::None;
    }
    QTest::newRow("compound, numbered term with collation, wrong") << "select name from nc order by name" << compound
                                                                   << Kind::Order;
}

void TestAnswerCheck::sortRules()
{
    QFETCH(QString, answer);
    QFETCH(QString, expected);
    QFETCH(Kind, verdict);
    TestFolder folder;
    // The rows are chosen for their ties: Adam and adam by case, two Bobs that differ in g and w,
    // the cities by case, and the tags 'b  ' and 'b', 'a' and 'a ' by trailing spaces only. The
    // cases in sortRules_data count on these exact values.
    folder.Exec("create table nc (id integer primary key, g text, name text, w int, city text collate nocase,"
                " tag text collate rtrim);"
                "insert into nc values (1, 'b', 'eva', 2, 'Praha', 'a'), (2, 'a', 'Adam', 1, 'brno', 'b  '),"
                " (3, 'c', 'adam', 2, 'praha', 'a '), (4, 'a', 'Bob', 3, 'Brno', 'b'), (5, 'd', 'cyril', 1, 'Aš', 'c'),"
                " (6, 'e', 'Bob', 2, 'brno', 'd')");
    QCOMPARE(check(answer, expected).What, verdict);
}

// A sort by chance decides no order: any order of the right rows is right, every time.
void TestAnswerCheck::randomSortDecidesNothing()
{
    // If the random order were held against the answer, a single run could still pass by luck,
    // with a chance of 1 in 8! = 40320. Forty runs in a row rule that out for practical purposes.
    TestFolder folder;
    folder.Exec("create table r (x int); insert into r values (1), (2), (3), (4), (5), (6), (7), (8)");
    for (int i = 0; i < 40; ++i)
        QCOMPARE(check(QStringLiteral("select x from r"), QStringLiteral("select x from r order by random()")).What, Kind::None);
}

// Generated sorts over columns with and without declared collations, each with its rows in a
// valid tie order, with two rows of different keys swapped, shuffled and reversed: the verdict
// agrees with one decided from the generator's own model of the table.
void TestAnswerCheck::orderOracle()
{
    for (const int seed : {1, 2, 3}) {
        QProcess oracle;
        oracle.start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral(QUERVO_SOURCE_DIR "/tests/order_oracle.py"), QString::number(seed), QStringLiteral("80")});
        QVERIFY2(oracle.waitForFinished(60000) && oracle.exitCode() == 0, oracle.readAllStandardError().constData());
        // The first line of the script's output is a JSON object with the schema that fills the
        // table. Each further line is one case, with the expected statement, the answer and
        // whether the answer's order is valid. A closing line break leaves an empty last entry,
        // which the loop skips.
        const QList<QByteArray> lines = oracle.readAllStandardOutput().split('\n');
        TestFolder folder;
        folder.Exec(QJsonDocument::fromJson(lines.front()).object().value(u"schema").toString());
        // The two counts guard against a generator that yields only one kind of case, which would
        // leave half of the check untried. They also catch an output without cases: with cases at
        // 0 the condition after the loop, 0 > 0, is false.
        int cases = 0;
        int inOrder = 0;
        for (const QByteArray& line : lines.mid(1)) {
            if (line.isEmpty())
                continue;
            const QJsonObject c = QJsonDocument::fromJson(line).object();
            const QString expected = c.value(u"expected").toString();
            const QString answer = c.value(u"answer").toString();
            const bool valid = c.value(u"inOrder").toBool();
            const Kind verdict = check(answer, expected).What;
            QVERIFY2(verdict == (valid ? Kind::None : Kind::Order),
                     qPrintable(QStringLiteral("seed %1: %2\nanswer %3\nverdict %4").arg(seed).arg(expected, answer).arg(int(verdict))));
            ++cases;
            inOrder += valid;
        }
        // Both verdicts came up, many times each.
        QVERIFY(inOrder > cases / 10 && inOrder < cases * 9 / 10);
    }
}

// Looks beyond the verdict at the details that come with it, since they say what is wrong. Columns
// are counted from 0, and Example is a row of the answer, not of the expected result.
void TestAnswerCheck::verdictDetails()
{
    TestFolder folder;
    folder.LoadSample();
    const QString over60 = QStringLiteral("select jmeno, vek from tib where vek > 60");

    AnswerDifference d = check(QStringLiteral("select jmeno, vek from tib where vek > 61"), over60);
    QCOMPARE(d.What, Kind::RowCount);
    QCOMPARE(d.Rows, 8);
    QCOMPARE(d.ExpectedRows, 9);
    QCOMPARE(d.ColumnNames, QStringList({"jmeno", "vek"}));

    // The cut at 60 was moved to 58, so the example is a row the expected result does not have:
    // Pit, aged 58.
    d = check(QStringLiteral("select jmeno, vek from tib where vek >= 58 and vek <> 80"), over60);
    QCOMPARE(d.What, Kind::ExtraRow);
    QCOMPARE(rowText(d.Example), QStringLiteral("Pit|58"));

    d = check(QStringLiteral("select jmeno, vek from tib where vek between 50 and 80"), over60);
    QCOMPARE(d.What, Kind::ExtraRow);
    QCOMPARE(d.Rows, 15);
    QCOMPARE(d.ExpectedRows, 9);

    // The answer's values are ten times too large in the second column, so Column is 1. Both
    // statements use the alias v, which keeps the verdict from being ColumnName.
    d = check(QStringLiteral("select jmeno, vek * 10 as v from tib where vek > 60"), QStringLiteral("select jmeno, vek as v from tib where vek > 60"));
    QCOMPARE(d.What, Kind::ColumnValues);
    QCOMPARE(d.Column, 1);
    QCOMPARE(d.Name, QStringLiteral("v"));

    d = check(QStringLiteral("select jmeno, vek as stari from tib"), QStringLiteral("select jmeno, vek as roky from tib"));
    QCOMPARE(d.What, Kind::ColumnName);
    QCOMPARE(d.Column, 1);
    QCOMPARE(d.Name, QStringLiteral("stari"));
    QCOMPARE(d.ExpectedName, QStringLiteral("roky"));

    d = check(QStringLiteral("select jmeno from tib"), over60);
    QCOMPARE(d.What, Kind::ColumnCount);
    QCOMPARE(d.Columns, 1);
    QCOMPARE(d.ExpectedColumns, 2);

    // Text lines as the query component joins them, with a NULL among the values.
    d = check(QStringLiteral("select jmeno\r\nfrom tib\r\nwhere jmeno is null or vek < 0"), QStringLiteral("select prijmeni from tib where jmeno is null"));
    QCOMPARE(d.What, Kind::ExtraRow);
    QCOMPARE(rowText(d.Example), QStringLiteral("NULL"));
}

void TestAnswerCheck::largeResults()
{
    // More rows than a second pass keeps: rows equal only within the tolerance, and one wrong
    // row among them, are found over several passes.
    TestFolder folder;
    // 120000 distinct rows, where r is i / 7.0. The factors of 1 ± 4e-10 used below stay within
    // the tolerance of 1e-9 but change the bits, so the rows cannot be matched by exact equality
    // alone.
    folder.Exec("create table big (i integer, r real); with recursive c(i) as (select 1 union all select i + 1 from c"
                " where i < 120000) insert into big select i, i / 7.0 from c");
    folder.Exec("create table dup (i integer, c integer, r real); with recursive n(i) as (select 1 union all"
                " select i + 1 from n where i < 10000) insert into dup select i, c, i / 7.0 from n, (select 1 as c"
                " union all select 2)");
    QCOMPARE(check("select i, r * (1 - 4e-10) from big", "select i, r from big").What, Kind::None);
    QCOMPARE(check("select i, r from big order by i desc", "select i, r * (1 + 4e-10) from big").What, Kind::None);
    // Row 77777 should hold 77777 / 7.0 = 11111 and holds 0.5 instead. All other rows pair up, and
    // this one still agrees in i, so the fault is put down to column 1 and not to an extra row.
    const AnswerDifference d =
        check("select i, case when i = 77777 then 0.5 else r * (1 - 4e-10) end from big", "select i, r from big");
    QCOMPARE(d.What, Kind::ColumnValues);
    QCOMPARE(d.Column, 1);
    // Row 5 is missing and the row (0, 1.5) stands in its place. The two differ in both columns,
    // so no single column explains the difference and the foreign row is reported as extra.
    const AnswerDifference extra =
        check("select i, r from big where i <> 5 union all select 0, 1.5", "select i, r from big");
    QCOMPARE(extra.What, Kind::ExtraRow);
    QCOMPARE(rowText(extra.Example), QStringLiteral("0|1.5"));
    // The same in another order: more rows wait for their partner than the first pass keeps.
    const AnswerDifference reversed = check(
        "select i, case when i = 77777 then 0.5 else r * (1 - 4e-10) end from big order by i desc", "select i, r from big");
    QCOMPARE(reversed.What, Kind::ColumnValues);
    QCOMPARE(reversed.Column, 1);
    const AnswerDifference reversedExtra =
        check("select * from (select i, r * (1 - 4e-10) from big where i <> 5 union all select 0, 1.5) order by 1 desc",
              "select i, r from big");
    QCOMPARE(reversedExtra.What, Kind::ExtraRow);
    QCOMPARE(rowText(reversedExtra.Example), QStringLiteral("0|1.5"));
    // Ties in another order where each row comes twice, one of the expected copies a rounding
    // off: a row of the answer meets one copy exactly and the other within the tolerance.
    QCOMPARE(check("select i % 10 as g, r from dup order by g, i desc",
                   "select i % 10 as g, case when c = 1 then r else r * (1 + 4e-10) end from dup order by g")
                 .What,
             Kind::None);
    // Every row's real wrong: more rows left over than are decoded at once.
    const AnswerDifference all = check("select i, r + 0.5 from big", "select i, r from big");
    // An offset of 0.5 is far beyond the tolerance even for the largest r, about 17143, where
    // roughly 1.7e-5 is allowed. So no row pairs, but all of them agree in i, and the verdict must
    // still name the column.
    QCOMPARE(all.What, Kind::ColumnValues);
    QCOMPARE(all.Column, 1);
    // Long runs of ties in another order, with reals a rounding off.
    const QString sorted = QStringLiteral("select i % 10 as g, r from big order by g");
    // The key i % 10 has ten values, so each run of ties is 12000 rows long. The answer lists
    // every run backwards, which is allowed; the next line reverses the runs themselves, which is
    // not.
    QCOMPARE(check("select i % 10 as g, r * (1 - 4e-10) from big order by g, i desc", sorted).What, Kind::None);
    QCOMPARE(check("select i % 10 as g, r * (1 - 4e-10) from big order by g desc", sorted).What, Kind::Order);
    // Row 5 is taken out and put back by hand: its key is 5 % 10 = 5 and its real 5 / 7.0. The
    // content is the same, only its place within the run of ties may change.
    QCOMPARE(check("select i % 10 as g, r * (1 - 4e-10) from big where i <> 5 union all select 5, 5 / 7.0 order by g",
                   sorted).What,
             Kind::None);
}

void TestAnswerCheck::againstOracle_data()
{
    QTest::addColumn<int>("seed");
    for (const int seed : {1, 2, 3})
        QTest::addRow("seed %d", seed) << seed;
}

// The folder comes first, as the script is given the path of its database. Afterwards that
// database holds the table verdicts and, for each number n in it, the answer as a_n and the
// expected result as e_n.
void TestAnswerCheck::againstOracle()
{
    // Result pairs of every kind of value, with verdicts a separate program reached by grouping
    // and matching the rows on its own.
    QFETCH(int, seed);
    TestFolder folder;
    QProcess oracle;
    oracle.start(QStringLiteral("python3"), {QStringLiteral(QUERVO_SOURCE_DIR "/tests/answer_check_oracle.py"),
                                             folder.DatabasePath(), QString::number(seed)});
    QVERIFY(oracle.waitForFinished(120000));
    QVERIFY2(oracle.exitCode() == 0, oracle.readAllStandardError().constData());
    const QMap<QString, Kind> kinds{{"none", Kind::None},
                                    {"rowcount", Kind::RowCount},
                                    {"extrarow", Kind::ExtraRow},
                                    {"columnvalues", Kind::ColumnValues}};
    // Mismatches are gathered and shown together at the end, so one run lists all the pairs that
    // disagree and not just the first.
    QStringList wrong;
    const QStringList cases = folder.Column(QStringLiteral("select n || ' ' || kind || ' ' || col from verdicts"));
    QVERIFY(cases.size() > 100);
    for (const QString& line : cases) {
        // A line reads number, kind, column. For example "7 columnvalues 2" compares a_7 with e_7
        // and wants ColumnValues in column 2. For the other kinds there is no column, and both
        // sides are expected to say -1.
        const QStringList parts = line.split(u' ');
        const AnswerDifference d = check("select * from a_" + parts[0], "select * from e_" + parts[0]);
        const int column = d.What == Kind::ColumnValues ? d.Column : -1;
        if (d.What != kinds.value(parts[1]) || column != parts[2].toInt())
            wrong << QStringLiteral("%1: %2 column %3").arg(line).arg(int(d.What)).arg(column);
    }
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(u'\n')));
}

void TestAnswerCheck::refusedTasks_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("expected");
    // The reason is kept as an int because only Kind is declared as a meta type in this test.
    QTest::addColumn<int>("reason");  // ETaskRefused::Reason
    using R = ETaskRefused::Reason;
    const QString right = QStringLiteral("select jmeno from tib");
    QTest::newRow("task deletes") << right << "delete from tib" << int(R::TaskNotQuery);
    // The statement returns rows like a query but also writes. What decides is whether it changes
    // anything, not whether it gives a result.
    QTest::newRow("task writes, returning rows") << right << "insert into tib (jmeno) values ('x') returning jmeno"
                                                 << int(R::TaskNotQuery);
    QTest::newRow("task makes a table") << right << "create table t2 (a)" << int(R::TaskNotQuery);
    QTest::newRow("task attaches") << right << "attach 'other.db' as o" << int(R::Attaches);
    QTest::newRow("task sets a pragma") << right << "pragma user_version = 7" << int(R::Pragma);
    QTest::newRow("answer deletes") << "delete from tib" << right << int(R::AnswerNotQuery);
    QTest::newRow("answer sets a pragma") << "pragma user_version = 7" << right << int(R::Pragma);
    QTest::newRow("answer attaches") << "attach 'other.db' as o" << right << int(R::Attaches);
}

void TestAnswerCheck::refusedTasks()
{
    QFETCH(QString, answer);
    QFETCH(QString, expected);
    QFETCH(int, reason);
    TestFolder folder;
    folder.LoadSample();
    // The comparison in the handler runs only if something was thrown. The flag makes the test
    // fail as well when both statements were simply let through.
    bool refused = false;
    try {
        check(answer, expected);
    } catch (const ETaskRefused& e) {
        refused = true;
        QCOMPARE(int(e.Why), reason);
    }
    QVERIFY(refused);
    QCOMPARE(folder.Count(), 40);
    QCOMPARE(folder.Column("pragma user_version"), QStringList({"0"}));
    QCOMPARE(folder.Column("select count(*) from sqlite_schema"), QStringList({"1"}));
    QVERIFY(!QFile::exists(folder.Path() + "/other.db"));
    // The session's own authorizer is back in place: it keeps the journal on, and lets the
    // user's pragmas run.
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, SqliteEngine::Of(*Session).Current().Exec("PRAGMA journal_mode = OFF"));
    SqliteEngine::Of(*Session).Current().Exec("PRAGMA cache_size = 1000");
    QCOMPARE(folder.Column("pragma journal_mode"), QStringList({"delete"}));
}

void TestAnswerCheck::faultyStatements()
{
    TestFolder folder;
    folder.LoadSample();
    const QString right = QStringLiteral("select jmeno from tib");
    // In turn: an unknown column, an unknown table, a parameter without a value, two statements in
    // one, and no statement. These are errors in a statement, not forbidden actions, so they must
    // arrive as EDatabaseError with a message and not as ETaskRefused.
    for (const char* expected : {"select nic from tib", "select jmeno from chybi", "select jmeno from tib where vek = :v",
                                 "select 1; select 2", ""}) {
        try {
            check(right, QString::fromLatin1(expected));
            QFAIL(expected);
        } catch (const ETaskRefused&) {
            QFAIL(expected);
        } catch (const EDatabaseError& e) {
            QVERIFY2(!e.Message.isEmpty(), expected);
        }
    }
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, check(QStringLiteral("select nic from tib"), right));
    QFile::remove(folder.DatabasePath());
    QFile garbage(folder.DatabasePath());
    QVERIFY(garbage.open(QIODevice::WriteOnly));
    garbage.write(QByteArray(4096, 'x'));
    garbage.close();
    // The file was removed and written anew under the same name, and a connection still open could
    // go on reading the old one. Closing the session makes the next check open the new file, whose
    // 4096 letters are no database.
    Session->Close();
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, check(right, right));
}

void TestAnswerCheck::insideUserTransaction()
{
    TestFolder folder;
    folder.LoadSample();
    // The new row is not committed, so the check sees it only if it works within the user's own
    // transaction. It must also leave that transaction open. Once it is rolled back the expected
    // query finds nobody over 90, and the same answer becomes an extra row.
    SqliteEngine::Of(*Session).Current().Exec("BEGIN; INSERT INTO tib (jmeno, vek) VALUES ('Nový', 99)");
    const QString expected = QStringLiteral("select jmeno from tib where vek > 90");
    QCOMPARE(check(QStringLiteral("select 'Nový'"), expected).What, Kind::None);
    QVERIFY(Session->InTransaction());
    Session->EndTransaction(false);
    QCOMPARE(check(QStringLiteral("select 'Nový'"), expected).What, Kind::ExtraRow);
    QVERIFY(!Session->InTransaction());
    QCOMPARE(folder.Count(), 40);
}

void TestAnswerCheck::stoppedCheck()
{
    TestFolder folder;
    folder.LoadSample();
    bool asked = false;
    // The third hook is the one asked whether to stop. It refers to a local variable, so the hooks
    // are taken out again further down before the variable goes out of scope.
    Session->SetWaitHooks({nullptr, nullptr, [&] {
                               asked = true;
                               return true;  // the user pressed Esc
                           }});
    // The recursion has no end condition, so only the hook can finish the check. Afterwards no
    // transaction may be left open, and the last line checks that the session still works.
    const QString endless = QStringLiteral("with recursive c(i) as (select 1 union all select i + 1 from c) select i from c");
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, check(endless, endless));
    Session->SetWaitHooks({});
    QVERIFY(asked);
    QVERIFY(!Session->InTransaction());
    QCOMPARE(check(QStringLiteral("select 1"), QStringLiteral("select 1")).What, Kind::None);
}

// --- change tasks ---------------------------------------------------------------------------

void TestAnswerCheck::tableWritten()
{
    TestFolder folder;
    folder.LoadSample();
    folder.Exec("create table log (a); create table other (a);"
                "create trigger t after delete on tib begin insert into log values (old.jmeno); end");
    // The delete also writes log through the trigger, but the answer is the table the statement
    // itself names. In the next two lines TIB comes back spelled as in the schema, and a table
    // that is only read, tib in the insert, is not taken for the one written.
    QCOMPARE(TableSnapshot::TableWritten(*Session, "delete from tib where vek < 18"), QStringLiteral("tib"));
    QCOMPARE(TableSnapshot::TableWritten(*Session, "update TIB set vek = vek + 1"), QStringLiteral("tib"));
    QCOMPARE(TableSnapshot::TableWritten(*Session, "insert into other select jmeno from tib"), QStringLiteral("other"));
    for (const char* refused : {"select * from tib", "create table x (a)", "attach 'o.db' as o", "pragma user_version = 3",
                                "drop table other", "alter table other add column b", "begin"})
        QVERIFY_THROWS_EXCEPTION(ETaskRefused, TableSnapshot::TableWritten(*Session, QString::fromLatin1(refused)));
    QCOMPARE(folder.Count(), 40);
    // Nothing was carried out, neither the accepted statements nor the refused ones: the schema
    // still has its four objects, the tables tib, log and other and the trigger.
    QCOMPARE(folder.Column("select count(*) from sqlite_schema"), QStringList({"4"}));
    // A view changed through its trigger has no rows of its own to copy.
    BackToIdle();
    folder.Exec("create view v as select jmeno from tib;"
                "create trigger vd instead of delete on v begin delete from tib where jmeno = old.jmeno; end");
    QCOMPARE(TableSnapshot::TableWritten(*Session, "delete from v where jmeno = 'Petr'"), QStringLiteral("v"));
    try {
        TableSnapshot::Take(*Session, "v");
        QFAIL("a view was copied");
    } catch (const ETaskRefused& e) {
        QCOMPARE(e.Why, ETaskRefused::Reason::ChangesView);
        QCOMPARE(e.Detail, QStringLiteral("v"));
    }
    QVERIFY(!Session->InTransaction());
}

// The comparison is between whole tables after the change, which turns the verdicts of a delete
// around: deleting too much leaves too few rows and gives RowCount, deleting too little leaves
// rows over and gives ExtraRow. The detail is the column's name for ColumnValues and, if not
// empty, part of the example row for ExtraRow.
void TestAnswerCheck::changeVerdicts_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<Kind>("verdict");
    QTest::addColumn<QString>("detail");
    const QString minors = QStringLiteral("delete from tib where vek < 18");
    QTest::newRow("delete right") << minors << minors << Kind::None << "";
    QTest::newRow("delete too many") << "delete from tib where vek <= 18" << minors << Kind::RowCount << "";
    QTest::newRow("delete too few") << "delete from tib where vek < 16" << minors << Kind::ExtraRow << "Dvořák";
    const QString guest = QStringLiteral("insert into tib values ('Host', 'Nový', 'Praha', 20, 1000)");
    QTest::newRow("insert right") << guest << guest << Kind::None << "";
    // The rowid is not part of what is compared. The same guest stored under rowid 1000 is as
    // right as one that got the next free number.
    QTest::newRow("insert with its rowid elsewhere")
        << "insert into tib (rowid, jmeno, prijmeni, adresa, vek, plat) values (1000, 'Host', 'Nový', 'Praha', 20, 1000)"
        << guest << Kind::None << "";
    QTest::newRow("insert a wrong value") << "insert into tib values ('Host', 'Nový', 'Praha', 21, 1000)" << guest
                                          << Kind::ColumnValues << "vek";
    QTest::newRow("insert nothing") << "delete from tib where 0" << guest << Kind::RowCount << "";
    const QString raise = QStringLiteral("update tib set plat = plat * 1.1 where adresa = 'Praha'");
    QTest::newRow("update right") << raise << raise << Kind::None << "";
    // The raise is computed as plat + plat / 10 and not as plat * 1.1, so the last digits may
    // differ. Tables are compared with the same tolerance for reals as query results.
    QTest::newRow("update in other words") << "update tib set plat = plat + plat / 10 where adresa like 'Pr_ha'" << raise
                                           << Kind::None << "";
    QTest::newRow("update too many rows") << "update tib set plat = plat * 1.1" << raise << Kind::ColumnValues << "plat";
    // Two columns are off at once: vek was changed and should not have been, plat was not and
    // should have been. As no single column explains it, the verdict is ExtraRow.
    QTest::newRow("update another column") << "update tib set vek = vek + 1 where adresa = 'Praha'" << raise
                                           << Kind::ExtraRow << "";
}

void TestAnswerCheck::changeVerdicts()
{
    QFETCH(QString, change);
    QFETCH(QString, expected);
    QFETCH(Kind, verdict);
    QFETCH(QString, detail);
    TestFolder folder;
    folder.LoadSample();
    const QString table = TableSnapshot::TableWritten(*Session, expected);
    const std::unique_ptr<TableSnapshot> before = TableSnapshot::Take(*Session, table);
    QVERIFY(before);
    QCOMPARE(before->Table(), QStringLiteral("tib"));
    SqliteEngine::Of(*Session).Current().Exec(change.toUtf8().constData());
    const AnswerDifference d = before->CompareAfter(*Session, expected);
    QCOMPARE(d.What, verdict);
    // The column names are filled in whatever the verdict, also when nothing is wrong.
    QCOMPARE(d.ColumnNames, QStringList({"jmeno", "prijmeni", "adresa", "vek", "plat"}));
    if (verdict == Kind::ColumnValues)
        QCOMPARE(d.Name, detail);
    if (verdict == Kind::ExtraRow && !detail.isEmpty())
        QVERIFY2(rowText(d.Example).contains(detail), qPrintable(rowText(d.Example)));
}

void TestAnswerCheck::copyStaysAsTaken()
{
    TestFolder folder;
    folder.LoadSample();
    const QString guest = QStringLiteral("insert into tib (jmeno, vek) values ('Host', 20)");
    const std::unique_ptr<TableSnapshot> first = TableSnapshot::Take(*Session, "tib");
    SqliteEngine::Of(*Session).Current().Exec(guest.toUtf8().constData());
    // If the second call ran the expected insert on the copy again, the copy would hold two guests
    // against one in the table, and the verdict would turn to RowCount.
    QCOMPARE(first->CompareAfter(*Session, guest).What, Kind::None);
    QCOMPARE(first->CompareAfter(*Session, guest).What, Kind::None);  // the expected insert ran on the copy once
    // A second attempt, not put back: it is checked against the table as it was before it.
    const std::unique_ptr<TableSnapshot> second = TableSnapshot::Take(*Session, "tib");
    SqliteEngine::Of(*Session).Current().Exec(guest.toUtf8().constData());
    QCOMPARE(second->CompareAfter(*Session, guest).What, Kind::None);
    // The first copy has 40 rows and one guest from the expected insert, the table by now has two
    // guests, so one of them is extra. The second copy was taken with 41 rows and agrees with the
    // table.
    QCOMPARE(first->CompareAfter(*Session, guest).What, Kind::ExtraRow);
    QCOMPARE(folder.Count(), 42);
}

void TestAnswerCheck::restore()
{
    TestFolder folder;
    folder.LoadSample();
    // Row 5 is deleted before the copy is taken, so the rowids have a gap. Putting the rows back
    // must keep their old rowids; numbering them afresh would close the gap. This delete also
    // fires the trigger and leaves the first entry in the log.
    folder.Exec("create index tib_vek on tib (vek); create table log (a);"
                "create trigger t after delete on tib begin insert into log values (old.jmeno); end;"
                "delete from tib where rowid = 5");
    const QString all = QStringLiteral("select rowid, jmeno, prijmeni, adresa, vek, plat from tib order by rowid");
    const QStringList before = folder.Column(all);
    const QStringList salaries = folder.Column("select plat from tib order by rowid");
    const int young = folder.Column("select count(*) from tib where vek < 30").value(0).toInt();
    const std::unique_ptr<TableSnapshot> snapshot = TableSnapshot::Take(*Session, "tib");
    // The attempt deletes, changes and adds rows, so the restore has to undo all three kinds of
    // change.
    SqliteEngine::Of(*Session).Current().Exec("delete from tib where vek < 30; update tib set plat = 0; insert into tib (jmeno) values ('x')");
    snapshot->Restore(*Session);
    QCOMPARE(folder.Column(all), before);
    QCOMPARE(folder.Column("select plat from tib order by rowid"), salaries);
    QCOMPARE(folder.Column("select typeof(plat) from tib where rowid = 1"), QStringList({"real"}));
    // The learner's delete fired the trigger; putting the rows back fired none.
    QCOMPARE(folder.Column("select count(*) from log").value(0).toInt(), 1 + young);
    QVERIFY(!Session->InTransaction());
    // The restored table checks as it was taken.
    QCOMPARE(snapshot->CompareAfter(*Session, "delete from tib where 0").What, Kind::None);
}

void TestAnswerCheck::restoreWithinUserTransaction()
{
    TestFolder folder;
    folder.LoadSample();
    SqliteEngine::Of(*Session).Current().Exec("BEGIN; UPDATE tib SET vek = 1 WHERE jmeno = 'Petr'");
    // The copy is taken after the user's own uncommitted update and therefore contains it. The
    // restore must go back to this state, not to the one in the file, and must neither commit nor
    // end the transaction.
    const std::unique_ptr<TableSnapshot> snapshot = TableSnapshot::Take(*Session, "tib");
    SqliteEngine::Of(*Session).Current().Exec("DELETE FROM tib WHERE vek > 1");
    snapshot->Restore(*Session);
    QVERIFY(Session->InTransaction());
    Statement ones = SqliteEngine::Of(*Session).Prepare("select count(*) from tib where vek = 1");
    QVERIFY(ones.Step());
    QCOMPARE(ones.Int64(0), 2);  // the user's own change, as it was before the attempt
    // Lets go of the prepared statement, which still stands on its row, before the transaction is
    // ended below.
    ones = Statement();
    QCOMPARE(folder.Column("select count(*) from tib where vek = 1"), QStringList({"0"}));  // nothing committed
    Session->EndTransaction(false);
    QCOMPARE(folder.Count(), 40);
}

void TestAnswerCheck::restoreOnLockedFile()
{
    TestFolder folder;
    folder.LoadSample();
    const std::unique_ptr<TableSnapshot> snapshot = TableSnapshot::Take(*Session, "tib");
    SqliteEngine::Of(*Session).Current().Exec("delete from tib where vek < 30");
    const qint64 changed = folder.Count();
    sqlite3* other = nullptr;
    QCOMPARE(sqlite3_open(folder.DatabasePath().toUtf8().constData(), &other), SQLITE_OK);
    // The second connection takes the write lock, so the restore cannot write and has to fail as a
    // whole: no transaction left open and the table as the learner's delete left it. The copy
    // outlives the failure, and the same snapshot restores the table once the lock is gone.
    QCOMPARE(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, snapshot->Restore(*Session));
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    QVERIFY(!Session->InTransaction());
    QCOMPARE(folder.Count(), changed);  // as it was before the failed restore
    snapshot->Restore(*Session);
    QCOMPARE(folder.Count(), 40);
}

void TestAnswerCheck::tableOverLimit()
{
    TestFolder folder;
    folder.LoadSample();
    // 51 blobs of 1048576 bytes make a table of more than 53 million bytes. For a table over the
    // limit Take returns a null pointer and does not throw. The limit is about the table being
    // copied, as tib in the same file can still be taken.
    folder.Exec("create table big (b); with recursive c(i) as (select 1 union all select i + 1 from c where i < 51)"
                " insert into big select randomblob(1048576) from c");
    QVERIFY(!TableSnapshot::Take(*Session, "big"));
    QVERIFY(!Session->InTransaction());
    QVERIFY(TableSnapshot::Take(*Session, "tib"));
}

// Tables whose keys or columns make copying and putting back harder. Each row is run by
// keyedTables as a wrong attempt, a restore, and then the task's own statement as a second attempt
// that must be found right.
void TestAnswerCheck::keyedTables_data()
{
    QTest::addColumn<QString>("schema");
    QTest::addColumn<QString>("wrong");     // a first attempt, put back afterwards
    QTest::addColumn<QString>("expected");  // the task's statement, run then as the answer
    QTest::newRow("autoincrement, a retry after a wrong insert")
        << "create table k (id integer primary key autoincrement, jmeno text unique);"
           "insert into k (jmeno) values ('a'), ('b'), ('c')"
        << "insert into k (jmeno) values ('omyl')" << "insert into k (jmeno) values ('d')";
    // Row 3 is gone, but the table's counter remembers it, so the next insert gets id 4. A copy
    // made from the rows alone would hand out 3, and the right answer would look wrong in column
    // id.
    QTest::newRow("autoincrement, its last row deleted before")
        << "create table k (id integer primary key autoincrement, jmeno text);"
           "insert into k (jmeno) values ('a'), ('b'), ('c'); delete from k where id = 3"
        << "delete from k" << "insert into k (jmeno) values ('d')";
    // The attempt leaves 'b' in row 1 and 'a' in row 2. Setting row 1 back to 'a' while row 2
    // still holds it would break the unique constraint, so the rows cannot simply be put right one
    // at a time.
    QTest::newRow("unique values swapped")
        << "create table k (id integer primary key, jmeno text unique); insert into k values (1, 'a'), (2, 'b')"
        << "update k set jmeno = 'x' where id = 1; update k set jmeno = 'a' where id = 2;"
           "update k set jmeno = 'b' where id = 1" << "update k set jmeno = 'c' where id = 1";
    // Without a rowid, rows can be copied and put back only by their own columns.
    QTest::newRow("without rowid")
        << "create table k (kod text primary key, n int) without rowid; insert into k values ('a', 1), ('b', 2)"
        << "delete from k where kod = 'a'" << "update k set n = n + 1 where kod = 'b'";
    // SQLite accepts no values for generated columns, so b and c must be left out when rows are
    // written and are worked out again from a.
    QTest::newRow("generated columns")
        << "create table k (a int, b int generated always as (a * 2) stored, c int as (a + 1));"
           "insert into k (a) values (1), (2)"
        << "update k set a = 10" << "update k set a = 5 where a = 1";
    // Each insert makes the trigger raise pocet in all the rows. On the copy it must fire, or the
    // right answer would differ in pocet; while rows are put back it must not, or the restored
    // counts would be too high.
    QTest::newRow("a trigger writing the table itself")
        << "create table k (a int, pocet int default 0); insert into k (a) values (1);"
           "create trigger t after insert on k begin update k set pocet = pocet + 1; end"
        << "insert into k (a) values (7)" << "insert into k (a) values (2)";
}

void TestAnswerCheck::keyedTables()
{
    QFETCH(QString, schema);
    QFETCH(QString, wrong);
    QFETCH(QString, expected);
    TestFolder folder;
    folder.Exec(schema);
    const QString all = QStringLiteral("select * from k order by 1");
    const QStringList before = folder.Column(all);
    const QString table = TableSnapshot::TableWritten(*Session, expected);
    QCOMPARE(table, QStringLiteral("k"));
    const std::unique_ptr<TableSnapshot> first = TableSnapshot::Take(*Session, table);
    QVERIFY(first);
    SqliteEngine::Of(*Session).Current().Exec(wrong.toUtf8().constData());
    first->Restore(*Session);
    QCOMPARE(folder.Column(all), before);
    // The retry is checked against the table as it is now, sequence and all.
    const std::unique_ptr<TableSnapshot> second = TableSnapshot::Take(*Session, table);
    // The expected statement itself serves as the answer, so any difference comes from the copy or
    // the restore and not from the learner. The message below names the column.
    SqliteEngine::Of(*Session).Current().Exec(expected.toUtf8().constData());
    const AnswerDifference d = second->CompareAfter(*Session, expected);
    QVERIFY2(d.What == Kind::None, qPrintable(QStringLiteral("%1 in %2").arg(int(d.What)).arg(d.Name)));
}

void TestAnswerCheck::restoreLeavesReferringRows()
{
    TestFolder folder;
    // Both foreign keys cascade. If the restore deleted the rows of p and inserted them again with
    // the keys enforced, the rows of c would go with them.
    folder.Exec("create table p (id integer primary key, jmeno text);"
                "create table c (p_id integer references p (id) on delete cascade on update cascade, x text);"
                "insert into p values (1, 'a'), (2, 'b'); insert into c values (1, 'x'), (2, 'y'), (2, 'z')");
    const QString children = QStringLiteral("select p_id || x from c order by 1");
    const QStringList before = folder.Column(children);
    for (const bool inTransaction : {false, true}) {
        SqliteEngine::Of(*Session).Current().Exec("PRAGMA foreign_keys = ON");
        if (inTransaction)
            SqliteEngine::Of(*Session).Current().Exec("BEGIN");
        const std::unique_ptr<TableSnapshot> snapshot = TableSnapshot::Take(*Session, "p");
        SqliteEngine::Of(*Session).Current().Exec("update p set jmeno = 'omyl' where id = 2");
        snapshot->Restore(*Session);
        if (inTransaction) {
            QVERIFY(Session->InTransaction());
            // Commits, so that the folder's queries below read the state after the restore from
            // the file.
            Session->EndTransaction(true);
        }
        QCOMPARE(folder.Column(children), before);
        QCOMPARE(folder.Column("select jmeno from p order by id"), QStringList({"a", "b"}));
        // The user's setting is as it was.
        Statement keys = SqliteEngine::Of(*Session).Prepare("pragma foreign_keys");
        QVERIFY(keys.Step());
        QCOMPARE(keys.Int64(0), 1);
    }
}

void TestAnswerCheck::changeReadingOtherTables()
{
    TestFolder folder;
    folder.LoadSample();
    folder.Exec("create table archiv (jmeno text); create table cerna (prijmeni text); insert into cerna values ('Dvořák')");
    const struct {
        const char* expected;
        const char* wrong;
    } cases[] = {
        {"insert into archiv select jmeno from tib where vek > 60", "insert into archiv select jmeno from tib where vek > 70"},
        {"delete from tib where prijmeni in (select prijmeni from cerna)", "delete from tib where 0"},
    };
    for (const auto& c : cases) {
        const QString expected = QString::fromUtf8(c.expected);
        const QString table = TableSnapshot::TableWritten(*Session, expected);
        // The right and the wrong answer each get a copy of their own, and the restore at the end
        // of the round gives the next one the same starting state.
        for (const char* answer : {c.expected, c.wrong}) {
            const std::unique_ptr<TableSnapshot> before = TableSnapshot::Take(*Session, table);
            SqliteEngine::Of(*Session).Current().Exec(answer);
            const AnswerDifference d = before->CompareAfter(*Session, expected);
            // Compares pointers, not texts. It works because the loop goes over the very pointers
            // kept in c, so the first round is the expected statement and the second is not.
            QCOMPARE(d.What == Kind::None, answer == c.expected);
            before->Restore(*Session);
        }
    }
    QCOMPARE(folder.Count(), 40);
    QCOMPARE(folder.Count("archiv"), 0);
    QCOMPARE(folder.Count("cerna"), 1);
    // A statement that writes the other table is still refused there.
    const std::unique_ptr<TableSnapshot> before = TableSnapshot::Take(*Session, "archiv");
    // The statement may read other tables while it runs on the copy but write only the copied one.
    // Here the copy is of archiv and the statement writes cerna, so it is refused and the real
    // cerna keeps its row.
    QVERIFY_THROWS_EXCEPTION(ETaskRefused, before->CompareAfter(*Session, "delete from cerna"));
    QCOMPARE(folder.Count("cerna"), 1);
    // Within the user's exclusive transaction the file cannot be read beside it: a change of
    // the one table still checks.
    SqliteEngine::Of(*Session).Current().Exec("BEGIN EXCLUSIVE");
    const std::unique_ptr<TableSnapshot> locked = TableSnapshot::Take(*Session, "tib");
    SqliteEngine::Of(*Session).Current().Exec("delete from tib where vek < 18");
    QCOMPARE(locked->CompareAfter(*Session, "delete from tib where vek < 18").What, Kind::None);
    Session->EndTransaction(false);
}

void TestAnswerCheck::triggersOnTheCopy_data()
{
    QTest::addColumn<QString>("schema");
    QTest::addColumn<QString>("expected");  // the task's statement, run as the right answer
    QTest::addColumn<QString>("wrong");
    // Each table also has a trigger writing the log, which the copy of the table alone cannot run.
    const QString logged = QStringLiteral("create table log (a); insert into log values (0), (0);"
                                          "create trigger l after insert on t begin insert into log values (new.a); end;");
    // The insert leaves stamp empty and the trigger sets it to 1, so the copy has to run that
    // trigger to arrive at (5, 1). The wrong answer sets the stamp itself and differs only in a.
    QTest::newRow("a stamp set by an after insert trigger")
        << "create table t (a int, stamp int);" + logged
               + "create trigger s after insert on t begin update t set stamp = 1 where rowid = new.rowid; end"
        << "insert into t (a) values (5)" << "insert into t (a, stamp) values (6, 1)";
    // The trigger silently drops the row with -1, so the table ends up with 3 alone. On a copy
    // without the trigger both rows would stay.
    QTest::newRow("raise(ignore) drops a row")
        << "create table t (a int);" + logged
               + "create trigger i before insert on t when new.a < 0 begin select raise(ignore); end"
        << "insert into t (a) values (-1), (3)" << "insert into t (a) values (-1), (4)";
    // The name comes from a table outside the copy: 2 becomes 'dvě'. The wrong answer writes 'dvě'
    // itself, but the trigger replaces it with 'jedna', the name for 1.
    QTest::newRow("a value read from another table")
        << "create table t (a int, name text);" + logged
               + "create table names (id int, name text); insert into names values (1, 'jedna'), (2, 'dvě');"
                 "create trigger n after insert on t begin"
                 " update t set name = (select name from names where id = new.a) where rowid = new.rowid; end"
        << "insert into t (a) values (2)" << "insert into t (a, name) values (1, 'dvě')";
    // The log starts with two entries and the insert adds a third, so n becomes 3. By the time of
    // the comparison the real log already has that third entry; counting there again would give 4.
    // The copy needs the log as it was before the answer ran.
    QTest::newRow("a count of what the trigger wrote elsewhere")
        << "create table t (a int, n int); create table log (a); insert into log values (0), (0);"
           "create trigger l after insert on t begin insert into log values (new.a);"
           " update t set n = (select count(*) from log) where rowid = new.rowid; end"
        << "insert into t (a) values (7)" << "insert into t (a) values (8)";
    QTest::newRow("a foreign key cascading to a child")
        << "create table t (a integer primary key, n int);"
           "create table c (t_a integer references t (a) on delete cascade); insert into t values (1, 0), (2, 0);"
           "insert into c values (1), (2)"
        << "delete from t where a = 1" << "delete from t where a = 2";
}

void TestAnswerCheck::triggersOnTheCopy()
{
    QFETCH(QString, schema);
    QFETCH(QString, expected);
    QFETCH(QString, wrong);
    TestFolder folder;
    folder.Exec(schema);
    SqliteEngine::Of(*Session).Current().Exec("PRAGMA foreign_keys = ON");
    const QString all = QStringLiteral("select * from t order by 1, 2");
    const QStringList before = folder.Column(all);
    QCOMPARE(TableSnapshot::TableWritten(*Session, expected), QStringLiteral("t"));
    // The copy is taken anew for each answer, as the log keeps the entries of earlier rounds: only
    // t is checked to be as before.
    for (const QString& answer : {expected, wrong}) {
        const std::unique_ptr<TableSnapshot> snapshot = TableSnapshot::Take(*Session, "t");
        QVERIFY(snapshot);
        SqliteEngine::Of(*Session).Current().Exec(answer.toUtf8().constData());
        const AnswerDifference d = snapshot->CompareAfter(*Session, expected);
        QVERIFY2((d.What == Kind::None) == (answer == expected), qPrintable(answer));
        snapshot->Restore(*Session);
        QCOMPARE(folder.Column(all), before);
    }
}

void TestAnswerCheck::triggersBeyondTheCopy()
{
    TestFolder folder;
    folder.Exec("create table t (a int); create view v as select 1 as a;"
                "create trigger r before insert on t when new.a not in (select a from v) begin select raise(abort, 'ne'); end");
    // The copy cannot run what the trigger reads: the check says so instead of a verdict.
    const std::unique_ptr<TableSnapshot> snapshot = TableSnapshot::Take(*Session, "t");
    // Taking the copy still succeeds although the trigger reads a view. The refusal comes from
    // CompareAfter, when the expected statement would have to run with that trigger.
    QVERIFY(snapshot);
    SqliteEngine::Of(*Session).Current().Exec("insert into t values (1)");
    try {
        snapshot->CompareAfter(*Session, "insert into t values (1)");
        QFAIL("checked without the trigger");
    } catch (const ETaskRefused& e) {
        QCOMPARE(e.Why, ETaskRefused::Reason::TriggersReachFurther);
        QCOMPARE(e.Detail, QStringLiteral("t"));
    }
    // A table the trigger writes counts towards the copy's limit.
    BackToIdle();
    // Table u is empty and would fit by itself. Its trigger writes big, though, which holds 51
    // blobs of 1048576 bytes and would have to be copied too. Unlike an oversized table of its
    // own, which gives a null pointer, this is a refusal.
    folder.Exec("create table big (b); with recursive c(i) as (select 1 union all select i + 1 from c where i < 51)"
                " insert into big select randomblob(1048576) from c;"
                "create table u (a int); create trigger w after delete on u begin delete from big where rowid = 1; end");
    try {
        TableSnapshot::Take(*Session, "u");
        QFAIL("copied past the limit");
    } catch (const ETaskRefused& e) {
        QCOMPARE(e.Why, ETaskRefused::Reason::TriggersReachFurther);
    }
    QVERIFY(!Session->InTransaction());
}

// In SQLite a column named rowid, oid or _rowid_ hides that name for the real rowid. The copy must
// then use a name still free, and where all three are taken, or the table has no rowid, do without
// it.
void TestAnswerCheck::shadowedRowids_data()
{
    QTest::addColumn<QString>("schema");
    QTest::addColumn<QString>("columns");  // those the fill names before v
    QTest::addColumn<QString>("rowids");   // the real rowids, by a name no column took; empty if none
    QTest::newRow("a column named rowid") << "create table k (rowid int, v text)" << "oid, rowid"
                                          << "select oid from k order by 1";
    QTest::newRow("rowid and oid") << "create table k (rowid int, OID int, v text)" << "_rowid_, rowid, oid"
                                   << "select _rowid_ from k order by 1";
    QTest::newRow("all three names") << "create table k (rowid int, oid int, _rowid_ int, v text)"
                                     << "rowid, oid, _rowid_" << "";
    QTest::newRow("without rowid") << "create table k (rowid int primary key, v text) without rowid" << "rowid" << "";
}

void TestAnswerCheck::shadowedRowids()
{
    QFETCH(QString, schema);
    QFETCH(QString, columns);
    QFETCH(QString, rowids);
    TestFolder folder;
    // Real rowids 10, 20 … 200 where they can be named; the columns 10 … 200 or 1 … 20.
    const qsizetype named = columns.count(u',') + 1;
    QStringList values{QStringLiteral("i * 10")};
    while (values.size() < named)
        values << QStringLiteral("i");
    folder.Exec(schema + QStringLiteral("; with recursive c(i) as (select 1 union all select i + 1 from c where i < 20)"
                                        " insert into k (%1, v) select %2, 'r' || i from c")
                             .arg(columns, values.join(u',')));
    const QString all = QStringLiteral("select * from k order by v");
    const QStringList before = folder.Column(all);
    const QStringList real = rowids.isEmpty() ? QStringList() : folder.Column(rowids);
    // Makes sure the fill reached the real rowids: the last of 20 rows must have 200. Had the
    // values gone only into an ordinary column, the comparison after the restore would prove
    // little.
    if (!rowids.isEmpty())
        QCOMPARE(real.last(), QStringLiteral("200"));
    const std::unique_ptr<TableSnapshot> snapshot = TableSnapshot::Take(*Session, "k");
    // Two rows go and all the others change, so every row of the table has to be put back, each
    // under its old rowid.
    SqliteEngine::Of(*Session).Current().Exec("delete from k where v in ('r1', 'r5'); update k set v = v || 'x'");
    snapshot->Restore(*Session);
    QCOMPARE(folder.Column(all), before);
    if (!rowids.isEmpty())
        QCOMPARE(folder.Column(rowids), real);
    const std::unique_ptr<TableSnapshot> again = TableSnapshot::Take(*Session, "k");
    SqliteEngine::Of(*Session).Current().Exec("delete from k where v = 'r3'");
    QCOMPARE(again->CompareAfter(*Session, "delete from k where v = 'r3'").What, Kind::None);
}

void TestAnswerCheck::anotherProgramWrites()
{
    TestFolder folder;
    folder.LoadSample();
    const QString minors = QStringLiteral("delete from tib where vek < 18");
    const std::unique_ptr<TableSnapshot> snapshot = TableSnapshot::Take(*Session, "tib");
    // Another program reading, or writing and rolling back, commits nothing.
    BackToIdle();
    folder.Exec("select count(*) from tib; begin; delete from tib; rollback");
    QVERIFY(!snapshot->ChangedElsewhere(*Session));
    // The session's own change must not count as one from elsewhere, or every answer would be
    // refused.
    SqliteEngine::Of(*Session).Current().Exec(minors.toUtf8().constData());
    QVERIFY(!snapshot->ChangedElsewhere(*Session));
    BackToIdle();
    folder.Exec("insert into tib (jmeno, vek) values ('Cizí', 40)");
    QVERIFY(snapshot->ChangedElsewhere(*Session));
    // The right change beside another program's row is neither right nor wrong.
    try {
        // The learner's delete is right, but the row 'Cizí' is in the table and not in the copy. A
        // verdict of ExtraRow would blame the learner for it, so the check refuses and leaves no
        // transaction open.
        snapshot->CompareAfter(*Session, minors);
        QFAIL("checked beside another program's row");
    } catch (const ETaskRefused& e) {
        QCOMPARE(e.Why, ETaskRefused::Reason::ChangedElsewhere);
    }
    QVERIFY(!Session->InTransaction());
}

// No test here shows a window, so an application object without a GUI is enough.
QTEST_GUILESS_MAIN(TestAnswerCheck)
#include "test_answer_check.moc"
