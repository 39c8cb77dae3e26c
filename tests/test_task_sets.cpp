// The practice tasks and the learner's progress: teachers' task files and their faults, the
// built-in set's shape and its statements on the sample table, and progress kept between runs.
#include "db/sqlite/SqliteEngine.h"
#include "TestFolder.h"
#include "builtin_task_answers.h"
#include "db/Session.h"
#include "db/sqlite/Statement.h"
#include "practice/Progress.h"
#include "practice/TaskSet.h"
#include "sql/SqlText.h"
#include "sql/SqlTokens.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <sqlite3.h>
#include <sys/resource.h>

namespace {

// The crib sheet's topics in order, each by the keyword its tasks practise.
const char* const TopicKeywords[] = {"select", "where", "order", "as",    "avg",    "max",   "min",
                                     "between", "sum", "count", "distinct", "delete", "insert"};
// The last two topics, delete and insert, are the ones that change data; builtInShape counts back
// from this number to find them, so a new keyword must go before them.
constexpr int TopicCount = int(std::size(TopicKeywords));

// A task's topic: the last one whose keyword the expected statement uses, since each task
// builds only on the topics before it.
int topicOf(const QString& sql)
{
    // Stays -1 when no keyword is found, which builtInShape refuses before it uses the topic as an
    // index.
    int topic = -1;
    // The highest topic wins wherever its keyword stands: "select jmeno from tib where vek > 50
    // order by vek" has topics 0, 1 and 2, and so counts as 2, order.
    for (const SqlText::Token& t : SqlText::Tokenize(sql))
        for (int i = 0; i < TopicCount; ++i)
            if (t.kind == SqlText::Token::Word && t.is(sql, TopicKeywords[i]))
                topic = std::max(topic, i);
    return topic;
}

// Returns the full path for the reader under test. A failed or short write ends the whole run,
// since a test on a half-written file would prove nothing. The file is closed on return, so its
// bytes are there before anyone reads them.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

QStringList titles(const TaskSet& set)
{
    QStringList list;
    for (const PracticeTask& task : set.Tasks)
        list << task.Title;
    return list;
}

// A file that cannot be opened gives a marker text, not empty bytes, so a comparison can tell it
// from an empty file.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// With the default id every call describes the same set, so progress saved through one copy is
// found through another. The progress tests never run the statements; they need them only to tell
// the tasks apart.
TaskSet threeTasks(const QString& id = QStringLiteral("sada"))
{
    TaskSet set;
    set.Id = id;
    set.Tasks = {{"A", "a", "select jmeno from tib"}, {"B", "b", "select vek from tib where vek > 50"},
                 {"C", "c", "delete from tib where vek < 15"}};
    return set;
}

}  // namespace

// The slots fall into three groups: the reading of task files, the built-in set, and progress.
// File tests write into a temporary folder of their own and compare complete fault texts, so the
// wording and the line numbers are part of what is checked. Tests that run statements load the
// sample table into a fresh TestFolder. Progress tests mostly share the default file, which init()
// clears before each test and each data row, and they make a new Progress object wherever
// something must come from the disk.
class TestTaskSets : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void fileFormat();
    void fileFaults_data();
    void fileFaults();
    void unreadableFiles_data();
    void unreadableFiles();
    void fileIdIsCanonicalPath();
    void fileWithoutReadPermission();
    void exampleFile();
    void isChange_data();
    void isChange();

    void builtInShape();
    void builtInStatementsRun_data();
    void builtInStatementsRun();
    void answerTableNamesBuiltInTasks();

    void progressSavedAndLoaded();
    void untouchedProgressWritesNothing();
    void progressFollowsTasksNotPlaces();
    void corruptProgressFile_data();
    void corruptProgressFile();
    void unwritableProgressFile();
    void saveKeepsOtherRunsSets();
    void saveMergesWithWhatTheFileHoldsNow();
    void racingRunsLoseNoSolvedTask();
    void progressFileThatIsALink();
    void fullDiskKeepsTheOldFile();
};

void TestTaskSets::initTestCase()
{
    // Must come before anything asks for the default file: init() deletes that file's whole
    // folder, and without the test mode it would be the user's own.
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(!Progress::DefaultFile().isEmpty());
}

// The folder goes as a whole, with copies and lock files in it. It does not exist when a test
// begins, which untouchedProgressWritesNothing relies on and which makes others create it
// themselves.
void TestTaskSets::init()
{
    // The test mode's own data folder, so that each test finds none.
    QDir(QFileInfo(Progress::DefaultFile()).absolutePath()).removeRecursively();
}

void TestTaskSets::cleanupTestCase()
{
    // Clears away what the last test wrote.
    init();
}

