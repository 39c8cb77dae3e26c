// Read-only results (sorted, grouped, joined, computed) and heavy cells in the main window's
// grid, beside the raw SQLite work for the same rows: opening, reaching the end (Ctrl+End,
// raw: stepping the statement through once; and after a pause, on a sorted result), going back
// to the middle afterwards (raw: a screen of rows by rowid), and a table of 100 KB cells shown
// and paged through, painted, beside the same paging through short cells, and moves within a
// screen. The paging ones count their presses (or screens read) in "steps", for a figure of one
// step.
#include "BenchSupport.h"
#include "Unit1.h"
#include "dbctrls/GridModel.h"
#include <QCoreApplication>
#include <QTableView>
#include <functional>
#include <limits>
#include <sqlite3.h>

namespace {

struct ReadOnlyStatement {
    const char* name;
    const char* sql;
    std::vector<int64_t> sizes;
};

const ReadOnlyStatement Statements[] = {
    {"GroupBy", "select jmeno, count(*) from tib group by jmeno", {1000000}},
    {"Join", "select a.jmeno, a.prijmeni, b.adresa from tib a join tib b on b.prijmeni = a.prijmeni limit 100000", {1000000}},
    {"RowidDesc", "select * from tib order by rowid desc", {100000, 1000000, 10000000}},
    {"Expression", "select plat/vek as x from tib", {1000000}},
    {"OrderBy", "select * from tib order by jmeno", {100000, 1000000, 10000000}},
};

// Sorted results whose first row takes long: the user pauses before Ctrl+End.
const ReadOnlyStatement Paused[] = {
    {"OrderByDesc", "select * from tib order by prijmeni desc", {1000000, 10000000}},
};

// A connection of its own, then the first screen's rows read as text.
void rawFirstScreen(benchmark::State& state, const std::string& folder, const char* sql)
{
    state.counters["rows"] = bench::GridRows() + 1;
    for (auto _ : state) {
        sqlite3* db = bench::RawOpen(folder);
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
        bench::RawReadText(stmt, bench::GridRows() + 1);
        sqlite3_finalize(stmt);
        sqlite3_close(db);
    }
}

void rawOpen(benchmark::State& state, const ReadOnlyStatement& s)
{
    rawFirstScreen(state, bench::TibFolder(state.range(0)), s.sql);
}

// Otevři on a connection of its own each time, then what follows it.
void openEachTime(benchmark::State& state, const std::string& folder, const char* sql,
                  const std::function<void(TForm1&)>& then = {})
{
    TForm1& form = bench::MainWindow();
    form.Memo1->setPlainText(QString::fromUtf8(sql));
    for (auto _ : state) {
        state.PauseTiming();
        form.Query1->Close();
        bench::UseFolder(folder);
        state.ResumeTiming();
        form.Button4Click(form.Button4);
        if (then)
            then(form);
    }
}

void quervoOpen(benchmark::State& state, const ReadOnlyStatement& s)
{
    openEachTime(state, bench::TibFolder(state.range(0)), s.sql);
}

// The same, reading every value as text: what any program that keeps or shows the rows does
// beyond stepping.
void rawStepThroughReading(benchmark::State& state, const ReadOnlyStatement& s)
{
    sqlite3* db = bench::RawOpen(bench::TibFolder(state.range(0)));
    for (auto _ : state) {
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db, s.sql, -1, &stmt, nullptr);
        bench::RawReadText(stmt, std::numeric_limits<int64_t>::max());
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
}

void rawStepThrough(benchmark::State& state, const ReadOnlyStatement& s)
{
    sqlite3* db = bench::RawOpen(bench::TibFolder(state.range(0)));
    int64_t rows = 0;
    for (auto _ : state) {
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db, s.sql, -1, &stmt, nullptr);
        rows = 0;
        while (sqlite3_step(stmt) == SQLITE_ROW)
            ++rows;
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    state.counters["rows"] = double(rows);
}

void quervoCtrlEnd(benchmark::State& state, const ReadOnlyStatement& s)
{
    bench::UseFolder(bench::TibFolder(state.range(0)));
    TForm1& form = bench::MainWindow();
    for (auto _ : state) {
        state.PauseTiming();
        bench::OpenInGrid(s.sql);
        bench::BackToIdle();
        state.ResumeTiming();
        form.DBGrid1->HandleKey(Qt::Key_End, Qt::ControlModifier);
        bench::BackToIdle();
    }
    state.counters["rows"] = double(form.Query1->RecNo() + 1);
}

// Otevři, then Ctrl+End as soon as the user can press it: one run of the statement.
void quervoOpenCtrlEnd(benchmark::State& state, const ReadOnlyStatement& s)
{
    openEachTime(state, bench::TibFolder(state.range(0)), s.sql, [](TForm1& form) {
        bench::OneTurn();
        form.DBGrid1->HandleKey(Qt::Key_End, Qt::ControlModifier);
    });
    state.counters["rows"] = double(bench::MainWindow().Query1->RecNo() + 1);
    bench::BackToIdle();
}

// Otevři, a pause (the program idle long enough to read on), then Ctrl+End: one run of the
// statement if reading on kept the result's read until its end.
void quervoOpenPauseCtrlEnd(benchmark::State& state, const ReadOnlyStatement& s)
{
    // How often the pause read on to the end, so that Ctrl+End did not run the statement again.
    int64_t endedInPause = 0;
    openEachTime(state, bench::TibFolder(state.range(0)), s.sql, [&](TForm1& form) {
        bench::Pause();
        endedInPause += form.Query1->KnownRecordCount() >= 0;
        form.DBGrid1->HandleKey(Qt::Key_End, Qt::ControlModifier);
    });
    state.counters["rows"] = double(bench::MainWindow().Query1->RecNo() + 1);
    state.counters["ended_in_pause"] = double(endedInPause) / double(state.iterations());
    bench::BackToIdle();
}

void quervoBackToMiddle(benchmark::State& state, const ReadOnlyStatement& s)
{
    bench::UseFolder(bench::TibFolder(state.range(0)));
    TForm1& form = bench::MainWindow();
    bench::OpenInGrid(s.sql);
    form.DBGrid1->HandleKey(Qt::Key_End, Qt::ControlModifier);
    bench::BackToIdle();
    const qint64 count = form.Query1->RecordCount();
    int64_t i = 0;
    for (auto _ : state) {
        // Places far apart, so that each finds its rows gone from the cache of recent rows.
        const qint64 target = count / 4 + (i++ * 7919) % std::max<qint64>(1, count / 2);
        form.Query1->MoveTo(target);
        bench::BackToIdle();
        if (form.Query1->RecNo() != target)
            state.SkipWithError("the grid is not at the expected row");
    }
}

// --- heavy cells ----------------------------------------------------------------------------

constexpr int64_t HeavyRows = 10000;
constexpr int PagedPresses = 100;

// Otevři on a connection of its own, then the first screen painted (or only ready to be).
void quervoOpenPainted(benchmark::State& state, const std::string& folder, const char* sql, bool paint = true)
{
    if (!paint)
        return openEachTime(state, folder, sql);
    openEachTime(state, folder, sql, [](TForm1& form) { form.DBGrid1->View()->viewport()->repaint(); });
}

void BM_Raw_HeavyScreen(benchmark::State& state)
{
    rawFirstScreen(state, bench::HeavyFolder(HeavyRows), "select * from heavy");
}

void BM_Quervo_HeavyOpen(benchmark::State& state)
{
    quervoOpenPainted(state, bench::HeavyFolder(HeavyRows), "select * from heavy");
}

void BM_Quervo_HeavyOpenReady(benchmark::State& state)
{
    quervoOpenPainted(state, bench::HeavyFolder(HeavyRows), "select * from heavy", false);
}

// The same screen of short cells, for what reading 100 KB cells costs beyond it.
void BM_Quervo_LightOpenReady(benchmark::State& state)
{
    quervoOpenPainted(state, bench::TibFolder(100000), "select * from tib", false);
}

// A screen of rows read PagedPresses times over, as text.
void rawPaged(benchmark::State& state, const std::string& folder, const char* sql)
{
    sqlite3* db = bench::RawOpen(folder);
    int64_t rows = 0;
    for (auto _ : state) {
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
        rows = bench::RawReadText(stmt, int64_t(PagedPresses) * bench::GridRows());
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    state.counters["rows"] = double(rows);
    state.counters["steps"] = PagedPresses;
}

// PgDn PagedPresses times, each new screen painted.
void quervoPagedPainted(benchmark::State& state, const std::string& folder, const char* sql)
{
    bench::UseFolder(folder);
    TForm1& form = bench::MainWindow();
    for (auto _ : state) {
        state.PauseTiming();
        bench::OpenInGrid(sql);
        bench::BackToIdle();
        state.ResumeTiming();
        for (int i = 0; i < PagedPresses; ++i) {
            form.DBGrid1->HandleKey(Qt::Key_PageDown, Qt::NoModifier);
            form.DBGrid1->View()->viewport()->repaint();
            bench::BackToIdle();
        }
    }
    state.counters["rows"] = double(form.Query1->RecNo());
    state.counters["steps"] = PagedPresses;
}

void BM_Raw_HeavyPaged(benchmark::State& state)
{
    rawPaged(state, bench::HeavyFolder(HeavyRows), "select * from heavy");
}

void BM_Quervo_HeavyPageDown(benchmark::State& state)
{
    quervoPagedPainted(state, bench::HeavyFolder(HeavyRows), "select * from heavy");
}

// The same on the short cells of tib, for what painting a screen costs whatever its cells hold.
void BM_Raw_LightPaged(benchmark::State& state)
{
    rawPaged(state, bench::TibFolder(100000), "select * from tib");
}

void BM_Quervo_LightPageDown(benchmark::State& state)
{
    quervoPagedPainted(state, bench::TibFolder(100000), "select * from tib");
}

// Down ten times, then Up ten times, PagedPresses moves in all, painted as the program paints:
// what the moves leave to repaint, when Qt gets to it.
void BM_Quervo_MovesPainted(benchmark::State& state)
{
    bench::UseFolder(bench::TibFolder(100000));
    TForm1& form = bench::MainWindow();
    bench::OpenInGrid("select * from tib");
    QCoreApplication::processEvents();
    for (auto _ : state) {
        for (int i = 0; i < PagedPresses; ++i) {
            form.DBGrid1->HandleKey(i % 20 < 10 ? Qt::Key_Down : Qt::Key_Up, Qt::NoModifier);
            QCoreApplication::processEvents();
            bench::BackToIdle();
        }
    }
    if (form.Query1->RecNo() != 0)
        state.SkipWithError("the grid is not back at its first row");
    state.counters["steps"] = PagedPresses;
}

// --- one huge cell on the first screen ---------------------------------------------------------

void BM_Raw_HugeCellScreen(benchmark::State& state)
{
    rawFirstScreen(state, bench::HugeCellFolder(), "select * from huge");
}

void BM_Quervo_HugeCellOpen(benchmark::State& state)
{
    quervoOpenPainted(state, bench::HugeCellFolder(), "select * from huge");
}

void BM_Quervo_HugeCellRepaint(benchmark::State& state)
{
    bench::UseFolder(bench::HugeCellFolder());
    TForm1& form = bench::MainWindow();
    bench::OpenInGrid("select * from huge");
    for (auto _ : state)
        form.DBGrid1->View()->viewport()->repaint();
}

}  // namespace

BENCHMARK(BM_Raw_HugeCellScreen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Quervo_HugeCellOpen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Quervo_HugeCellRepaint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Raw_HeavyScreen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Quervo_HeavyOpen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Quervo_HeavyOpenReady)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Quervo_LightOpenReady)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Raw_HeavyPaged)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Quervo_HeavyPageDown)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Raw_LightPaged)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Quervo_LightPageDown)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Quervo_MovesPainted)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    for (const ReadOnlyStatement& s : Statements) {
        const std::string name = s.name;
        for (int64_t rows : s.sizes) {
            const bool big = rows >= 10000000;
            auto args = [&](benchmark::internal::Benchmark* b, int64_t iterations = 1) {
                b->Arg(rows)->ArgName("rows");
                if (big)
                    b->Iterations(iterations);
                return b;
            };
            args(benchmark::RegisterBenchmark(("BM_Raw_Open" + name).c_str(), rawOpen, s))->Unit(benchmark::kMicrosecond);
            args(benchmark::RegisterBenchmark(("BM_Quervo_Open" + name).c_str(), quervoOpen, s))->Unit(benchmark::kMicrosecond);
            args(benchmark::RegisterBenchmark(("BM_Raw_StepThrough" + name).c_str(), rawStepThrough, s))->Unit(benchmark::kMillisecond);
            if (name == "OrderBy" || name == "GroupBy")
                args(benchmark::RegisterBenchmark(("BM_Raw_StepThroughReading" + name).c_str(), rawStepThroughReading, s))
                    ->Unit(benchmark::kMillisecond);
            args(benchmark::RegisterBenchmark(("BM_Quervo_CtrlEnd" + name).c_str(), quervoCtrlEnd, s))->Unit(benchmark::kMillisecond)->Iterations(big ? 1 : 3);
            args(benchmark::RegisterBenchmark(("BM_Quervo_OpenCtrlEnd" + name).c_str(), quervoOpenCtrlEnd, s))
                ->Unit(benchmark::kMillisecond)
                ->Iterations(big ? 1 : rows < 1000000 ? 20 : 3);
            // Its setup (Ctrl+End) runs once per run: many jumps, so that one cold jump does not decide.
            args(benchmark::RegisterBenchmark(("BM_Quervo_BackToMiddle" + name).c_str(), quervoBackToMiddle, s), 2000)
                ->Unit(benchmark::kMicrosecond);
        }
    }
    for (const ReadOnlyStatement& s : Paused) {
        const std::string name = s.name;
        for (int64_t rows : s.sizes) {
            const int64_t iterations = rows >= 10000000 ? 1 : 3;
            benchmark::RegisterBenchmark(("BM_Raw_StepThroughReading" + name).c_str(), rawStepThroughReading, s)
                ->Arg(rows)->ArgName("rows")->Iterations(iterations)->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(("BM_Quervo_OpenPauseCtrlEnd" + name).c_str(), quervoOpenPauseCtrlEnd, s)
                ->Arg(rows)->ArgName("rows")->Iterations(iterations)->Unit(benchmark::kMillisecond);
        }
    }
    return bench::Main(argc, argv);
}
