/*
 * Turns a caught failure into a Czech sentence for the learner and a range to mark in the
 * statement box. ExplainFailure rethrows the exception to learn its type, rebuilds the statement
 * from the box's lines and hands it with the error to explainDatabaseError, which picks an
 * explainer by the error's kind. The explainers fill one result passed by reference: a sentence,
 * sometimes with a hint appended, and a mark. The error's offsets are looked up in the rebuilt
 * text, so the box must still hold the statement that failed. A failed refresh takes its own path
 * and marks nothing.
 */
#include "practice/FailureExplanation.h"
#include "practice/NearWords.h"
#include "db/DB.h"
#include "db/DBTables.h"
#include "sql/SqlTokens.h"
#include "toolkit/StdCtrls.h"
#include <algorithm>
#include <optional>

namespace {

using SqlText::Token;

// The statement as the engine got it from the box (its lines, each followed by CR LF)
// split into tokens, and the way back from a place in it to the box's own text.
struct HandedOver {
    explicit HandedOver(const TMemo& box) : box(box)
    {
        // The last line gets its CR LF too. With the lines "select *" and "from tib", from starts
        // at 8 + 2 = 10; another line end here would shift the places on later lines.
        for (const QString& line : box.Lines())
            text += line + QStringLiteral("\r\n");
        tokens = SqlText::Tokenize(text);
    }
    // Held by reference, so this object must not outlive the box.
    const TMemo& box;
    QString text;
    std::vector<Token> tokens;

