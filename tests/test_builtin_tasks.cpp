// Every built-in task is solved by its own expected statement and by another correct statement
// written differently, and refused for a near miss a learner could write, on the sample table.
#include "TestFolder.h"
#include "builtin_task_answers.h"
#include "check/AnswerCheck.h"
#include "db/DBTables.h"
#include "db/Session.h"
#include "practice/TaskSet.h"
#include <QRegularExpression>
#include <QTest>
#include <memory>

namespace {

// The difference the check finds for answer, run as the learner runs it: Otevři for a query
// task, ExecSQL for a change task (the table is put back afterwards).
AnswerDifference check(const PracticeTask& task, const QString& answer)
{
    if (!task.IsChange())
        return CheckQuery(*Session, answer, task.Expected);
    const QString table = TableSnapshot::TableWritten(*Session, task.Expected);
    const std::unique_ptr<TableSnapshot> before = TableSnapshot::Take(*Session, table);
    [&] { QVERIFY(before); }();
    TQuery query;
    query.SQL->Add(answer);
    query.ExecSQL();
    const AnswerDifference difference = before->CompareAfter(*Session, task.Expected);
    before->Restore(*Session);
    return difference;
}

}  // namespace

class TestBuiltInTasks : public QObject {
    Q_OBJECT
private slots:
    void answers_data();
    void answers();
    void textsAskNoCapitals();
};

void TestBuiltInTasks::answers_data()
{
    QTest::addColumn<int>("index");
    const TaskSet set = BuiltInTasks();
    QCOMPARE(std::size(BuiltInTaskAnswers), size_t(set.Tasks.size()));
    for (const BuiltInTaskAnswer& a : BuiltInTaskAnswers)
        QTest::newRow(a.Title) << a.Index;
}

void TestBuiltInTasks::answers()
{
    QFETCH(int, index);
    const PracticeTask task = BuiltInTasks().Tasks.at(index);
    const BuiltInTaskAnswer& answer = BuiltInTaskAnswers[index];
    QCOMPARE(task.Title, QString::fromUtf8(answer.Title));
    TestFolder folder;
    folder.LoadSample();
    const qint64 rows = folder.Count();

    QCOMPARE(check(task, task.Expected).What, AnswerDifference::Kind::None);
    QCOMPARE(check(task, QString::fromUtf8(answer.Correct)).What, AnswerDifference::Kind::None);
    QVERIFY(check(task, QString::fromUtf8(answer.NearMiss)).What != AnswerDifference::Kind::None);
    // A change task's checks leave the sample as it was.
    QCOMPARE(folder.Count(), rows);
}


void TestBuiltInTasks::textsAskNoCapitals()
{
    // The check, as the engine resolves names, does not count capitals in a column's title: a
    // task asking for a capital letter would ask for what it does not check.
    const QRegularExpression capitals(QStringLiteral("(velk|mal)\\w* (počáteční\\w* )?písmen"));
    for (const PracticeTask& task : BuiltInTasks().Tasks)
        QVERIFY2(!capitals.match(task.Text).hasMatch(), qPrintable(task.Title + QStringLiteral(": ") + task.Text));
}

QTEST_GUILESS_MAIN(TestBuiltInTasks)
#include "test_builtin_tasks.moc"
