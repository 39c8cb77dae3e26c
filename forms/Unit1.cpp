/*
 * Runs the main window. A statement from the left box is opened through Query1 and shown in the
 * grid; one from the right box is executed through Query2, after which Query1 is closed and run
 * again so that the grid shows the changed rows. Query1 keeps the text it was last given, and the
 * refreshes run this held text, not what the box says by then. Signals tell of a box's statement
 * before it runs and of its success or failure afterwards, and OpenPractice connects them to the
 * practice window.
 */
#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"
#include "Unit4.h"
#include "Unit6.h"
#include "toolkit/Application.h"

TForm1* Form1 = nullptr;

namespace {
// The two texts differ only in the spaces after the comma. ErrorA serves opening, executing and
// the refresh after it; ErrorB serves closing alone.
const QString ErrorA = QStringLiteral("Nastala chyba! Buď není uložen žádný SQL dotaz, nebo je chybný!");
const QString ErrorB = QStringLiteral("Nastala chyba! Buď není uložen žádný SQL dotaz,  nebo je chybný!");
}  // namespace

// The controls are made first and the handlers wired last, so no handler can run while a control
// it uses is still unmade.
TForm1::TForm1(QWidget* owner) : TForm(owner)
{
    SetCaption(QStringLiteral("Korvelo - Quervo v1.0"));
    SetClientSize(499, 417);
    SetBorderIcons(biSystemMenu | biMinimize);
    QWidget* client = Client();

    MainMenu1 = new TMainMenu(this);
    Soubor1 = new TMenuItem(this, QStringLiteral("&Soubor"));
    Zavt1 = new TMenuItem(this, QStringLiteral("&Zavřít"));
    PkazySQL1 = new TMenuItem(this, QStringLiteral("&Příkazy SQL"));
    About1 = new TMenuItem(this, QStringLiteral("&About ..."));
    Procviovn1 = new TMenuItem(this, QStringLiteral("Pro&cvičování"));
    Soubor1->Add(Zavt1);
    MainMenu1->Add(Soubor1);
    MainMenu1->Add(PkazySQL1);
    MainMenu1->Add(About1);
    MainMenu1->Add(Procviovn1);
    SetMenu(MainMenu1);

    Query1 = new TQuery(this);
    Query1->RequestLive = true;
    // Query2 gets no data source, so nothing it runs reaches the grid by itself; Button6Click
    // reopens Query1 for that.
    Query2 = new TQuery(this);
    Query2->RequestLive = true;
    DataSource1 = new TDataSource(this);
    DataSource1->AutoEdit = true;
    DataSource1->SetDataSet(Query1);

    DBGrid1 = new TDBGrid(client);
    SetBounds(DBGrid1, 0, 0, 497, 209);
    DBGrid1->SetDataSource(DataSource1);

    Memo1 = new TMemo(client);
    SetBounds(Memo1, 16, 224, 225, 105);
    Memo1->setPlainText(QStringLiteral("select * from tib"));

    Button4 = new TButton(client, QStringLiteral("Otevři"));
    SetBounds(Button4, 48, 336, 75, 25);
    Button4->setToolTip(QStringLiteral("Otevře SQL dotaz z \"Query\" pomocí příkazu Open"));

    Button5 = new TButton(client, QStringLiteral("Zavři"));
    SetBounds(Button5, 136, 336, 75, 25);
    Button5->setToolTip(QStringLiteral("Zavře SQL dotaz z \"Query\" pomocí příkazu Close"));

    Button6 = new TButton(client, QStringLiteral("ExecSQL"));
    SetBounds(Button6, 336, 336, 73, 25);
    Button6->setToolTip(QStringLiteral("Provede příkazy obsažené v dotazu SQL pomocí příkazu Execsql"));

    Memo2 = new TMemo(client);
    SetBounds(Memo2, 256, 224, 225, 105);

    Label1 = new TWebLinkLabel(client, QStringLiteral("www.korvelo.example"), 360, 376);
    Label2 = new TLabel(client, QStringLiteral("info@korvelo.example"), 356, 392);

    // What a screen reader says of each control.
    SetAccessibleText(DBGrid1, QStringLiteral("Výsledek dotazu"),
                      QStringLiteral("Řádky dotazu otevřeného tlačítkem Otevři; živý výsledek lze upravovat "
                                     "přímo v buňkách"));
    SetAccessibleText(Memo1, QStringLiteral("Dotaz SQL pro Otevři"),
                      QStringLiteral("Dotaz select, který tlačítko Otevři otevře a jehož výsledek ukáže mřížka"));
    SetAccessibleText(Button4, Button4->text(),
                      QStringLiteral("Otevře dotaz z levého pole a ukáže jeho výsledek v mřížce"));
    SetAccessibleText(Button5, Button5->text(), QStringLiteral("Zavře výsledek zobrazený v mřížce"));
    SetAccessibleText(Button6, Button6->text(),
                      QStringLiteral("Provede příkaz z pravého pole a znovu otevře naposledy otevřený dotaz"));
    SetAccessibleText(Memo2, QStringLiteral("Příkaz SQL pro ExecSQL"),
                      QStringLiteral("Příkaz, který mění data (insert, update, delete); tlačítko ExecSQL ho "
                                     "provede a mřížka pak znovu otevře poslední dotaz"));
    SetAccessibleText(Label1, Label1->Caption(), QStringLiteral("Otevře oficiální stránky v prohlížeči"));
    SetAccessibleText(Label2, Label2->Caption(), QStringLiteral("E-mailová adresa"));

    // The grid comes first by being made first: ordered after it by setTabOrder, the box would
    // land among the grid's own parts, and Shift+Tab from Otevři would skip it.
    QWidget::setTabOrder(Memo1, Button4);
    // Each call puts its second control right after its first, so the chain must be linked from
    // the front: Memo1, Button4, Button5, Button6, Memo2.
    QWidget::setTabOrder(Button4, Button5);
    QWidget::setTabOrder(Button5, Button6);
    QWidget::setTabOrder(Button6, Memo2);

    OnActivate = [this] { FormActivate(this); };
    OnMouseMove = [this](TShiftState shift, int x, int y) { FormMouseMove(this, shift, x, y); };
    Label1->OnClick = [this] { Label1Click(Label1); };
    Label1->OnMouseMove = [this](TShiftState shift, int x, int y) { Label1MouseMove(Label1, shift, x, y); };
    Button4->OnClick = [this] { Button4Click(Button4); };
    Button5->OnClick = [this] { Button5Click(Button5); };
    Button6->OnClick = [this] { Button6Click(Button6); };
    // Running from inside a box takes the same path as its button, with the same history entry,
    // signals and error message.
    Memo1->OnRun = [this] { Button4Click(Memo1); };
    Memo2->OnRun = [this] { Button6Click(Memo2); };
    Zavt1->OnClick = [this] { Zavt1Click(Zavt1); };
    PkazySQL1->OnClick = [this] { PkazySQL1Click(PkazySQL1); };
    About1->OnClick = [this] { About1Click(About1); };
    Procviovn1->OnClick = [this] { OpenPractice(); };
    AddKey(QKeySequence(Qt::CTRL | Qt::Key_U), [this] { OpenPractice(); });
}

