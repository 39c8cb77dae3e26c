/*
 * Shows the splash picture with a red caption over it and closes itself after one second. The main
 * window runs it modally and frees it afterwards.
 */
#include "Unit3.h"

TForm3* Form3 = nullptr;

TForm3::TForm3(QWidget* owner) : TForm(owner)
{
    SetCaption(QStringLiteral("Korvelo"));
    SetClientSize(153, 201);
    SetBorderIcons(biSystemMenu);
    QWidget* client = Client();

    Image1 = new TImage(client);
    SetBounds(Image1, 0, 0, 153, 201);
    Image1->SetPicture(QPixmap(QStringLiteral(":/emblem.bmp")));

    // Over the picture's blank lower band; it fills its own rectangle before its text.
    Label1 = new TLabel(client, QStringLiteral("Korvelo"), 48, 184);
    Label1->SetBold(true);
    Label1->SetFontColor(QColor(255, 0, 0));
    Label1->setAutoFillBackground(true);
    QPalette fill = Label1->palette();
    fill.setColor(QPalette::Window, QColor(255, 255, 255));
    Label1->setPalette(fill);

    Timer1 = new TTimer(this);
    Timer1->SetInterval(1000);
    // The handler is set before the timer is enabled, so the first tick already finds it; the
    // interval of 1000 is in milliseconds.
    Timer1->OnTimer = [this] { Timer1Timer(Timer1); };
    Timer1->SetEnabled(true);
}

void TForm3::Timer1Timer(TObject*)
{
    Close();
}