void TestTaskSets::fileFormat()
{
    // BOM, CRLF line ends, comments anywhere, a set name, text over paragraphs, a solution over
    // several lines, keywords written without accents and in other cases.
    const QByteArray bytes = "\xEF\xBB\xBF# poznámka\r\n"
                             "Sada: Moje sada\r\n"
                             "\r\n"
                             "Úloha: Starší 50 let\r\n"
                             "Vypište jména.\r\n"
                             "\r\n"
                             "# uvnitř zadání\r\n"
                             "Jen sloupec jmeno.  \r\n"
                             "Řešení:\r\n"
                             "select jmeno\r\n"
                             "# uvnitř řešení\r\n"
                             "  from tib where vek > 50\r\n"
                             "\r\n"
                             "uloha:  Průměr  \r\n"
                             "Zjistěte průměrný věk.\r\n"
                             "RESENI: select avg(vek) from tib\r\n"
                             "ÚLOHA 12.: Poslední\r\n"
                             "Text\r\n"
                             "Řešení: select 1";
    QTemporaryDir dir;
    const TaskSet set = ReadTaskFile(writeFile(dir, QStringLiteral("sada.txt"), bytes));
    QCOMPARE(set.Faults, QStringList());
    QCOMPARE(set.Name, QStringLiteral("Moje sada"));
    QCOMPARE(titles(set), QStringList({"Starší 50 let", "Průměr", "Poslední"}));
    const PracticeTask& first = set.Tasks[0];
    // The blank line is kept as a paragraph break, the comment line vanishes, and the spaces after
    // the last word are cut.
    QCOMPARE(first.Text, QStringLiteral("Vypište jména.\n\nJen sloupec jmeno."));
    // The solution keeps its line break and the indent of its second line, but not the comment
    // between them. The blank line after it ends it.
    QCOMPARE(first.Expected, QStringLiteral("select jmeno\n  from tib where vek > 50"));
    // Lines count from 1 and include comments and blank lines: comment, set name, blank, then the
    // task on 4.
    QCOMPARE(first.Line, 4);
    QCOMPARE(set.Tasks[1].Expected, QStringLiteral("select avg(vek) from tib"));
    QCOMPARE(set.Tasks[1].Line, 14);
    // This task's heading is "ÚLOHA 12.:", so a number may stand before the colon and does not
    // enter the title. Its solution is the last line of the file and has no line break.
    QCOMPARE(set.Tasks[2].Line, 17);

    // Without a "Sada:" line the set is named after the file.
    const TaskSet unnamed = ReadTaskFile(writeFile(dir, QStringLiteral("ulohy 3.A.txt"),
                                                   "Úloha: X\nText\nŘešení: select 1\n"));
    // Only the last suffix is cut, so the dot within the name survives.
    QCOMPARE(unnamed.Name, QStringLiteral("ulohy 3.A"));
}

void TestTaskSets::fileFaults_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("faults");
    QTest::addColumn<QStringList>("loaded");

    // A sound task of four lines, the first blank. Placed after a fault it shows that reading goes
    // on; placed before one it shifts the expected line numbers by four.
    const QByteArray good = "\nÚloha: Dobrá\nText.\nŘešení: select 1\n";
    QTest::newRow("no solution, next task follows")
        << QByteArray("Úloha: Průměrný věk\nZjistěte průměrný věk.\n\n") + good
        << QStringList{"Řádek 1: úloha „Průměrný věk“ nemá řešení (chybí řádek „Řešení:“)."}
        << QStringList{"Dobrá"};
    QTest::newRow("no solution at the end")
        << good + "\n# konec\nÚloha: Poslední\nText bez řešení\n"
        << QStringList{"Řádek 7: úloha „Poslední“ nemá řešení (chybí řádek „Řešení:“)."}
        << QStringList{"Dobrá"};
    QTest::newRow("no title")
        << QByteArray("Úloha:   \nText.\nŘešení: select 2\n") + good
        << QStringList{"Řádek 1: úloha nemá název (za „Úloha:“ napište krátký název)."} << QStringList{"Dobrá"};
    QTest::newRow("no text")
        << QByteArray("Úloha: Prázdná\n\nŘešení: select 2\n") + good
        << QStringList{"Řádek 1: úloha „Prázdná“ nemá zadání (mezi řádky „Úloha:“ a „Řešení:“ chybí text)."}
        << QStringList{"Dobrá"};
    QTest::newRow("empty solution")
        << good + "\nÚloha: Bez příkazu\nText\nŘešení:\n-- doplnit\n"
        << QStringList{"Řádek 8: řešení úlohy „Bez příkazu“ je prázdné (za „Řešení:“ napište očekávaný "
                       "příkaz SQL)."}
        << QStringList{"Dobrá"};
    // The second line of the stray solution belongs to the same fault and is not reported again.
    QTest::newRow("solution with no task")
        << QByteArray("Řešení: select 2\nfrom tib\n") + good
        << QStringList{"Řádek 1: řešení nepatří k žádné úloze (před ním chybí řádek „Úloha: název“)."}
        << QStringList{"Dobrá"};
    QTest::newRow("solution after a finished task")
        << good + "\nŘešení: select 3\n"
        << QStringList{"Řádek 6: řešení nepatří k žádné úloze (před ním chybí řádek „Úloha: název“)."}
        << QStringList{"Dobrá"};
    // The first solution is not kept either: with two to choose from, the whole task is dropped.
    QTest::newRow("second solution")
        << QByteArray("Úloha: Dvojí\nText\nŘešení: select 1\nŘešení: select 2\n") + good
        << QStringList{"Řádek 4: úloha „Dvojí“ už jedno řešení má (z řádku 3); úloha se nenačte."}
        << QStringList{"Dobrá"};
    // The blank line on 4 ends the solution, so the task loads with just "select *". The two lines
    // left over make one fault, given at the first of them.
    QTest::newRow("blank line inside a solution")
        << QByteArray("Úloha: Rozdělená\nText\nŘešení: select *\n\nfrom tib\nwhere vek > 3\n") + good
        << QStringList{"Řádek 5: text „from tib“ nepatří k žádné úloze (řešení končí prázdným řádkem, "
                       "úloha začíná řádkem „Úloha: název“)."}
        << QStringList{"Rozdělená", "Dobrá"};
    // The misplaced line does not become part of the solution right above it, and the task still
    // loads.
    QTest::newRow("set name after a task")
        << good + "Sada: Pozdě\n"
        << QStringList{"Řádek 5: řádek „Sada:“ patří jen jednou na začátek souboru, před první úlohu; "
                       "tento se nepoužije."}
        << QStringList{"Dobrá"};
    QTest::newRow("faults counted in CRLF lines")
        << QByteArray("\xEF\xBB\xBF# x\r\nÚloha: A\r\nText\r\n\r\nÚloha: B\r\nText\r\nŘešení: select 1\r\n")
        << QStringList{"Řádek 2: úloha „A“ nemá řešení (chybí řádek „Řešení:“)."} << QStringList{"B"};
    // What one task may hold; the file stays far within its own 1 MB.
    const QByteArray longLine(400000, 'x');
    QTest::newRow("a very long line of text")
        << QByteArray("Úloha: Dlouhá\nÚvod.\n") + longLine + "\nŘešení: select 1\n" + good
        << QStringList{"Řádek 3: zadání úlohy „Dlouhá“ je tu delší než 20000 znaků, víc se do zadání nevejde; "
                       "úloha se nenačte."}
        << QStringList{"Dobrá"};
    QByteArray manyLines = "Úloha: Mnoho řádků\n";
    for (int i = 0; i < 400; ++i)
        manyLines += QByteArray(99, 'y') + '\n';  // 100 characters a line with its break
    QTest::newRow("text longer than a task holds, over many lines")
        << manyLines + "Řešení: select 1\n" + good
        << QStringList{"Řádek 202: zadání úlohy „Mnoho řádků“ je tu delší než 20000 znaků, víc se do zadání "
                       "nevejde; úloha se nenačte."}
        << QStringList{"Dobrá"};
    // The line break counts too: 19999 characters and the break make 20000.
    QTest::newRow("text just within")
        << QByteArray("Úloha: Akorát\n") + QByteArray(19999, 'z') + "\nŘešení: select 1\n"
        << QStringList{} << QStringList{"Akorát"};
    // The message quotes only the first 40 characters of the title, so that the fault itself stays
    // short.
    QTest::newRow("a very long title")
        << QByteArray("Úloha: ") + QByteArray(500000, 'T') + "\nText\nŘešení: select 1\n" + good
        << QStringList{"Řádek 1: název úlohy „" + QString(40, u'T') + "…“ má 500000 znaků; smí mít nejvýše 200."}
        << QStringList{"Dobrá"};
    // The nameless task has two faults, both given at its first line. The two loose lines at the
    // end are one run of text and make a single fault.
    QTest::newRow("several faults, each once")
        << QByteArray("Úloha:\n\nŘešení: x\n") + good + "\nvolný text\ndalší řádek\n"
        << QStringList{"Řádek 1: úloha nemá název (za „Úloha:“ napište krátký název).",
                       "Řádek 1: úloha bez názvu nemá zadání (mezi řádky „Úloha:“ a „Řešení:“ chybí text).",
                       "Řádek 9: text „volný text“ nepatří k žádné úloze (řešení končí prázdným řádkem, "
                       "úloha začíná řádkem „Úloha: název“)."}
        << QStringList{"Dobrá"};
}

