// Moving through a big result in the main window's grid, beside the raw SQLite work that
// gives the same rows: reaching the last row (Ctrl+End) and the first again (Ctrl+Home), paging
// down through 10,000 rows (of the whole table, and of a filtered one), and jumping back to
// rows already read. The result is open before each measured step; raw work runs on an open
// connection.
#include "BenchSupport.h"
#include "Unit1.h"
#include "dbctrls/GridModel.h"
#include <QRandomGenerator>
#include <functional>
#include <sqlite3.h>

namespace {

const std::vector<int64_t> Sizes = {100000, 1000000, 10000000};
constexpr int PagedRows = 10000;

struct RawTable {
    explicit RawTable(int64_t rows) : RawTable(bench::TibFolder(rows)) {}
    explicit RawTable(const std::string& folder) : db(bench::RawOpen(folder)) {}
    ~RawTable() { sqlite3_close(db); }
    sqlite3_stmt* prepare(const char* sql)
    {
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
        return stmt;
    }
    sqlite3* db;
};

void checkAt(benchmark::State& state, TForm1& form, qint64 row)
{
    if (form.Query1->RecNo() != row)
        state.SkipWithError("the grid is not at the expected row");
}

// --- Ctrl+End and Ctrl+Home -----------------------------------------------------------------

void BM_Raw_Count(benchmark::State& state)
{
    RawTable t(state.range(0));
    for (auto _ : state) {
        sqlite3_stmt* stmt = t.prepare("select count(*) from (select * from tib)");
        sqlite3_step(stmt);
        benchmark::DoNotOptimize(sqlite3_column_int64(stmt, 0));
        sqlite3_finalize(stmt);
    }
}

void BM_Raw_LastRowsByRowid(benchmark::State& state)
{
    RawTable t(state.range(0));
    for (auto _ : state) {
        sqlite3_stmt* stmt = t.prepare("select * from tib order by rowid desc limit 40");
        bench::RawReadText(stmt, 40);
        sqlite3_finalize(stmt);
    }
}

void BM_Raw_FirstRows(benchmark::State& state)
{
    RawTable t(state.range(0));
    for (auto _ : state) {
        sqlite3_stmt* stmt = t.prepare("select * from tib");
        bench::RawReadText(stmt, bench::GridRows() + 1);
        sqlite3_finalize(stmt);
    }
}

void BM_Quervo_CtrlEnd(benchmark::State& state)
{
    bench::UseFolder(bench::TibFolder(state.range(0)));
    TForm1& form = bench::MainWindow();
    for (auto _ : state) {
        state.PauseTiming();
        bench::OpenInGrid("select * from tib");
        bench::BackToIdle();
        state.ResumeTiming();
        form.DBGrid1->HandleKey(Qt::Key_End, Qt::ControlModifier);
        checkAt(state, form, state.range(0) - 1);
    }
}

// Each time the whole table opened, Ctrl+End pressed and the file let go of; then the move
// measured, which must reach row.
void afterCtrlEnd(benchmark::State& state, const std::function<void(TForm1&)>& move, qint64 row,
                  const std::string& folder = {})
{
    bench::UseFolder(folder.empty() ? bench::TibFolder(state.range(0)) : folder);
    TForm1& form = bench::MainWindow();
    for (auto _ : state) {
        state.PauseTiming();
        bench::OpenInGrid("select * from tib");
        form.DBGrid1->HandleKey(Qt::Key_End, Qt::ControlModifier);
        bench::BackToIdle();
        state.ResumeTiming();
        move(form);
        checkAt(state, form, row);
    }
}

void BM_Quervo_CtrlHome(benchmark::State& state)
{
    afterCtrlEnd(state, [](TForm1& form) { form.DBGrid1->HandleKey(Qt::Key_Home, Qt::ControlModifier); }, 0);
}

// --- PgDn through 10,000 rows ---------------------------------------------------------------

void rawRead10000(benchmark::State& state, const char* sql)
{
    RawTable t(state.range(0));
    for (auto _ : state) {
        sqlite3_stmt* stmt = t.prepare(sql);
        bench::RawReadText(stmt, PagedRows);
        sqlite3_finalize(stmt);
    }
}

void quervoPageDown10000(benchmark::State& state, const char* sql)
{
    bench::UseFolder(bench::TibFolder(state.range(0)));
    TForm1& form = bench::MainWindow();
    int presses = 0;
    for (auto _ : state) {
        state.PauseTiming();
        bench::OpenInGrid(sql);
        bench::BackToIdle();
        state.ResumeTiming();
        presses = 0;
        while (form.Query1->RecNo() < PagedRows) {
            form.DBGrid1->HandleKey(Qt::Key_PageDown, Qt::NoModifier);
            bench::BackToIdle();
            ++presses;
        }
    }
    state.counters["presses"] = presses;
}

constexpr const char* Filtered = "select * from tib where vek > 10";

void BM_Raw_Read10000(benchmark::State& state)
{
    rawRead10000(state, "select * from tib");
}

void BM_Quervo_PageDown10000(benchmark::State& state)
{
    quervoPageDown10000(state, "select * from tib");
}

void BM_Raw_ReadWhere10000(benchmark::State& state)
{
    rawRead10000(state, Filtered);
}

void BM_Quervo_PageDownWhere10000(benchmark::State& state)
{
    quervoPageDown10000(state, Filtered);
}

// --- back to rows already read --------------------------------------------------------------

// Places spread over rows already read, far enough apart that each jump finds its rows gone
// from the cursor's cache of recent rows.
qint64 jumpTarget(int64_t i)
{
    return (i * 3907) % (PagedRows - 100);
}

// One read of the file for a screen of rows, let go of afterwards, as a program that holds no
// lock while the user looks must do: sql takes where the screen is (?1) and its rows (?2).
void rawScreens(benchmark::State& state, const char* sql, const std::function<int64_t(int64_t)>& where,
                const std::string& folder = {})
{
    RawTable t(folder.empty() ? bench::TibFolder(state.range(0)) : folder);
    sqlite3_stmt* stmt = t.prepare(sql);
    const int screen = bench::GridRows() + 1;
    int64_t i = 0;
    for (auto _ : state) {
        sqlite3_bind_int64(stmt, 1, where(i++));
        sqlite3_bind_int64(stmt, 2, screen);
        bench::RawReadText(stmt, screen);
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
}

void BM_Raw_ScreenByRowid(benchmark::State& state)
{
    rawScreens(state, "select * from tib where rowid >= ?1 order by rowid limit ?2",
               [](int64_t i) { return jumpTarget(i) + 1; });
}

void BM_Quervo_JumpBack(benchmark::State& state)
{
    bench::UseFolder(bench::TibFolder(state.range(0)));
    TForm1& form = bench::MainWindow();
    bench::OpenInGrid("select * from tib");
    form.Query1->MoveTo(PagedRows);  // every row up to here has been read
    int64_t i = 0;
    for (auto _ : state) {
        const qint64 target = jumpTarget(i++);
        form.Query1->MoveTo(target);
        bench::BackToIdle();
        checkAt(state, form, target);
    }
    state.counters["grid_rows"] = form.DBGrid1->Model()->rowCount();
}

// --- the middle of a live table, after Ctrl+End ---------------------------------------------

void BM_Raw_OffsetMiddle(benchmark::State& state)
{
    const int64_t middle = state.range(0) / 2;
    rawScreens(state, "select * from tib limit ?2 offset ?1", [middle](int64_t) { return middle; });
}

void BM_Quervo_LiveMiddle(benchmark::State& state)
{
    const qint64 middle = state.range(0) / 2;
    afterCtrlEnd(state, [middle](TForm1& form) { form.Query1->MoveTo(middle); }, middle);
}

// The same on a table whose rowids have holes: a row's rowid does not follow from its place.
void BM_Raw_OffsetMiddleHoles(benchmark::State& state)
{
    const int64_t middle = state.range(0) * 9 / 10 / 2;
    rawScreens(state, "select * from tib limit ?2 offset ?1", [middle](int64_t) { return middle; },
               bench::HolesFolder(state.range(0)));
}

void BM_Quervo_LiveMiddleHoles(benchmark::State& state)
{
    const qint64 middle = state.range(0) * 9 / 10 / 2;
    afterCtrlEnd(state, [middle](TForm1& form) { form.Query1->MoveTo(middle); }, middle, bench::HolesFolder(state.range(0)));
}

}  // namespace

#define ROWS_ARGS ArgsProduct({Sizes})->ArgName("rows")
BENCHMARK(BM_Raw_Count)->ROWS_ARGS->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Raw_LastRowsByRowid)->ROWS_ARGS->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Quervo_CtrlEnd)->ROWS_ARGS->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Raw_FirstRows)->ROWS_ARGS->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Quervo_CtrlHome)->ROWS_ARGS->Unit(benchmark::kMicrosecond)->Iterations(3);
BENCHMARK(BM_Raw_Read10000)->ROWS_ARGS->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Quervo_PageDown10000)->ROWS_ARGS->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Raw_ReadWhere10000)->ROWS_ARGS->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Quervo_PageDownWhere10000)->ROWS_ARGS->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Raw_ScreenByRowid)->ROWS_ARGS->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Quervo_JumpBack)->ROWS_ARGS->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Raw_OffsetMiddle)->ROWS_ARGS->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Quervo_LiveMiddle)->ROWS_ARGS->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Raw_OffsetMiddleHoles)->ROWS_ARGS->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Quervo_LiveMiddleHoles)->ROWS_ARGS->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    return bench::Main(argc, argv);
}
