// Why a statement failed, in Czech, with its place marked in the box: faulty statements typed
// into the main window's boxes and run through its real query components on a real database,
// and the box's own map from the lines it hands over back to its text.
#include "TestSupport.h"
#include "Unit1.h"
#include "practice/FailureExplanation.h"
#include <stdexcept>

class TestFailureExplanation : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this before each data row too, so a row that changes the table does not affect
    // the next one.
    void init();
    void cleanup();
    void handedOverPlacesMapToBoxText_data();
    void handedOverPlacesMapToBoxText();
    void selectText();
    void explains_data();
    void explains();
    void otherFailures();

private:
    MainWindowFixture fixture_;
};

namespace {

// A constant longer than the box is wide: the box breaks it wherever it starts.
const QString LongConstant = QStringLiteral("'Nové Město nad Metují a okolí daleko za horami'");

// Builds the text from the box's lines as displayed, wrap points included, each ended by two
// characters, the last one too: lines "abc" and "de" give 9 characters. TextPosition is tested
// against places in this layout.
QString handedOver(const TMemo* box)
{
    QString text;
    for (const QString& line : box->Lines())
        text += line + QStringLiteral("\r\n");
    return text;
}

// Whether the box wraps the statement anywhere.
bool wraps(const TMemo* box)
{
    return WrapsInside(box, box->toPlainText());
}

}  // namespace

void TestFailureExplanation::init()
{
    fixture_.SetUp();
}

void TestFailureExplanation::cleanup()
{
    fixture_.TearDown();
}

// The wrapped column states whether the box has to break the text by itself. It keeps a row from
// passing without the wrapping it is meant to cover.
void TestFailureExplanation::handedOverPlacesMapToBoxText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("wrapped");
    QTest::newRow("one short line") << "select * from tib" << false;
    QTest::newRow("typed line breaks") << "select *\nfrom tib\n\nwhere vek > 3\n" << false;
    // Qt's toPlainText gives U+2028 back as a plain line feed, so this break is compared like a
    // typed one.
    QTest::newRow("Shift+Enter's break") << QStringLiteral("select *\u2028from tib where vek > 3") << false;
    QTest::newRow("wrapped at spaces") << "select jmeno, prijmeni, adresa, vek, plat from tib where vek > 30 and plat > 1000"
                                       << true;
    QTest::newRow("word longer than the box") << "select " + QString(80, u'x') + " from tib" << true;
    QTest::newRow("accents, wrapped and typed breaks")
        << "select * from tib where adresa = 'Plzeň' or adresa = 'České Budějovice'\nand prijmeni <> 'Dvořák' or vek > 10"
        << true;
}

// Every character the box hands over leads back to the same character of its own text, and a
// place in a line break to the end of that line.
void TestFailureExplanation::handedOverPlacesMapToBoxText()
{
    QFETCH(QString, text);
    QFETCH(bool, wrapped);
    TMemo* box = Form1->Memo1;
    // The wrap points depend on the width of the box, so the wrapped column holds for this size
    // only.
    QCOMPARE(box->size(), QSize(225, 105));
    box->setPlainText(text);
    // The two texts differ in their breaks: own has the typed ones as single characters, lines has
    // two characters at typed and wrapped breaks alike.
    const QString own = box->toPlainText();
    const QString lines = handedOver(box);
    QCOMPARE(wraps(box), wrapped);
    // With the breaks taken out of both, the text before a place must be equal in each, whether a
    // break was typed or came from wrapping.
    auto unbroken = [](QString t) { return t.remove(u'\r').remove(u'\n'); };
    // In "select *\nfrom tib" the places 0 to 7 map to themselves, place 8 is the carriage return
    // and maps to 8, just after the star, and the f at place 10 maps to 9.
    for (qsizetype k = 0; k < lines.size(); ++k) {
        const int at = box->TextPosition(k);
        // The end of the text is allowed as well: the break handed over after the last line has no
        // character of its own in the box.
        QVERIFY(at >= 0 && at <= own.size());
        QVERIFY2(unbroken(own.left(at)) == unbroken(lines.left(k)), qPrintable(QStringLiteral("place %1").arg(k)));
        // A break may have no counterpart in the box's text, so its characters are not compared.
        // The exact place is checked at the carriage return, except after an empty line, which has
        // no last character to count from.
        const bool lineBreak = lines[k] == u'\r' || lines[k] == u'\n';
        if (!lineBreak)
            QCOMPARE(own[at], lines[k]);
        else if (lines[k] == u'\r' && k > 0 && lines[k - 1] != u'\n')
            QCOMPARE(at, box->TextPosition(k - 1) + 1);  // just after the line's last character
    }
    // Places past the handed-over text stop at the end of the box's text, while -1, meaning no
    // place, stays -1.
    QCOMPARE(box->TextPosition(lines.size() + 3), own.size());
    QCOMPARE(box->TextPosition(-1), -1);
}