void TestTaskSets::fileFaults()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, faults);
    QFETCH(QStringList, loaded);
    QTemporaryDir dir;
    // The faults and the tasks loaded come from one reading, so each row shows that a fault costs
    // at most its own task.
    const TaskSet set = ReadTaskFile(writeFile(dir, QStringLiteral("ulohy.txt"), bytes));
    QCOMPARE(set.Faults, faults);
    QCOMPARE(titles(set), loaded);
}

void TestTaskSets::unreadableFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");  // empty with a null array: no file at all
    QTest::addColumn<QString>("fault");

    const QByteArray task = "Úloha: A\nText\nŘešení: select 1\n";
    QTest::newRow("missing") << QByteArray() << "Soubor „ulohy.txt“ neexistuje.";
    // An empty array that is not null: the file is written with no bytes in it, unlike the row
    // above, where no file is made.
    QTest::newRow("empty") << QByteArray("") << "Soubor „ulohy.txt“ je prázdný.";
    QTest::newRow("only blank lines") << QByteArray(" \r\n\n\t\n") << "Soubor „ulohy.txt“ je prázdný.";
    QTest::newRow("only a byte order mark") << QByteArray("\xEF\xBB\xBF\r\n") << "Soubor „ulohy.txt“ je prázdný.";
    QTest::newRow("only comments")
        << QByteArray("# Sada bez úloh\n\n# nic\n")
        << "Soubor „ulohy.txt“ neobsahuje žádnou úlohu (úloha začíná řádkem „Úloha: název“).";
    QTest::newRow("Windows-1250") << QByteArray("# ok\n\xDAloha: Pr\xF9m\xECr\nText\n")
                                  << "Soubor „ulohy.txt“ není text v kódování UTF-8 (první chyba na řádku 2); "
                                     "uložte ho v editoru jako UTF-8.";
    // The length is given because the bytes hold zeros, at which a plain C string would end.
    QTest::newRow("UTF-16") << QByteArray("\xFF\xFE\x55\x00\x6C\x00", 6)
                            << "Soubor „ulohy.txt“ je v kódování UTF-16; uložte ho v editoru jako UTF-8.";
    // A zero byte is valid in UTF-8, yet it is refused with the same message, at the line where it
    // stands.
    QTest::newRow("binary with NUL") << QByteArray("Úloha: A\nx\0y\n", 13)
                                     << "Soubor „ulohy.txt“ není text v kódování UTF-8 (první chyba na řádku 2); "
                                        "uložte ho v editoru jako UTF-8.";
    // The filler after the task is a single long comment line, so only the size matters: 1048577
    // bytes here, one above the limit, and 1048576 in the next row.
    QTest::newRow("over 1 MB") << task + QByteArray((1 << 20) - task.size() + 1, '#')
                               << "Soubor „ulohy.txt“ je příliš velký; soubor s úlohami smí mít nejvýše 1 MB.";
    // Exactly at the limit it still loads.
    QTest::newRow("1 MB") << task + QByteArray((1 << 20) - task.size(), '#') << QString();
}

