// The reference window and its examples window: the topic catalogue letter for letter, the
// radio group's keys, closing, staying on top and taking input while the reference is modal.
#include "TestSupport.h"
#include "Unit1.h"
#include "Unit4.h"
#include "Unit5.h"
#include <QProcess>
#include <QScreen>
#include <QWindow>

namespace {

// The examples window's texts in reading order: each row's example and explanation, the note.
QString examplesTexts()
{
    // The captions are joined with bars, and an empty label still counts: eleven labels give
    // eleven fields and ten bars, so a run of n bars between two texts means n - 1 empty labels.
    // Label11 is left out because its text is the same for each topic; catalogue() checks it on
    // its own.
    QStringList texts;
    for (TLabel* l : {Form5->Label1, Form5->Label6, Form5->Label2, Form5->Label7, Form5->Label3, Form5->Label8,
                      Form5->Label4, Form5->Label9, Form5->Label5, Form5->Label10, Form5->Label12})
        texts << l->Caption();
    return texts.join(u'|');
}

// What the examples window shows before a topic has been chosen. It differs from topic 1 of the
// catalogue in one letter, "zobrazi" here against "zobrazí" there in the fourth field (Label7).
// The tests use that letter to tell an untouched window from one where topic 1 was applied, so
// keep the two texts different.
const QString InitialTexts = QStringLiteral(
    "select * from tib|vybere/zobrazí celou databázi|select jmeno, prijmeni from tib|"
    "zobrazi sloupce jmeno a prijmeni z databáze|select plat/vek as vysledek from tib|"
    "zobrazí výsledek dělení sloupců plat a vek s||názvem záhlavý vysledek|||tib = název databáze ze které  čteme");

// Topics count from 1 to 13, and a value outside that range would read past the array. The array
// is built at each call because Form4 is another object after each opening; a static array would
// keep pointers to the buttons of an earlier window.
TRadioButton* radio(int topic)
{
    TRadioButton* const buttons[13] = {Form4->RadioButton1,  Form4->RadioButton2,  Form4->RadioButton3,
                                       Form4->RadioButton4,  Form4->RadioButton5,  Form4->RadioButton6,
                                       Form4->RadioButton7,  Form4->RadioButton8,  Form4->RadioButton9,
                                       Form4->RadioButton10, Form4->RadioButton11, Form4->RadioButton12,
                                       Form4->RadioButton13};
    return buttons[topic - 1];
}

// A click as the user makes it, through the window, so modality applies.
void click(QWidget* w)
{
    // The event goes to the top-level window's handle, so the widget's centre has to be given in
    // that window's coordinates. The window must have been shown, since it has no handle before.
    QTest::mouseClick(w->window()->windowHandle(), Qt::LeftButton, {}, w->mapTo(w->window(), w->rect().center()));
}

// Qt passes the key on to the widget that has the focus in this window, so callers activate the
// window first where the focus matters. The key is an int because the data rows of
// examplesKeysLeadToTopic() store it as one.
void key(QWidget* window, int k, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::keyClick(window->windowHandle(), Qt::Key(k), modifiers);
}

// Keys and clicks through the X server and the window manager, as a real user's.
void xdotool(const QStringList& args)
{
    // Waiting for the program to end means the request has been sent, not that the window has
    // handled it. Callers therefore poll for the result with QTRY_ macros, or wait a fixed time
    // when nothing is expected to change.
    QProcess p;
    p.start("xdotool", args);
    QVERIFY(p.waitForFinished(5000));
}

// Screen coordinates, as xdotool's mousemove takes them; click() above needs window coordinates
// instead.
QPoint screenCentre(QWidget* w)
{
    return w->mapToGlobal(w->rect().center());
}

}  // namespace

// Runs each test against a fresh main window: init() and cleanup() surround each test function and
// each data row. Nearly all checks run inside withReference(), because the menu command does not
// return while the modal reference window is open. Form4 and Form5 are globals that get new
// objects at each opening, so a test reads them anew inside the lambda and does not keep them from
// one opening to the next.
class TestReference : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void referenceLayout();
    void catalogue_data();
    void catalogue();
    void fewerRowsClearEarlierOnes();
    void opening();
    void examplesRefuseToCloseAndCloseWithReference();
    void examplesTakeInputWhileReferenceIsModal();
    void keyboard();
    void examplesKeysLeadToTopic_data();
    void examplesKeysLeadToTopic();
    void escapeCloses_data();
    void escapeCloses();
    void reopeningStartsFresh();
    void staysAboveTheWindowItBlocks();

private:
    // Opens the reference window from the menu, runs drive while it is shown, then closes it
    // (unless drive did) and returns when its modal call has returned.
    void withReference(const std::function<void()>& drive);
    MainWindowFixture fixture_;
};