void TForm1::showError(const QString& text)
{
    Application->MessageBox(text, QStringLiteral("Error"), MB_OK | MB_ICONERROR);
}

// The splash is modal: the code after ShowModal waits until Form3's own timer has closed it.
void TForm1::FormActivate(TObject*)
{
    Application->CreateForm(Form3);
    Form3->ShowModal();
    // It never shows again: freed, it is no longer one of the program's windows.
    Application->Release(Form3);
    if (PracticeAtStart) {
        // Cleared before the window opens, so a later activation of this form does not open it
        // again.
        PracticeAtStart = false;
        OpenPractice();
    }
}

void TForm1::FormMouseMove(TObject*, TShiftState, int, int)
{
    Label1->MouseOverBackground();
}

void TForm1::Label1Click(TObject*)
{
    Label1->Open(this);
}

void TForm1::Label1MouseMove(TObject*, TShiftState, int, int)
{
    Label1->MouseOverLabel();
}

// Query1 takes the new text before it is opened, so even a failed open leaves that text as the one
// the next ExecSQL will try to reopen.
void TForm1::Button4Click(TObject*)
{
    Memo1->AddToHistory();
    try {
        Query1->SQL->Clear();
        Query1->SQL->AddStrings(Memo1->Lines());
        // A delete or an insert given to Otevři changes rows too: the practice window keeps
        // the table as it was first.
        emit ChangeAboutToRun(Query1->SQL->Text());
        Query1->Open();
    } catch (...) {
        // Held in a pointer because the exception itself would end with this block; a listener can
        // still rethrow it to learn its type and message.
        const std::exception_ptr failure = std::current_exception();
        showError(ErrorA);
        emit StatementFailed(Memo1, failure, TFailedCommand::Otevri);
        return;
    }
    // Reached only when Open succeeded, since the handler above returns.
    emit QueryOpened(Query1);
}