void TestTaskSets::unreadableFiles()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, fault);
    QTemporaryDir dir;
    // Only a null array means no file; isEmpty() would treat the empty file the same way.
    const QString path = bytes.isNull() ? dir.filePath(QStringLiteral("ulohy.txt"))
                                        : writeFile(dir, QStringLiteral("ulohy.txt"), bytes);
    const TaskSet set = ReadTaskFile(path);
    if (fault.isEmpty()) {
        QCOMPARE(set.Faults, QStringList());
        QCOMPARE(set.Tasks.size(), 1);
    } else {
        QCOMPARE(set.Faults, QStringList{fault});
        QVERIFY(set.Tasks.isEmpty());
    }
}

void TestTaskSets::fileIdIsCanonicalPath()
{
    QTemporaryDir dir;
    const QString path = writeFile(dir, QStringLiteral("ulohy.txt"), "Úloha: A\nText\nŘešení: select 1\n");
    QVERIFY(QFile::link(path, dir.filePath(QStringLiteral("odkaz.txt"))));
    const QString canonical = QFileInfo(path).canonicalFilePath();
    QCOMPARE(ReadTaskFile(path).Id, canonical);
    // However the file is reached, the id is the same, so progress kept under it is found again. A
    // path through a link or through a folder that was never made must not give a second id.
    QCOMPARE(ReadTaskFile(dir.filePath(QStringLiteral("odkaz.txt"))).Id, canonical);
    QCOMPARE(ReadTaskFile(dir.filePath(QStringLiteral("./sub/../ulohy.txt"))).Id, canonical);
    // A file that does not exist has no canonical path in Qt, so its id has to be made absolute in
    // some other way.
    QVERIFY(QDir::isAbsolutePath(ReadTaskFile(QStringLiteral("nic.txt")).Id));

    QCOMPARE(ReadTaskFile(dir.path()).Faults, QStringList{QStringLiteral("„%1“ je složka, ne soubor s úlohami.")
                                                             .arg(QFileInfo(dir.path()).fileName())});
}

void TestTaskSets::fileWithoutReadPermission()
{
    QTemporaryDir dir;
    const QString path = writeFile(dir, QStringLiteral("ulohy.txt"), "Úloha: A\nText\nŘešení: select 1\n");
    QFile::setPermissions(path, QFileDevice::Permissions());
    // Root may open a file whatever its permissions say, so the test first tries for itself and
    // skips if the file opens.
    if (QFile probe(path); probe.open(QIODevice::ReadOnly))
        QSKIP("permissions do not keep this user out (root)");
    QCOMPARE(ReadTaskFile(path).Faults,
             QStringList{"Soubor „ulohy.txt“ nelze otevřít pro čtení (nemáte k němu přístup?)."});
}

void TestTaskSets::exampleFile()
{
    const TaskSet set = ReadTaskFile(QStringLiteral(QUERVO_SOURCE_DIR "/sample/ulohy-priklad.txt"));
    QCOMPARE(set.Faults, QStringList());
    QCOMPARE(set.Name, QStringLiteral("Ukázkové úlohy"));
    QVERIFY(set.Tasks.size() >= 4 && set.Tasks.size() <= 6);
    for (const PracticeTask& task : set.Tasks) {
        // A new folder for each task, because a delete or an insert would change the sample table
        // for the tasks after it.
        TestFolder folder;
        folder.LoadSample();
        Statement stmt = SqliteEngine::Of(*Session).Prepare(SqlText::QuoteConstants(task.Expected));
        // IsChange() judges by the text, SQLite by the compiled statement; the two must agree for
        // every task.
        QCOMPARE(bool(sqlite3_stmt_readonly(stmt.Handle())), !task.IsChange());
        SqliteEngine::Of(*Session).RunToEnd(stmt);
    }
}

void TestTaskSets::isChange_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("change");
    QTest::newRow("delete") << "delete from tib" << true;
    QTest::newRow("capitals, leading spaces") << "  \n\tINSERT into tib values (1)" << true;
    QTest::newRow("after comments") << "-- smaže\n/* víc */ update tib set vek = 1" << true;
    QTest::newRow("replace") << "replace into tib (vek) values (1)" << true;
    QTest::newRow("select") << "select * from tib" << false;
    QTest::newRow("keyword later") << "select * from tib where jmeno = \"delete\"" << false;
    // Keywords match as whole words, so the first six letters are not enough.
    QTest::newRow("word that starts like one") << "deleted" << false;
    QTest::newRow("quoted name") << "\"delete\" from tib" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("only a comment") << "-- delete from tib" << false;
    // After "with" the first word decides nothing; the kind of statement depends on what follows
    // the common tables.
    QTest::newRow("common table, then a delete")
        << "with stari as (select jmeno from tib where vek > 60) delete from tib where jmeno in stari" << true;
    // The way to the insert leads past a column list, nested brackets, a comma and AS
    // MATERIALIZED, and past selects that belong to the common tables.
    QTest::newRow("recursive common tables, then an insert")
        << "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 3), d AS MATERIALIZED (SELECT 2)"
           " INSERT INTO tib (vek) SELECT i FROM c"
        << true;
    QTest::newRow("common table, then a select") << "with d as (select 1) select * from d" << false;
    QTest::newRow("common table, a delete only inside") << "with d as (select 'delete') select * from d" << false;
}

