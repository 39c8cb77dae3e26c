/*
 * Makes SQLite files for the benchmarks once, keeps them on disk, and drives the program's real
 * main window over them. A folder function returns the directory of a quervo.db, UseFolder points
 * Session at it, and OpenInGrid then runs a statement through the window's own button handler. The
 * folder functions need no application object, so benchmarks may call them while registering; the
 * window needs the one Main creates. A failed SQLite setup call or a statement that does not open
 * aborts the run, so that nothing is timed on a wrong table.
 */
#include "BenchSupport.h"
#include "Unit1.h"
#include "db/Session.h"
#include "toolkit/Application.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <sqlite3.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace bench {

namespace {

fs::path dataFolder()
{
    if (const char* env = std::getenv("QUERVO_BENCH_DATA"))
        return fs::absolute(env);
    return fs::canonical("/proc/self/exe").parent_path() / "data";
}

void check(int rc, sqlite3* db, const char* what)
{
    if (rc != SQLITE_OK) {
        // Without a handle there is no connection to ask for its message, so the text comes from
        // the code alone.
        std::fprintf(stderr, "%s: %s\n", what, db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        std::abort();
    }
}

// Takes the number after key: "VmRSS:   20480 kB" gives 20.0, as stod skips the blanks and stops
// at the unit. Returns -1 when no line starts with key.
double statusMb(const char* key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0)
            return std::stod(line.substr(std::string(key).size())) / 1024.0;  // kB
    return -1;
}

}  // namespace

namespace {

// The folder holding quervo.db made by script once under the data folder, named name_rows.
std::string generated(const std::string& name, int64_t rows, const std::string& script)
{
    const fs::path dir = dataFolder() / (name + "_" + std::to_string(rows));
    const fs::path file = dir / "quervo.db";
    // Name and row count alone identify a table: after a change to its script, the old file stays
    // in use until it is deleted.
    if (fs::exists(file))
        return dir.string();
    fs::create_directories(dir);
    // Filled under another name and renamed once closed, so an interrupted run leaves no quervo.db
    // that would pass for a finished one.
    const std::string partial = (dir / "quervo.db.partial").string();
    // A leftover partial file may already hold the table, and CREATE TABLE would then fail.
    fs::remove(partial);
    std::fprintf(stderr, "Generating %lld rows of %s in %s ...\n", static_cast<long long>(rows), name.c_str(), dir.c_str());
    sqlite3* db = nullptr;
    check(sqlite3_open(partial.c_str(), &db), db, "create table file");
    const std::string all = "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF; BEGIN;" + script + " COMMIT;";
    check(sqlite3_exec(db, all.c_str(), nullptr, nullptr, nullptr), db, "fill table");
    sqlite3_close(db);
    fs::rename(partial, file);
    return dir.string();
}

// A WITH prefix for an INSERT ... SELECT, giving n the values 1 to rows; the first SELECT yields 1
// even for rows below 1.
std::string numbers(int64_t rows)
{
    return "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(rows) + ")";
}

}  // namespace

// Values follow from i alone: row 1000 has Jmeno3, Prijmeni1000, vek 10 and plat 10500.0.
std::string TibFolder(int64_t rows)
{
    return generated("tib", rows,
                     "CREATE TABLE tib (jmeno TEXT, prijmeni TEXT, adresa TEXT, vek INTEGER, plat REAL);" + numbers(rows)
                         + " INSERT INTO tib SELECT 'Jmeno' || (i % 997), 'Prijmeni' || (i % 7919), 'Adresa ' || i, "
                           "i % 90, (i % 5000) * 10.5 FROM n;");
}

// The rowid is inserted explicitly, since automatic ones would close the gaps. Of 100 rows 90
// remain, without 10, 20 and so on to 100.
std::string HolesFolder(int64_t rows)
{
    return generated("holes", rows,
                     "CREATE TABLE tib (jmeno TEXT, prijmeni TEXT, adresa TEXT, vek INTEGER, plat REAL);" + numbers(rows)
                         + " INSERT INTO tib (rowid, jmeno, prijmeni, adresa, vek, plat) SELECT i, 'Jmeno' || (i % 997),"
                           " 'Prijmeni' || (i % 7919), 'Adresa ' || i, i % 90, (i % 5000) * 10.5 FROM n WHERE i % 10 <> 0;");
}