    // The token the place falls in (or starts at), as an index; -1 if none.
    int tokenAt(qsizetype place) const
    {
        // An empty token counts as one character long, or a place at its start would never match.
        for (size_t i = 0; i < tokens.size(); ++i)
            if (place >= tokens[i].pos && place < tokens[i].pos + std::max<qsizetype>(tokens[i].len, 1))
                return int(i);
        return -1;
    }
    // Needs a valid index: unlike isWord and markToken it does not accept -1.
    QString textOf(int token) const { return tokens[token].text(text).toString(); }
    bool isWord(int token) const
    {
        // The test for -1 comes first, so callers may pass at - 1 even when at is 0.
        return token >= 0 && (tokens[token].kind == Token::Word || tokens[token].kind == Token::QuotedName);
    }
    // Marks the handed-over characters from..end in the box; nothing for no place (-1).
    void mark(TFailureExplanation& e, qsizetype from, qsizetype end) const
    {
        if (from < 0)
            return;
        // Places in the rebuilt text differ from those in the box, so both ends are translated
        // separately. If they come out equal, one character is still marked.
        e.Start = box.TextPosition(from);
        e.Length = std::max(box.TextPosition(end) - e.Start, 1);
    }
    void markToken(TFailureExplanation& e, int token) const
    {
        // For -1 the range already in e stays as it was.
        if (token >= 0)
            mark(e, tokens[token].pos, tokens[token].pos + tokens[token].len);
    }
};

// Keywords a beginner writes most, for telling a misspelt one.
const char* const Keywords[] = {"select", "from",   "where",   "order",  "group",  "having", "insert",
                                "into",   "values", "delete",  "update", "set",    "and",    "like",
                                "between", "distinct", "desc", "asc",    "null",   "not"};

// Short words of SQL too: none of these is a column's name in a beginner's statement.
const char* const ShortKeywords[] = {"as", "by", "or", "in", "is", "on", "join", "limit", "table", "create", "drop"};

bool isKeyword(const QString& word)
{
    auto same = [&](const char* k) { return word.compare(QLatin1String(k), Qt::CaseInsensitive) == 0; };
    return std::any_of(std::begin(Keywords), std::end(Keywords), same)
           || std::any_of(std::begin(ShortKeywords), std::end(ShortKeywords), same);
}

// Words that end the list of tables after from.
bool endsTableList(const QString& text, const Token& t)
{
    // With on in the list, a comma in a join's condition does not bring in another table.
    return t.isWordAmong(text, {"where", "group", "order", "having", "limit", "on", "union", "except", "intersect"});
}

QStringList keywordList()
{
    QStringList list;
    // The short keywords are left out: at one slip, words that short would match far too much, as
    // "is" and "in" do.
    for (const char* k : Keywords)
        list << QString::fromLatin1(k);
    return list;
}

// The keyword a word is a slip of; words of one or two letters are too short to tell.
std::optional<QString> misspeltKeyword(const QString& word)
{
    // A correct keyword has to be turned away here: NearestWord skips only an identical spelling,
    // so SELECT would be answered with "select".
    if (word.size() < 3 || isKeyword(word))
        return std::nullopt;
    return NearestWord(word, keywordList(), true);
}

// The tables the statement names: after from (with its commas), join, into and update.
QStringList tablesNamed(const HandedOver& s)
{
    QStringList tables;
    // expectTable means the next token may be a table's name; tableList means a comma may bring
    // another. In "from tib t, knihy where", from sets both, tib is taken and clears the first,
    // the alias t is passed over, the comma sets it again, knihy is taken, and where ends the
    // list.
    bool expectTable = false;
    bool tableList = false;
    for (const Token& t : s.tokens) {
        if (t.is(s.text, "from") || t.is(s.text, "join") || t.is(s.text, "into") || t.is(s.text, "update")) {
            expectTable = true;
            tableList = t.is(s.text, "from");
            // Skips the last line of the loop, which would clear expectTable before the name is
            // reached.
            continue;
        }
        if (expectTable && (t.kind == Token::Word || t.kind == Token::QuotedName))
            tables << SqlText::NameOf(s.text, t);
        else if (tableList && t.is(s.text, ","))
            tableList = expectTable = true;
        else if (endsTableList(s.text, t))
            tableList = false;
        // The expectation lasts for one token, unless that token is the comma that has just
        // renewed it.
        expectTable = expectTable && t.is(s.text, ",");
    }
    return tables;
}

// A short piece of the statement for a sentence: long ones end in an ellipsis.
QString shortened(const QString& text)
{
    constexpr int Most = 30;
    // A text of 31 characters becomes 29 and the ellipsis, so the result never exceeds 30.
    return text.size() <= Most ? text : text.left(Most - 1) + u'…';
}

QString quoted(const QString& text)
{
    return QStringLiteral("„%1“").arg(shortened(text));
}

// The first opening bracket that nothing closes, as a token index; -1 if all are closed.
int unclosedBracket(const HandedOver& s)
{
    // Works as a stack: a closing bracket removes the latest open one, and a surplus closing one
    // is ignored. In "((a)" the second bracket is removed and the first, at index 0, is returned.
    std::vector<int> open;
    for (size_t i = 0; i < s.tokens.size(); ++i) {
        if (s.tokens[i].is(s.text, "("))
            open.push_back(int(i));
        else if (s.tokens[i].is(s.text, ")") && !open.empty())
            open.pop_back();
    }
    return open.empty() ? -1 : open.front();
}

void explainSyntax(const HandedOver& s, QString near, qsizetype offset, TFailureExplanation& e)
{
    // The general sentence and its mark are set first; after that at most one hint is added, the
    // first that fits, so the order of the tests below decides which one the learner sees.
    const int at = s.tokenAt(offset);
    if (near.isEmpty() && at >= 0)
        near = s.textOf(at);
    // Without a token the sentence speaks of a word.
    const Token::Kind kind = at >= 0 ? s.tokens[at].kind : Token::Word;
    if (kind == Token::Symbol)
        e.Sentence = QStringLiteral("Chyba v zápisu příkazu poblíž znaku %1.").arg(quoted(near));
    else if (kind == Token::Word || kind == Token::QuotedName)
        e.Sentence = QStringLiteral("Chyba v zápisu příkazu poblíž slova %1.").arg(quoted(near));
    else
        e.Sentence = QStringLiteral("Chyba v zápisu příkazu poblíž %1.").arg(quoted(near));
    s.markToken(e, at);
    // The hints compare the token with its neighbours, so they need its index.
    if (at < 0)
        return;
    // "order vek": the by is forgotten.
    if (at >= 1 && s.tokens[at - 1].isWordAmong(s.text, {"order", "group"}) && !s.tokens[at].is(s.text, "by")) {
        // Lower case makes the advice read the same however it was typed: "ORDER vek" gives "order
        // by vek".
        const QString keyword = s.textOf(at - 1).toLower();
        e.Sentence += QStringLiteral(" Za slovem %1 chybí by: %1 by %2.").arg(keyword, shortened(s.textOf(at)));
        return;
    }
    // The word the engine stopped at, or the one before it, may be a misspelt keyword: "were
    // vek" stops at vek.
    for (int candidate : {at, at - 1}) {
        // isWord also rejects the -1 that at - 1 gives for the first token. Quoted names are
        // passed over, as a keyword is not written in quotes.
        if (!s.isWord(candidate) || s.tokens[candidate].kind != Token::Word)
            continue;
        if (const auto keyword = misspeltKeyword(s.textOf(candidate))) {
            // The sentence names the word that is marked.
            if (candidate != at)
                e.Sentence = QStringLiteral("Chyba v zápisu příkazu poblíž slova %1.").arg(quoted(s.textOf(candidate)));
            // Appended after the sentence may have been replaced; the other way round the hint
            // would be lost.
            e.Sentence += QStringLiteral(" Nechtěli jste napsat %1?").arg(*keyword);
            s.markToken(e, candidate);
            return;
        }
    }
    const QString word = s.textOf(at);
    // Three names in a row are needed because two are valid: in "select jmeno prijmeni vek"
    // prijmeni reads as an alias, and vek is the first word that cannot follow. The keyword tests
    // keep "select jmeno prijmeni" from counting as three names.
    if (at >= 2 && s.isWord(at) && s.isWord(at - 1) && s.isWord(at - 2) && !isKeyword(word)
        && !isKeyword(s.textOf(at - 1)) && !isKeyword(s.textOf(at - 2))) {
        e.Sentence += QStringLiteral(" Nechybí mezi názvy sloupců čárka? Bez ní se druhý název bere jako nový název"
                                     " (alias) prvního sloupce.");
    } else if (at >= 1 && s.tokens[at - 1].is(s.text, ",") && isKeyword(word)) {
        // For example "select jmeno, from tib", stopped at from.
        e.Sentence += QStringLiteral(" Před slovem %1 je čárka navíc, nebo za ní chybí název sloupce.").arg(quoted(word));
    } else if (const int bracket = unclosedBracket(s); bracket >= 0 && bracket < at) {
        // Reached only if the bracket opens before the stop, as in "select count(jmeno from tib":
        // the bracket is token 2 and from is token 4. One opened later cannot have caused the
        // error.
        e.Sentence += QStringLiteral(" Nechybí uzavírací závorka?");
    }
}

void explainIncomplete(const HandedOver& s, TFailureExplanation& e)
{
    // Tested first because an open bracket can be pointed at exactly, while the general sentence
    // only guesses at what is missing.
    if (const int bracket = unclosedBracket(s); bracket >= 0) {
        e.Sentence = QStringLiteral("Příkaz končí dřív, než je hotový: chybí uzavírací závorka k označené závorce.");
        s.markToken(e, bracket);
        return;
    }
    e.Sentence = QStringLiteral("Příkaz končí dřív, než je hotový: za posledním slovem ještě něco chybí, například"
                                " podmínka za where nebo hodnota za znaménkem porovnání.");
    // What is missing lies past the end, so the last token is marked in its place.
    if (!s.tokens.empty())
        s.markToken(e, int(s.tokens.size()) - 1);
}

void explainUnrecognized(const HandedOver& s, const EDatabaseError& error, TFailureExplanation& e)
{
    if (error.Kind == TErrorKind::UnclosedQuote) {
        e.Sentence = QStringLiteral("Chybí uzavírací uvozovka: text, který začíná označenou uvozovkou, není uzavřen.");
    } else {
        // The character comes from the error if it carries one, otherwise from the statement at
        // the error's place.
        const QString character = error.Name.isEmpty() ? s.text.mid(error.Offset, 1) : error.Name.left(1);
        e.Sentence = QStringLiteral("Příkaz obsahuje znak %1, se kterým si databáze neví rady.").arg(quoted(character));
    }
    // Marks a single character and not a token, so an unclosed text is shown by its opening quote
    // alone.
    s.mark(e, error.Offset, error.Offset + 1);
}

void explainNoTable(const HandedOver& s, const QString& name, TFailureExplanation& e)
{
    e.Sentence = QStringLiteral("Tabulka %1 v databázi není. Zkontrolujte, jak je její název napsán;"
                                " ukázková tabulka se jmenuje tib.")
                     .arg(quoted(name));
    // The part after the last dot, or the whole name if it has none: "main.knihy" is looked for as
    // "knihy".
    const QString bare = name.section(u'.', -1);
    // The table is found by name, not by the error's offset, and the first word that matches is
    // marked. If none does, the sentence stands without a mark.
    for (size_t i = 0; i < s.tokens.size(); ++i)
        if (s.isWord(int(i)) && SqlText::NameOf(s.text, s.tokens[i]).compare(bare, Qt::CaseInsensitive) == 0) {
            s.markToken(e, int(i));
            break;
        }
}

void explainNoColumn(const HandedOver& s, const QString& name, qsizetype offset, const TColumnsOf& columnsOf,
                     TFailureExplanation& e)
{
    e.Sentence = QStringLiteral("V tabulce není sloupec %1.").arg(quoted(name));
    const int at = s.tokenAt(offset);
    if (at >= 0) {
        // A qualified name (t.jmeno) is marked whole.
        qsizetype end = s.tokens[at].pos + s.tokens[at].len;
        // Steps over pairs of a dot and a name, so for "t.jmeno" the end moves from t to the end
        // of jmeno. The bound on i + 1 is tested before either token is read.
        for (size_t i = at + 1; i + 1 < s.tokens.size() && s.tokens[i].is(s.text, ".") && s.isWord(int(i + 1)); i += 2)
            end = s.tokens[i + 1].pos + s.tokens[i + 1].len;
        s.mark(e, s.tokens[at].pos, end);
    }
    // The columns to compare with carry no table prefix, so the typed name must lose its own.
    const QString bare = name.section(u'.', -1);
    QStringList columns;
    // Calling an empty std::function would throw; without one there are simply no names to
    // suggest.
    if (columnsOf)
        for (const QString& table : tablesNamed(s))
            columns += columnsOf(table);
    // A near column wins over the advice on apostrophes: "jmneo" is one swap from "jmeno". The
    // advice is given only when nothing is near and a comparison sign stands just before the name.
    if (const auto column = NearestWord(bare, columns)) {
        e.Sentence += QStringLiteral(" Nechtěli jste napsat %1?").arg(*column);
    } else if (at >= 1 && s.tokens[at - 1].kind == Token::Symbol
               && QStringLiteral("=<>").contains(s.text[s.tokens[at - 1].pos])) {
        // where jmeno = Petr: a text written without quotes reads as a column's name.
        e.Sentence += QStringLiteral(" Pokud jde o text, a ne o název sloupce, napište ho do apostrofů: '%1'.").arg(bare);
    }
}

// The sentences for a failure on the way to the database or at its end (a server's, or the
// program's own stop), where nothing in the statement is at fault.
std::optional<QString> stoppedOrCutOff(TErrorKind kind)
{
    // An empty result means the kind is not one of these and the caller goes on to explain the
    // statement itself.
    switch (kind) {
    case TErrorKind::ConnectionLost:
        return QStringLiteral("Spojení s databázovým serverem se přerušilo, a příkaz proto nemusel doběhnout."
                              " Další příkaz se k serveru připojí znovu.");
    case TErrorKind::ServerRestarted:
        return QStringLiteral("Databázový server se restartuje, a proto příkaz nedoběhl. Chvíli počkejte a spusťte"
                              " příkaz znovu; další příkaz se k serveru připojí znovu.");
    // This sentence and the next promise that no change remains, so they hold only while a stopped
    // command is undone as a whole. The one for a lost connection makes no such promise.
    case TErrorKind::StoppedByTimeLimit:
        return QStringLiteral("Příkaz běžel déle, než dovoluje časový limit, a proto byl zastaven. Pokud měnil data,"
                              " žádná z jeho změn neplatí. Zkuste příkaz zjednodušit nebo omezit řádky, se kterými"
                              " pracuje.");
    case TErrorKind::StoppedByUser:
        return QStringLiteral("Příkaz jste zastavili dřív, než doběhl. Pokud měnil data, žádná z jeho změn neplatí.");
    case TErrorKind::LockWait:
        return QStringLiteral("Příkaz čekal na řádky, se kterými právě pracuje jiný uživatel databáze (jeho transakce"
                              " ještě neskončila), a čekání vypršelo. Spusťte příkaz znovu, až jiný uživatel svou"
                              " transakci ukončí.");
    default:
        return std::nullopt;
    }
}

void explainDatabaseError(const HandedOver& s, const EDatabaseError& error, TFailedCommand command,
                          const TColumnsOf& columnsOf, TFailureExplanation& e)
{
    // Returns before any mark is set, so the learner is not sent looking for a fault in the
    // statement.
    if (const auto sentence = stoppedOrCutOff(error.Kind)) {
        e.Sentence = *sentence;
        return;
    }
    switch (error.Kind) {
    case TErrorKind::Syntax:
        explainSyntax(s, error.Name, error.Offset, e);
        return;
    case TErrorKind::Incomplete:
        explainIncomplete(s, e);
        return;
    case TErrorKind::UnclosedQuote:
    case TErrorKind::UnknownCharacter:
        explainUnrecognized(s, error, e);
        return;
    case TErrorKind::NoSuchTable:
        explainNoTable(s, error.Name, e);
        return;
    case TErrorKind::NoSuchColumn:
        explainNoColumn(s, error.Name, error.Offset, columnsOf, e);
        return;
    case TErrorKind::Parameter:
        // A parameter of the query's own (:name) carries its name; the engine's forms (?, $1 …)
        // are found at their place.
        if (!error.Name.isEmpty()) {
            e.Sentence = QStringLiteral("Dvojtečka v příkazu uvozuje parametr (%1) a parametry tu hodnotu nedostanou."
                                        " Čas nebo jiný text s dvojtečkou napište do apostrofů, například '10:30'.")
                             .arg(quoted(u':' + error.Name));
            // The extra 1 is the colon: in "10:30" the name is "30" and three characters, ":30",
            // are marked.
            s.mark(e, error.Offset, error.Offset + 1 + error.Name.size());
        } else {
            const int at = s.tokenAt(error.Offset);
            e.Sentence = QStringLiteral("Znak %1 v příkazu uvozuje parametr a parametry tu hodnotu nedostanou. Pokud"
                                        " jde o text, napište ho do apostrofů.")
                             .arg(quoted(at >= 0 ? s.textOf(at) : QStringLiteral("?")));
            s.markToken(e, at);
        }
        return;
    case TErrorKind::MultipleStatements:
        e.Sentence = QStringLiteral("V poli je víc než jeden příkaz a najednou lze spustit jen jeden. Druhý příkaz"
                                    " (jeho začátek je označen) spusťte zvlášť.");
        s.markToken(e, s.tokenAt(error.Offset));
        return;
    case TErrorKind::NoStatement:
        e.Sentence = QStringLiteral("V poli není žádný příkaz SQL. Napište příkaz a spusťte ho znovu.");
        return;
    case TErrorKind::NotAQuery:
        // The advice to use the other box suits only the left one; for the other commands the
        // general sentence at the end is used.
        if (command != TFailedCommand::Otevri)
            break;
        e.Sentence = QStringLiteral("Příkaz se provedl, ale nevrací žádné řádky, které by tabulka nahoře mohla ukázat."
                                    " Pokud měnil data, změna už nastala. Příkazy, které mění data (delete, insert,"
                                    " update), pište do pravého pole a spouštějte tlačítkem ExecSQL.");
        return;
    default:
        break;
    }
    // Reached by kinds without a case of their own and by NotAQuery outside Otevri. It refers to
    // the engine's message below, so EngineMessage has to be shown with it.
    e.Sentence = QStringLiteral("Databáze příkaz nepřijala nebo ho nedokázala provést. Její vlastní popis chyby"
                                " (anglicky) je uveden níže.");
    s.markToken(e, s.tokenAt(error.Offset));
}

TFailureExplanation explainRefresh(const TMemo& box, const EDatabaseError& error, const TColumnsOf& columnsOf)
{
    TFailureExplanation e;
    e.EngineMessage = error.Message;
    // Here this kind means that no query has been opened yet, not that the box is empty.
    if (error.Kind == TErrorKind::NoStatement) {
        e.Sentence = QStringLiteral("Příkaz z pravého pole se provedl. Tabulka nahoře ale zůstává prázdná, protože"
                                    " tlačítkem Otevři zatím nebyl otevřen žádný dotaz.");
    } else if (error.Kind == TErrorKind::NotRunAgain) {
        e.Sentence = QStringLiteral("Příkaz z pravého pole se provedl. Naposledy otevřený příkaz z levého pole ale"
                                    " nevrací řádky, a proto se znovu nespouští; tabulka nahoře zůstává prázdná.");
    } else {
        // The query that ran again is the one last opened, which the left box may no longer
        // show: nothing is marked.
        TFailureExplanation inner;
        // Only the sentence is taken from inner; its range is dropped with it.
        explainDatabaseError(HandedOver(box), error, TFailedCommand::Refresh, columnsOf, inner);
        e.Sentence = QStringLiteral("Příkaz z pravého pole se provedl, ale naposledy otevřený dotaz se znovu spustit"
                                    " nepodařilo. ")
                     + inner.Sentence;
    }
    return e;
}

}  // namespace