void TestTaskSets::isChange()
{
    QFETCH(QString, sql);
    QFETCH(bool, change);
    PracticeTask task;
    task.Expected = sql;
    QCOMPARE(task.IsChange(), change);
}

void TestTaskSets::builtInShape()
{
    const TaskSet set = BuiltInTasks();
    // Progress is stored under this id, so another value would lose learners the built-in tasks
    // they have solved.
    QCOMPARE(set.Id, QStringLiteral("vestavene"));
    QVERIFY(!set.Name.isEmpty());
    QVERIFY(set.Faults.isEmpty());
    QVERIFY2(set.Tasks.size() >= 25 && set.Tasks.size() <= 40, qPrintable(QString::number(set.Tasks.size())));

    int perTopic[TopicCount] = {};
    int previous = 0;
    QStringList seen;
    for (const PracticeTask& task : set.Tasks) {
        const QByteArray where = task.Title.toUtf8();
        const int topic = topicOf(task.Expected);
        // Equal topics may follow each other, but none may go back. As previous starts at 0, a
        // statement with no topic, -1, stops here before it reaches perTopic[topic].
        QVERIFY2(topic >= previous, where.constData());  // the topics in the crib sheet's order
        previous = topic;
        ++perTopic[topic];
        // Topics 11 and 12, delete and insert, must be changes, and the topics before them must
        // not.
        QCOMPARE(task.IsChange(), topic >= TopicCount - 2);
        // Titles also name the data rows of builtInStatementsRun, so two alike could not be told
        // apart in its results.
        QVERIFY2(!task.Title.isEmpty() && !seen.contains(task.Title), where.constData());
        seen << task.Title;
        QVERIFY2(task.Text.endsWith(u'.') || task.Text.endsWith(u')'), where.constData());
        // What the check holds the learner to, the text must say: a sort, a column title.
        if (task.Expected.contains(QLatin1String("order by")))
            QVERIFY2(task.Text.contains(QStringLiteral("seřa")), where.constData());
        const std::vector<SqlText::Token> tokens = SqlText::Tokenize(task.Expected);
        // Written as i + 1 < size because the token after "as" is read. With an unsigned size,
        // size - 1 would wrap round for an empty list.
        for (size_t i = 0; i + 1 < tokens.size(); ++i)
            if (tokens[i].is(task.Expected, "as"))
                QVERIFY2(task.Text.contains(SqlText::NameOf(task.Expected, tokens[i + 1])), where.constData());
    }
    // Thirteen topics of two or three tasks make 26 to 39, which lies within the bounds checked at
    // the top.
    for (int i = 0; i < TopicCount; ++i)
        QVERIFY2(perTopic[i] >= 2 && perTopic[i] <= 3, TopicKeywords[i]);
}

void TestTaskSets::builtInStatementsRun_data()
{
    QTest::addColumn<int>("index");
    const TaskSet set = BuiltInTasks();
    for (int i = 0; i < set.Tasks.size(); ++i)
        QTest::newRow(set.Tasks[i].Title.toUtf8().constData()) << i;
}

void TestTaskSets::builtInStatementsRun()
{
    QFETCH(int, index);
    // Copied, not bound to a reference: the set is a temporary and is gone at the end of this
    // line.
    const PracticeTask task = BuiltInTasks().Tasks[index];
    TestFolder folder;
    folder.LoadSample();
    // Through the engine's own dialect: double quotes are text, LIKE tells capitals apart.
    Statement stmt = SqliteEngine::Of(*Session).Prepare(SqlText::QuoteConstants(task.Expected));
    if (task.IsChange()) {
        QVERIFY(!sqlite3_stmt_readonly(stmt.Handle()));
        SqliteEngine::Of(*Session).RunToEnd(stmt);
        // Read right after the run, as SQLite keeps the count of the latest change only. A change
        // that touches no sample row would leave the learner nothing to see.
        QVERIFY(sqlite3_changes(SqliteEngine::Of(*Session).Connection()) > 0);
    } else {
        QVERIFY(sqlite3_stmt_readonly(stmt.Handle()));
        // A task that asks for data must find at least one row in the sample table.
        QVERIFY(stmt.Step());
        // A one-number answer is a number: a NULL would mean the statement matched nothing.
        const bool oneValue = sqlite3_column_count(stmt.Handle()) == 1;
        // Taken before the next Step(), which leaves this row behind.
        const bool firstIsNull = stmt.IsNull(0);
        // Applies only to a result of one row and one column. An avg over no rows, for instance,
        // still returns one row, but with a null in it.
        if (!stmt.Step() && oneValue)
            QVERIFY(!firstIsNull);
        while (stmt.Step()) {
        }
    }
}

