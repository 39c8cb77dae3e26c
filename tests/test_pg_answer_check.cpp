// The answer check on a PostgreSQL server of the test's own: query and change tasks checked
// right and wrong, the learner's open transaction left as it was, and the verdict on
// generated query pairs against the server's own EXCEPT ALL.
#include "PgServer.h"
#include "TestFolder.h"
#include "check/AnswerCheck.h"
#include "db/Session.h"
#include "sql/SqlTokens.h"
#include <QRandomGenerator>
#include <QTest>

namespace {

// The session's connection string and psql() both name this database, so what one of them commits
// the other can read.
const QString Database = QStringLiteral("trida");
using Kind = AnswerDifference::Kind;

// Doubles each quote in the text and wraps the result in quotes, so that it's becomes 'it''s'.
// numberedRows needs this for a table name that holds quotes itself; passed bare, the name would
// end the string early.
QString literal(QString text)
{
    return u'\'' + text.replace(u'\'', QStringLiteral("''")) + u'\'';
}

}  // namespace

// Statements of the learner and of the check go through Session, while psql() looks at the server
// from outside that session and so sees what is committed. A typical change test takes a snapshot
// of the table, runs the learner's change, lets the snapshot compare it with the expected change,
// restores the table and reads it back through psql(). Tests that open a transaction must end it
// before such a reading. The _data methods supply the cases, and init() and cleanup() run around
// each case, not once for a method.
class TestPgAnswerCheck : public QObject {
    Q_OBJECT

    PgServer server_;
    // Setup scripts end in a select of a fixed word, so comparing the output with that word also
    // shows that the script ran to its end.
    QString psql(const QString& sql) { return server_.Output(sql, Database); }

private slots:
    // The role is created once for the whole run: it belongs to the server, not to a table, and a
    // second create role of the same name would fail. The restore tests hand their tables to it
    // and connect as it.
    void initTestCase()
    {
        QUERVO_START_CLASS_SERVER(server_, Database);
        // A learner as a class has them: owns the tables, is no superuser.
        QCOMPARE(psql("create role zak login; select 'ok'"), QStringLiteral("ok"));
    }
    void cleanupTestCase() { Session->SetDatabase(QString()); }
    // Connects with the server's own connection string each time, which undoes the switch to user
    // zak that the restore tests make.
    void init()
    {
        Session->SetDatabase(server_.ConnectionString(Database));
        QVERIFY2(server_.LoadSample(Database), qPrintable(server_.Error()));
    }
    // Runs after a failed case too, when a transaction may still be open. One left open would hold
    // locks that the next case's drop table, sent through psql(), has to wait for.
    void cleanup() { Session->Close(); }

