/*
 * Shows the command reference and drives the examples window beside it. The first activation
 * creates Form5, and from then on each radio button sends its topic number there. Two flags shared
 * with Form5 steer its life: ShowExamples asks for its creation and is cleared by Form5 itself,
 * while ExamplesMayClose stops it from closing until this window closes. Form5 reaches back
 * through the global Form4, so that pointer must be set before Form5 is created.
 */
#include "Unit4.h"
#include "Unit5.h"
#include "toolkit/Application.h"

TForm4* Form4 = nullptr;

// Lays out the table by hand, then names the buttons for screen readers, checks the first topic,
// wires the handlers and sets the flags. The radio buttons all have the client widget as their
// direct parent, which FocusCheckedTopic relies on to find them.
TForm4::TForm4(QWidget* owner) : TForm(owner)
{
    SetCaption(QStringLiteral("Nejčastější SQL příkazy:"));
    SetClientSize(402, 539);
    SetBorderIcons(biSystemMenu);
    QWidget* client = Client();

    Label30 = new TLabel(client, QStringLiteral("PŘÍKLAD"), 0, 8);
    Label32 = new TLabel(client, QStringLiteral("PŘÍKAZ"), 56, 8);
    Label31 = new TLabel(client, QStringLiteral("FUNKCE"), 128, 8);

    // The topics in tab order: radio button, command, description (two lines for some).
    RadioButton1 = new TRadioButton(client);
    SetBounds(RadioButton1, 16, 32, 20, 17);
    Label1 = new TLabel(client, QStringLiteral("select"), 56, 32);
    Label26 = new TLabel(client, QStringLiteral("Vybere/zobrazí databázi/sloupec"), 128, 32);
    RadioButton2 = new TRadioButton(client);
    SetBounds(RadioButton2, 16, 48, 20, 17);
    Label2 = new TLabel(client, QStringLiteral("where + like"), 56, 48);
    Label27 = new TLabel(client, QStringLiteral("Parametr pro zobrazení -  zobrazí se všechny"), 128, 48);
    // A second line of description takes a 16-pixel row of its own: this topic uses 48 and 64, so
    // the next one starts at 80.
    Label33 = new TLabel(client, QStringLiteral("záznamy, které mají daný záznam roven něčemu atd.."), 128, 64);
    RadioButton3 = new TRadioButton(client);
    SetBounds(RadioButton3, 16, 80, 20, 17);
    Label3 = new TLabel(client, QStringLiteral("order by"), 56, 80);
    Label28 = new TLabel(client, QStringLiteral("Seřadí záznamy v tabulce podle zadaného"), 128, 80);
    Label34 = new TLabel(client, QStringLiteral("sloupce (pozn. data poté nejdou upravovat)"), 128, 96);
    RadioButton4 = new TRadioButton(client);
    SetBounds(RadioButton4, 16, 112, 20, 17);
    // Label numbers do not follow the topics: topic 4 has Label35 as its command, topic 8 has
    // Label44 and topic 12 has Label4. The table further down pairs them, so a new or moved topic
    // must be entered there too.
    Label35 = new TLabel(client, QStringLiteral("as"), 56, 112);
    Label29 = new TLabel(client, QStringLiteral("Přejmenuje daný sloupec (vizuálně) na co chceme"), 128, 112);
    RadioButton5 = new TRadioButton(client);
    SetBounds(RadioButton5, 16, 128, 20, 17);
    Label6 = new TLabel(client, QStringLiteral("avg"), 56, 128);
    Label36 = new TLabel(client, QStringLiteral("Zobrazí průměrnou ČÍSELNOU hodnotu v daném sloupci"), 128, 128);
    RadioButton6 = new TRadioButton(client);
    SetBounds(RadioButton6, 16, 144, 20, 17);
    Label7 = new TLabel(client, QStringLiteral("max"), 56, 144);
    Label37 = new TLabel(client, QStringLiteral("Zobrazí maximální ČÍSELNOU hodnotu v daném  sloupci"), 128, 144);
    RadioButton7 = new TRadioButton(client);
    SetBounds(RadioButton7, 16, 160, 20, 17);
    Label8 = new TLabel(client, QStringLiteral("min"), 56, 160);
    Label38 = new TLabel(client, QStringLiteral("Zobrazí minimální ČÍSELNOU hodnotu v daném  sloupci"), 128, 160);
    RadioButton8 = new TRadioButton(client);
    SetBounds(RadioButton8, 16, 176, 20, 17);
    Label44 = new TLabel(client, QStringLiteral("between"), 56, 176);
    Label45 = new TLabel(client, QStringLiteral("Zobrazí ČÍSELNÉ hodnoty mezi dvěma hodnotami"), 128, 176);
    RadioButton9 = new TRadioButton(client);
    SetBounds(RadioButton9, 16, 192, 20, 17);
    Label9 = new TLabel(client, QStringLiteral("sum"), 56, 192);
    Label39 = new TLabel(client, QStringLiteral("Zobrazí součet ČÍSELNÝCH hodnot v daném sloupci"), 128, 192);
    RadioButton10 = new TRadioButton(client);
    SetBounds(RadioButton10, 16, 208, 20, 17);
    Label10 = new TLabel(client, QStringLiteral("count"), 56, 208);
    Label40 = new TLabel(client, QStringLiteral("Zobrazí počet  VYPLNĚNÝCH záznamů daného sloupce"), 128, 208);
    RadioButton11 = new TRadioButton(client);
    SetBounds(RadioButton11, 16, 224, 20, 17);
    Label11 = new TLabel(client, QStringLiteral("distinct"), 56, 224);
    Label41 = new TLabel(client, QStringLiteral("Zobrazí všechny RŮZNÉ záznamy v daném sloupci"), 128, 224);
    RadioButton12 = new TRadioButton(client);
    SetBounds(RadioButton12, 16, 240, 20, 17);
    Label4 = new TLabel(client, QStringLiteral("delete"), 56, 240);
    Label42 = new TLabel(client, QStringLiteral("Smaže záznam z databáze podle daných kritérií"), 128, 240);
    RadioButton13 = new TRadioButton(client);
    SetBounds(RadioButton13, 16, 256, 25, 17);
    Label5 = new TLabel(client, QStringLiteral("insert"), 56, 256);
    Label43 = new TLabel(client, QStringLiteral("Vloží záznam do databáze podle daných kritérií"), 128, 256);

    // Notes on running and writing statements.
    Label12 = new TLabel(client, QStringLiteral("* pozn."), 8, 288);
    Label13 = new TLabel(client, QStringLiteral("Po užití výběrových příkazů (začínajícich příkazem select) se SQL aktivuje"), 24, 304);
    Label14 = new TLabel(client, QStringLiteral("příkazem open, všechny ostatní příkazy (začínající např. delete, insert ...)"), 24, 320);
    Label15 = new TLabel(client, QStringLiteral("se aktivují příkazem ExecSQL."), 24, 336);
    Label16 = new TLabel(client, QStringLiteral("Slet dotazů/příkazů v SQL má svůj řád:"), 24, 368);
    Label17 = new TLabel(client, QStringLiteral("První příkaz musí být příkaz výběrový nebo aktualizační (např. select, delete ..)"), 24, 384);
    Label18 = new TLabel(client, QStringLiteral("Druhý příkaz je podmínkový (where)"), 24, 400);
    Label19 = new TLabel(client, QStringLiteral("Třetí příkaz je řadící (order by)"), 24, 416);
    Label20 = new TLabel(client, QStringLiteral("Příkazy se mohou vynechávat (jen první příkaz zůstává), např. se napíše"), 24, 448);
    Label21 = new TLabel(client, QStringLiteral("výběrový dotaz, vynechá se podmínka a jen se to seřadí ...."), 24, 464);
    Label22 = new TLabel(client, QStringLiteral("Ukázka SQL příkazu:"), 24, 488);
    Label23 = new TLabel(client, QStringLiteral("select * from tib"), 168, 488);
    Label24 = new TLabel(client, QStringLiteral("where (jmeno like \"%Voze%\")"), 168, 504);
    Label25 = new TLabel(client, QStringLiteral("order by jmeno"), 168, 520);

    // A screen reader hears each topic button by the command beside it and its description.
    const struct {
        // The radio buttons are made without a caption, so a screen reader would have no name for
        // them but for this table.
        TRadioButton* button;
        TLabel* command;
        QList<TLabel*> description;
    } topics[] = {
        {RadioButton1, Label1, {Label26}},          {RadioButton2, Label2, {Label27, Label33}},
        {RadioButton3, Label3, {Label28, Label34}}, {RadioButton4, Label35, {Label29}},
        {RadioButton5, Label6, {Label36}},          {RadioButton6, Label7, {Label37}},
        {RadioButton7, Label8, {Label38}},          {RadioButton8, Label44, {Label45}},
        {RadioButton9, Label9, {Label39}},          {RadioButton10, Label10, {Label40}},
        {RadioButton11, Label11, {Label41}},        {RadioButton12, Label4, {Label42}},
        {RadioButton13, Label5, {Label43}},
    };
    for (const auto& topic : topics) {
        QStringList lines;
        for (TLabel* line : topic.description)
            lines << line->Caption().simplified();
        // The pieces are joined into one sentence, and simplified() has already reduced runs of
        // spaces to one. RadioButton2 is thus named "where + like" and described by the texts of
        // Label27 and Label33, with the double space after the dash gone.
        SetAccessibleText(topic.button, topic.command->Caption(), lines.join(QLatin1Char(' ')));
    }

    RadioButton1->SetChecked(true);  // before the handlers are wired: no topic is applied yet

    // Each handler passes a fixed number counted from 1, which must match the topic's place in
    // Form5's catalogue. The handlers use Form5 directly, so they depend on the first activation
    // having created it.
    RadioButton1->OnClick = [this] { RadioButton1Click(RadioButton1); };
    RadioButton2->OnClick = [this] { RadioButton2Click(RadioButton2); };
    RadioButton3->OnClick = [this] { RadioButton3Click(RadioButton3); };
    RadioButton4->OnClick = [this] { RadioButton4Click(RadioButton4); };
    RadioButton5->OnClick = [this] { RadioButton5Click(RadioButton5); };
    RadioButton6->OnClick = [this] { RadioButton6Click(RadioButton6); };
    RadioButton7->OnClick = [this] { RadioButton7Click(RadioButton7); };
    RadioButton8->OnClick = [this] { RadioButton8Click(RadioButton8); };
    RadioButton9->OnClick = [this] { RadioButton9Click(RadioButton9); };
    RadioButton10->OnClick = [this] { RadioButton10Click(RadioButton10); };
    RadioButton11->OnClick = [this] { RadioButton11Click(RadioButton11); };
    RadioButton12->OnClick = [this] { RadioButton12Click(RadioButton12); };
    RadioButton13->OnClick = [this] { RadioButton13Click(RadioButton13); };
    // Esc closes the window as its close button does, here and in the examples window.
    AddKey(QKeySequence(Qt::Key_Escape), [this] { Close(); });
    // The examples window is made on activation and not here, because its constructor already uses
    // the global Form4, which is not yet set while this constructor runs.
    OnActivate = [this] { FormActivate(this); };
    OnClose = [this](TCloseAction& action) { FormClose(this, action); };
    // Called by hand as the last step. ShowExamples is false by default, so without this call the
    // examples window would not be created.
    FormCreate(this);
}

