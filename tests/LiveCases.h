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
    q.SQL->Add(QStringLiteral("select jmeno, vek from lide"));
    q.Open();
    QVERIFY(q.CanModify());
    BackToIdle();  // the program waits for the user meanwhile
    db.Run(other);
    const QString failed = querycases::failureOf([&] {
        if (deleting) {
            q.Delete();
        } else {
            q.SetFieldText(0, QStringLiteral("eva"));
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
