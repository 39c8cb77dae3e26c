// The built-in set on the sample table tib. It follows the crib sheet's thirteen topics in
// order, and each task uses only what the topics before it taught. Texts name the columns and
// their order, any sorting and any column title, because the check holds the learner to them.
#include "practice/TaskSet.h"

namespace {

// One row of the table below. Plain pointers to string literals let the whole table be constexpr;
// the QStrings are made only when BuiltInTasks runs. Rows are filled by position and all three
// members have the same type, so swapping two of them still compiles: with text and expected
// exchanged, the learner would be shown the solution as the task.
struct TaskText {
    // Shown in the task list behind the number, so the first row reads "1. Celá tabulka". It has
    // to be short enough for one line of the list and needs no number of its own.
    const char* title;
    // Set as plain text in the practice window, so markup would show as typed. Long texts are
    // split into neighbouring literals that the compiler joins without a separator; each piece but
    // the last therefore ends with a space, or two words would run together.
    const char* text;
    // The statement the learner's answer is compared with: by its result for a query, by the table
    // it leaves for a change. Its limits must agree with the wording of text. "Starší 50 let" is
    // vek > 50 and leaves out a person aged exactly 50, "18 let nebo více" is vek >= 18 and takes
    // in one aged 18, and "od 50 do 80 let včetně" is between, which includes both ends. Changing
    // one side alone would mark correct answers wrong.
    const char* expected;
};

// UTF-8 throughout; text constants in double quotes, as the crib sheet writes them.
constexpr TaskText Tasks[] = {
    // select
    {"Celá tabulka", "Vypište celou tabulku tib: všechny sloupce a všechny řádky.", "select * from tib"},
    {"Jména a příjmení",
     "Vypište jméno a příjmení všech osob v tabulce tib, v tomto pořadí sloupců: jmeno, prijmeni.",
     "select jmeno, prijmeni from tib"},
    {"Příjmení, adresa a věk",
     "Vypište u všech osob příjmení, adresu a věk, v tomto pořadí sloupců: prijmeni, adresa, vek.",
     "select prijmeni, adresa, vek from tib"},

    // where + like
    {"Starší 50 let", "Vypište jména a příjmení (sloupce jmeno, prijmeni) všech, kdo jsou starší 50 let.",
     "select jmeno, prijmeni from tib where vek > 50"},
    {"Jména na P",
     "Vypište jména a příjmení (sloupce jmeno, prijmeni) všech osob, jejichž jméno začíná velkým "
     "písmenem P.",
     "select jmeno, prijmeni from tib where (jmeno like \"P%\")"},
    {"Jména P_t",
     "Vypište jména a příjmení (sloupce jmeno, prijmeni) osob, jejichž jméno má přesně tři znaky: "
     "první je velké P, poslední malé t a prostřední může být jakýkoli.",
     "select jmeno, prijmeni from tib where (jmeno like \"P_t\")"},

    // order by
    {"Od nejmladšího",
     "Vypište jméno, příjmení a věk (sloupce jmeno, prijmeni, vek) všech osob; záznamy seřaďte podle "
     "věku od nejmladšího po nejstaršího.",
     "select jmeno, prijmeni, vek from tib order by vek"},
    {"Od nejvyššího platu",
     "Vypište jméno, příjmení a plat (sloupce jmeno, prijmeni, plat) všech osob; záznamy seřaďte podle "
     "platu od nejvyššího po nejnižší.",
     "select jmeno, prijmeni, plat from tib order by plat desc"},
    {"Podle jména a věku",
     "Vypište jméno, příjmení a věk (sloupce jmeno, prijmeni, vek) všech osob; záznamy seřaďte "
     "vzestupně podle jména a osoby se stejným jménem od nejstaršího po nejmladšího.",
     "select jmeno, prijmeni, vek from tib order by jmeno, vek desc"},

    // as
    {"Plat na rok věku",
     "Vypište u všech osob příjmení a podíl platu a věku (plat/vek). Sloupec s podílem nazvěte "
     "vysledek. Sloupce v pořadí: prijmeni, vysledek.",
     "select prijmeni, plat/vek as vysledek from tib"},
    {"Nadpisy s diakritikou",
     "Vypište jména a příjmení všech osob, v tomto pořadí. Sloupec se jménem nazvěte Jméno a sloupec "
     "s příjmením Příjmení (s diakritikou).",
     "select jmeno as Jméno, prijmeni as Příjmení from tib"},
    {"Věk za deset let",
     "Vypište u všech osob příjmení a věk, kterého dosáhnou za deset let. Sloupec s tímto věkem "
     "nazvěte za_deset_let. Sloupce v pořadí: prijmeni, za_deset_let.",
     "select prijmeni, vek + 10 as za_deset_let from tib"},

    // avg
    {"Průměrný věk", "Zjistěte průměrný věk všech osob v tabulce (jediné číslo).", "select avg (vek) from tib"},
    {"Průměrný plat v Praze",
     "Zjistěte průměrný plat osob, které bydlí v Praze (ve sloupci adresa mají Praha).",
     "select avg (plat) from tib where adresa = \"Praha\""},
    {"Průměrný věk od 18 let", "Zjistěte průměrný věk osob, kterým je 18 let nebo více.",
     "select avg (vek) from tib where vek >= 18"},

    // max
    {"Nejvyšší plat", "Zjistěte nejvyšší plat v tabulce (jediné číslo).", "select max (plat) from tib"},
    {"Nejstarší s příjmením na á",
     "Zjistěte nejvyšší věk mezi osobami, jejichž příjmení končí písmenem á (tedy á s čárkou, ne a).",
     "select max (vek) from tib where prijmeni like \"%á\""},

    // min
    {"Nejmladší", "Zjistěte věk nejmladší osoby v tabulce (jediné číslo).", "select min (vek) from tib"},
    {"Nejnižší plat nad 18 let",
     "Zjistěte nejnižší plat mezi osobami staršími 18 let (osmnáctiletí se nepočítají).",
     "select min (plat) from tib where vek > 18"},

    // between
    {"Věk od 50 do 80", "Vypište celé záznamy (všechny sloupce) osob ve věku od 50 do 80 let včetně.",
     "select * from tib where vek between 50 and 80"},
    {"Platy od 30 000 do 35 000",
     "Vypište jména, příjmení a platy (sloupce jmeno, prijmeni, plat) osob, jejichž plat je od 30 000 "
     "do 35 000 včetně.",
     "select jmeno, prijmeni, plat from tib where plat between 30000 and 35000"},
    {"Mladí podle věku",
     "Vypište jméno a věk (sloupce jmeno, vek) osob ve věku od 15 do 25 let včetně; záznamy seřaďte "
     "podle věku od nejmladšího.",
     "select jmeno, vek from tib where vek between 15 and 25 order by vek"},

    // sum
    {"Součet platů", "Zjistěte součet platů všech osob v tabulce (jediné číslo).", "select sum (plat) from tib"},
    {"Platy v Brně a Ostravě",
     "Zjistěte, kolik dohromady vydělávají osoby z Brna a z Ostravy (součet platů osob, jejichž adresa "
     "je Brno nebo Ostrava).",
     "select sum (plat) from tib where (adresa = \"Brno\") or (adresa = \"Ostrava\")"},

    // count
    {"Vyplněná jména",
     "Zjistěte, u kolika osob je vyplněné jméno (počet vyplněných záznamů ve sloupci jmeno).",
     "select count (jmeno) from tib"},
    {"Mladší 18 let", "Zjistěte, kolik osob je mladších 18 let.", "select count (*) from tib where vek < 18"},
    {"Jan a Jana", "Zjistěte, kolik osob má jméno začínající na Jan (počítají se tedy Jan i Jana).",
     "select count (*) from tib where jmeno like \"Jan%\""},

    // distinct
    {"Různá jména",
     "Vypište všechna různá jména ze sloupce jmeno, každé jen jednou. Také chybějící jméno (NULL) se "
     "ve výsledku objeví jednou.",
     "select distinct (jmeno) from tib"},
    {"Počet různých jmen",
     "Zjistěte, kolik různých jmen je ve sloupci jmeno (chybějící jméno se nepočítá; adam a Adam jsou "
     "dvě různá jména).",
     "select count (distinct (jmeno)) from tib"},
    {"Města mladších 40 let",
     "Vypište města (sloupec adresa), ve kterých bydlí osoby mladší 40 let, každé jen jednou; města "
     "seřaďte vzestupně.",
     "select distinct adresa from tib where vek < 40 order by adresa"},

    // delete
    {"Smazat mladší 15 let", "Smažte z tabulky všechny osoby mladší 15 let.", "delete from tib where vek < 15"},
    {"Smazat Voze a Doze", "Smažte z tabulky záznamy osob se jménem Voze nebo Doze.",
     "delete from tib where (jmeno like \"Voze\") or (jmeno like \"Doze\")"},
    {"Smazat záznam bez jména", "Smažte z tabulky záznamy, které nemají vyplněné jméno.",
     "delete from tib where jmeno is null"},

    // insert
    {"Vložit Orvina Brokela",
     "Vložte do tabulky osobu se jménem Orvin, příjmením Brokel, adresou Praha, věkem 30 a platem 1500.",
     "insert into tib (jmeno, prijmeni, vek, adresa, plat) values (\"Orvin\", \"Brokel\", 30, \"Praha\", 1500)"},
    {"Osoba bez platu",
     "Vložte do tabulky osobu jménem Ema Králová, adresa Brno, věk 21; plat nechte nevyplněný (NULL).",
     "insert into tib (jmeno, prijmeni, adresa, vek) values (\"Ema\", \"Králová\", \"Brno\", 21)"},
    {"Dvě osoby najednou",
     "Vložte jedním příkazem dvě osoby: Jiří Dušek, Kutná Hora, 44 let, plat 36 000, a Věra Dušková, "
     "Kutná Hora, 42 let, plat 34 500.",
     "insert into tib (jmeno, prijmeni, adresa, vek, plat) values (\"Jiří\", \"Dušek\", \"Kutná Hora\", 44, "
     "36000), (\"Věra\", \"Dušková\", \"Kutná Hora\", 42, 34500)"},
};

}  // namespace