std::string HeavyFolder(int64_t rows)
{
    return generated("heavy", rows,
                     "CREATE TABLE heavy (n INTEGER, body TEXT);" + numbers(rows)
                         + " INSERT INTO heavy SELECT i, i || ' ' || printf('%.102400c', 'x') FROM n;");
}

std::string HugeCellFolder()
{
    return generated("huge", 1000,
                     "CREATE TABLE huge (n INTEGER, body TEXT);" + numbers(1000)
                         + " INSERT INTO huge SELECT i, CASE i WHEN 3 THEN printf('%.10485760c', 'x') ELSE 'short ' || i END FROM n;");
}

std::string SmallBesideLargeFolder(int64_t rows)
{
    return generated("small_beside", rows,
                     "CREATE TABLE tib (jmeno TEXT, prijmeni TEXT, adresa TEXT, vek INTEGER, plat REAL);" + numbers(rows)
                         + " INSERT INTO tib SELECT 'Jmeno' || (i % 997), 'Prijmeni' || (i % 7919), 'Adresa ' || i, "
                           "i % 90, (i % 5000) * 10.5 FROM n;"
                           " CREATE TABLE ukol AS SELECT * FROM tib WHERE rowid <= 40;");
}

std::string FreshCopy(int64_t rows)
{
    const fs::path source = fs::path(TibFolder(rows)) / "quervo.db";
    const fs::path dir = dataFolder() / ("work_" + std::to_string(rows));
    fs::create_directories(dir);
    // SQLite could take a journal left by a killed run as belonging to the new copy and roll it
    // back into it.
    fs::remove(dir / "quervo.db-journal");
    fs::copy_file(source, dir / "quervo.db", fs::copy_options::overwrite_existing);
    return dir.string();
}

void UseFolder(const std::string& folder)
{
    Session->Close();
    QDir::setCurrent(QString::fromStdString(folder));
}

TForm1& MainWindow()
{
    if (!Form1) {
        Application->CreateForm(Form1);
        Form1->OnActivate = nullptr;  // no splash: nothing here would close it
        Form1->show();                // laid out, so the grid knows how many rows it shows
        QCoreApplication::processEvents();
    }
    return *Form1;
}

void OpenInGrid(const std::string& sql)
{
    TForm1& form = MainWindow();
    // Closed first, so that Active below can only mean that this statement opened.
    form.Query1->Close();
    form.Memo1->setPlainText(QString::fromStdString(sql));
    form.Button4Click(form.Button4);
    if (!form.Query1->Active()) {
        std::fprintf(stderr, "could not open %s\n", sql.c_str());
        std::abort();
    }
}

void BackToIdle()
{
    Session->ReleaseReaders();
}

void OneTurn()
{
    QCoreApplication::sendPostedEvents();
}

void Pause()
{
    do
        QCoreApplication::sendPostedEvents();
    while (Session->IdleWorkPending());
}

int GridRows()
{
    return MainWindow().DBGrid1->VisibleRowCount();
}

sqlite3* RawOpen(const std::string& folder)
{
    sqlite3* db = nullptr;
    // Without SQLITE_OPEN_CREATE a missing file is an error here, not a new empty database.
    check(sqlite3_open_v2((folder + "/quervo.db").c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), db, "open");
    return db;
}

int64_t RawReadText(sqlite3_stmt* stmt, int64_t rows)
{
    const int columns = sqlite3_column_count(stmt);
    int64_t read = 0;
    // The count is tested before stepping, so a limit of 40 never costs a 41st step.
    while (read < rows && sqlite3_step(stmt) == SQLITE_ROW) {
        for (int c = 0; c < columns; ++c)
            benchmark::DoNotOptimize(sqlite3_column_text(stmt, c));
        ++read;
    }
    return read;
}

double RssMb()
{
    return statusMb("VmRSS:");
}

double PeakRssMb()
{
    return statusMb("VmHWM:");
}

void ResetPeakRss()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

int Main(int argc, char** argv)
{
    // Must come before the application object, because Qt chooses its platform while that is
    // constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication application(argc, argv);
    Application->Initialize();
    // Removes the flags it knows from argv; whatever is left is reported below and ends the run
    // with 1.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace bench