// QtTest calls this before each test function and again for each data row, so the thirteen rows of
// catalogue() start from thirteen separate set-ups and no chosen topic carries over.
void TestReference::init()
{
    fixture_.SetUp();
    settleFocus();
}

void TestReference::cleanup()
{
    fixture_.TearDown();
}

// Form4 is handed over as a lambda, not as a pointer, because the object belonging to this opening
// does not exist until the menu command has run. The drive waits for both windows to be visible,
// so the tests can use Form5 without checking it. A failed QVERIFY inside drive returns from that
// lambda, not from the test function.
void TestReference::withReference(const std::function<void()>& drive)
{
    QVERIFY(DriveModal(
        Form1->PkazySQL1, [] { return Form4; },
        [] { return Form4 && Form4->isVisible() && Form5 && Form5->isVisible(); }, drive));
    // The closed pair can still be asked, since the last two forms stay allocated after closing;
    // reopeningStartsFresh() counts on exactly these two. Both must be hidden whichever way the
    // reference window was closed.
    QVERIFY(!Form4->isVisible());
    QVERIFY(!Form5->isVisible());
}

void TestReference::referenceLayout()
{
    withReference([] {
        // One row of the expected layout. The text field has two meanings, told apart by the
        // widget's type in the loop below, so that labels and radio buttons can share one table in
        // reading order.
        struct Member {
            QWidget* widget;
            const char* name;
            QPoint pos;
            const char* text;  // a label's text, or a radio button's size
        };
        const Member members[] = {
        {Form4->Label30, "Label30", QPoint(0, 8), "PŘÍKLAD"},
        {Form4->Label32, "Label32", QPoint(56, 8), "PŘÍKAZ"},
        {Form4->Label31, "Label31", QPoint(128, 8), "FUNKCE"},
        {Form4->RadioButton1, "RadioButton1", QPoint(16, 32), "20x17"},
        {Form4->Label1, "Label1", QPoint(56, 32), "select"},
        {Form4->Label26, "Label26", QPoint(128, 32), "Vybere/zobrazí databázi/sloupec"},
        {Form4->RadioButton2, "RadioButton2", QPoint(16, 48), "20x17"},
        {Form4->Label2, "Label2", QPoint(56, 48), "where + like"},
        {Form4->Label27, "Label27", QPoint(128, 48), "Parametr pro zobrazení -  zobrazí se všechny"},
        {Form4->Label33, "Label33", QPoint(128, 64), "záznamy, které mají daný záznam roven něčemu atd.."},
        {Form4->RadioButton3, "RadioButton3", QPoint(16, 80), "20x17"},
        {Form4->Label3, "Label3", QPoint(56, 80), "order by"},
        {Form4->Label28, "Label28", QPoint(128, 80), "Seřadí záznamy v tabulce podle zadaného"},
        {Form4->Label34, "Label34", QPoint(128, 96), "sloupce (pozn. data poté nejdou upravovat)"},
        {Form4->RadioButton4, "RadioButton4", QPoint(16, 112), "20x17"},
        {Form4->Label35, "Label35", QPoint(56, 112), "as"},
        {Form4->Label29, "Label29", QPoint(128, 112), "Přejmenuje daný sloupec (vizuálně) na co chceme"},
        {Form4->RadioButton5, "RadioButton5", QPoint(16, 128), "20x17"},
        {Form4->Label6, "Label6", QPoint(56, 128), "avg"},
        {Form4->Label36, "Label36", QPoint(128, 128), "Zobrazí průměrnou ČÍSELNOU hodnotu v daném sloupci"},
        {Form4->RadioButton6, "RadioButton6", QPoint(16, 144), "20x17"},
        {Form4->Label7, "Label7", QPoint(56, 144), "max"},
        {Form4->Label37, "Label37", QPoint(128, 144), "Zobrazí maximální ČÍSELNOU hodnotu v daném  sloupci"},
        {Form4->RadioButton7, "RadioButton7", QPoint(16, 160), "20x17"},
        {Form4->Label8, "Label8", QPoint(56, 160), "min"},
        {Form4->Label38, "Label38", QPoint(128, 160), "Zobrazí minimální ČÍSELNOU hodnotu v daném  sloupci"},
        {Form4->RadioButton8, "RadioButton8", QPoint(16, 176), "20x17"},
        {Form4->Label44, "Label44", QPoint(56, 176), "between"},
        {Form4->Label45, "Label45", QPoint(128, 176), "Zobrazí ČÍSELNÉ hodnoty mezi dvěma hodnotami"},
        {Form4->RadioButton9, "RadioButton9", QPoint(16, 192), "20x17"},
        {Form4->Label9, "Label9", QPoint(56, 192), "sum"},
        {Form4->Label39, "Label39", QPoint(128, 192), "Zobrazí součet ČÍSELNÝCH hodnot v daném sloupci"},
        {Form4->RadioButton10, "RadioButton10", QPoint(16, 208), "20x17"},
        {Form4->Label10, "Label10", QPoint(56, 208), "count"},
        {Form4->Label40, "Label40", QPoint(128, 208), "Zobrazí počet  VYPLNĚNÝCH záznamů daného sloupce"},
        {Form4->RadioButton11, "RadioButton11", QPoint(16, 224), "20x17"},
        {Form4->Label11, "Label11", QPoint(56, 224), "distinct"},
        {Form4->Label41, "Label41", QPoint(128, 224), "Zobrazí všechny RŮZNÉ záznamy v daném sloupci"},
        {Form4->RadioButton12, "RadioButton12", QPoint(16, 240), "20x17"},
        {Form4->Label4, "Label4", QPoint(56, 240), "delete"},
        {Form4->Label42, "Label42", QPoint(128, 240), "Smaže záznam z databáze podle daných kritérií"},
        {Form4->RadioButton13, "RadioButton13", QPoint(16, 256), "25x17"},
        {Form4->Label5, "Label5", QPoint(56, 256), "insert"},
        {Form4->Label43, "Label43", QPoint(128, 256), "Vloží záznam do databáze podle daných kritérií"},
        {Form4->Label12, "Label12", QPoint(8, 288), "* pozn."},
        {Form4->Label13, "Label13", QPoint(24, 304), "Po užití výběrových příkazů (začínajícich příkazem select) se SQL aktivuje"},
        {Form4->Label14, "Label14", QPoint(24, 320), "příkazem open, všechny ostatní příkazy (začínající např. delete, insert ...)"},
        {Form4->Label15, "Label15", QPoint(24, 336), "se aktivují příkazem ExecSQL."},
        {Form4->Label16, "Label16", QPoint(24, 368), "Slet dotazů/příkazů v SQL má svůj řád:"},
        {Form4->Label17, "Label17", QPoint(24, 384), "První příkaz musí být příkaz výběrový nebo aktualizační (např. select, delete ..)"},
        {Form4->Label18, "Label18", QPoint(24, 400), "Druhý příkaz je podmínkový (where)"},
        {Form4->Label19, "Label19", QPoint(24, 416), "Třetí příkaz je řadící (order by)"},
        {Form4->Label20, "Label20", QPoint(24, 448), "Příkazy se mohou vynechávat (jen první příkaz zůstává), např. se napíše"},
        {Form4->Label21, "Label21", QPoint(24, 464), "výběrový dotaz, vynechá se podmínka a jen se to seřadí ...."},
        {Form4->Label22, "Label22", QPoint(24, 488), "Ukázka SQL příkazu:"},
        {Form4->Label23, "Label23", QPoint(168, 488), "select * from tib"},
        {Form4->Label24, "Label24", QPoint(168, 504), "where (jmeno like \"%Voze%\")"},
        {Form4->Label25, "Label25", QPoint(168, 520), "order by jmeno"},
        };
        // Checks use QVERIFY2 with the member's name, because all rows share the same source lines
        // and a bare failure would not say which widget is off.
        for (const Member& m : members) {
            // The parent is checked first, since pos() is relative to it: the coordinates in the
            // table hold only for direct children of the client area.
            QCOMPARE(m.widget->parentWidget(), Form4->Client());
            QVERIFY2(m.widget->pos() == m.pos, m.name);
            // The type decides how the text is read. For a radio button "20x17" splits into "20"
            // and "17" and becomes QSize(20, 17); the button itself carries no text, as the
            // command's name stands in the label beside it.
            if (auto* button = qobject_cast<TRadioButton*>(m.widget)) {
                const QStringList size = QString::fromLatin1(m.text).split(u'x');
                QVERIFY2(button->size() == QSize(size[0].toInt(), size[1].toInt()), m.name);
                QVERIFY2(button->text().isEmpty(), m.name);
            } else {
                // The cast is unchecked: whatever in the table is not a radio button must be a
                // TLabel. A widget of another type needs a branch of its own.
                auto* label = static_cast<TLabel*>(m.widget);
                // The expected texts are UTF-8 literals with Czech letters, so fromLatin1, which
                // is enough for the sizes above, would garble them.
                QVERIFY2(label->Caption() == QString::fromUtf8(m.text), m.name);
                // A range and not one height, so small differences in font metrics pass.
                // Neighbouring rows start 16 pixels apart, such as y = 32 and y = 48, so a label
                // of 15 still ends before the next one.
                QVERIFY2(label->height() >= 13 && label->height() <= 15, m.name);
            }
        }
        // The radio buttons in tab order, topic 1 to 13.
        QWidget* w = Form4->RadioButton1;
        // The focus chain holds other widgets too, so each step goes on until it meets a radio
        // button. The do loop moves before it tests; a plain while would stay on the current
        // button. The chain is circular, so the search ends.
        for (int topic = 2; topic <= 13; ++topic) {
            do
                w = w->nextInFocusChain();
            while (!qobject_cast<TRadioButton*>(w));
            QCOMPARE(w, static_cast<QWidget*>(radio(topic)));
        }
        // The examples window's labels.
        const std::pair<TLabel*, QPoint> examples[] = {
            {Form5->Label1, {8, 16}},    {Form5->Label6, {200, 16}},  {Form5->Label2, {8, 40}},
            {Form5->Label7, {200, 40}},  {Form5->Label3, {8, 64}},    {Form5->Label8, {200, 64}},
            {Form5->Label4, {8, 88}},    {Form5->Label9, {200, 88}},  {Form5->Label5, {8, 112}},
            {Form5->Label10, {200, 112}}, {Form5->Label11, {8, 136}}, {Form5->Label12, {16, 152}}};
        for (const auto& [label, pos] : examples)
            QCOMPARE(label->pos(), pos);
        // Both windows offer a close button but no minimise button. The examples window has one
        // although it refuses to close alone, which examplesRefuseToCloseAndCloseWithReference()
        // tests.
        QVERIFY(Form5->windowFlags() & Qt::WindowCloseButtonHint);
        QVERIFY(!(Form5->windowFlags() & Qt::WindowMinimizeButtonHint));
        QVERIFY(Form4->windowFlags() & Qt::WindowCloseButtonHint);
        QVERIFY(!(Form4->windowFlags() & Qt::WindowMinimizeButtonHint));
    });
}