// Builds a new set on each call, so a caller may change or move its copy freely. The rows keep
// their order, and their position is what the practice window works with: it becomes the number in
// the list, the index passed to Progress and the key of a change task's first snapshot. The 36
// rows give numbers 1 to 36, and the first delete task, at index 30, is number 31. Inserting a row
// in the middle shifts the numbers of all that follow.
TaskSet BuiltInTasks()
{
    TaskSet set;
    // The practice window does not show Id; it passes the whole set to Progress, while Name is the
    // part meant for the learner.
    set.Id = QStringLiteral("vestavene");
    // Not empty, so LoadTasks adds it to the window's caption after a dash.
    set.Name = QStringLiteral("Úlohy k tabulce tib");
    // The decoding must match the encoding of the literals. "á" takes two bytes in UTF-8; read as
    // Latin-1 it would become two characters, which would garble the texts and also change the
    // pattern "%á" in an expected statement, so that it looked for a different ending. The three
    // values are given in the order title, text, expected, the same as in TaskText.
    for (const TaskText& t : Tasks)
        set.Tasks.append({QString::fromUtf8(t.title), QString::fromUtf8(t.text), QString::fromUtf8(t.expected)});
    // No faults are added here; any that the window reports for this set come from LoadTasks
    // checking the solutions against the database.
    return set;
}
