#pragma once
// The examples window: worked examples of the topic chosen in the reference window, five rows
// of example and explanation and a note. It stays on top and closes only when the reference
// window lets it.
#include "toolkit/Forms.h"
#include "toolkit/StdCtrls.h"

class TForm5 : public TForm {
    Q_OBJECT
public:
    explicit TForm5(QWidget* owner = nullptr);

    TLabel *Label1, *Label2, *Label3, *Label4, *Label5, *Label6, *Label7, *Label8, *Label9, *Label10, *Label11,
        *Label12;

    void FormCreate(TObject* Sender);
    void FormCloseQuery(TObject* Sender, bool& CanClose);
    // Shows topic 1 … 13 of the catalogue: the caption, then the rows and the note.
    void ApplyTopic(int topic);

protected:
    // The window has no control: Tab, Shift+Tab and the arrow keys lead to the reference
    // window's checked topic.
    bool focusNextPrevChild(bool next) override;
    void keyPressEvent(QKeyEvent* event) override;
};

extern TForm5* Form5;