// Puts both flags in their starting state for a new window: examples wanted, and not allowed to
// close on their own.
void TForm4::FormCreate(TObject*)
{
    ShowExamples = true;
    ExamplesMayClose = false;
}

// Called by Form5 when Tab or an arrow key is pressed there, to bring the keyboard back to the
// topics. If no button were checked, the window would still come forward with its focus unchanged.
void TForm4::FocusCheckedTopic()
{
    // Focus may be set while this window is still inactive: Qt remembers it and applies it once
    // the window is activated below.
    for (auto* button : Client()->findChildren<TRadioButton*>(Qt::FindDirectChildrenOnly))
        if (button->Checked())
            button->setFocus(Qt::TabFocusReason);
    raise();
    activateWindow();
}

// Runs at each activation, also when the user comes back from the examples window. Form5's
// constructor clears ShowExamples during CreateForm, so later activations create nothing; were the
// flag left set, each return would make one more window.
void TForm4::FormActivate(TObject*)
{
    if (ShowExamples) {
        Application->CreateForm(Form5);
        Form5->Show();
    }
}

// Closes the examples window together with this one, however the close was begun: by Esc here, by
// Esc in the examples window or by the close button.
void TForm4::FormClose(TObject*, TCloseAction&)
{
    // Must come before Close, because Form5 answers its close query from this flag and would
    // refuse while it is false.
    ExamplesMayClose = true;
    Form5->Close();
}

