#pragma once
// What the benchmarks share: generated tib tables, the real main window without a screen, the
// raw SQLite work they are compared with, and the process's memory.
#include <benchmark/benchmark.h>
#include <cstdint>
#include <string>

struct sqlite3;
struct sqlite3_stmt;
class TForm1;

namespace bench {

// The folder holding quervo.db with a tib of rows rows, made once under the data folder
// (QUERVO_BENCH_DATA, else data/ beside the program).
std::string TibFolder(int64_t rows);
// The same tib without every tenth row: its rowids have holes.
std::string HolesFolder(int64_t rows);
// The folder holding quervo.db with a table heavy (n integer, body text) of rows rows, each
// body 100 KB of text, made once under the data folder.
std::string HeavyFolder(int64_t rows);
// The folder holding quervo.db with a table huge (n integer, body text) of 1,000 short rows
// but the third, whose body is 10 MB of text.
std::string HugeCellFolder();
// The folder holding quervo.db with a tib of rows rows beside a table ukol of its first 40, for
// copying a small table out of a large file.
std::string SmallBesideLargeFolder(int64_t rows);
// A fresh copy of that table in a work folder of its own, for benchmarks that change it.
std::string FreshCopy(int64_t rows);
// Makes the folder's quervo.db the one the program works on; the connection opens anew.
void UseFolder(const std::string& folder);

// The main window, made once and shown offscreen without its splash.
TForm1& MainWindow();
// Opens sql in the main window as Otevři does; aborts the run if it fails.
void OpenInGrid(const std::string& sql);
// What the event loop does for the results between two of the user's actions: they let go of
// the file (the painting it would also do is left out, as everywhere here).
void BackToIdle();
// One turn of the event loop between two of the user's actions, as quick as keys follow each
// other: what was posted runs once (a result that reads on while idle reads one slice).
void OneTurn();
// The user pauses: the event loop turns until the program has nothing left to do while it waits
// (a result that reads on does so to its end or until its time is up, then lets go).
void Pause();
// Rows the grid shows at once.
int GridRows();

// Raw SQLite: a connection to folder's quervo.db.
sqlite3* RawOpen(const std::string& folder);
// Steps stmt up to rows times, reading every column as text; returns the rows read.
int64_t RawReadText(sqlite3_stmt* stmt, int64_t rows);

// Resident memory of this process now and its peak, in MB; the peak can be started over.
double RssMb();
double PeakRssMb();
void ResetPeakRss();

// Runs the benchmarks with the toolkit's application object in place, offscreen.
int Main(int argc, char** argv);

}  // namespace bench