// Each row gives a topic, the examples window's caption and the text that examplesTexts() must
// return. Spelling, doubled spaces and empty fields are all compared, so changing a letter here
// means changing it in the window as well.
void TestReference::catalogue_data()
{
    QTest::addColumn<int>("topic");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("texts");
    QTest::newRow("1") << 1 << QStringLiteral("Příklady: select")
                      << QStringLiteral("select * from tib|vybere/zobrazí celou databázi|select jmeno, prijmeni from tib|zobrazí sloupce jmeno a prijmeni z databáze|select plat/vek as vysledek from tib|zobrazí výsledek dělení sloupců plat a vek s||názvem záhlavý vysledek|||tib = název databáze ze které  čteme");
    // The one topic with all eleven fields filled, which is why fewerRowsClearEarlierOnes() starts
    // from it.
    QTest::newRow("2") << 2 << QStringLiteral("Příklady: where + like")
                      << QStringLiteral("where (jmeno like \"P%\")|zobrazí všecny záznamy, u kterých jméno začíná na P|where (jmeno like \"P_t\")|zobrazí všecny záznamy, s volitelným 2 znakem|where (jmeno like \"Voze\")|zobrazí všecny záznamy, se jménem Voze|where (vek = 18)|v číselném poli zobrazí záznamy s číslem 18|where (vek < 18)|v číselném poli zobrazí záznamy s číslem menším než 18|místo hvězdiček (*) se užívá znak % , _ nahrazuje libovolný jeden znak");
    // A single example: two texts, then nine bars for the eight empty labels of rows two to five,
    // then the note as the eleventh field.
    QTest::newRow("3") << 3 << QStringLiteral("Příklady: order by")
                      << QStringLiteral("order by jmeno|seřadí záznamy podle záznamů v sloupci jmeno|||||||||SQL rozlišuje velká a malá písmena, písmena s českou diakritikou se zařazují nakonec");
    QTest::newRow("4") << 4 << QStringLiteral("Příklady: as")
                      << QStringLiteral("select jmeno as jméno from tib|nadpis sloupce jmeno se zobrazí jako jméno|||||||||užívá se pro přejmenování nadpisu sloupců bez diakritiky (databáze se vytvářejí bez diakritiky)");
    // The explanation runs over two rows, so the example label of the second row is empty: the
    // double bar before "ve sloupci vek" is that label, not a mistyped separator.
    QTest::newRow("5") << 5 << QStringLiteral("Příklady: avg")
                      << QStringLiteral("select avg (vek) from tib|zobrazí jediný sloupec s průměrem všech hodnot||ve sloupci vek|||||||název sloupce ve kterém chceme dělat průměr musí být v závorce, aplikovatelné jen na čísla");
    QTest::newRow("6") << 6 << QStringLiteral("Příklady: max")
                      << QStringLiteral("select max (vek) from tib|zobrazí jediný sloupec s maximální hodnotou ve sloupci||vek|||||||stejný princip jako v příkazu avg");
    QTest::newRow("7") << 7 << QStringLiteral("Příklady: min")
                      << QStringLiteral("select min (vek) from tib|zobrazí jediný sloupec s miniální hodnotou ve sloupci vek|||||||||stejný princip jako v příkazu avg");
    // Here both the command and its explanation take two rows. They interleave in reading order:
    // the first command line, an empty explanation, the second command line, then the
    // explanation's first line.
    QTest::newRow("8") << 8 << QStringLiteral("Příklady: between")
                      << QStringLiteral("select * from tib||where vek between 50 and 80|zobrazí všechny záznamy v databázi, které mají||ve sloupci vek hodnotu mezi 50 a 80|||||užívá se k výběru z číselných polí");
    QTest::newRow("9") << 9 << QStringLiteral("Příklady: sum")
                      << QStringLiteral("select sum (vek) from tib|zobrazí součet všech hodnot ve sloupci vek|||||||||aplikovatelné pouze na číselná pole");
    QTest::newRow("10") << 10 << QStringLiteral("Příklady: count")
                      << QStringLiteral("select count (jmeno) from tib|zobrazí počet vyplněných záznamů ve sloupci jmeno|||||||||do počtu se nezapočítávají prázdné záznamy");
    QTest::newRow("11") << 11 << QStringLiteral("Příklady: distinct")
                      << QStringLiteral("select distinct (jmeno) from tib|zobrazí všechny záznamy ve sloupci jmeno jen jednou||(pokud se tam vyskytuje více stejných jmen, zobrazí se||v daném sloupci jen jednou)|select count(distinct (jmeno)) from tib|zobrazí počet různých záznamů ve sloupci jmeno|||v druhém příkladu vidíte, že se dají různé příkazy kombinovat pro získání různých výsledků");
    QTest::newRow("12") << 12 << QStringLiteral("Příklady: delete")
                      << QStringLiteral("delete from tib||where (jmeno like \"Voze\")|z databáze tib se smažou všechny záznamy, které||mají ve sloupci jmeno Voze|where (jmeno like \"Voze\") or||(jmeno like \"Doze\")|v SQL se dají také užívat logické operandy (and, or ...)|nejedná se o výběrový dotaz, ale aktualizační => spouští se příkazem ExecSQL");
    // The command fills the first two example labels while the explanation starts only in the
    // third row. The three bars after the values line are thus the empty explanation of row two
    // and the empty example of row three.
    QTest::newRow("13") << 13 << QStringLiteral("Příklady: insert")
                      << QStringLiteral("insert into tib(jmeno,prijmeni,vek,adresa, plat)||values (\"Orvin\", \"Brokel\", 30, \"Praha\"   ,1500)|||do databáze tib se vloží do sloupců s názvy v závorce||hodnoty obsažené ve druhé závorce oddělené čárkou||(pole s textem musí být v uvozovkách, číselné nesmí)|nejedná se o výběrový dotaz, ale aktualizační => spouští se příkazem ExecSQL");

}

