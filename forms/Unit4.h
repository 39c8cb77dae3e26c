#pragma once
// The reference window: thirteen SQL commands, each with a short description and a radio
// button that chooses the examples the examples window shows, and notes on writing statements.
#include "toolkit/Forms.h"
#include "toolkit/StdCtrls.h"

class TForm4 : public TForm {
    Q_OBJECT
public:
    explicit TForm4(QWidget* owner = nullptr);

    TLabel *Label1, *Label2, *Label3, *Label4, *Label5, *Label6, *Label7, *Label8, *Label9, *Label10, *Label11, *Label12, *Label13, *Label14, *Label15, *Label16, *Label17, *Label18, *Label19, *Label20, *Label21, *Label22, *Label23, *Label24, *Label25, *Label26, *Label27, *Label28, *Label29, *Label30, *Label31, *Label32, *Label33, *Label34, *Label35, *Label36, *Label37, *Label38, *Label39, *Label40, *Label41, *Label42, *Label43, *Label44, *Label45;
    TRadioButton *RadioButton1, *RadioButton2, *RadioButton3, *RadioButton4, *RadioButton5, *RadioButton6, *RadioButton7, *RadioButton8, *RadioButton9, *RadioButton10, *RadioButton11, *RadioButton12, *RadioButton13;

    // The next activation creates and shows a new examples window.
    bool ShowExamples = false;
    // The examples window may close; it asks when it is requested to close.
    bool ExamplesMayClose = false;

    // Activates the window with the focus on the checked topic: where the examples window's
    // keys lead, as it has no control of its own.
    void FocusCheckedTopic();

    void FormCreate(TObject* Sender);
    void FormActivate(TObject* Sender);
    void FormClose(TObject* Sender, TCloseAction& Action);
    void RadioButton1Click(TObject* Sender);
    void RadioButton2Click(TObject* Sender);
    void RadioButton3Click(TObject* Sender);
    void RadioButton4Click(TObject* Sender);
    void RadioButton5Click(TObject* Sender);
    void RadioButton6Click(TObject* Sender);
    void RadioButton7Click(TObject* Sender);
    void RadioButton8Click(TObject* Sender);
    void RadioButton9Click(TObject* Sender);
    void RadioButton10Click(TObject* Sender);
    void RadioButton11Click(TObject* Sender);
    void RadioButton12Click(TObject* Sender);
    void RadioButton13Click(TObject* Sender);
};

extern TForm4* Form4;
