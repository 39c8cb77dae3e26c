/*
 * Shows the examples for the topic chosen in the reference window. ApplyTopic copies one catalogue
 * entry into a fixed set of labels, so the window itself keeps no record of the current topic. It
 * lives under Form4's control: creating it clears Form4's request for it, it closes only when
 * Form4 allows, and Tab and the arrow keys hand the focus back there. Form4 must therefore exist
 * before this window is constructed and for as long as it is used.
 */
#include "Unit5.h"
#include "Unit4.h"
#include <QKeyEvent>

TForm5* Form5 = nullptr;

namespace {

// One topic of the catalogue; nullptr stands for an empty label.
struct Topic {
    const char* caption;
    // The two columns are separate lines of text and either may be empty, so a long explanation
    // can run on beside an empty example.
    const char* rows[5][2];  // example, explanation
    const char* note;
};

// The order is the order of the radio buttons in the reference window: topic 1 is entry 0 and
// topic 13 is entry 12. Moving an entry without its button would show the wrong examples.
const Topic Catalogue[13] = {
    {"Příklady: select",
     {{"select * from tib", "vybere/zobrazí celou databázi"},
      {"select jmeno, prijmeni from tib", "zobrazí sloupce jmeno a prijmeni z databáze"},
      {"select plat/vek as vysledek from tib", "zobrazí výsledek dělení sloupců plat a vek s"},
      {nullptr, "názvem záhlavý vysledek"},
      {nullptr, nullptr}},
     "tib = název databáze ze které  čteme"},
    {"Příklady: where + like",
     {{"where (jmeno like \"P%\")", "zobrazí všecny záznamy, u kterých jméno začíná na P"},
      {"where (jmeno like \"P_t\")", "zobrazí všecny záznamy, s volitelným 2 znakem"},
      {"where (jmeno like \"Voze\")", "zobrazí všecny záznamy, se jménem Voze"},
      {"where (vek = 18)", "v číselném poli zobrazí záznamy s číslem 18"},
      {"where (vek < 18)", "v číselném poli zobrazí záznamy s číslem menším než 18"}},
     "místo hvězdiček (*) se užívá znak % , _ nahrazuje libovolný jeden znak"},
    {"Příklady: order by",
     {{"order by jmeno", "seřadí záznamy podle záznamů v sloupci jmeno"},
      {nullptr, nullptr},
      {nullptr, nullptr},
      {nullptr, nullptr},
      {nullptr, nullptr}},
     "SQL rozlišuje velká a malá písmena, písmena s českou diakritikou se zařazují nakonec"},
    {"Příklady: as",
     {{"select jmeno as jméno from tib", "nadpis sloupce jmeno se zobrazí jako jméno"},
      {nullptr, nullptr},
      {nullptr, nullptr},
      {nullptr, nullptr},
      {nullptr, nullptr}},
     "užívá se pro přejmenování nadpisu sloupců bez diakritiky (databáze se vytvářejí bez diakritiky)"},
    {"Příklady: avg",
     {{"select avg (vek) from tib", "zobrazí jediný sloupec s průměrem všech hodnot"},
      {nullptr, "ve sloupci vek"},
      {nullptr, nullptr},
      {nullptr, nullptr},
      {nullptr, nullptr}},
     "název sloupce ve kterém chceme dělat průměr musí být v závorce, aplikovatelné jen na čísla"},
    {"Příklady: max",
     {{"select max (vek) from tib", "zobrazí jediný sloupec s maximální hodnotou ve sloupci"},
      {nullptr, "vek"},
      {nullptr, nullptr},
      {nullptr, nullptr},
      {nullptr, nullptr}},
     "stejný princip jako v příkazu avg"},
    {"Příklady: min",
     {{"select min (vek) from tib", "zobrazí jediný sloupec s miniální hodnotou ve sloupci vek"},
      {nullptr, nullptr},
      {nullptr, nullptr},
      {nullptr, nullptr},
      {nullptr, nullptr}},
     "stejný princip jako v příkazu avg"},
    {"Příklady: between",
     {{"select * from tib", nullptr},
      {"where vek between 50 and 80", "zobrazí všechny záznamy v databázi, které mají"},
      {nullptr, "ve sloupci vek hodnotu mezi 50 a 80"},
      {nullptr, nullptr},
      {nullptr, nullptr}},
     "užívá se k výběru z číselných polí"},
    {"Příklady: sum",
     {{"select sum (vek) from tib", "zobrazí součet všech hodnot ve sloupci vek"},
      {nullptr, nullptr},
      {nullptr, nullptr},
      {nullptr, nullptr},
      {nullptr, nullptr}},
     "aplikovatelné pouze na číselná pole"},
    {"Příklady: count",
     {{"select count (jmeno) from tib", "zobrazí počet vyplněných záznamů ve sloupci jmeno"},
      {nullptr, nullptr},
      {nullptr, nullptr},
      {nullptr, nullptr},
      {nullptr, nullptr}},
     "do počtu se nezapočítávají prázdné záznamy"},
    {"Příklady: distinct",
     {{"select distinct (jmeno) from tib", "zobrazí všechny záznamy ve sloupci jmeno jen jednou"},
      {nullptr, "(pokud se tam vyskytuje více stejných jmen, zobrazí se"},
      {nullptr, "v daném sloupci jen jednou)"},
      {"select count(distinct (jmeno)) from tib", "zobrazí počet různých záznamů ve sloupci jmeno"},
      {nullptr, nullptr}},
     "v druhém příkladu vidíte, že se dají různé příkazy kombinovat pro získání různých výsledků"},
    {"Příklady: delete",
     {{"delete from tib", nullptr},
      {"where (jmeno like \"Voze\")", "z databáze tib se smažou všechny záznamy, které"},
      {nullptr, "mají ve sloupci jmeno Voze"},
      {"where (jmeno like \"Voze\") or", nullptr},
      {"(jmeno like \"Doze\")", "v SQL se dají také užívat logické operandy (and, or ...)"}},
     "nejedná se o výběrový dotaz, ale aktualizační => spouští se příkazem ExecSQL"},
    {"Příklady: insert",
     {{"insert into tib(jmeno,prijmeni,vek,adresa, plat)", nullptr},
      {"values (\"Orvin\", \"Brokel\", 30, \"Praha\"   ,1500)", nullptr},
      {nullptr, "do databáze tib se vloží do sloupců s názvy v závorce"},
      {nullptr, "hodnoty obsažené ve druhé závorce oddělené čárkou"},
      {nullptr, "(pole s textem musí být v uvozovkách, číselné nesmí)"}},
     "nejedná se o výběrový dotaz, ale aktualizační => spouští se příkazem ExecSQL"},

};

// Turns an absent text into an empty string, so ApplyTopic can pass on each cell without testing
// it. The literals are read as UTF-8 because of their Czech letters.
QString text(const char* utf8)
{
    return utf8 ? QString::fromUtf8(utf8) : QString();
}

}  // namespace

