#include "practice/SolutionCheck.h"
#include "db/Session.h"
#include "practice/FailureExplanation.h"
#include "practice/VerdictText.h"
#include <QElapsedTimer>
#include <map>
#include <memory>

namespace {

// A query's first row, a table's copy: past this it is a big table, and the run is left to
// the check of an answer.
constexpr qint64 StepMs = 200;
// A change on a copy made within StepMs: one that runs longer would keep every answer waiting.
constexpr qint64 ChangeMs = 2000;
// The first rows and copies of one file, the part that grows with the tables; past it
// solutions are only prepared. A change on a quick copy has its own limit, ChangeMs.
constexpr qint64 BudgetMs = 500;

// Failures that tell of the database now, not of the solution.
bool ofTheDatabase(TErrorKind kind)
{
    switch (kind) {
    case TErrorKind::Busy:
    case TErrorKind::LockWait:
    case TErrorKind::CannotOpen:
    case TErrorKind::ConnectionLost:
    case TErrorKind::ServerRestarted:
    case TErrorKind::StoppedByUser:
    case TErrorKind::DiskFull:
        return true;
    default:
        return false;
    }
}

bool stoppedByLimit(const EDatabaseError& e)
{
    return e.Kind == TErrorKind::StoppedByTimeLimit;
}

class Checker {
public:
    explicit Checker(TSession& session) : engine_(session.Engine()) {}

    // Throws what the solution fails with; false when it does not end on a quick copy.
    bool Runs(const PracticeTask& task)
    {
        const QString text = engine_.StatementText(task.Expected, true).Text;
        if (task.IsChange())
            return changeRuns(text);
        queryRuns(text);
        return true;
    }

private:
    bool withinBudget() const { return spentMs_ < BudgetMs; }

    // Counts the time of what runs within it against the budget.
    struct Spending {
        explicit Spending(qint64& spent) : spent(spent) { clock.start(); }
        ~Spending() { spent += clock.elapsed(); }
        qint64& spent;
        QElapsedTimer clock;
    };

    void queryRuns(const QString& text)
    {
        const std::unique_ptr<CheckRead> read = engine_.BeginCheckRead();
        const std::unique_ptr<CheckedRows> rows = read->Query(text);
        if (!rows)
            throw ETaskRefused(ETaskRefused::Reason::TaskNotQuery,
                               QStringLiteral("The task's statement is not a query that only reads"));
        if (!withinBudget())
            return;
        std::vector<CheckedValue> values;
        try {
            const Spending spending(spentMs_);
            TSession::Work first(true, StepMs);
            rows->NextValues(values);
        } catch (const EDatabaseError& e) {
            if (!stoppedByLimit(e))
                throw;
        }
    }

    bool changeRuns(const QString& text)
    {
        const QString table = engine_.TableWritten(text);
        ChangeSandbox* copy = copyOf(table);
        if (!copy)
            return true;
        try {
            TSession::Work change(true, ChangeMs);
            copy->CompareAfter(text, [](CheckedRows&, CheckedRows&) {});
        } catch (const EDatabaseError& e) {
            if (stoppedByLimit(e))
                return false;
            throw;
        }
        return true;
    }

    // One copy per table for all its tasks (a change leaves it as taken); null where it is
    // not quickly made.
    ChangeSandbox* copyOf(const QString& table)
    {
        const auto known = copies_.find(table);
        if (known != copies_.end())
            return known->second.get();
        if (!withinBudget())
            return nullptr;
        std::unique_ptr<ChangeSandbox> copy;
        try {
            const Spending spending(spentMs_);
            TSession::Work copying(true, StepMs);
            copy = engine_.TakeSandbox(table);
        } catch (const ETaskRefused&) {
            throw;
        } catch (const EDatabaseError& e) {
            if (!stoppedByLimit(e))
                throw;
        }
        return copies_.emplace(table, std::move(copy)).first->second.get();
    }

    Engine& engine_;
    qint64 spentMs_ = 0;
    std::map<QString, std::unique_ptr<ChangeSandbox>> copies_;
};

// A sentence of its own as the end of another.
QString clause(const QString& sentence)
{
    QString s = sentence.endsWith(u'.') ? sentence.chopped(1) : sentence;
    if (!s.isEmpty())
        s[0] = s[0].toLower();
    return s;
}

QString atLine(const PracticeTask& task, const QString& why)
{
    return QStringLiteral("Řádek %1: řešení úlohy „%2“ %3; úloha se nenačte.").arg(task.Line).arg(task.Title, why);
}

}  // namespace

void CheckSolutions(TSession& session, TaskSet& set)
{
    Checker checker(session);
    QList<PracticeTask> kept;
    for (qsizetype i = 0; i < set.Tasks.size(); ++i) {
        const PracticeTask& task = set.Tasks[i];
        if (task.Line <= 0) {
            kept.append(task);
            continue;
        }
        try {
            if (checker.Runs(task))
                kept.append(task);
            else
                set.Faults.append(atLine(task, QStringLiteral("neskončilo ani za %1 s na kopii tabulky, kterou mění; "
                                                              "kontrola každé odpovědi by čekala až do časového limitu")
                                                   .arg(ChangeMs / 1000)));
        } catch (const ETaskRefused& e) {
            set.Faults.append(atLine(task, QStringLiteral("nelze použít: %1").arg(clause(VerdictText::Refusal(e)))));
        } catch (const EDatabaseError& e) {
            if (ofTheDatabase(e.Kind)) {
                kept.append(set.Tasks.mid(i));
                break;
            }
            set.Faults.append(atLine(task, QStringLiteral("na databázi nejde spustit: %1 (hlášení databáze: %2)")
                                               .arg(clause(FailureSentence(e)), e.Message)));
        }
    }
    set.Tasks = kept;
}
