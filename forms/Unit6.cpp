/*
 * Runs a window in which the learner picks an SQL task and is told whether the last statement
 * answered it. For a query task QueryOpened checks the opened query against the task's expected
 * statement at once. A change task needs two calls in order: ChangeAboutToRun takes a snapshot of
 * the table before the statement runs, and ChangeRan compares against it afterwards, with the
 * attempt members carrying the state between them. Both ways end in check, which turns the outcome
 * or an exception into a verdict and records a solved task.
 */
#include "Unit6.h"
#include "db/DBTables.h"
#include "db/Session.h"
#include "practice/AnswerHint.h"
#include "practice/Progress.h"
#include "practice/FailureExplanation.h"
#include "practice/SolutionCheck.h"
#include "practice/VerdictText.h"
#include "toolkit/Application.h"
#include <QApplication>
#include <QKeyEvent>
#include <QTimer>
#include <algorithm>

TForm6* Form6 = nullptr;

namespace {

// index counts from 0 and the shown number from 1, so index 4 reads "5."; eventFilter relies on
// the same numbering. The title is put in last, so a "%1" inside a title is not taken for a
// placeholder.
QString itemText(int index, const PracticeTask& task, bool solved)
{
    return QStringLiteral("%1 %2. %3").arg(solved ? QStringLiteral("✓") : QStringLiteral("  ")).arg(index + 1).arg(task.Title);
}

}  // namespace

TForm6::TForm6(QWidget* owner) : TForm(owner)
{
    SetCaption(QStringLiteral("Procvičování SQL"));
    SetClientSize(360, 473);
    SetBorderIcons(biSystemMenu | biMinimize);
    QWidget* client = Client();

    Label1 = new TLabel(client, QStringLiteral("Úlohy:"), 8, 8);
    ListBox1 = new TListBox(client);
    SetBounds(ListBox1, 8, 24, 344, 121);
    Label2 = new TLabel(client, QStringLiteral("Zadání:"), 8, 152);
    RichEdit1 = new TRichEdit(client);
    SetBounds(RichEdit1, 8, 168, 344, 65);
    Label3 = new TLabel(client, QStringLiteral("Kontrola:"), 8, 240);
    // Room for six lines: a row of the table with a hint below it fits whole.
    Label4 = new TVerdictBox(client);
    SetBounds(Label4, 8, 256, 344, 89);
    Label5 = new TLabel(client, QStringLiteral("Proč příkaz selhal:"), 8, 352);
    RichEdit2 = new TRichEdit(client);
    SetBounds(RichEdit2, 8, 368, 344, 65);
    Button1 = new TButton(client, QStringLiteral("Začít znovu"));
    SetBounds(Button1, 8, 440, 100, 25);
    Button1->setToolTip(QStringLiteral("Vrátí tabulku do stavu před prvním pokusem o tuto úlohu"));
    // Stays disabled until a change task has a snapshot to go back to; showTask, ChangeAboutToRun
    // and ChangeRan update it.
    Button1->setEnabled(false);
    Button2 = new TButton(client, QStringLiteral("Zavřít"));
    SetBounds(Button2, 272, 440, 80, 25);

    Label1->setBuddy(ListBox1);
    Label2->setBuddy(RichEdit1);
    Label3->setBuddy(Label4);
    Label5->setBuddy(RichEdit2);
    SetAccessibleText(ListBox1, QStringLiteral("Úlohy"), QStringLiteral("Seznam úloh; vyřešené jsou označeny fajfkou"));
    SetAccessibleText(RichEdit1, QStringLiteral("Zadání úlohy"), QString());
    SetAccessibleText(Label4, QStringLiteral("Výsledek kontroly"),
                      QStringLiteral("Co kontrola řekla o poslední odpovědi na zvolenou úlohu"));
    SetAccessibleText(RichEdit2, QStringLiteral("Proč příkaz selhal"),
                      QStringLiteral("Vysvětlení poslední chyby s vyznačeným místem v příkazu"));
    SetAccessibleText(Button1, Button1->text(), Button1->toolTip());
    SetAccessibleText(Button2, Button2->text(), QStringLiteral("Zavře okno procvičování"));

    // Tab follows the window from top to bottom, whatever order the controls were created in.
    QWidget::setTabOrder(ListBox1, RichEdit1);
    QWidget::setTabOrder(RichEdit1, Label4);
    QWidget::setTabOrder(Label4, RichEdit2);
    QWidget::setTabOrder(RichEdit2, Button1);
    QWidget::setTabOrder(Button1, Button2);

    ListBox1->OnClick = [this] { ListBox1Click(ListBox1); };
    Button1->OnClick = [this] { Button1Click(Button1); };
    Button2->OnClick = [this] { Button2Click(Button2); };
    // Key presses in the list reach eventFilter before the list handles them, which lets typed
    // digits select by number.
    ListBox1->installEventFilter(this);
    AddKey(QKeySequence(Qt::Key_Escape), [this] { Close(); });
    AddKey(QKeySequence(Qt::CTRL | Qt::Key_U), [this] { emit MainWindowWanted(); });
}

