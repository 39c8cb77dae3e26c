#pragma once
// The main window: result grid, the two statement boxes with their commands, the menu and the
// maker's addresses.
#include "dbctrls/DBGrids.h"
#include "db/DBTables.h"
#include "db/DataSource.h"
#include "toolkit/Forms.h"
#include "toolkit/Menus.h"
#include "toolkit/StdCtrls.h"
#include "widgets/WebLinkLabel.h"
#include "practice/FailureExplanation.h"
#include <exception>

class TForm1 : public TForm {
    Q_OBJECT
public:
    explicit TForm1(QWidget* owner = nullptr);

    TMainMenu* MainMenu1;
    TMenuItem* Soubor1;
    TMenuItem* Zavt1;
    TMenuItem* PkazySQL1;
    TMenuItem* About1;
    TMenuItem* Procviovn1;  // after the others: opens the practice window, as Ctrl+U does

    TDBGrid* DBGrid1;
    TMemo* Memo1;
    TButton* Button4;
    TButton* Button5;
    TButton* Button6;
    TMemo* Memo2;
    TWebLinkLabel* Label1;
    TLabel* Label2;

    TQuery* Query1;
    TQuery* Query2;
    TDataSource* DataSource1;

    void FormActivate(TObject* Sender);
    void FormMouseMove(TObject* Sender, TShiftState Shift, int X, int Y);
    void Label1Click(TObject* Sender);
    void Label1MouseMove(TObject* Sender, TShiftState Shift, int X, int Y);
    void Button4Click(TObject* Sender);
    void Button5Click(TObject* Sender);
    void Button6Click(TObject* Sender);
    void Zavt1Click(TObject* Sender);
    void PkazySQL1Click(TObject* Sender);
    void About1Click(TObject* Sender);

    // The practice window, beside this one: opened by Ctrl+U, or at start with
    // PracticeAtStart; PracticeFile names a teacher's task file (empty: the built-in tasks).
    void OpenPractice();
    bool PracticeAtStart = false;
    QString PracticeFile;

signals:
    // What the commands did, for whoever listens (the practice window).
    void QueryOpened(TQuery* query);                  // Otevři succeeded
    void ChangeAboutToRun(const QString& statement);  // Otevři or ExecSQL is about to run a box's statement
    void ChangeRan();                                 // and ExecSQL's succeeded
    // A command failed with failure; box holds the statement it ran.
    void StatementFailed(TMemo* box, std::exception_ptr failure, TFailedCommand command);

private:
    void showError(const QString& text);
    // The grid shows its table as it is now, after something else changed it.
    void reopenGrid();
};

extern TForm1* Form1;