void TestFailureExplanation::selectText()
{
    TMemo* box = Form1->Memo1;
    box->setPlainText(QStringLiteral("select *\nform tib"));
    // The first line has 8 characters and its break is at 8, so "form" takes 9 to 12 and the rest
    // starts at 13.
    box->SelectText(9, 4);
    QCOMPARE(box->textCursor().selectedText(), QStringLiteral("form"));
    box->SelectText(13, 50);  // past the end: up to the end
    QCOMPARE(box->textCursor().selectedText(), QStringLiteral(" tib"));
}

// Each row gives a statement, parts the Czech sentence must contain and the text to be marked. The
// engine's place is checked separately, since it can be another word than the one marked.
void TestFailureExplanation::explains_data()
{
    QTest::addColumn<QString>("command");  // O: Otevři on the left box, E: ExecSQL on the right one
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("sentenceParts");
    QTest::addColumn<QString>("marked");  // the box text marked; empty for none
    QTest::addColumn<bool>("wrapped");    // the box must wrap the statement for the case to hold
    // Where the failure places the fault in the query component's text: the text found there;
    // empty where no place is checked.
    QTest::addColumn<QString>("placed");

    QTest::newRow("misspelt from") << "O" << "select * form tib"
                                   << QStringList{"Chyba v zápisu příkazu poblíž slova „form“. Nechtěli jste napsat from?"}
                                   << "form" << false << "form";
    QTest::newRow("misspelt select at the start") << "O" << "slect * from tib"
                                                  << QStringList{"„slect“", "Nechtěli jste napsat select?"} << "slect"
                                                  << false << "";
    // SQL takes "were" for an alias of tib, so the engine stops only at "vek". The explanation has
    // to go back one word to mark the real mistake.
    QTest::newRow("misspelt where, stopped at the next word")
        << "O" << "select * from tib were vek > 30"
        << QStringList{"Chyba v zápisu příkazu poblíž slova „were“. Nechtěli jste napsat where?"} << "were" << false << "vek";
    // The double-quoted constant holds five apostrophes, an odd number. Anything pairing them
    // would take "ordr" for part of a text constant.
    QTest::newRow("after a double-quoted constant") << "O" << "select * from tib where jmeno = \"Petr's 'pes' a 'kočka'\" ordr by vek"
                                                    << QStringList{"„ordr“", "Nechtěli jste napsat order?"} << "ordr"
                                                    << false << "ordr";
    QTest::newRow("after a doubled colon") << "O" << "select * -- v 10::30\nform tib"
                                           << QStringList{"Nechtěli jste napsat from?"} << "form" << false << "form";
    // Five accented letters come before the fault, and each takes two bytes in UTF-8. A place
    // counted in bytes would lie 5 too far to the right of "grup".
    QTest::newRow("after Czech accents")
        << "O" << "select * from tib where adresa = 'České Budějovice'\nand prijmeni = 'Dvořák' grup by vek"
        << QStringList{"Nechtěli jste napsat group?"} << "grup" << false << "grup";
    // The lines handed over have breaks at the wrap points that the box's text lacks, so the
    // fault's place in the query has to be mapped back before marking.
    QTest::newRow("through wrap points")
        << "O" << "select jmeno, prijmeni, adresa, vek, plat from tib where vek > 30 and plat > 1000 ordr by vek"
        << QStringList{"Nechtěli jste napsat order?"} << "ordr" << true << "ordr";
    QTest::newRow("order without by") << "O" << "select * from tib order vek"
                                      << QStringList{"poblíž slova „vek“. Za slovem order chybí by: order by vek."}
                                      << "vek" << false << "vek";
    QTest::newRow("group without by") << "O" << "select adresa, count(*) from tib GROUP adresa"
                                      << QStringList{"Za slovem group chybí by: group by adresa."} << "adresa"
                                      << false << "adresa";
    // "adresa" passes as an alias of prijmeni, so the fault shows only at "vek", one word after
    // the missing comma.
    QTest::newRow("missing comma") << "O" << "select jmeno, prijmeni adresa vek from tib"
                                   << QStringList{"poblíž slova „vek“", "Nechybí mezi názvy sloupců čárka?"} << "vek"
                                   << false << "";
    QTest::newRow("comma too many") << "O" << "select jmeno, from tib"
                                    << QStringList{"Před slovem „from“ je čárka navíc"} << "from" << false << "";
    // The mark goes to the bracket left open, although the statement fails only where it ends.
    QTest::newRow("unclosed bracket") << "O" << "select * from tib where (vek > 30"
                                      << QStringList{"chybí uzavírací závorka"} << "(" << false << "";
    QTest::newRow("ends too early") << "O" << "select * from tib where"
                                    << QStringList{"Příkaz končí dřív, než je hotový"} << "where" << false << "";
    // Only the opening apostrophe is marked, not the text that runs on from it.
    QTest::newRow("unclosed quote") << "O" << "select * from tib where jmeno = 'Petr"
                                    << QStringList{"Chybí uzavírací uvozovka"} << "'" << false << "";
    // A constant the box wraps reaches the engine whole: the fault told is the statement's own.
    QTest::newRow("wrapped text constant and a fault after it")
        << "O" << "select * from tib where adresa = " + LongConstant + " ordr by vek"
        << QStringList{"Chyba v zápisu příkazu poblíž slova „ordr“. Nechtěli jste napsat order?"} << "ordr" << true
        << "ordr";
    QTest::newRow("wrapped text constant in a change to an unknown table")
        << "E" << "insert into tab (jmeno, adresa) values ('Jiří', " + LongConstant + ")"
        << QStringList{"Tabulka „tab“ v databázi není", "tib"} << "tab" << true << "";
    QTest::newRow("unclosed quote over wrap points")
        << "O" << "select * from tib where adresa = 'Nové Město nad Metují a okolí daleko za horami"
        << QStringList{"Chybí uzavírací uvozovka"} << "'" << true << "";
    QTest::newRow("unknown table") << "O" << "select * from tab"
                                   << QStringList{"Tabulka „tab“ v databázi není", "tib"} << "tab" << false << "";
    QTest::newRow("unknown column") << "O" << "select jmneo, vek from tib"
                                    << QStringList{"V tabulce není sloupec „jmneo“. Nechtěli jste napsat jmeno?"}
                                    << "jmneo" << false << "jmneo";
    QTest::newRow("column with an accent") << "O" << "select jméno from tib"
                                           << QStringList{"Nechtěli jste napsat jmeno?"} << "jméno" << false << "";
    // The mark covers the name with its qualifier, while the suggestion gives the column alone.
    QTest::newRow("qualified column") << "O" << "select t.prijmeny from tib t"
                                      << QStringList{"„t.prijmeny“", "Nechtěli jste napsat prijmeni?"} << "t.prijmeny"
                                      << false << "";
    // Without quotes Petr reads as a column name; the sentence has to offer quotes instead of
    // reporting only an unknown column.
    QTest::newRow("text without quotes") << "O" << "select * from tib where jmeno = Petr"
                                         << QStringList{"napište ho do apostrofů: 'Petr'"} << "Petr" << false << "";
    // The colons inside the constant come first, yet the mark must fall on :vek, and the sentence
    // shows the constant with a single colon.
    QTest::newRow("parameter") << "O" << "select * from tib where adresa = '10::30' or vek > :vek"
                               << QStringList{"Dvojtečka v příkazu uvozuje parametr („:vek“)", "'10:30'"} << ":vek"
                               << false << ":vek";
    QTest::newRow("engine's parameter") << "E" << "delete from tib where vek > ?"
                                        << QStringList{"Znak „?“ v příkazu uvozuje parametr"} << "?" << false << "?";
    // The mark starts at the second statement's first word, past the semicolon, the line break and
    // the indent.
    QTest::newRow("two statements") << "O" << "select * from tib;\n  delete from tib"
                                    << QStringList{"najednou lze spustit jen jeden"} << "delete" << false << "delete";
    QTest::newRow("empty box") << "O" << "" << QStringList{"V poli není žádný příkaz SQL."} << "" << false << "";
    QTest::newRow("only a comment") << "E" << "-- nic" << QStringList{"V poli není žádný příkaz SQL."} << "" << false << "";
    // This fails only after the delete has run, because no rows come back. The sentence must
    // therefore say that the change is already made, and nothing is marked.
    QTest::newRow("delete given to Otevři")
        << "O" << "delete from tib where vek < 18"
        << QStringList{"nevrací žádné řádky", "změna už nastala", "tlačítkem ExecSQL"} << "" << false << "";
    QTest::newRow("misspelt delete in the right box") << "E" << "delet from tib"
                                                      << QStringList{"Nechtěli jste napsat delete?"} << "delet" << false << "delet";
}