// Closing leaves Query1's text in place, so a later ExecSQL brings that query back into the grid.
void TForm1::Button5Click(TObject*)
{
    try {
        Query1->Close();
    } catch (...) {
        showError(ErrorB);
    }
}

// Executes the right box, then refreshes the grid. Both steps share one try block, and ran tells
// afterwards which of them threw.
void TForm1::Button6Click(TObject*)
{
    Memo2->AddToHistory();
    bool ran = false;
    try {
        Query2->SQL->Clear();
        Query2->SQL->AddStrings(Memo2->Lines());
        emit ChangeAboutToRun(Query2->SQL->Text());
        Query2->ExecSQL();
        // Set between the two steps. If the delete in Memo2 is misspelt, ran is still false and
        // the failure is reported for Memo2 as ExecSQL; if the delete succeeds but the held select
        // names an unknown table, ran is true and the failure goes to Memo1 as Refresh.
        ran = true;
        emit ChangeRan();
        Query1->Close();
        // The held statement runs again only if it just reads: a delete or an insert given to
        // Otevři ran once then, and must not undo or repeat the change just made.
        Query1->OpenQueryOnly();
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        showError(ErrorA);
        // A refresh that fails ran the held query, not the box's statement.
        if (ran)
            emit StatementFailed(Memo1, failure, TFailedCommand::Refresh);
        else
            emit StatementFailed(Memo2, failure, TFailedCommand::ExecSQL);
    }
}

void TForm1::Zavt1Click(TObject*)
{
    Application->Terminate();
}

void TForm1::PkazySQL1Click(TObject*)
{
    Application->CreateForm(Form4);
    Form4->ShowModal();
}

void TForm1::About1Click(TObject*)
{
    Application->CreateForm(Form2);
    Form2->ShowModal();
}

// A visible practice window is only shown again. The connections are made just in the branch that
// creates the window, because connecting the same pair twice would run its slot twice for each
// signal.
void TForm1::OpenPractice()
{
    if (!Form6 || !Form6->isVisible()) {
        Application->CreateForm(Form6);
        Form6->SetCompanionOf(this);
        Form6->PlaceBeside(this);
        Form6->LoadTasks(PracticeFile.isEmpty() ? BuiltInTasks() : ReadTaskFile(PracticeFile));
        // The two windows know each other only through these; freeing either ends them.
        connect(this, &TForm1::QueryOpened, Form6, &TForm6::QueryOpened);
        connect(this, &TForm1::ChangeAboutToRun, Form6, &TForm6::ChangeAboutToRun);
        connect(this, &TForm1::ChangeRan, Form6, &TForm6::ChangeRan);
        connect(this, &TForm1::StatementFailed, Form6, &TForm6::StatementFailed);
        // The way back: once the practice window has restored the table, the grid has to read it
        // again.
        connect(Form6, &TForm6::TableRestored, this, &TForm1::reopenGrid);
        connect(Form6, &TForm6::MainWindowWanted, this, [this] {
            raise();
            activateWindow();
        });
    }
    Form6->Show();
}

// Unlike the refresh in Button6Click, this leaves a closed result closed, so restoring the table
// does not open a grid the user had shut.
void TForm1::reopenGrid()
{
    if (!Query1->Active())
        return;
    // An Exception from either call ends here without a message, as no command of the user's
    // started this refresh.
    try {
        Query1->Close();
        Query1->OpenQueryOnly();
    } catch (const Exception&) {
    }
}