// The labels start with topic 1's texts because Form4 checks its first button without calling
// ApplyTopic.
TForm5::TForm5(QWidget* owner) : TForm(owner)
{
    SetCaption(QStringLiteral("Příklady: select"));
    SetClientSize(473, 168);
    SetBorderIcons(biSystemMenu);
    // Keeps the examples in sight while the user works in the reference window, whose activation
    // would otherwise bring it to the front.
    SetFormStyle(TFormStyle::fsStayOnTop);
    QWidget* client = Client();

    // The initial texts are the select examples, row 2 written without its accent.
    Label1 = new TLabel(client, QStringLiteral("select * from tib"), 8, 16);
    Label6 = new TLabel(client, QStringLiteral("vybere/zobrazí celou databázi"), 200, 16);
    Label2 = new TLabel(client, QStringLiteral("select jmeno, prijmeni from tib"), 8, 40);
    Label7 = new TLabel(client, QStringLiteral("zobrazi sloupce jmeno a prijmeni z databáze"), 200, 40);
    Label3 = new TLabel(client, QStringLiteral("select plat/vek as vysledek from tib"), 8, 64);
    Label8 = new TLabel(client, QStringLiteral("zobrazí výsledek dělení sloupců plat a vek s"), 200, 64);
    Label4 = new TLabel(client, QString(), 8, 88);
    Label9 = new TLabel(client, QStringLiteral("názvem záhlavý vysledek"), 200, 88);
    Label5 = new TLabel(client, QString(), 8, 112);
    Label10 = new TLabel(client, QString(), 200, 112);
    Label11 = new TLabel(client, QStringLiteral("* pozn."), 8, 136);
    Label12 = new TLabel(client, QStringLiteral("tib = název databáze ze které  čteme"), 16, 152);

    // Esc closes the reference window and not this one: a direct Close would be refused here,
    // while Form4's own closing sets the permission and then closes this window as well.
    AddKey(QKeySequence(Qt::Key_Escape), [] { Form4->Close(); });
    OnCloseQuery = [this](bool& canClose) { FormCloseQuery(this, canClose); };
    FormCreate(this);
}

void TForm5::FormCreate(TObject*)
{
    // Tells Form4 that its request is met, so its next activation does not create a second
    // examples window.
    Form4->ShowExamples = false;
}

// Asked before each close. The answer is no while the reference window stays open, so the close
// button alone does not remove the examples.
void TForm5::FormCloseQuery(TObject*, bool& CanClose)
{
    CanClose = Form4->ExamplesMayClose;
}

// The topic must be from 1 to 13, as Form4's handlers pass it. For 8 the index is 7, the "between"
// entry: row 0 shows "select * from tib" with an empty explanation, and row 2 shows an empty
// example beside "ve sloupci vek hodnotu mezi 50 a 80".
void TForm5::ApplyTopic(int topic)
{
    const Topic& t = Catalogue[topic - 1];
    SetCaption(text(t.caption));
    TLabel* const examples[5] = {Label1, Label2, Label3, Label4, Label5};
    TLabel* const explanations[5] = {Label6, Label7, Label8, Label9, Label10};
    // All five rows are written each time, also the empty ones. Going from topic 2, which fills
    // five rows, to topic 3, which fills one, must blank the other four.
    for (int row = 0; row < 5; ++row) {
        examples[row]->SetCaption(text(t.rows[row][0]));
        explanations[row]->SetCaption(text(t.rows[row][1]));
    }
    Label12->SetCaption(text(t.note));
}

// Qt calls this for Tab and Shift+Tab. The window has no control to focus, so both directions lead
// to the checked topic, and true tells Qt that the key has been dealt with.
bool TForm5::focusNextPrevChild(bool)
{
    Form4->FocusCheckedTopic();
    return true;
}

// An arrow key pressed here only moves the focus to the checked topic and does not change it; a
// further press then goes to the radio buttons. Other keys keep the base form's handling.
void TForm5::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right: Form4->FocusCheckedTopic(); break;
    default: TForm::keyPressEvent(event);
    }
}
