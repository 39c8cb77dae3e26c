/*
 * Shows the About window, a fixed column of labels, an icon and an OK button on white. The helpers
 * set each label's style and then its horizontal place, so the x of 0 passed to the labels is only
 * provisional.
 */
#include "Unit2.h"

TForm2* Form2 = nullptr;

namespace {

// Every member stands centred on the window's middle.
constexpr int Middle = 96;

// Keeps y and sets x from the label's present width: a width of 120 gives 96 - 60 = 36, so the
// label runs from 36 to 156 in the 192-wide client area. It returns the type it was given, so
// Label6 remains a TWebLinkLabel.
template <class Label>
Label* centred(Label* label)
{
    label->move(Middle - label->width() / 2, label->y());
    return label;
}

// Bold text is wider, so centring comes last. The default colour is an invalid QColor, which
// leaves the label's own colour alone.
TLabel* styled(TLabel* label, bool bold, const QColor& color = {})
{
    label->SetBold(bold);
    if (color.isValid())
        label->SetFontColor(color);
    return centred(label);
}

}  // namespace

TForm2::TForm2(QWidget* owner) : TForm(owner)
{
    SetCaption(QStringLiteral("About ..."));
    SetClientSize(192, 243);
    SetBorderIcons(biNone);
    QWidget* client = Client();
    QPalette white = client->palette();
    white.setColor(QPalette::Window, QColor(255, 255, 255));
    client->setPalette(white);
    // Without this the widget need not paint the white set in its palette.
    client->setAutoFillBackground(true);

    const QColor blue(0, 0, 255), red(255, 0, 0);
    Label1 = styled(new TLabel(client, QStringLiteral("© 2026 Korvelo s.r.o."), 0, 8), true, blue);
    Label8 = styled(new TLabel(client, QStringLiteral("© 2026 Radek Vojtíšek"), 0, 24), true, blue);
    Label2 = styled(new TLabel(client, QStringLiteral("Tento program je zdarma"), 0, 48), true);
    Label3 = styled(new TLabel(client, QStringLiteral("a smí se volně šířit."), 0, 64), true);
    Label4 = styled(new TLabel(client, QStringLiteral("Quervo v 1.0"), 0, 88), true, red);

    Image1 = new TImage(client);
    SetBounds(Image1, 78, 112, 33, 33);
    Image1->SetPicture(QPixmap(QStringLiteral(":/about.ico")));

    Button1 = new TButton(client, QStringLiteral("OK"));
    SetBounds(Button1, 56, 176, 75, 25);

    Label6 = centred(new TWebLinkLabel(client, QStringLiteral("www.korvelo.example"), 0, 208));
    Label7 = centred(new TLabel(client, QStringLiteral("info@korvelo.example"), 0, 224));

    Button1->OnClick = [this] { Button1Click(Button1); };
    OnMouseMove = [this](TShiftState shift, int x, int y) { FormMouseMove(this, shift, x, y); };
    Label6->OnClick = [this] { Label6Click(Label6); };
    Label6->OnMouseMove = [this](TShiftState shift, int x, int y) { Label6MouseMove(Label6, shift, x, y); };
}

void TForm2::Button1Click(TObject*)
{
    MessageBeep(0);  // the default sound
    Close();
}

void TForm2::FormMouseMove(TObject*, TShiftState, int, int)
{
    Label6->MouseOverBackground();
}

void TForm2::Label6Click(TObject*)
{
    Label6->Open(this);
}

void TForm2::Label6MouseMove(TObject*, TShiftState, int, int)
{
    Label6->MouseOverLabel();
}