// Typing 1 and then 2 within the input interval selects task 1 first and then task 12, if there
// are that many. A number outside the list leaves the selection alone, but its digit is still
// consumed. Digits with Ctrl, Alt or Shift are passed on; the keypad flag alone is allowed.
bool TForm6::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ListBox1 && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const QString typed = key->text();
        if (typed.size() == 1 && typed.front().isDigit() && !(key->modifiers() & ~Qt::KeypadModifier)) {
            // Digits typed in quick succession are one number, as a list's letters are one word.
            if (!typedAt_.isValid() || typedAt_.elapsed() > QApplication::keyboardInputInterval())
                typedNumber_.clear();
            // Restarted at each digit, so the interval is measured between neighbouring digits and
            // not from the first one.
            typedAt_.start();
            typedNumber_ += typed;
            const int number = typedNumber_.toInt();
            if (number >= 1 && number <= ListBox1->count())
                ListBox1->SetItemIndex(number - 1);
            return true;
        }
        typedNumber_.clear();  // another key ends the number
    }
    return TForm::eventFilter(watched, event);
}

// Defined here because the header only declares Progress, and the unique_ptr needs the complete
// type to delete it.
TForm6::~TForm6() = default;

// The order matters: the solutions are checked first so that their faults can join the set's own,
// and progress_ must exist before showItem asks it which tasks are solved.
void TForm6::LoadTasks(TaskSet tasks)
{
    tasks_ = std::move(tasks);
    // A teacher's solution that cannot run is the teacher's to hear, with the file's faults.
    CheckSolutions(*Session, tasks_);
    progress_ = std::make_unique<Progress>();
    if (!tasks_.Name.isEmpty())
        SetCaption(QStringLiteral("Procvičování SQL – %1").arg(tasks_.Name));
    // Showing where the learner was is no use of the window: nothing is written for it.
    loading_ = true;
    ListBox1->clear();
    for (int i = 0; i < tasks_.Tasks.size(); ++i)
        showItem(i);
    // A saved position past the end falls back to the last task: 40 in a set of 36 gives index 35.
    // An empty set is skipped, because clamp needs an upper bound no lower than 0.
    if (!tasks_.Tasks.isEmpty())
        ListBox1->SetItemIndex(std::clamp(progress_->CurrentTask(tasks_), 0, int(tasks_.Tasks.size()) - 1));
    loading_ = false;
    // Called directly, since ListBox1Click does nothing while loading_ is set.
    showTask();
    // A progress file that cannot be read starts the learner afresh; they are told why.
    if (!progress_->Error().isEmpty())
        tellProgressFault();
    // Put off to the event loop, so loading finishes before the box opens; with this as context,
    // the call is dropped if the window is destroyed first.
    if (!tasks_.Faults.isEmpty())
        QTimer::singleShot(0, this, [this] { showFaults(); });
}