void TestReference::catalogue()
{
    QFETCH(int, topic);
    QFETCH(QString, caption);
    QFETCH(QString, texts);
    // Capturing by reference is fine here: drive runs before withReference() returns, so the
    // fetched values are still alive.
    withReference([&] {
        // From another topic first, so that choosing topic 1 also applies it.
        click(radio(topic == 1 ? 2 : 1));
        click(radio(topic));
        // The click must both check the button and fill the other window; checking the button
        // alone would not show that the topic was applied.
        QVERIFY(radio(topic)->isChecked());
        QCOMPARE(Form5->Caption(), caption);
        QCOMPARE(examplesTexts(), texts);
        QCOMPARE(Form5->Label11->Caption(), QStringLiteral("* pozn."));
    });
}

// catalogue() reaches topic 3 from topic 1, which leaves both labels of the fifth row and the
// example of the fourth empty anyway. Coming from topic 2, where each label is filled, shows that
// all eight unused labels are cleared. The expected text is the catalogue's, with its nine bars
// split over two literals.
void TestReference::fewerRowsClearEarlierOnes()
{
    withReference([] {
        click(Form4->RadioButton2);
        click(Form4->RadioButton3);
        QCOMPARE(examplesTexts(), QStringLiteral("order by jmeno|seřadí záznamy podle záznamů v sloupci jmeno||||||||"
                                                 "|SQL rozlišuje velká a malá písmena, písmena s českou diakritikou se "
                                                 "zařazují nakonec"));
    });
}