// This handler does not run for the check set in the constructor; the examples window starts with
// the select texts of its own accord.
void TForm4::RadioButton1Click(TObject*)
{
    Form5->ApplyTopic(1);
}

void TForm4::RadioButton2Click(TObject*)
{
    Form5->ApplyTopic(2);
}

void TForm4::RadioButton3Click(TObject*)
{
    Form5->ApplyTopic(3);
}

void TForm4::RadioButton4Click(TObject*)
{
    Form5->ApplyTopic(4);
}

void TForm4::RadioButton5Click(TObject*)
{
    Form5->ApplyTopic(5);
}

void TForm4::RadioButton6Click(TObject*)
{
    Form5->ApplyTopic(6);
}

void TForm4::RadioButton7Click(TObject*)
{
    Form5->ApplyTopic(7);
}

// The number is the topic's place in the list, not a label's number: 8 is "between", whose command
// is Label44.
void TForm4::RadioButton8Click(TObject*)
{
    Form5->ApplyTopic(8);
}

void TForm4::RadioButton9Click(TObject*)
{
    Form5->ApplyTopic(9);
}

void TForm4::RadioButton10Click(TObject*)
{
    Form5->ApplyTopic(10);
}

void TForm4::RadioButton11Click(TObject*)
{
    Form5->ApplyTopic(11);
}

void TForm4::RadioButton12Click(TObject*)
{
    Form5->ApplyTopic(12);
}

// 13 is the last entry of the catalogue, so a fourteenth button would need an entry there first.
void TForm4::RadioButton13Click(TObject*)
{
    Form5->ApplyTopic(13);
}