void TForm6::showFaults()
{
    // The first faults; a box as tall as a file of faults would not fit on the screen.
    constexpr qsizetype shown = 12;
    // With 15 faults the box lists 12 and ends by saying that 3 more follow.
    QString text = QStringLiteral("Soubor s úlohami obsahuje chyby:\n") + tasks_.Faults.mid(0, shown).join(u'\n');
    if (tasks_.Faults.size() > shown)
        text += QStringLiteral("\n… a dalších %1.").arg(tasks_.Faults.size() - shown);
    Application->MessageBox(text, QStringLiteral("Procvičování SQL"), MB_OK | MB_ICONWARNING);
}

// Null when nothing is selected or the set is empty, so callers test it. The pointer leads into
// tasks_ and must not be kept across LoadTasks.
const PracticeTask* TForm6::CurrentTask() const
{
    const int i = ListBox1->ItemIndex();
    return i >= 0 && i < tasks_.Tasks.size() ? &tasks_.Tasks.at(i) : nullptr;
}

void TForm6::solved(int index)
{
    // Recorded before showItem, which reads the solved state back from progress_ to draw the mark.
    progress_->SetSolved(tasks_, index);
    showItem(index);
    saveProgress();
}

// Serves both to fill the emptied list and to redraw one row after it is solved. The state is also
// passed in words, beside the check mark.
void TForm6::showItem(int index)
{
    const bool solved = progress_->IsSolved(tasks_, index);
    ListBox1->SetItem(index, itemText(index, tasks_.Tasks.at(index), solved),
                      solved ? QStringLiteral("vyřešeno") : QStringLiteral("nevyřešeno"));
}

void TForm6::saveProgress()
{
    // The progress stays in memory when it cannot be written, and the next save tries again.
    if (!progress_->Save() && !saveFaultTold_) {
        saveFaultTold_ = true;
        tellProgressFault();
    }
}

void TForm6::tellProgressFault()
{
    // In a box of its own, once the current action is done: the verdict's box has room for
    // the verdict only.
    QTimer::singleShot(0, this, [this, text = progress_->Error()] {
        // text was captured when the message was scheduled, so a save made in the meantime cannot
        // change what is told.
        Application->MessageBox(text, QStringLiteral("Procvičování SQL"), MB_OK | MB_ICONWARNING);
    });
}

void TForm6::showTask()
{
    const PracticeTask* task = CurrentTask();
    RichEdit1->SetPlainText(task ? task->Text : QStringLiteral("Žádné úlohy."));
    // A snapshot belongs to the task it was taken for; dropping it here keeps it from being
    // compared with another task's expected change.
    attempt_.reset();
    attemptRefused_.clear();
    clearAttempt();
    Button1->setEnabled(firstAttempt() != nullptr);
}

void TForm6::showVerdict(const QString& text, bool right)
{
    Label4->Show(text, right);
}

void TForm6::clearAttempt()
{
    showVerdict(QString(), true);
    RichEdit2->clear();
}

// The snapshot for the selected task, or null if no change was attempted on it. The map keeps
// ownership; callers only borrow the pointer.
TableSnapshot* TForm6::firstAttempt() const
{
    const auto it = firstAttempts_.find(ListBox1->ItemIndex());
    return it == firstAttempts_.end() ? nullptr : it->second.get();
}

void TForm6::ListBox1Click(TObject*)
{
    if (loading_)
        return;
    progress_->SetCurrentTask(tasks_, ListBox1->ItemIndex());
    showTask();
    saveProgress();
}