    void queryVerdicts_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<Kind>("verdict");
        const QString young = QStringLiteral("select jmeno, vek from tib where vek < 30");
        // The answer sorts but the task does not, so order plays no part in the verdict. Where vek
        // is null, both vek < 30 and not vek >= 30 yield null, so the two filters choose the same
        // rows.
        QTest::newRow("right") << "select jmeno, vek from tib where not vek >= 30 order by 1" << young << Kind::None;
        // This verdict and the next depend on the ages in the sample table: both answers give
        // another number of rows than the task, and how the numbers differ decides between
        // ExtraRow and RowCount. Changing the sample can change them.
        QTest::newRow("extra row") << "select jmeno, vek from tib where vek <= 34" << young << Kind::ExtraRow;
        QTest::newRow("missing rows") << "select jmeno, vek from tib where vek < 20" << young << Kind::RowCount;
        QTest::newRow("one column off") << "select jmeno, vek + 1 from tib where vek < 30" << young << Kind::ColumnValues;
        QTest::newRow("columns") << "select jmeno from tib where vek < 30" << young << Kind::ColumnCount;
        // Both queries give the same values, and here the expected query has an order by, so
        // descending instead of ascending is an error.
        QTest::newRow("order") << "select vek from tib order by vek desc" << "select vek from tib order by vek" << Kind::Order;
        // Multiplying by 3 and dividing by 3 can leave a floating-point value with different last
        // digits, which must not count as a difference.
        QTest::newRow("reals within tolerance") << "select plat * 3 / 3 from tib" << "select plat from tib" << Kind::None;
    }
    void queryVerdicts()
    {
        QFETCH(QString, answer);
        QFETCH(QString, expected);
        QFETCH(Kind, verdict);
        QCOMPARE(CheckQuery(*Session, answer, expected).What, verdict);
        // No transaction was open before the check, so none may be open after it.
        QVERIFY(!Session->InTransaction());
    }

    // Sorts as the server resolves their terms; where it cannot sort a column to break ties,
    // the exact order is asked for.
    void sortRules_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<Kind>("verdict");
        // The alias g names the result's second column, not the table's g.
        const QString shadowing = QStringLiteral("select g as x, name as g from nc order by g");
        // The answer's sort keys are Bob for ids 4 and 2 and Bobb for id 6, so the names come out
        // as Bob, Adam, Bob in that stretch. Adam between two Bobs is wrong by name. Rows 4 and 2
        // share 'a' in the table's g, so a check that took g for the table's column would see a
        // tie there and miss the error.
        QTest::newRow("alias shadows a column, tied on the column only")  // Bob before Adam, both of g 'a'
            << "select g as x, name as g from nc order by case id when 2 then 'Bob' when 6 then 'Bobb' else name end, id desc"
            << shadowing << Kind::Order;
        // Ids 4 and 6 are both named Bob and the task does not say which comes first; the answer
        // puts x = 'e' before 'a', which is as good as the reverse.
        QTest::newRow("alias shadows a column, ties") << "select g as x, name as g from nc order by name, x desc"
                                                      << shadowing << Kind::None;
        // The result holds names alone, so its rows do not show whether they follow -w. Ids 1, 3
        // and 6 share w = 2 and may come in any order among themselves, but the row with w = 3
        // must come first.
        const QString negated = QStringLiteral("select name from nc order by -w");
        QTest::newRow("expression not selected, ties") << "select name from nc order by w desc, name" << negated << Kind::None;
        QTest::newRow("expression not selected, wrong") << "select name from nc order by w" << negated << Kind::Order;
        // The two halves split the six rows at w = 2, so together they equal the plain select. The
        // 1 in order by is a column position and means w, leaving rows of equal w free to change
        // places.
        const QString compound = QStringLiteral("select w, name from nc where w < 2 union all select w, name from nc where w >= 2 order by 1");
        QTest::newRow("compound, ties") << "select w, name from nc order by w, name desc" << compound << Kind::None;
        QTest::newRow("compound, wrong") << "select w, name from nc order by w desc" << compound << Kind::Order;
        // PostgreSQL has no sort order for the type point, so column p cannot serve to put tied
        // rows into a common order before comparing.
        const QString points = QStringLiteral("select point(w, 0) as p, name from nc order by w");
        QTest::newRow("unsortable column, same order") << points << points << Kind::None;
        // With id added, the task asks for ids 2, 5, 1, 3, 6, 4; the answer, taking id downwards
        // within equal w, gives 5, 2, 6, 3, 1, 4.
        QTest::newRow("unsortable column, ties asked in order")
            << "select point(w, 0) as p, name from nc order by w, id desc" << points + ", id" << Kind::Order;
    }
    void sortRules()
    {
        QFETCH(QString, answer);
        QFETCH(QString, expected);
        QFETCH(Kind, verdict);
        // The table is built through psql() and thus committed before the check reads it. Its w
        // values repeat on purpose of the cases above: 1 twice, 2 three times, 3 once.
        QCOMPARE(psql("drop table if exists nc; create table nc (id int primary key, g text, name text, w int);"
                      "insert into nc values (1, 'b', 'eva', 2), (2, 'a', 'Adam', 1), (3, 'c', 'adam', 2), (4, 'a', 'Bob', 3),"
                      " (5, 'd', 'cyril', 1), (6, 'e', 'Bob', 2); select 'ok'"),
                 QStringLiteral("ok"));
        QCOMPARE(CheckQuery(*Session, answer, expected).What, verdict);
        QVERIFY(!Session->InTransaction());
    }

    // What may not be run is refused before it runs, and nothing of it stays.
    void refusals_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<ETaskRefused::Reason>("why");
        QTest::newRow("answer deletes") << "delete from tib" << "select * from tib" << ETaskRefused::Reason::AnswerNotQuery;
        // This statement ends in a select and returns rows, yet its WITH part deletes, so neither
        // its first word nor its having a result tells that it writes.
        QTest::newRow("answer writes in WITH") << "with d as (delete from tib returning *) select * from d"
                                               << "select * from tib" << ETaskRefused::Reason::AnswerNotQuery;
        QTest::newRow("task is not a query") << "select * from tib" << "update tib set vek = 0"
                                             << ETaskRefused::Reason::TaskNotQuery;
    }
    void refusals()
    {
        QFETCH(QString, answer);
        QFETCH(QString, expected);
        QFETCH(ETaskRefused::Reason, why);
        try {
            CheckQuery(*Session, answer, expected);
            // QFAIL returns from the test, so a check that goes through without refusing does not
            // reach the counts below.
            QFAIL("not refused");
        } catch (const ETaskRefused& e) {
            QCOMPARE(e.Why, why);
        }
        // Counted from outside the session: all 40 sample rows are still there, so neither the
        // refused delete nor the refused update took effect.
        QCOMPARE(psql("select count(*) from tib"), QStringLiteral("40"));
        // A query that would write through a function fails in the read-only check.
        psql("create sequence if not exists s");
        // nextval is called from a plain select, so the statement's form does not give it away;
        // the server refuses it because a read-only transaction may not advance a sequence.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, CheckQuery(*Session, "select nextval('s')", "select 1"));
        // A rollback does not take back a number drawn from a sequence. That is_called is still
        // false therefore shows that nothing was drawn, not merely that a draw was undone.
        QCOMPARE(psql("select is_called from s"), QStringLiteral("f"));
    }

    void changeVerdicts_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<Kind>("verdict");
        const QString guest = QStringLiteral("insert into tib (jmeno, vek) values ('Host', 20)");
        QTest::newRow("insert right") << guest << guest << Kind::None;
        QTest::newRow("insert wrong") << "insert into tib (jmeno, vek) values ('Host', 21)" << guest << Kind::ColumnValues;
        const QString young = QStringLiteral("delete from tib where vek < 18");
        QTest::newRow("delete right") << "delete from tib where not vek >= 18" << young << Kind::None;
        QTest::newRow("delete wrong") << "delete from tib where vek < 30" << young << Kind::RowCount;
        const QString raise = QStringLiteral("update tib set plat = plat * 1.1 where adresa = 'Praha'");
        // The raise is computed another way, plat + plat / 10 instead of plat * 1.1, so last
        // digits may differ. The pattern Pr_ha has to choose the same sample rows as 'Praha' for
        // this verdict to hold.
        QTest::newRow("update right") << "update tib set plat = plat + plat / 10 where adresa like 'Pr_ha'" << raise << Kind::None;
        QTest::newRow("update wrong") << "update tib set plat = plat * 1.1" << raise << Kind::ColumnValues;
    }
    void changeVerdicts()
    {
        QFETCH(QString, change);
        QFETCH(QString, expected);
        QFETCH(Kind, verdict);
        // The table to watch is derived from the expected change, not from the learner's, so it is
        // known before the learner has run anything.
        const QString table = TableSnapshot::TableWritten(*Session, expected);
        QCOMPARE(table, QStringLiteral("tib"));
        // Must be taken before the learner's change: the comparison runs the expected change from
        // this state, and Restore goes back to it.
        const std::unique_ptr<TableSnapshot> before = TableSnapshot::Take(*Session, table);
        QVERIFY(before);
        // One hash for the whole table: each row as text, joined in the order of those texts, so
        // where the server stores a row makes no difference but a duplicate does.
        const QString rows = QStringLiteral("select md5(string_agg(t::text, ',' order by t::text)) from tib t");
        const QString original = psql(rows);
        Session->Engine().Execute(change);
        const QString after = psql(rows);
        // Makes sure the change did something; otherwise the comparisons after the check and after
        // Restore would pass without showing anything.
        QVERIFY(after != original);
        const AnswerDifference d = before->CompareAfter(*Session, expected);
        QCOMPARE(d.What, verdict);
        QCOMPARE(d.ColumnNames, QStringList({"jmeno", "prijmeni", "adresa", "vek", "plat"}));
        // The expected change ran on the copy only.
        QCOMPARE(psql(rows), after);
        QVERIFY(!Session->InTransaction());
        // Starting again puts the table back as it was taken.
        before->Restore(*Session);
        QCOMPARE(psql(rows), original);
        // The expected change here deletes nothing, so None means the restored table equals the
        // snapshot. It also shows that the snapshot can still be compared with after an earlier
        // comparison and a restore.
        QCOMPARE(before->CompareAfter(*Session, "delete from tib where false").What, Kind::None);
    }

    // A change checked within the learner's open transaction leaves it open, with their
    // uncommitted row in it.
    void changeWithinUserTransaction()
    {
        Session->Engine().Execute("begin");
        Session->Engine().Execute("insert into tib (jmeno, vek) values ('Nový', 50)");
        const std::unique_ptr<TableSnapshot> before = TableSnapshot::Take(*Session, "tib");
        QVERIFY(before);
        Session->Engine().Execute("delete from tib where vek < 18");
        QCOMPARE(before->CompareAfter(*Session, "delete from tib where vek < 18").What, Kind::None);
        // Deleting below 20 would also take rows aged 18 and 19, which the learner's table still
        // has, so the extra row is on the learner's side.
        QCOMPARE(before->CompareAfter(*Session, "delete from tib where vek < 20").What, Kind::ExtraRow);
        QVERIFY(Session->InTransaction());
        // The session still sees its uncommitted row; nobody else does yet.
        QCOMPARE(CheckQuery(*Session, "select jmeno, vek from tib where jmeno = 'Nový'", "select 'Nový', 50").What, Kind::None);
        QCOMPARE(psql("select count(*) from tib where jmeno = 'Nový'"), QStringLiteral("0"));
        // Passing true commits: the count taken from outside goes from 0 to 1.
        Session->EndTransaction(true);
        QCOMPARE(psql("select count(*) from tib where jmeno = 'Nový'"), QStringLiteral("1"));
    }

    // A table numbering its rows from a sequence: the expected insert on the copy draws the
    // number the learner's insert drew, and the check draws none from the table's sequence,
    // which another session draws from meanwhile; within the learner's open transaction too.
    void numberedRows_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("open");
        const QString serial = QStringLiteral("id serial primary key");
        // Ids run 10, 15, 20, so the check cannot assume a start or a step of 1. With generated
        // always the server also refuses an id given in a plain insert, which matters when rows
        // are put back.
        const QString identity = QStringLiteral("id integer generated always as identity (start with 10 increment by 5) primary key");
        const QString plain = QStringLiteral("cisla");
        QTest::newRow("serial") << plain << serial << false;
        QTest::newRow("identity") << plain << identity << false;
        QTest::newRow("serial, open transaction") << plain << serial << true;
        QTest::newRow("identity, open transaction") << plain << identity << true;
        QTest::newRow("serial, quoted names") << QStringLiteral("Čísla 'x'") << serial << false;
    }
    void numberedRows()
    {
        QFETCH(QString, table);
        QFETCH(QString, id);
        QFETCH(bool, open);
        const QString t = SqlText::QuoteName(table);  // as the server reads it
        // PostgreSQL itself does not take brackets as quotes, so this form may go to CompareAfter
        // and CheckQuery but not straight to Execute or psql(), which get t.
        const QString named = u'[' + table + u']';    // in the task's and the check's statements
        QCOMPARE(psql(QStringLiteral("drop table if exists %1; create table %1 (%2, jmeno text);"
                                     "insert into %1 (jmeno) values ('a'), ('b'); select 'ready'")
                          .arg(t, id)),
                 QStringLiteral("ready"));
        // The number the sequence gives next (it caches none ahead).
        const QString sequence = psql(QStringLiteral("select pg_get_serial_sequence(%1, 'id')").arg(literal(t)));
        const qint64 step =
            psql(QStringLiteral("select seqincrement from pg_sequence where seqrelid = %1::regclass")
                     .arg(literal(sequence))).toLongLong();
        // Reads the sequence without drawing from it. Before the first draw last_value is itself
        // the next number; afterwards the step is added: the identity case, having drawn 10 and
        // 15, gives 15 + 5 = 20. Sequences stand outside transactions, so this sees the learner's
        // draws even while their transaction is open.
        const auto next = [&] {
            return psql(QStringLiteral("select case when is_called then last_value + %1 else last_value end from %2")
                            .arg(step)
                            .arg(sequence))
                .toLongLong();
        };
        if (open)
            Session->Engine().Execute("begin");
        std::unique_ptr<TableSnapshot> first;
        const QString insert = QStringLiteral("insert into %1 (jmeno) values ('%2')");
        const QString guest = insert.arg(named, "Host");  // the task's
        const QList<QPair<QString, Kind>> answers = {{insert.arg(t, "Host"), Kind::None},
                                                     {insert.arg(t, "Hostka"), Kind::ColumnValues}};
        // Traced for serial: a and b have 1 and 2, so learners is 3. The learner's insert takes 3,
        // the neighbour 4, the checks none, and the next insert 5, which is learners + 2 * step.
        // The second round then starts at 6.
        for (const auto& [answer, verdict] : answers) {
            std::unique_ptr<TableSnapshot> before = TableSnapshot::Take(*Session, table);
            QVERIFY(before);
            // Read before the learner's insert, since that insert uses up this very number.
            const qint64 learners = next();
            Session->Engine().Execute(answer);
            // Another session draws a number after the learner's change and before the check.
            QCOMPARE(psql(QStringLiteral("select nextval(%1)").arg(literal(sequence))).toLongLong(), learners + step);
            // The copy's insert has to get the learner's number although the sequence has moved on
            // by two since the snapshot; any other id would make even the right answer differ.
            QCOMPARE(before->CompareAfter(*Session, guest).What, verdict);
            QCOMPARE(before->CompareAfter(*Session, guest).What, verdict);  // the copy's numbers start afresh
            QCOMPARE(Session->InTransaction(), open);
            // The learner's next number is the one after the neighbour's, as without the check.
            QCOMPARE(next(), learners + 2 * step);
            Session->Engine().Execute(insert.arg(t, "Další"));
            QCOMPARE(CheckQuery(*Session, QStringLiteral("select id from %1 where jmeno = 'Další'").arg(named),
                                QStringLiteral("select %1").arg(learners + 2 * step))
                         .What,
                     Kind::None);
            // Takes the probe row out again so that the next round's snapshot does not contain it.
            // Its number stays spent.
            Session->Engine().Execute(QStringLiteral("delete from %1 where jmeno = 'Další'").arg(t));
            // The first snapshot holds a and b alone. The second round's also holds the Host row
            // of the first, so restoring from that one would not bring back the starting rows.
            if (!first)
                first = std::move(before);
        }
        // Starting again puts the numbered rows back, identity or not.
        first->Restore(*Session);
        if (open)
            Session->EndTransaction(true);
        QCOMPARE(psql(QStringLiteral("select string_agg(jmeno, ',' order by id) from %1").arg(t)), QStringLiteral("a,b"));
    }

    // Starting again on a table others refer to leaves the referring rows alone, whatever the
    // reference does on delete, and is not refused by one that restricts deleting.
    void restoreReferredTable_data()
    {
        QTest::addColumn<QString>("onDelete");
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("open");
        // No row of lide refers to department 3, so changing its id or deleting it is allowed
        // under every on delete rule. Department 1 is referred to by Ada: a restore that deleted
        // and inserted it again would lose her row, change her reference or be refused.
        const QList<QPair<const char*, QString>> changes = {
            {"update", "update oddeleni set nazev = nazev || '!', id = case when id = 3 then 9 else id end where id in (1, 3)"},
            {"delete", "delete from oddeleni where id = 3"},
            {"insert", "insert into oddeleni values (5, 'Nové')"}};
        for (const char* onDelete : {"cascade", "set null", "set default", "restrict"})
            for (const auto& [name, change] : changes)
                QTest::addRow("%s, %s", onDelete, name) << QString::fromLatin1(onDelete) << change << false;
        QTest::newRow("cascade, update, open transaction") << "cascade" << changes.front().second << true;
    }
    void restoreReferredTable()
    {
        QFETCH(QString, onDelete);
        QFETCH(QString, change);
        QFETCH(bool, open);
        // The default reference is 4, an existing department, so a set default that fired would
        // succeed and show as Ada moved to 4. Both tables are dropped in one statement because one
        // refers to the other.
        QCOMPARE(psql(QStringLiteral(
                          "drop table if exists lide, oddeleni;"
                          "create table oddeleni (id integer primary key, nazev text not null);"
                          "insert into oddeleni values (1, 'Účtárna'), (2, 'Sklad'), (3, 'Prodej'), (4, 'Vedení');"
                          "create table lide (jmeno text, oddeleni integer default 4 references oddeleni on delete %1);"
                          "insert into lide values ('Ada', 1), ('Bob', 2), ('Cyril', 2), ('Dana', null);"
                          "alter table oddeleni owner to zak; alter table lide owner to zak; select 'ready'")
                          .arg(onDelete)),
                 QStringLiteral("ready"));
        // The tables belong to zak by now, and zak is no superuser, so the restore has to manage
        // with an owner's rights.
        Session->SetDatabase(server_.ConnectionString(Database).replace("user=quervo", "user=zak"));
        const QString departments = QStringLiteral("select string_agg(t::text, ',' order by id) from oddeleni t");
        const QString people = QStringLiteral("select string_agg(t::text, ',' order by jmeno) from lide t");
        const QString original = psql(departments);
        const QString referring = psql(people);
        if (open)
            Session->Engine().Execute("begin");
        const std::unique_ptr<TableSnapshot> before = TableSnapshot::Take(*Session, "oddeleni");
        QVERIFY(before);
        Session->Engine().Execute(change);
        before->Restore(*Session);
        QCOMPARE(Session->InTransaction(), open);
        if (open)
            Session->EndTransaction(true);
        QCOMPARE(psql(departments), original);
        QCOMPARE(psql(people), referring);
    }

    // A table without a key is put back as a multiset of rows, duplicates counted; the rows
    // the learner left alone stay where they are, not written again.
    void restoreWithoutKey_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("kept");  // of the rows after the change
        // Identical rows can be told apart just by ctid, their physical place, so this picks one
        // of several duplicates.
        const QString first = QStringLiteral("(select min(ctid) from kusy where nazev = '%1')");
        // Of six rows one is deleted and five are left to stay in place. With one row inserted,
        // seven are there after the change, and taking away any one of the three equal ones keeps
        // six.
        QTest::newRow("one duplicate deleted") << "delete from kusy where ctid = " + first.arg("šroub") << 5;
        QTest::newRow("one duplicate more") << "insert into kusy values ('matka', 2)" << 6;
        QTest::newRow("one duplicate updated") << "update kusy set pocet = 5 where ctid = " + first.arg("matka") << 5;
        QTest::newRow("NULL updated") << "update kusy set pocet = 0 where pocet is null" << 5;
        QTest::newRow("all duplicates deleted") << "delete from kusy where nazev = 'šroub'" << 3;
    }
    void restoreWithoutKey()
    {
        QFETCH(QString, change);
        QFETCH(int, kept);
        QCOMPARE(psql("drop table if exists kusy, stav; create table kusy (nazev text, pocet integer, vaha float8);"
                      "insert into kusy values ('šroub', 1, 0.1 + 0.2), ('šroub', 1, 0.1 + 0.2), ('šroub', 1, 0.1 + 0.2),"
                      " ('matka', 2, 0.3), ('matka', 2, 0.3), ('podložka', null, null);"
                      "alter table kusy owner to zak; select 'ready'"),
                 QStringLiteral("ready"));
        Session->SetDatabase(server_.ConnectionString(Database).replace("user=quervo", "user=zak"));
        const QString rows = QStringLiteral("select string_agg(t::text, ',' order by t::text) from kusy t");
        const QString original = psql(rows);
        const std::unique_ptr<TableSnapshot> before = TableSnapshot::Take(*Session, "kusy");
        QVERIFY(before);
        Session->Engine().Execute(change);
        // Notes place and text of the rows after the learner's change and before the restore;
        // taken later, it could not tell kept rows from rewritten ones.
        QCOMPARE(psql("create table stav as select ctid as misto, t::text as radek from kusy t; select 'ready'"),
                 QStringLiteral("ready"));
        before->Restore(*Session);
        QCOMPARE(psql(rows), original);
        // A row that is updated, or deleted and inserted again, gets a new ctid, so rows the
        // restore wrote do not match here even when their text is the same.
        QCOMPARE(psql("select count(*) from kusy t join stav s on s.misto = t.ctid and s.radek = t::text").toInt(), kept);
    }

    // The table's own triggers do not act on the rows put back, and are on again afterwards as
    // they were; a user who may not alter the table has them act, and still gets the table back.
    void restoreWithTriggers_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("owner");
        QTest::addColumn<int>("logged");  // by the table's trigger during the restore
        QTest::newRow("update") << "update zbozi set nazev = 'rýže', id = case when id = 3 then 7 else id end where id in (1, 3)"
                                << true << 0;
        QTest::newRow("delete") << "delete from zbozi where id = 2" << true << 0;
        QTest::newRow("insert") << "insert into zbozi (id, nazev) values (4, 'olej')" << true << 0;
        // The update draws a new cislo, which the restore must set back to the old number although
        // the column is generated always.
        QTest::newRow("identity drawn again") << "update zbozi set cislo = default where id = 1" << true << 0;
        // The restore has one row to delete, id 4, and the trigger zapis logs that one deletion.
        // The trigger velka does not fire on delete, so the other names keep their lower case.
        QTest::newRow("insert, not the owner") << "insert into zbozi (id, nazev) values (4, 'olej')" << false << 1;
    }
    void restoreWithTriggers()
    {
        QFETCH(QString, change);
        QFETCH(bool, owner);
        QFETCH(int, logged);
        // The rows go in before the triggers exist, so their names are in lower case, and a
        // restore with velka acting would show as upper case. The column delka is computed by the
        // server and cannot be written. zaznam belongs to zak because trigger functions run with
        // the rights of whoever changes the table.
        QCOMPARE(psql(QStringLiteral(
                          "drop table if exists zbozi, zaznam;"
                          "create table zbozi (id integer primary key, nazev text, cislo integer generated always as identity,"
                          " delka integer generated always as (length(nazev)) stored);"
                          "insert into zbozi (id, nazev) values (1, 'mouka'), (2, 'cukr'), (3, 'sůl');"
                          "create table zaznam (co text);"
                          "create or replace function velka() returns trigger language plpgsql as"
                          " $$begin new.nazev := upper(new.nazev); return new; end$$;"
                          "create or replace function zapis() returns trigger language plpgsql as"
                          " $$begin insert into zaznam values (tg_op); return null; end$$;"
                          "create trigger velka before insert or update on zbozi for each row execute function velka();"
                          "create trigger zapis after insert or update or delete on zbozi for each row execute function zapis();"
                          "create trigger vypnuta before insert on zbozi for each row execute function velka();"
                          "alter table zbozi enable always trigger zapis, disable trigger vypnuta;"
                          "alter table zaznam owner to zak; %1; select 'ready'")
                          .arg(owner ? QStringLiteral("alter table zbozi owner to zak")
                                     : QStringLiteral("grant all on zbozi to zak; grant select on zbozi_cislo_seq to zak"))),
                 QStringLiteral("ready"));
        Session->SetDatabase(server_.ConnectionString(Database).replace("user=quervo", "user=zak"));
        const QString rows = QStringLiteral("select string_agg(t::text, ',' order by id) from zbozi t");
        // Gives velkaO,vypnutaD,zapisA: enabled, disabled and always. With three different modes,
        // a restore that switched the triggers back on alike would be noticed.
        const QString triggers = QStringLiteral(
            "select string_agg(tgname || tgenabled, ',' order by tgname) from pg_trigger where tgrelid = 'zbozi'::regclass"
            " and not tgisinternal");
        const QString original = psql(rows);
        const QString modes = psql(triggers);
        const std::unique_ptr<TableSnapshot> before = TableSnapshot::Take(*Session, "zbozi");
        QVERIFY(before);
        Session->Engine().Execute(change);
        QVERIFY(psql(rows) != original);
        // Drops what the learner's own change logged, so that the count below covers the restore
        // alone.
        QCOMPARE(psql("delete from zaznam; select 'ready'"), QStringLiteral("ready"));
        before->Restore(*Session);
        QCOMPARE(psql(rows), original);
        QCOMPARE(psql("select count(*) from zaznam").toInt(), logged);
        QCOMPARE(psql(triggers), modes);
        // Comes after the log is counted, since this insert is logged too. The name stored as MED
        // shows that velka acts again.
        Session->Engine().Execute("insert into zbozi (id, nazev) values (8, 'med')");
        QCOMPARE(psql("select nazev from zbozi where id = 8"), QStringLiteral("MED"));
    }

    // Over generated pairs of queries, "the same or not" agrees with the server's EXCEPT ALL
    // taken both ways.
    void verdictOracle()
    {
        const QStringList columns = {"jmeno, vek", "adresa, plat", "vek", "adresa, vek, plat"};
        // Several filters choose the same rows by different means, such as vek < 30 and vek <= 29
        // for whole ages, so equal results do not come just from drawing the same filter twice.
        const QStringList filters = {"vek < 30", "vek <= 29", "not vek >= 30", "vek between 20 and 40", "adresa = 'Praha'",
                                     "adresa like 'P%'", "plat > 30000", "plat >= 30000.5", "true", "vek is not null",
                                     "jmeno like 'Pa%'", "vek % 2 = 0"};
        // A fixed seed gives the same 36 pairs in each run, so the check at the end that both
        // outcomes occurred does not depend on luck.
        QRandomGenerator random(20240517);
        int same = 0;
        for (int i = 0; i < 36; ++i) {
            // One column list serves both queries, as EXCEPT ALL needs columns that match. Both
            // also read the same stored values, so rounding cannot set the exact comparison apart
            // from a tolerant one.
            const QString list = columns[random.bounded(int(columns.size()))];
            const QString a = QStringLiteral("select %1 from tib where %2").arg(list, filters[random.bounded(int(filters.size()))]);
            const QString b = QStringLiteral("select %1 from tib where %2").arg(list, filters[random.bounded(int(filters.size()))]);
            // The sum is 0 just when both results hold the same rows equally often. If a gives 20
            // twice and b gives it once, a except all b leaves one row and the sum is 1; a plain
            // except would drop the duplicate and call them equal.
            const QString differing =
                psql(QStringLiteral("select (select count(*) from (%1 except all %2) x) + (select count(*) from (%2 except all %1) y)")
                         .arg(a, b));
            const bool oracleSame = differing == QStringLiteral("0");
            same += oracleSame;
            QVERIFY2((CheckQuery(*Session, a, b).What == Kind::None) == oracleSame, qPrintable(a + " / " + b));
        }
        QVERIFY(same > 0 && same < 36);  // both verdicts came up
    }
};

QTEST_GUILESS_MAIN(TestPgAnswerCheck)
#include "test_pg_answer_check.moc"