void TestTaskSets::answerTableNamesBuiltInTasks()
{
    const TaskSet set = BuiltInTasks();
    // With the size equal, a task added to the set without its answers is noticed here.
    QCOMPARE(int(std::size(BuiltInTaskAnswers)), set.Tasks.size());
    TestFolder folder;
    folder.LoadSample();
    for (const BuiltInTaskAnswer& answer : BuiltInTaskAnswers) {
        QVERIFY(answer.Index >= 0 && answer.Index < set.Tasks.size());
        const PracticeTask& task = set.Tasks[answer.Index];
        // The title ties the entry to its task, so a reordered set cannot quietly pair answers
        // with the wrong tasks.
        QCOMPARE(QString::fromUtf8(answer.Title), task.Title);
        // Both statements are prepared but not run, so the sample stays unchanged and one folder
        // serves every entry.
        for (const char* sql : {answer.Correct, answer.NearMiss}) {
            Statement stmt = SqliteEngine::Of(*Session).Prepare(SqlText::QuoteConstants(QString::fromUtf8(sql)));
            // Even the near miss must be of the task's kind, reading or changing.
            QVERIFY2(bool(sqlite3_stmt_readonly(stmt.Handle())) == !task.IsChange(), sql);
        }
    }
}

void TestTaskSets::progressSavedAndLoaded()
{
    const TaskSet set = threeTasks();
    {
        // This object ends with the block, so the checks after it can only see what reached the
        // file.
        Progress progress;
        QVERIFY(progress.Error().isEmpty());
        progress.SetSolved(set, 0);
        progress.SetSolved(set, 2);
        // A task taken back before the save must not turn up as solved in the file.
        progress.SetSolved(set, 2, false);
        progress.SetSolved(set, 7);  // no such task: ignored
        progress.SetCurrentTask(set, 1);
        QVERIFY(progress.Save());
    }
    Progress progress;
    QVERIFY(progress.IsSolved(set, 0));
    QVERIFY(!progress.IsSolved(set, 1));
    QVERIFY(!progress.IsSolved(set, 2));
    QCOMPARE(progress.SolvedCount(set), 1);
    QCOMPARE(progress.CurrentTask(set), 1);
    // Another set's progress is its own.
    const TaskSet other = threeTasks(QStringLiteral("/jiná/cesta.txt"));
    QCOMPARE(progress.SolvedCount(other), 0);
    QCOMPARE(progress.CurrentTask(other), 0);
}

void TestTaskSets::untouchedProgressWritesNothing()
{
    const TaskSet set = threeTasks();
    const QString file = Progress::DefaultFile();
    {
        Progress progress;
        // Asking about a set must not make an entry for it, or the save below would have something
        // to write.
        progress.IsSolved(set, 0);
        progress.CurrentTask(set);
        progress.SetSolved(set, 1, false);  // already so: no change
        QVERIFY(progress.Save());
    }
    QVERIFY(!QFileInfo::exists(QFileInfo(file).absolutePath()));  // not even the folder

    {
        Progress progress;
        progress.SetSolved(set, 1);
        progress.SetCurrentTask(set, 1);
        QVERIFY(progress.Save());
    }
    const QDateTime written = QFileInfo(file).lastModified();
    const QByteArray bytes = fileBytes(file);
    // Puts time between the two saves, so that a second write would show as a later modification
    // time.
    QTest::qWait(20);
    {
        Progress progress;
        // These values are already in the loaded file, so they are no change, and Save() succeeds
        // without touching it.
        progress.SetSolved(set, 1);
        progress.SetCurrentTask(set, 1);
        QVERIFY(progress.Save());
    }
    QCOMPARE(QFileInfo(file).lastModified(), written);
    QCOMPARE(fileBytes(file), bytes);
}

void TestTaskSets::progressFollowsTasksNotPlaces()
{
    const TaskSet set = threeTasks();
    {
        Progress progress;
        progress.SetSolved(set, 1);
        progress.SetSolved(set, 2);
        progress.SetCurrentTask(set, 2);
        QVERIFY(progress.Save());
    }
    // The teacher reorders the tasks, re-spaces B's statement and changes C's.
    TaskSet edited = set;
    // The solved B keeps its place in the middle while A and C change ends. If progress went by
    // place, the last task would count as solved, since C stood there.
    edited.Tasks = {{"C", "c", "delete from tib where vek < 16"},
                    {"B", "b", "SELECT vek\n  FROM tib -- starší\n WHERE vek > 50"},
                    {"A", "a", "select jmeno from tib"}};
    Progress progress;
    QVERIFY(!progress.IsSolved(edited, 0));
    // Line breaks, an SQL comment and the case of keywords do not make it another task.
    QVERIFY(progress.IsSolved(edited, 1));
    QVERIFY(!progress.IsSolved(edited, 2));
    QCOMPARE(progress.CurrentTask(edited), 0);  // the task they were on is gone
    // A changed text constant is a changed task.
    edited.Tasks[1].Expected = QStringLiteral("select vek from tib where jmeno = \"Jana\"");
    TaskSet constant = edited;
    constant.Tasks[1].Expected = QStringLiteral("select vek from tib where jmeno = \"JANA\"");
    // Letters within quotes do count: solving the task with "Jana" says nothing of the one with
    // "JANA", although SELECT and select were taken as equal above.
    progress.SetSolved(edited, 1);
    QVERIFY(!progress.IsSolved(constant, 1));
}

void TestTaskSets::corruptProgressFile_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("readable");
    QTest::newRow("not JSON") << QByteArray("{\"sets\": {\"sada\": ") << false;
    // The explicit length keeps the bytes after the leading zero.
    QTest::newRow("binary") << QByteArray("\x00\xFF\xFE garbage", 11) << false;
    QTest::newRow("a list") << QByteArray("[1, 2]") << false;
    QTest::newRow("sets of the wrong type") << QByteArray("{\"sets\": 5}") << false;
    // Entries of the wrong shape are passed over; the rest of the file counts.
    QTest::newRow("odd entries") << QByteArray("{\"sets\": {\"x\": 5, \"sada\": {\"solved\": [1, null, {}], "
                                               "\"current\": []}}}")
                                 << true;
}

