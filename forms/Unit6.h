#pragma once
// The practice window: tasks whose answers the program checks, beside the main window, and why
// the last statement failed.
#include "check/AnswerCheck.h"
#include "practice/FailureExplanation.h"
#include "practice/VerdictBox.h"
#include "practice/VerdictText.h"
#include "practice/TaskSet.h"
#include "toolkit/ComCtrls.h"
#include "toolkit/Forms.h"
#include "toolkit/StdCtrls.h"
#include <QElapsedTimer>
#include <exception>
#include <functional>
#include <map>
#include <memory>

class Progress;
class TMemo;
class TQuery;

class TForm6 : public TForm {
    Q_OBJECT
public:
    explicit TForm6(QWidget* owner = nullptr);
    ~TForm6() override;

    TLabel* Label1;        // "Úlohy:"
    TListBox* ListBox1;    // the tasks, solved ones marked
    TLabel* Label2;        // "Zadání:"
    TRichEdit* RichEdit1;  // the current task's text
    TLabel* Label3;        // "Kontrola:"
    TVerdictBox* Label4;   // the verdict
    TLabel* Label5;        // "Proč příkaz selhal:"
    TRichEdit* RichEdit2;  // the explanation of the last failure
    TButton* Button1;      // "Začít znovu"
    TButton* Button2;      // "Zavřít"

    // The tasks to practise; their faults, if any, are shown once the window is up.
    void LoadTasks(TaskSet tasks);
    const TaskSet& Tasks() const { return tasks_; }
    const PracticeTask* CurrentTask() const;

    void ListBox1Click(TObject* Sender);
    void Button1Click(TObject* Sender);
    void Button2Click(TObject* Sender);

    // What the main window tells of its commands; heard only while this window is shown.
    void QueryOpened(TQuery* query);  // Otevři succeeded: the answer to a query task
    void ChangeAboutToRun(const QString& statement);  // Otevři or ExecSQL is about to run the learner's statement
    void ChangeRan();                 // and it succeeded: the answer to a change task
    // A command failed with failure; box holds the statement it ran.
    void StatementFailed(TMemo* box, std::exception_ptr failure, TFailedCommand command);

signals:
    // Začít znovu put a table back as it was: the main window's grid shows it again.
    void TableRestored();
    // Ctrl+U here: the learner goes back to the main window.
    void MainWindowWanted();

private:
    void showTask();
    void showVerdict(const QString& text, bool right);
    // A new attempt or another task: the verdict and the explanation of the last one go.
    void clearAttempt();
    // Shows the verdict compare comes to, refused (with %1 for the reason) if the task or the
    // answer may not be run.
    // A wrong verdict ends with hint, if any.
    void check(const std::function<AnswerDifference()>& compare, VerdictText::Subject subject, const QString& refused,
               const QString& hint);
    // Typing a task's number in the list selects it.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showItem(int index);
    void solved(int index);
    void saveProgress();
    void tellProgressFault();
    void showFaults();
    TableSnapshot* firstAttempt() const;

    TaskSet tasks_;
    std::unique_ptr<Progress> progress_;
    // Per change task: the table as it was before the task's first attempt, to start again.
    std::map<int, std::shared_ptr<TableSnapshot>> firstAttempts_;
    std::shared_ptr<TableSnapshot> attempt_;  // before the attempt running now
    QString attemptRefused_;                  // why the attempt running now cannot be checked
    QString attemptHint_;                     // a slip in the statement ExecSQL runs now
    QString typedNumber_;                     // the digits typed in the list lately
    QElapsedTimer typedAt_;                   // when the last of them was typed
    bool loading_ = false;
    bool attempting_ = false;  // the statement ExecSQL runs now changes rows
    bool saveFaultTold_ = false;  // the learner knows their progress is not being saved
};

extern TForm6* Form6;