void TestReference::opening()
{
    withReference([] {
        QCOMPARE(Form4->Caption(), QStringLiteral("Nejčastější SQL příkazy:"));
        QCOMPARE(Form4->Client()->size(), QSize(402, 539));
        QCOMPARE(Form5->Client()->size(), QSize(473, 168));
        QVERIFY(Form4->RadioButton1->isChecked());
        QCOMPARE(Form5->Caption(), QStringLiteral("Příklady: select"));
        QCOMPARE(examplesTexts(), InitialTexts);
        // Both centred; the examples window is the active one and stays on top.
        const QPoint centre = Form4->screen()->availableGeometry().center();
        // The frame's centre is compared, decorations included, and polled because the window
        // manager may place the window after it is shown. The tolerance adds both axes: one pixel
        // off in x and one in y passes, two and one does not.
        for (QWidget* w : {static_cast<QWidget*>(Form4), static_cast<QWidget*>(Form5)})
            QTRY_VERIFY2((w->frameGeometry().center() - centre).manhattanLength() <= 2, qPrintable(w->windowTitle()));
        QTRY_VERIFY(isFocused(Form5));  // the window manager hands focus over late
        QVERIFY(Form5->windowFlags() & Qt::WindowStaysOnTopHint);
        // Clicking the checked topic changes nothing; coming back to topic 1 applies it.
        click(Form4->RadioButton1);
        // Label7 still reads "zobrazi", so clicking the button that was already checked did not
        // apply topic 1.
        QCOMPARE(examplesTexts(), InitialTexts);
        // Leaving for topic 5 and coming back makes the next click a real change of topic, and
        // Label7 then reads "zobrazí" as in the catalogue.
        click(Form4->RadioButton5);
        QCOMPARE(Form5->Caption(), QStringLiteral("Příklady: avg"));
        click(Form4->RadioButton1);
        QCOMPARE(Form5->Label7->Caption(), QStringLiteral("zobrazí sloupce jmeno a prijmeni z databáze"));
        // Focus coming back to the reference window does not make another examples window.
        TForm5* examples = Form5;
        // The examples window has the focus after opening, so activating the reference window is a
        // genuine return to it. Were a second examples window made at that moment, Form5 would no
        // longer equal the pointer kept above.
        Form4->activateWindow();
        QTRY_VERIFY(isFocused(Form4));
        settleFocus();
        QCOMPARE(Form5, examples);
        QVERIFY(!Form4->ShowExamples);
    });
}