// Runs the statement through the form's own query, keeps the exception, checks the engine's place
// in the query's text, then has the failure explained and checks the sentence and the mark in the
// box's text.
void TestFailureExplanation::explains()
{
    QFETCH(QString, command);
    QFETCH(QString, text);
    QFETCH(QStringList, sentenceParts);
    QFETCH(QString, marked);
    QFETCH(bool, wrapped);
    QFETCH(QString, placed);
    const bool open = command == u'O';
    TMemo* box = open ? Form1->Memo1 : Form1->Memo2;
    TQuery* query = open ? Form1->Query1 : Form1->Query2;
    box->setPlainText(text);
    // If other fonts or sizes moved the wrap points away, a row meant for wrapping would otherwise
    // pass without testing it.
    QVERIFY(!wrapped || wraps(box));
    // Holds the exception beyond its catch block, so that it can be rethrown for its type and then
    // passed on to be explained.
    std::exception_ptr failure;
    try {
        query->SQL->Clear();
        // Takes the lines as displayed, so a wrapped statement reaches the query in pieces.
        query->SQL->AddStrings(box->Lines());
        open ? query->Open() : query->ExecSQL();
    } catch (...) {
        failure = std::current_exception();
    }
    QVERIFY2(failure, "the statement did not fail");
    if (!placed.isEmpty()) {
        try {
            std::rethrow_exception(failure);
        } catch (const EDatabaseError& error) {
            // Offset counts characters in the query's text, not in the box; the two differ once
            // the box wraps.
            QCOMPARE(query->SQL->Text().mid(error.Offset, placed.size()), placed);
        } catch (...) {
            QFAIL("not the engine's failure");
        }
    }
    const TFailureExplanation e =
        ExplainFailure(*box, failure, open ? TFailedCommand::Otevri : TFailedCommand::ExecSQL);
    for (const QString& part : sentenceParts)
        QVERIFY2(e.Sentence.contains(part), qPrintable(e.Sentence));
    QVERIFY(!e.EngineMessage.isEmpty());
    // A negative Start means no mark and compares as empty text; otherwise Start and Length must
    // cut exactly the marked words out of the box's own text.
    QCOMPARE(e.Start >= 0 ? box->toPlainText().mid(e.Start, e.Length) : QString(), marked);
}