QStringList EngineColumnsOf(const QString& table)
{
    // The name is put in square brackets below, and a closing one inside it would end the quoting
    // early.
    if (table.contains(u']'))
        return {};
    TQuery query;
    // With limit 0 no rows are fetched, yet the opened query still knows its columns.
    query.SQL->Add(QStringLiteral("select * from [%1] limit 0").arg(table));
    QStringList columns;
    // ExplainFailure gets here from inside its own catch block, where its other handlers no longer
    // apply: an error let out would reach its caller in place of the explanation.
    try {
        query.Open();
        for (int i = 0; i < query.FieldCount(); ++i)
            columns << query.Fields(i).FieldName;
    } catch (const EDatabaseError&) {
        return {};  // no such table (or none the engine can read)
    }
    return columns;
}

QString FailureText(const QString& lead, const Exception& failure)
{
    // The three texts go in with one call of arg, so a "%2" inside lead or the message is not
    // taken for a placeholder.
    return QStringLiteral("%1 %2\nHlášení databáze: %3").arg(lead, FailureSentence(failure), failure.Message);
}

TFailureExplanation ExplainFailure(const TMemo& box, std::exception_ptr failure, TFailedCommand command,
                                   const TColumnsOf& columnsOf)
{
    TFailureExplanation e;
    try {
        // Rethrowing is the way to get at the type behind an exception_ptr. It must not be null,
        // as rethrowing a null one is undefined.
        std::rethrow_exception(failure);
    } catch (const EDatabaseError& error) {
        // Decided before the box is read as the failed statement, since what failed here is the
        // query opened last.
        if (command == TFailedCommand::Refresh)
            return explainRefresh(box, error, columnsOf);
        const HandedOver statement(box);
        e.EngineMessage = error.Message;
        explainDatabaseError(statement, error, command, columnsOf, e);
    } catch (const std::exception& other) {
        e.Sentence = QStringLiteral("Při spuštění příkazu nastala neočekávaná chyba.");
        e.EngineMessage = QString::fromUtf8(other.what());
    } catch (...) {
        // Something that is not an exception class has no message, so EngineMessage stays empty.
        e.Sentence = QStringLiteral("Při spuštění příkazu nastala neočekávaná chyba.");
    }
    return e;
}