void TestReference::examplesRefuseToCloseAndCloseWithReference()
{
    withReference([] {
        // A direct call first: the refusal must hold in the window itself, whatever the window
        // manager does with its close requests.
        Form5->Close();
        QVERIFY(Form5->isVisible());
        // Alt+F4 and the close button reach the window through the window manager.
        Form5->activateWindow();
        // xdotool sends the key to whichever window has the focus. Without waiting here, Alt+F4
        // could land on the reference window and close both.
        QTRY_VERIFY(isFocused(Form5));
        settleFocus();
        xdotool({"key", "alt+F4"});
        // The expected result is that nothing happens, so there is nothing to poll for. Checking
        // at once would pass even before the key had arrived.
        QTest::qWait(300);
        QVERIFY(Form5->isVisible());
        QVERIFY(Form4->isVisible());
        // The reference window closed with Alt+F4 takes the examples window with it.
        Form4->activateWindow();
        QTRY_VERIFY(isFocused(Form4));
        settleFocus();
        xdotool({"key", "alt+F4"});
        QTRY_VERIFY(!Form4->isVisible());
        // No waiting here: as soon as the reference window is hidden, the examples window must be
        // hidden too.
        QVERIFY(!Form5->isVisible());
        QVERIFY(Form4->ExamplesMayClose);
    });
    // The main window takes input again.
    QTRY_VERIFY(isFocused(Form1));
    // This stands outside the lambda because the modal call has to return first.
    QVERIFY(!QApplication::activeModalWidget());
}

void TestReference::examplesTakeInputWhileReferenceIsModal()
{
    withReference([] {
        QVERIFY(QApplication::activeModalWidget() == Form4);
        Form4->activateWindow();
        QTRY_VERIFY(isFocused(Form4));
        settleFocus();
        // A real click on the examples window activates it; its keys reach it.
        int keys = 0;
        // Installed on the application, the filter sees events for all objects, hence the widget
        // test before the cast. It counts key presses for widgets inside the examples window and
        // returns false, so the keys are still delivered. One press can be counted several times
        // as it passes from a widget to its parents, so the test asks for more than zero and not
        // for one.
        struct KeyCounter : QObject {
            int* count;
            bool eventFilter(QObject* o, QEvent* e) override
            {
                if (e->type() == QEvent::KeyPress && o->isWidgetType() && static_cast<QWidget*>(o)->window() == Form5)
                    ++*count;
                return false;
            }
        } counter;
        counter.count = &keys;
        qApp->installEventFilter(&counter);
        const QPoint p = screenCentre(Form5->Label11);
        // Moving and clicking in one xdotool call keeps the order certain: the pointer is over the
        // label before button 1, the left one, is pressed.
        xdotool({"mousemove", QString::number(p.x()), QString::number(p.y()), "click", "1"});
        QTRY_VERIFY(isFocused(Form5));
        xdotool({"key", "x"});
        QTRY_VERIFY(keys > 0);
        qApp->removeEventFilter(&counter);
        // The main window, under the modal reference window, takes nothing.
        const QPoint m = screenCentre(Form1->Button4);
        xdotool({"mousemove", QString::number(m.x()), QString::number(m.y()), "click", "1"});
        // Again a fixed wait, as the click should have no effect: the main window must not get the
        // focus and Query1 must not have been opened.
        QTest::qWait(300);
        QVERIFY(!isFocused(Form1));
        QVERIFY(!Form1->Query1->Active());
    });
}