void TestTaskSets::corruptProgressFile()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, readable);
    const QString file = Progress::DefaultFile();
    // init() has removed the folder, so it must be made before a file can be placed in it.
    QVERIFY(QDir().mkpath(QFileInfo(file).absolutePath()));
    {
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }
    const TaskSet set = threeTasks();
    Progress progress;
    // An unreadable file is reported but still gives a working, empty progress. Odd entries in a
    // file that can be read are not reported at all.
    QCOMPARE(progress.Error().isEmpty(), readable);
    QCOMPARE(progress.SolvedCount(set), 0);
    QCOMPARE(progress.CurrentTask(set), 0);
    QCOMPARE(fileBytes(file), bytes);  // reading changed nothing

    progress.SetSolved(set, 2);
    QVERIFY(progress.Save());
    // A successful save clears the error left from the reading.
    QVERIFY(progress.Error().isEmpty());
    QCOMPARE(Progress().SolvedCount(set), 1);
    // The unreadable bytes are set aside under another name before the new file takes their place,
    // so nothing the learner had is destroyed.
    if (!readable)
        QCOMPARE(fileBytes(file + QStringLiteral(".corrupt")), bytes);
}

void TestTaskSets::unwritableProgressFile()
{
    // A folder that cannot be made: where it should be, there is a file.
    QTemporaryDir dir;
    const QString blocker = writeFile(dir, QStringLiteral("soubor"), "x");
    // The path leads through a plain file, so no folder can be made there, whatever the
    // permissions.
    const QString file = blocker + QStringLiteral("/quervo/progress.json");
    const TaskSet set = threeTasks();
    Progress progress(file);
    // A progress file that does not exist is no fault, since every learner starts without one. The
    // trouble appears only on saving.
    QVERIFY(progress.Error().isEmpty());
    progress.SetSolved(set, 0);
    QVERIFY(!progress.Save());
    QVERIFY(progress.Error().contains(QStringLiteral("nelze uložit")));
    // It goes on working in memory, and a later save tries again.
    QVERIFY(progress.IsSolved(set, 0));
    progress.SetSolved(set, 1);
    QVERIFY(!progress.Save());
    QCOMPARE(progress.SolvedCount(set), 2);

    QVERIFY(Progress(QString()).Save());  // nothing changed: nothing to write anywhere
    // Braces are needed: with parentheses this line would declare a function.
    Progress nowhere{QString()};
    nowhere.SetSolved(set, 0);
    QVERIFY(!nowhere.Save());
    QVERIFY(!nowhere.Error().isEmpty());
}

void TestTaskSets::saveKeepsOtherRunsSets()
{
    // Two runs of the program, each working on its own set.
    const TaskSet first = threeTasks(QStringLiteral("vestavene"));
    const TaskSet second = threeTasks(QStringLiteral("/skola/ulohy.txt"));
    Progress one;
    // Made before the first save, so this object knows nothing of the other set. Its own save must
    // take that set from the file, not write only what it loaded.
    Progress two;
    one.SetSolved(first, 0);
    QVERIFY(one.Save());
    two.SetSolved(second, 1);
    QVERIFY(two.Save());
    Progress later;
    QVERIFY(later.IsSolved(first, 0));
    QVERIFY(later.IsSolved(second, 1));
    // The file is JSON keyed by the sets' ids.
    const QJsonObject sets = QJsonDocument::fromJson(fileBytes(Progress::DefaultFile())).object()["sets"].toObject();
    // Qt returns the keys sorted, and the slash comes before the letter.
    QCOMPARE(sets.keys(), QStringList({"/skola/ulohy.txt", "vestavene"}));
}

void TestTaskSets::saveMergesWithWhatTheFileHoldsNow()
{
    // Two runs on one set, both started before either saved.
    const TaskSet set = threeTasks();
    Progress one;
    Progress two;
    one.SetSolved(set, 0);
    one.SetSolved(set, 2);
    QVERIFY(one.Save());
    two.SetSolved(set, 1);
    two.SetCurrentTask(set, 1);
    QVERIFY(two.Save());
    QCOMPARE(Progress().SolvedCount(set), 3);
    // A task one run takes back stays taken back; the other's current task stays.
    one.SetSolved(set, 2, false);
    QVERIFY(one.Save());
    Progress later;
    // The first run had not heard of task 1 when it made its last change. It must pass on only
    // that change, the removal of task 2; its whole list would have dropped the other run's task.
    QVERIFY(later.IsSolved(set, 0) && later.IsSolved(set, 1) && !later.IsSolved(set, 2));
    // The first run never chose a current task, so its save must not reset the other's choice to
    // 0.
    QCOMPARE(later.CurrentTask(set), 1);
    // The run that saved took in what the other had solved.
    QVERIFY(one.IsSolved(set, 1));
}

