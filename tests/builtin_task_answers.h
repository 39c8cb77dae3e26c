#pragma once
// For each built-in task, by its place in the set and its title: another correct answer,
// written differently from the expected statement, and a near miss a learner could plausibly
// write, which the check must refuse. Statements are in the program's dialect (double quotes are
// text constants) and were compared with the expected ones on a fresh sample table tib: queries
// as multisets of rows, and in order where the expected statement sorts; changes by the table
// they leave behind.

struct BuiltInTaskAnswer {
    int Index;
    const char* Title;     // UTF-8, as the set names the task
    const char* Correct;   // gives what the expected statement gives
    const char* NearMiss;  // and what it is not: the mistake in its comment
};

inline constexpr BuiltInTaskAnswer BuiltInTaskAnswers[] = {
    // select
    {0, "Celá tabulka", "select t.* from tib t",
     "select jmeno, prijmeni, adresa, vek from tib"},  // plat left out
    {1, "Jména a příjmení", "select tib.jmeno, tib.prijmeni from tib",
     "select prijmeni, jmeno from tib"},  // columns swapped
    {2, "Příjmení, adresa a věk", "select t.prijmeni, t.adresa, t.vek from tib as t",
     "select prijmeni, vek, adresa from tib"},  // columns in another order

    // where + like
    {3, "Starší 50 let", "select jmeno, prijmeni from tib where vek >= 51",
     "select jmeno, prijmeni from tib where vek >= 50"},  // takes in Eva, who is 50
    {4, "Jména na P", "select jmeno, prijmeni from tib where substr(jmeno, 1, 1) = \"P\"",
     "select jmeno, prijmeni from tib where jmeno like \"P\""},  // % forgotten: no rows
    {5, "Jména P_t", "select jmeno, prijmeni from tib where jmeno like \"P%t\" and length(jmeno) = 3",
     "select jmeno, prijmeni from tib where jmeno like \"P_t%\""},  // takes in Petr and Petra

    // order by
    {6, "Od nejmladšího", "select jmeno, prijmeni, vek from tib order by vek asc, prijmeni desc",
     "select jmeno, prijmeni, vek from tib order by vek desc"},  // the wrong way round
    {7, "Od nejvyššího platu", "select jmeno, prijmeni, plat from tib order by -plat",
     "select jmeno, prijmeni, plat from tib order by plat"},  // desc forgotten
    {8, "Podle jména a věku", "select jmeno, prijmeni, vek from tib order by 1 asc, 3 desc",
     "select jmeno, prijmeni, vek from tib order by jmeno, vek"},  // the same names youngest first

    // as
    {9, "Plat na rok věku", "select prijmeni, plat / vek vysledek from tib",
     "select prijmeni, plat/vek as výsledek from tib"},  // the title with an accent
    {10, "Nadpisy s diakritikou", "select jmeno as \"Jméno\", prijmeni as [Příjmení] from tib",
     "select jmeno as Jméno, prijmeni from tib"},  // the second title forgotten
    {11, "Věk za deset let", "select prijmeni, 10 + vek as za_deset_let from tib",
     "select prijmeni, vek + 10 from tib"},  // no title

    // avg
    {12, "Průměrný věk", "select sum(vek) * 1.0 / count(vek) from tib",
     "select sum(vek) / count(vek) from tib"},  // whole-number division: 42, not 42.425
    {13, "Průměrný plat v Praze", "select avg(t.plat) from tib t where t.adresa like \"Praha\"",
     "select avg(plat) from tib where adresa like \"P%\""},  // every town on P
    {14, "Průměrný věk od 18 let", "select avg(vek) from tib where vek > 17",
     "select avg(vek) from tib where vek > 18"},  // leaves out the two who are 18

    // max
    {15, "Nejvyšší plat", "select plat from tib order by plat desc limit 1",
     "select max(vek) from tib"},  // the wrong column
    {16, "Nejstarší s příjmením na á", "select max(vek) from tib where substr(prijmeni, -1) = \"á\"",
     "select max(vek) from tib where prijmeni like \"%a\""},  // a without the accent: 62, not 66

    // min
    {17, "Nejmladší", "select vek from tib order by vek limit 1",
     "select jmeno, min(vek) from tib"},  // a column too many
    {18, "Nejnižší plat nad 18 let", "select min(plat) from tib where vek >= 19",
     "select min(plat) from tib where vek >= 18"},  // takes in the 18-year-olds

    // between
    {19, "Věk od 50 do 80", "select * from tib where vek >= 50 and vek <= 80",
     "select * from tib where vek > 50 and vek < 80"},  // leaves out 50 and 80
    {20, "Platy od 30 000 do 35 000",
     "select jmeno, prijmeni, plat from tib where not (plat < 30000 or plat > 35000)",
     "select jmeno, prijmeni from tib where plat between 30000 and 35000"},  // plat left out
    {21, "Mladí podle věku", "select jmeno, vek from tib where vek >= 15 and vek <= 25 order by vek, jmeno desc",
     "select jmeno, vek from tib where vek between 15 and 25"},  // not sorted

    // sum
    {22, "Součet platů", "select total(plat) from tib",
     "select sum(plat) from tib where vek >= 18"},  // only the adults
    {23, "Platy v Brně a Ostravě", "select sum(plat) from tib where adresa in (\"Brno\", \"Ostrava\")",
     "select sum(plat) from tib where adresa = \"Brno\" and adresa = \"Ostrava\""},  // and for or: NULL

    // count
    {24, "Vyplněná jména", "select count(*) from tib where jmeno is not null",
     "select count(*) from tib"},  // counts the row without a name
    {25, "Mladší 18 let", "select count(vek) from tib where not vek >= 18",
     "select count(*) from tib where vek <= 18"},  // counts the 18-year-olds
    {26, "Jan a Jana", "select count(*) from tib where substr(jmeno, 1, 3) = \"Jan\"",
     "select count(*) from tib where jmeno = \"Jan\""},  // only Jan

    // distinct
    {27, "Různá jména", "select jmeno from tib group by jmeno",
     "select jmeno from tib"},  // distinct forgotten
    {28, "Počet různých jmen", "select count(*) from (select distinct jmeno from tib where jmeno is not null)",
     "select count(jmeno) from tib"},  // distinct forgotten
    {29, "Města mladších 40 let", "select adresa from tib where vek < 40 group by adresa order by 1",
     "select adresa from tib where vek < 40 order by adresa"},  // Praha twice

    // delete
    {30, "Smazat mladší 15 let", "delete from tib where vek <= 14",
     "delete from tib where vek <= 15"},  // deletes Eva, who is 15, too
    {31, "Smazat Voze a Doze", "delete from tib where jmeno in (\"Voze\", \"Doze\")",
     "delete from tib where jmeno like \"Voze\""},  // Doze forgotten
    {32, "Smazat záznam bez jména", "delete from tib where rowid in (select rowid from tib where jmeno isnull)",
     "delete from tib where jmeno = null"},  // = null is never true: deletes nothing

    // insert
    {33, "Vložit Orvina Brokela", "insert into tib values (\"Orvin\", \"Brokel\", \"Praha\", 30, 1500)",
     "insert into tib values (\"Orvin\", \"Brokel\", 30, \"Praha\", 1500)"},  // values not in the table's order
    {34, "Osoba bez platu", "insert into tib values (\"Ema\", \"Králová\", \"Brno\", 21, null)",
     "insert into tib (jmeno, prijmeni, adresa, vek, plat) values (\"Ema\", \"Králová\", \"Brno\", 21, 0)"},  // 0, not NULL
    {35, "Dvě osoby najednou",
     "insert into tib (prijmeni, jmeno, vek, plat, adresa) select \"Dušek\", \"Jiří\", 44, 36000, \"Kutná Hora\""
     " union all select \"Dušková\", \"Věra\", 42, 34500, \"Kutná Hora\"",
     "insert into tib (jmeno, prijmeni, adresa, vek, plat) values (\"Jiří\", \"Dušek\", \"Kutná Hora\", 44, 36000),"
     " (\"Věra\", \"Dušková\", \"Kutna Hora\", 42, 34500)"},  // Kutna without the accent
};
