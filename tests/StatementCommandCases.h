#pragma once
// The main window's three commands as a table of cases: steps, the message each shows, whether
// a result is open after them, the rows the grid shows and the rows tib holds then. Every case
// starts from the small tib (Petr 34, Jana 16, Voze 62) and holds on a file and on a server.
#include "TestSupport.h"
#include "Unit1.h"
#include "dbctrls/GridModel.h"
#include <QStringList>
#include <QTest>
#include <functional>

inline void StatementCommandCases()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("messages");  // per step: "A" or "-" for none
    QTest::addColumn<bool>("openAfter");
    QTest::addColumn<int>("gridRows");
    QTest::addColumn<qint64>("tableRows");

    const QString all = QStringLiteral("O:select * from tib");
    QTest::newRow("open") << QStringList{all} << QStringList{"-"} << true << 3 << qint64(3);
    QTest::newRow("close at start does nothing") << QStringList{"Z"} << QStringList{"-"} << false << 0 << qint64(3);
    QTest::newRow("close open result") << QStringList{all, "Z"} << QStringList{"-", "-"} << false << 0 << qint64(3);
    QTest::newRow("close twice") << QStringList{all, "Z", "Z"} << QStringList{"-", "-", "-"} << false << 0 << qint64(3);
    QTest::newRow("exec at start: change made, reopening fails")
        << QStringList{"E:delete from tib where vek < 18"} << QStringList{"A"} << false << 0 << qint64(2);
    QTest::newRow("exec refreshes grid")
        << QStringList{all, "E:delete from tib where vek < 18"} << QStringList{"-", "-"} << true << 2 << qint64(2);
    QTest::newRow("exec after close brings grid back")
        << QStringList{all, "Z", "E:delete from tib where vek < 18"} << QStringList{"-", "-", "-"} << true << 2 << qint64(2);
    QTest::newRow("faulty open empties grid")
        << QStringList{all, "O:selec * from tib"} << QStringList{"-", "A"} << false << 0 << qint64(3);
    QTest::newRow("empty left box") << QStringList{all, "O:"} << QStringList{"-", "A"} << false << 0 << qint64(3);
    QTest::newRow("delete given to open is carried out")
        << QStringList{"O:delete from tib where vek < 18"} << QStringList{"A"} << false << 0 << qint64(2);
    QTest::newRow("named parameter") << QStringList{"O:select * from tib where vek = :v"} << QStringList{"A"} << false
                                     << 0 << qint64(3);
    QTest::newRow("colon in constant is no parameter")
        << QStringList{"O:select * from tib where adresa <> '10:30'"} << QStringList{"-"} << true << 3 << qint64(3);
    QTest::newRow("exec faulty keeps grid")
        << QStringList{all, "E:delet from tib"} << QStringList{"-", "A"} << true << 3 << qint64(3);
    QTest::newRow("exec empty keeps grid") << QStringList{all, "E:"} << QStringList{"-", "A"} << true << 3 << qint64(3);
    QTest::newRow("exec parameter keeps grid")
        << QStringList{all, "E:delete from tib where vek < :x"} << QStringList{"-", "A"} << true << 3 << qint64(3);
    QTest::newRow("exec faulty while closed stays closed")
        << QStringList{all, "Z", "E:delet from tib"} << QStringList{"-", "-", "A"} << false << 0 << qint64(3);
    QTest::newRow("exec re-runs held statement that now works")
        << QStringList{"O:select * from novy", "E:create table novy (a integer)"} << QStringList{"A", "-"} << true << 0
        << qint64(3);
    QTest::newRow("exec re-runs held statement that now fails")
        << QStringList{"O:select vek from tib", "E:alter table tib drop column vek"} << QStringList{"-", "A"} << false
        << 0 << qint64(3);
    QTest::newRow("exec re-runs last opened, not Memo1")
        << QStringList{"O:select * from tib where vek > 30", "M:select * from tib", "E:insert into tib (vek) values (99)"}
        << QStringList{"-", "-", "-"} << true << 3 << qint64(4);
    QTest::newRow("select given to exec keeps nothing")
        << QStringList{"O:select * from tib where vek > 30", "E:select * from tib"} << QStringList{"-", "-"} << true << 2
        << qint64(3);
    QTest::newRow("exec catalogue insert")
        << QStringList{all, "E:insert into tib(jmeno,prijmeni,vek,adresa, plat) values (\"Orvin\", \"Brokel\", 30, \"Praha\"   ,1500)"}
        << QStringList{"-", "-"} << true << 4 << qint64(4);
}

// Runs the current case through the main window's buttons and checks what it shows and, by
// tibRows (the rows tib holds, asked of the database afterwards), what the table holds.
inline void RunStatementCommandCase(const std::function<qint64()>& tibRows)
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, messages);
    QFETCH(bool, openAfter);
    QFETCH(int, gridRows);
    QFETCH(qint64, tableRows);
    QCOMPARE(RunCommands(steps), messages);
    QCOMPARE(Form1->Query1->Active(), openAfter);
    QCOMPARE(Form1->DBGrid1->Model()->rowCount(), gridRows);
    if (!openAfter)
        QCOMPARE(Form1->DBGrid1->Model()->columnCount(), 0);
    QCOMPARE(tibRows(), tableRows);
}