void TestTaskSets::racingRunsLoseNoSolvedTask()
{
    // Two processes solve tasks of one set at once, each saving after every task.
    constexpr int Count = 60;
    const QString file = Progress::DefaultFile();
    QProcess a;
    QProcess b;
    // A failed check returns from the test at once; the guard then stops children that would go on
    // writing.
    const auto stop = qScopeGuard([&] {
        for (QProcess* p : {&a, &b})
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished();
            }
    });
    // The path is handed over because the test mode holds only within this process.
    a.start(QString::fromUtf8(QUERVO_PROGRESS_CHILD), {file, QStringLiteral("a"), QString::number(Count)});
    b.start(QString::fromUtf8(QUERVO_PROGRESS_CHILD), {file, QStringLiteral("b"), QString::number(Count)});
    QVERIFY(a.waitForStarted() && b.waitForStarted());
    // Both children are up before either gets the word, so the time one takes to start does not
    // keep their saves apart.
    a.write("go\n");
    b.write("go\n");
    for (QProcess* p : {&a, &b}) {
        QVERIFY(p->waitForFinished(60000));
        QVERIFY2(p->exitStatus() == QProcess::NormalExit && p->exitCode() == 0, p->readAllStandardOutput());
    }
    const QJsonObject sets = QJsonDocument::fromJson(fileBytes(file)).object()["sets"].toObject();
    // Each child adds 60 tasks, 120 together. A save that overwrote the other child's result would
    // leave fewer.
    QCOMPARE(sets["sada"].toObject()["solved"].toArray().size(), 2 * Count);
    // No lock may stay behind once both processes have ended.
    QVERIFY(!QFileInfo::exists(file + QStringLiteral(".lock")));
}

void TestTaskSets::progressFileThatIsALink()
{
    QTemporaryDir dir;
    const QString target = writeFile(dir, QStringLiteral("dulezite.txt"), "someone's own text\n");
    const QString file = Progress::DefaultFile();
    QVERIFY(QDir().mkpath(QFileInfo(file).absolutePath()));
    const TaskSet set = threeTasks();
    // The first link leads to an existing file, which must keep its text; the second to none,
    // which a save through the link would create.
    for (const QString& pointsTo : {target, dir.filePath(QStringLiteral("zatim-neni.txt"))}) {
        // Removes the link of the previous pass, not the file it points to. On the first pass
        // there is nothing to remove.
        QFile::remove(file);
        QVERIFY(QFile::link(pointsTo, file));
        Progress progress;
        QVERIFY2(progress.Error().contains(QStringLiteral("odkaz")), qPrintable(progress.Error()));
        progress.SetSolved(set, 0);
        // The link is looked at again on saving, and the save is refused rather than written to
        // wherever it leads.
        QVERIFY(!progress.Save());
        QVERIFY2(progress.Error().contains(QStringLiteral("odkaz")), qPrintable(progress.Error()));
        QVERIFY(progress.IsSolved(set, 0));  // kept in memory
        QCOMPARE(fileBytes(target), QByteArray("someone's own text\n"));
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("zatim-neni.txt"))));
        // The link was not replaced by a real file either.
        QVERIFY(QFileInfo(file).isSymLink());
    }
}

void TestTaskSets::fullDiskKeepsTheOldFile()
{
    const TaskSet set = threeTasks();
    const QString file = Progress::DefaultFile();
    {
        Progress progress;
        // One solved task fits easily and is saved before the limit is set, so there is an old
        // file to lose.
        progress.SetSolved(set, 0);
        QVERIFY(progress.Save());
    }
    const QByteArray before = fileBytes(file);
    // Files may not grow past 1 KB, as on a disk with that much room left; the new progress
    // needs more.
    TaskSet many;
    many.Id = QStringLiteral("velka-sada");
    for (int i = 0; i < 100; ++i)
        many.Tasks.append({QStringLiteral("úloha %1").arg(i), QStringLiteral("t"), QStringLiteral("select %1").arg(i)});
    // Loaded before the limit applies, so this object holds the small set from the file as well as
    // the hundred new tasks.
    Progress progress;
    for (int i = 0; i < many.Tasks.size(); ++i)
        progress.SetSolved(many, i);
    rlimit fileSize{};
    getrlimit(RLIMIT_FSIZE, &fileSize);
    // By default this signal ends the process when a file outgrows the limit. Ignored, it lets the
    // write fail with an error that Save() can report.
    const auto tooLarge = std::signal(SIGXFSZ, SIG_IGN);
    // Runs on a failed check too; otherwise the limit would hold for everything the process writes
    // afterwards.
    const auto restore = qScopeGuard([&] {
        setrlimit(RLIMIT_FSIZE, &fileSize);
        std::signal(SIGXFSZ, tooLarge);
    });
    rlimit small = fileSize;
    // Only the soft limit goes down. The hard one stays, so an ordinary user may raise the soft
    // one again.
    small.rlim_cur = 1024;
    QVERIFY(setrlimit(RLIMIT_FSIZE, &small) == 0);
    QVERIFY(!progress.Save());
    QVERIFY2(progress.Error().contains(QStringLiteral("disk plný")), qPrintable(progress.Error()));
    QCOMPARE(fileBytes(file), before);
    // The failed save leaves no half-written file and no lock beside the old one.
    QCOMPARE(QDir(QFileInfo(file).absolutePath()).entryList(QDir::Files), QStringList{"progress.json"});
    // With room again, the next save writes it all.
    setrlimit(RLIMIT_FSIZE, &fileSize);
    // The same object saves again, so the failed attempt must not have dropped its unsaved
    // changes.
    QVERIFY(progress.Save());
    Progress later;
    QVERIFY(later.Error().isEmpty());
    QVERIFY(later.IsSolved(set, 0));
    QCOMPARE(later.SolvedCount(many), 100);
}

QTEST_GUILESS_MAIN(TestTaskSets)
#include "test_task_sets.moc"