void TestFailureExplanation::otherFailures()
{
    TMemo* box = Form1->Memo2;
    box->setPlainText(QStringLiteral("delete from tib where vek < 18"));

    // ExecSQL before any Otevři: the change is made, then the grid has nothing to run again.
    Form1->Query2->SQL->AddStrings(box->Lines());
    Form1->Query2->ExecSQL();
    std::exception_ptr failure;
    try {
        // Query1 has been given no statement in this test, so running it again must throw; that
        // exception is the one explained.
        Form1->Query1->OpenQueryOnly();
    } catch (...) {
        failure = std::current_exception();
    }
    QVERIFY(failure);
    // The sentence must begin by saying that the right box's command was carried out, or a learner
    // could run the delete a second time.
    TFailureExplanation e = ExplainFailure(*box, failure, TFailedCommand::Refresh);
    QVERIFY2(e.Sentence.startsWith(QStringLiteral("Příkaz z pravého pole se provedl.")), qPrintable(e.Sentence));
    QVERIFY(e.Sentence.contains(QStringLiteral("nebyl otevřen žádný dotaz")));
    QCOMPARE(e.Start, -1);

    // Not the engine's: said in general words, its own text below.
    e = ExplainFailure(*box, std::make_exception_ptr(std::runtime_error("out of memory")), TFailedCommand::ExecSQL);
    // An exception of a foreign type must not be blamed on the statement: the sentence stays
    // general, the exception's own text is kept apart, and nothing is marked.
    QCOMPARE(e.Sentence, QStringLiteral("Při spuštění příkazu nastala neočekávaná chyba."));
    QCOMPARE(e.EngineMessage, QStringLiteral("out of memory"));
    QCOMPARE(e.Start, -1);
}

QUERVO_TEST_MAIN(TestFailureExplanation)
#include "test_failure_explanation.moc"
