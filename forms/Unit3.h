#pragma once
// The splash window: the maker's emblem for a second after start-up.
#include "toolkit/ExtCtrls.h"
#include "toolkit/Forms.h"
#include "toolkit/StdCtrls.h"

class TForm3 : public TForm {
    Q_OBJECT
public:
    explicit TForm3(QWidget* owner = nullptr);

    TImage* Image1;
    TLabel* Label1;
    TTimer* Timer1;

    void Timer1Timer(TObject* Sender);
};

extern TForm3* Form3;
