// Writing: one cell edited in the main window's grid and written back, beside one committed
// single-row update with the raw SQLite C API; and ExecSQL of a delete on a 1M-row table
// through the main window's Query2, beside the same statement run raw. Each run works on a
// fresh copy of the table.
#include "BenchSupport.h"
#include "Unit1.h"
#include <sqlite3.h>

namespace {

constexpr int64_t WriteRows = 1000000;
const char* const DeleteMinors = "delete from tib where vek < 18";

void BM_Raw_UpdateOneRow(benchmark::State& state)
{
    const std::string folder = bench::FreshCopy(WriteRows);
    sqlite3* db = bench::RawOpen(folder);
    int64_t i = 0;
    for (auto _ : state) {
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db, "update tib set vek = ?1 where rowid = ?2", -1, &stmt, nullptr);
        sqlite3_bind_int64(stmt, 1, 20 + i % 50);
        sqlite3_bind_int64(stmt, 2, 1 + (i * 7919) % WriteRows);
        if (sqlite3_step(stmt) != SQLITE_DONE)
            state.SkipWithError(sqlite3_errmsg(db));
        sqlite3_finalize(stmt);
        ++i;
    }
    sqlite3_close(db);
}

void BM_Quervo_CellEdit(benchmark::State& state)
{
    bench::UseFolder(bench::FreshCopy(WriteRows));
    TForm1& form = bench::MainWindow();
    bench::OpenInGrid("select * from tib");
    TQuery& query = *form.Query1;
    int64_t i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        query.MoveTo((i * 7919) % 20000);
        state.ResumeTiming();
        // What typing into the vek cell and pressing Enter does.
        query.SetFieldText(3, QString::number(20 + i % 50));
        query.Post();
        ++i;
    }
    query.Close();
}

void BM_Raw_ExecDelete(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        const std::string folder = bench::FreshCopy(WriteRows);
        state.ResumeTiming();
        sqlite3* db = bench::RawOpen(folder);
        if (sqlite3_exec(db, DeleteMinors, nullptr, nullptr, nullptr) != SQLITE_OK)
            state.SkipWithError(sqlite3_errmsg(db));
        sqlite3_close(db);
    }
}

void BM_Quervo_ExecDelete(benchmark::State& state)
{
    TForm1& form = bench::MainWindow();
    for (auto _ : state) {
        state.PauseTiming();
        bench::UseFolder(bench::FreshCopy(WriteRows));
        state.ResumeTiming();
        form.Query2->SQL->Clear();
        form.Query2->SQL->Add(QString::fromLatin1(DeleteMinors));
        form.Query2->ExecSQL();
    }
}

}  // namespace

BENCHMARK(BM_Raw_UpdateOneRow)->Unit(benchmark::kMicrosecond)->Iterations(200);
BENCHMARK(BM_Quervo_CellEdit)->Unit(benchmark::kMicrosecond)->Iterations(200);
BENCHMARK(BM_Raw_ExecDelete)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Quervo_ExecDelete)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    return bench::Main(argc, argv);
}