// Restoring loses data, so the learner confirms it first, with a second warning if another program
// has written to the database. The snapshot stays in firstAttempts_, and the same task can be
// started again repeatedly.
void TForm6::Button1Click(TObject*)
{
    TableSnapshot* before = firstAttempt();
    if (!before)
        return;
    QString question =
        QStringLiteral("Vrátit tabulku „%1“ do stavu, v jakém byla před prvním pokusem o tuto úlohu? "
                       "Změny, které jste v ní od té doby udělali, se ztratí.")
            .arg(before->Table());
    try {
        if (before->ChangedElsewhere(*Session))
            question += QStringLiteral("\n\nOd prvního pokusu zapsal do databáze i jiný program. "
                                       "Co mezitím zapsal do tabulky „%1“, se ztratí také.")
                            .arg(before->Table());
    } catch (const Exception&) {
        // The restore that follows meets the same fault and tells it.
    }
    if (Application->MessageBox(question, QStringLiteral("Začít znovu"), MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    try {
        before->Restore(*Session);
    } catch (const Exception& e) {
        Application->MessageBox(FailureText(QStringLiteral("Tabulku se nepodařilo vrátit."), e),
                                QStringLiteral("Začít znovu"), MB_OK | MB_ICONERROR);
        return;
    }
    // The old verdict and explanation describe a table state that has just been undone.
    clearAttempt();
    showVerdict(QStringLiteral("Tabulka „%1“ je zase jako před prvním pokusem.").arg(before->Table()), true);
    // The grid shows the table as it is now, as after ExecSQL.
    emit TableRestored();
}

void TForm6::Button2Click(TObject*)
{
    Close();
}

void TForm6::QueryOpened(TQuery* query)
{
    if (!isVisible())
        return;
    clearAttempt();
    const PracticeTask* task = CurrentTask();
    if (!task)
        return;
    // A select cannot answer a change task, so the learner is sent to the other box instead of
    // getting a comparison.
    if (task->IsChange()) {
        showVerdict(QStringLiteral("Tato úloha mění data: napište příkaz do pravého pole a spusťte ho tlačítkem ExecSQL."),
                    false);
        return;
    }
    const QString answer = query->SQL->Text();
    // The hint is worked out beforehand, but check adds it only to a wrong verdict.
    check([&] { return CheckQuery(*Session, answer, task->Expected); }, VerdictText::Subject::Result,
          QStringLiteral("Tuto odpověď nelze zkontrolovat: %1"), AnswerHint::For(answer));
}

// compare runs inside the try, so whatever it throws as an Exception becomes a verdict and does
// not reach the main window's command. A refusal has its own handler because its reason is filled
// into refused, while other failures get a general sentence. Only a comparison without a
// difference marks the selected task solved.
void TForm6::check(const std::function<AnswerDifference()>& compare, VerdictText::Subject subject,
                   const QString& refused, const QString& hint)
{
    try {
        const AnswerDifference difference = compare();
        const bool right = difference.What == AnswerDifference::Kind::None;
        const QString verdict = VerdictText::Of(difference, subject);
        showVerdict(right || hint.isEmpty() ? verdict : verdict + u' ' + hint, right);
        if (right)
            solved(ListBox1->ItemIndex());
    } catch (const ETaskRefused& e) {
        showVerdict(refused.arg(VerdictText::Refusal(e)), false);
    } catch (const Exception& e) {
        showVerdict(FailureText(QStringLiteral("Kontrola se nezdařila."), e), false);
    }
}

void TForm6::ChangeAboutToRun(const QString& statement)
{
    if (!isVisible())
        return;
    clearAttempt();
    // What is left of the previous attempt goes before any early return, so ChangeRan cannot judge
    // this statement by an older snapshot or reason.
    attempt_.reset();
    attemptRefused_.clear();
    attemptHint_ = AnswerHint::For(statement);
    // Only a change is an attempt: begin, commit or a select run through ExecSQL is not.
    attempting_ = ChangesRows(statement);
    const PracticeTask* task = CurrentTask();
    // attempting_ stays set when a change is run on a query task; ChangeRan uses that to point the
    // learner to the other box.
    if (!task || !task->IsChange() || !attempting_)
        return;
    try {
        // The table comes from the expected statement, not from the learner's, so a change to the
        // wrong table is still measured against the right one.
        const QString table = TableSnapshot::TableWritten(*Session, task->Expected);
        attempt_ = TableSnapshot::Take(*Session, table);
        if (!attempt_) {
            attemptRefused_ = QStringLiteral("Tabulka „%1“ je větší než 50 MB, tuto změnu proto nelze zkontrolovat.").arg(table);
            return;
        }
        // try_emplace keeps an existing entry: a second attempt gets a new attempt_, but starting
        // again still returns to the table before the first.
        firstAttempts_.try_emplace(ListBox1->ItemIndex(), attempt_);
        Button1->setEnabled(true);
    } catch (const ETaskRefused& e) {
        // The reason is only stored here. The statement runs regardless, and ChangeRan shows the
        // reason once it has succeeded.
        attemptRefused_ = QStringLiteral("Tuto změnu nelze zkontrolovat: %1").arg(VerdictText::Refusal(e));
    } catch (const Exception& e) {
        attemptRefused_ = FailureText(QStringLiteral("Tuto změnu nelze zkontrolovat."), e);
    }
}

void TForm6::ChangeRan()
{
    if (!isVisible())
        return;
    const PracticeTask* task = CurrentTask();
    if (!task || !attempting_)
        return;
    if (!task->IsChange()) {
        showVerdict(QStringLiteral("Tato úloha je dotaz: napište ho do levého pole a otevřete tlačítkem Otevři."), false);
        return;
    }
    Button1->setEnabled(firstAttempt() != nullptr);
    // No snapshot means ChangeAboutToRun could not take one; the reason it stored becomes the
    // verdict.
    if (!attempt_) {
        showVerdict(attemptRefused_, false);
        return;
    }
    check([&] { return attempt_->CompareAfter(*Session, task->Expected); }, VerdictText::Subject::Table,
          QStringLiteral("Tuto změnu nelze zkontrolovat: %1"), attemptHint_);
    // A snapshot serves one comparison. If it was also the task's first, firstAttempts_ still
    // holds it.
    attempt_.reset();
}

void TForm6::StatementFailed(TMemo* box, std::exception_ptr failure, TFailedCommand command)
{
    if (!isVisible())
        return;
    // A query run again after ExecSQL belongs to the change's attempt, whose verdict stays.
    if (command != TFailedCommand::Refresh)
        showVerdict(QString(), true);
    const TFailureExplanation why = ExplainFailure(*box, failure, command);
    const QString text = box->toPlainText();
    QString statement;
    // A negative Start means the place is unknown and the statement is shown unmarked. In a text
    // of 20 characters, Start 18 with Length 5 is cut to 2 marked characters, and Length 0 is
    // raised to 1.
    if (why.Start >= 0 && why.Start <= text.size()) {
        // The place is marked in the statement as the box holds it; a place at its very end
        // (something missing there) is marked as one space after it.
        const int length = std::clamp(why.Length, 1, std::max(1, int(text.size()) - why.Start));
        const QString marked = why.Start < text.size() ? text.mid(why.Start, length) : QStringLiteral(" ");
        // The three pieces are cut from the raw text and escaped separately. Escaping first would
        // shift the offsets, since "<" turns into "&lt;", and would also escape the span itself.
        statement = text.left(why.Start).toHtmlEscaped() + QStringLiteral("<span style=\"background-color:#ffc0c0;\"><u>")
                  + marked.toHtmlEscaped() + QStringLiteral("</u></span>")
                  + (why.Start < text.size() ? text.mid(why.Start + length).toHtmlEscaped() : QString());
    } else {
        statement = text.toHtmlEscaped();
    }
    // Done after escaping, or the breaks would appear as text.
    statement.replace(u'\n', QStringLiteral("<br>"));
    QString html = QStringLiteral("<p>%1</p>").arg(why.Sentence.toHtmlEscaped());
    if (!text.trimmed().isEmpty())
        html += QStringLiteral("<p style=\"font-family:monospace;\">%1</p>").arg(statement);
    if (!why.EngineMessage.isEmpty())
        html += QStringLiteral("<p style=\"color:#606060;\">%1</p>").arg(why.EngineMessage.toHtmlEscaped());
    RichEdit2->SetHtml(html);
    // Selects the same place in the learner's own box; without a known place their selection is
    // left alone.
    if (why.Start >= 0)
        box->SelectText(why.Start, why.Length);
}
