#pragma once
// The About window: the maker's notice, the product's name and version, the emblem, and the
// maker's web and e-mail addresses.
#include "toolkit/ExtCtrls.h"
#include "toolkit/Forms.h"
#include "toolkit/StdCtrls.h"
#include "widgets/WebLinkLabel.h"

class TForm2 : public TForm {
    Q_OBJECT
public:
    explicit TForm2(QWidget* owner = nullptr);

    TLabel* Label1;
    TLabel* Label8;
    TLabel* Label2;
    TLabel* Label3;
    TLabel* Label4;
    TImage* Image1;
    TButton* Button1;
    TWebLinkLabel* Label6;
    TLabel* Label7;

    void Button1Click(TObject* Sender);
    void FormMouseMove(TObject* Sender, TShiftState Shift, int X, int Y);
    void Label6Click(TObject* Sender);
    void Label6MouseMove(TObject* Sender, TShiftState Shift, int X, int Y);
};

extern TForm2* Form2;