void TestReference::keyboard()
{
    withReference([] {
        // The examples window is active after opening, and its arrow keys hand the focus over
        // instead of changing the topic, so the reference window has to be active before the keys
        // are sent.
        Form4->activateWindow();
        QTRY_VERIFY(isFocused(Form4));
        settleFocus();
        QCOMPARE(QApplication::focusWidget(), Form4->RadioButton1);
        key(Form4, Qt::Key_Up);  // wraps from topic 1 to topic 13
        QVERIFY(Form4->RadioButton13->isChecked());
        QCOMPARE(QApplication::focusWidget(), Form4->RadioButton13);
        QCOMPARE(Form5->Caption(), QStringLiteral("Příklady: insert"));
        key(Form4, Qt::Key_Down);  // and from 13 back to 1
        QVERIFY(Form4->RadioButton1->isChecked());
        QCOMPARE(Form5->Caption(), QStringLiteral("Příklady: select"));
        // The accented "zobrazí" shows that going from 13 to 1 applied the topic; the caption
        // alone is the same as on opening.
        QCOMPARE(Form5->Label7->Caption(), QStringLiteral("zobrazí sloupce jmeno a prijmeni z databáze"));
        // Right moves like Down and Left like Up: two steps lead from topic 1 to 3, and one step
        // back to 2.
        key(Form4, Qt::Key_Right);
        key(Form4, Qt::Key_Right);
        QVERIFY(Form4->RadioButton3->isChecked());
        QCOMPARE(Form5->Caption(), QStringLiteral("Příklady: order by"));
        key(Form4, Qt::Key_Left);
        QVERIFY(Form4->RadioButton2->isChecked());
        // Tab and Shift+Tab stop only at the checked button.
        key(Form4, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), Form4->RadioButton2);
        // Qt reports Shift+Tab as Key_Backtab with the Shift modifier, so the test sends that
        // pair.
        key(Form4, Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), Form4->RadioButton2);
        // Tab skips the other buttons because they lack the TabFocus bit; just the checked one,
        // topic 2 here, has it. The bit is tested with & since StrongFocus contains it along with
        // others.
        for (int topic = 1; topic <= 13; ++topic)
            QCOMPARE(bool(radio(topic)->focusPolicy() & Qt::TabFocus), topic == 2);
    });
}

void TestReference::examplesKeysLeadToTopic_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::newRow("Tab") << int(Qt::Key_Tab) << Qt::KeyboardModifiers();
    QTest::newRow("Shift+Tab") << int(Qt::Key_Backtab) << Qt::KeyboardModifiers(Qt::ShiftModifier);
    QTest::newRow("Up") << int(Qt::Key_Up) << Qt::KeyboardModifiers();
    QTest::newRow("Down") << int(Qt::Key_Down) << Qt::KeyboardModifiers();
    QTest::newRow("Left") << int(Qt::Key_Left) << Qt::KeyboardModifiers();
    QTest::newRow("Right") << int(Qt::Key_Right) << Qt::KeyboardModifiers();
}

void TestReference::examplesKeysLeadToTopic()
{
    // This local hides the helper function of the same name, so the call below is written ::key.
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    withReference([&] {
        // Topic 3 has neighbours on both sides and is not the first button. The focus landing on
        // it shows that the checked button is sought, and an arrow key that also moved the choice
        // would show as topic 2 or 4.
        click(Form4->RadioButton3);
        Form5->activateWindow();
        QTRY_VERIFY(isFocused(Form5));
        settleFocus();
        ::key(Form5, key, modifiers);
        QTRY_VERIFY(isFocused(Form4));
        QCOMPARE(QApplication::focusWidget(), Form4->RadioButton3);
        // The key only hands the focus over: the topic stays.
        QVERIFY(Form4->RadioButton3->isChecked());
        QCOMPARE(Form5->Caption(), QStringLiteral("Příklady: order by"));
    });
}

void TestReference::escapeCloses_data()
{
    QTest::addColumn<bool>("inExamples");
    QTest::newRow("in the reference window") << false;
    QTest::newRow("in the examples window") << true;
}

