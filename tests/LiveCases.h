#pragma once
// Live results' cases that hold alike on a file and on a server, run on each engine's
// QueryCaseDatabase as the query cases are.
#include "QueryCases.h"
#include "TestFolder.h"

namespace livecases {

// A table whose rows are written back by its key.
inline const QString People = QStringLiteral(
    "create table lide (id integer primary key, jmeno text, vek integer, plat real);"
    "insert into lide values (1, 'Eva', 30, 0.5), (2, 'Jan', 41, 1200.5), (3, 'Petr', 25, null);");

}  // namespace livecases

// What another program did to the first row since it was shown, and what writing it does:
// the message the write fails with (empty: it is written), and the row's jmeno|vek after it.
inline void StaleRowCases()
{
    QTest::addColumn<QString>("other");
    QTest::addColumn<bool>("deleting");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("after");
    const QString changed = QStringLiteral("Řádek mezitím změnil jiný program");
    QTest::newRow("changed, then edited") << "update lide set jmeno = 'Eve' where id = 1" << false << changed << "Eve|30";
    QTest::newRow("gone, then edited") << "delete from lide where id = 1" << false << "Řádek už v tabulce není"
                                       << "";
    QTest::newRow("another column changed, then edited") << "update lide set plat = 5 where id = 1" << false << ""
                                                         << "eva|30";
    QTest::newRow("changed, then deleted") << "update lide set vek = 99 where id = 1" << true << changed << "Eva|99";
    QTest::newRow("gone, then deleted") << "delete from lide where id = 1" << true << "" << "";
    // Each column shown counts, not only the key and the one typed into.
    QTest::newRow("another shown column changed, then edited") << "update lide set vek = 31 where id = 1" << false
                                                               << changed << "Eva|31";
    // Another row under the same key, with the same value in the column typed into.
    const QString replaced = QStringLiteral("delete from lide where id = 1; insert into lide values (1, 'Eva', 50, 0.5)");
    QTest::newRow("replaced under its key, then edited") << replaced << false << changed << "Eva|50";
    QTest::newRow("replaced under its key, then deleted") << replaced << true << changed << "Eva|50";
}

inline void RunStaleRowCase(QueryCaseDatabase& db)
{
    QFETCH(QString, other);
    QFETCH(bool, deleting);
    QFETCH(QString, message);
    QFETCH(QString, after);
    db.Fresh(livecases::People);
    TQuery q;
    q.RequestLive = true;
    q.SQL->Add(QStringLiteral("select id, jmeno, vek from lide"));
    q.Open();
    QVERIFY(q.CanModify());
    BackToIdle();  // the program waits for the user meanwhile
    db.Run(other);
    const QString failed = querycases::failureOf([&] {
        if (deleting) {
            q.Delete();
        } else {
            q.SetFieldText(1, QStringLiteral("eva"));
            q.Post();
        }
    });
    QCOMPARE(failed, message);
    if (!message.isEmpty() && !deleting)
        QCOMPARE(q.State(), TDataSetState::dsEdit);  // the typing stays
    q.Close();
    Session->Close();
    QCOMPARE(db.Column(QStringLiteral("select jmeno || '|' || vek from lide where id = 1")).value(0), after);
}

// A text another program changed only in case, in a column whose collation takes both for one:
// the row is no longer the one shown. caseBlindPeople: livecases::People with such a jmeno.
inline void RunCaseOnlyChangeCase(QueryCaseDatabase& db, const QString& caseBlindPeople)
{
    db.Fresh(caseBlindPeople);
    QCOMPARE(db.Column(QStringLiteral("select count(*) from lide where jmeno = 'EVA'")), QStringList{"1"});
    TQuery q;
    q.RequestLive = true;
    q.SQL->Add(QStringLiteral("select id, jmeno, vek from lide"));
    q.Open();
    BackToIdle();
    db.Run(QStringLiteral("update lide set jmeno = 'EVA' where id = 1"));
    const QString failed = querycases::failureOf([&] {
        q.SetFieldText(2, QStringLiteral("31"));
        q.Post();
    });
    QCOMPARE(failed, QStringLiteral("Řádek mezitím změnil jiný program"));
    q.Close();
    Session->Close();
    QCOMPARE(db.Column(QStringLiteral("select jmeno || '|' || vek from lide where id = 1")).value(0), QStringLiteral("EVA|30"));
}

// A long value, held whole once editing began, changed past what its cell shows by another
// program: the row is not written (deleting: not deleted).
inline void LongValueChangedCases()
{
    QTest::addColumn<bool>("deleting");
    QTest::newRow("edited") << false;
    QTest::newRow("deleted while edited") << true;
}

inline void RunLongValueChangedCase(QueryCaseDatabase& db)
{
    QFETCH(bool, deleting);
    const QString text(3 * PreviewBytes, u'a');
    db.Fresh(QStringLiteral("create table lide (id integer primary key, jmeno text, vek integer);"
                            "insert into lide values (1, '%1', 30)").arg(text));
    TQuery q;
    q.RequestLive = true;
    q.SQL->Add(QStringLiteral("select id, jmeno, vek from lide"));
    q.Open();
    q.SetFieldText(2, QStringLiteral("31"));
    BackToIdle();
    db.Run(QStringLiteral("update lide set jmeno = '%1b' where id = 1").arg(text.chopped(1)));
    QCOMPARE(querycases::failureOf([&] { deleting ? q.Delete() : q.Post(); }), QStringLiteral("Řádek mezitím změnil jiný program"));
    q.Close();
    Session->Close();
    QCOMPARE(db.Column(QStringLiteral("select substr(jmeno, length(jmeno)) || vek from lide")), QStringList{"b30"});
}