void TestReference::escapeCloses()
{
    QFETCH(bool, inExamples);
    withReference([&] {
        // One branch is cast to the base class because TForm4* and TForm5* have no common type in
        // a conditional expression otherwise.
        TForm* w = inExamples ? static_cast<TForm*>(Form5) : Form4;
        w->activateWindow();
        QTRY_VERIFY(isFocused(w));
        settleFocus();
        key(w, Qt::Key_Escape);
        // Both rows expect the same end: Escape in the examples window closes the reference window
        // as well, although closing the examples window by itself is refused.
        QTRY_VERIFY(!Form4->isVisible());
        QVERIFY(!Form5->isVisible());
    });
}

void TestReference::reopeningStartsFresh()
{
    // A QPointer turns null when its object is deleted, so these serve twice: to show that the
    // second opening made new windows, and later that the first ones are gone. A plain pointer
    // could not show the latter.
    QPointer<TForm4> first;
    QPointer<TForm5> firstExamples;
    withReference([&] {
        first = Form4;
        firstExamples = Form5;
        click(Form4->RadioButton8);
        QCOMPARE(Form5->Caption(), QStringLiteral("Příklady: between"));
    });
    withReference([&] {
        // This also holds if the first window has been freed by now, since the null pointer
        // differs from the new window.
        QVERIFY(Form4 != first);
        QVERIFY(Form5 != firstExamples);
        QVERIFY(Form4->RadioButton1->isChecked());
        QVERIFY(!Form4->RadioButton8->isChecked());
        QCOMPARE(Form5->Caption(), QStringLiteral("Příklady: select"));
        QCOMPARE(examplesTexts(), InitialTexts);
    });
    // The windows of an earlier opening are freed, however often it opens.
    QTRY_VERIFY(first.isNull() && firstExamples.isNull());
    // Three more openings with nothing done in them, five in all. If closed windows piled up, the
    // count below would grow with each.
    for (int i = 0; i < 3; ++i)
        withReference([] {});
    const auto alive = [] {
        int forms = 0;
        for (QWidget* w : QApplication::allWidgets())
            forms += qobject_cast<TForm4*>(w) || qobject_cast<TForm5*>(w) ? 1 : 0;
        return forms;
    };
    // Two are left, the TForm4 and the TForm5 of the last opening. The count is polled because the
    // earlier ones may be deleted some time after closing.
    QTRY_COMPARE(alive(), 2);
}

namespace {

// The windows the window manager shows, lowest first.
QStringList stacking()
{
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"), {"-root", "-notype", "_NET_CLIENT_LIST_STACKING"});
    // On failure the list is empty, and the caller's contains() check then fails instead of
    // comparing places that do not exist.
    if (!xprop.waitForFinished(5000))
        return {};
    const QString out = QString::fromUtf8(xprop.readAllStandardOutput());
    QStringList ids;
    // The ids follow the '#', separated by commas and written in hexadecimal. Base 0 lets the 0x
    // prefix decide, so "# 0x1a00007, 0x1c00003" becomes "27262983" and "29360131".
    for (const QString& id : out.mid(out.indexOf(u'#') + 1).split(u',', Qt::SkipEmptyParts))
        ids << QString::number(id.trimmed().toULongLong(nullptr, 0));
    return ids;
}

// Decimal like the entries of stacking(), so ids can be compared as strings; xdotool accepts this
// form too.
QString windowId(QWidget* w)
{
    return QString::number(quint64(w->winId()));
}

}  // namespace

void TestReference::staysAboveTheWindowItBlocks()
{
    withReference([] {
        // The user brings the main window up (the taskbar, Alt+Tab). The window manager deals
        // with requests in order: once another window it was asked to minimise afterwards has
        // gone, it has dealt with the main window too.
        QWidget marker;
        marker.resize(50, 50);
        marker.show();
        // The marker has to be on screen before it is minimised, or there would be no
        // disappearance for --sync to wait for.
        QVERIFY(QTest::qWaitForWindowExposed(&marker));
        xdotool({"windowraise", windowId(Form1)});
        xdotool({"windowminimize", "--sync", windowId(&marker)});
        const QStringList order = stacking();
        // indexOf() gives -1 for a missing id, and any found place is greater than that. Without
        // this check a main window absent from the list would let the comparison below pass.
        QVERIFY(order.contains(windowId(Form1)) && order.contains(windowId(Form4)));
        // The list runs from lowest to highest, so the greater index is the window on top. On
        // failure the whole order is printed.
        QVERIFY2(order.indexOf(windowId(Form4)) > order.indexOf(windowId(Form1)), qPrintable(order.join(' ')));
    });
}

QUERVO_TEST_MAIN(TestReference)
#include "test_reference.moc"
