// Opening "select * from tib" and reading the first screen of rows: through TQuery and with
// the raw SQLite C API, on generated tables of 100k and 1M rows.
#include "db/DBTables.h"
#include "db/Session.h"
#include <QDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <filesystem>

namespace {

constexpr int ScreenRows = 40;

// A tib-shaped table of rows rows, made once and kept in the bench's folder.
std::filesystem::path tableFolder(int64_t rows)
{
    const auto dir = std::filesystem::current_path() / ("bench_tib_" + std::to_string(rows));
    const auto file = dir / "quervo.db";
    if (std::filesystem::exists(file))
        return dir;
    std::filesystem::create_directories(dir);
    sqlite3* db = nullptr;
    sqlite3_open((file.string() + ".partial").c_str(), &db);
    const std::string script =
                 "CREATE TABLE tib (jmeno TEXT, prijmeni TEXT, adresa TEXT, vek INTEGER, plat REAL);"
                 "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                     std::to_string(rows) +
                     ") INSERT INTO tib SELECT 'Jmeno' || (i % 997), 'Prijmeni' || (i % 7919), "
                     "'Adresa ' || i, i % 90, (i % 5000) * 10.5 FROM n;";
    sqlite3_exec(db, script.c_str(), nullptr, nullptr, nullptr);
    sqlite3_close(db);
    std::filesystem::rename(file.string() + ".partial", file);
    return dir;
}

void BM_RawFirstScreen(benchmark::State& state)
{
    const auto file = (tableFolder(state.range(0)) / "quervo.db").string();
    for (auto _ : state) {
        sqlite3* db = nullptr;
        sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db, "select * from tib\r\n", -1, &stmt, nullptr);
        for (int r = 0; r < ScreenRows && sqlite3_step(stmt) == SQLITE_ROW; ++r)
            for (int c = 0; c < 5; ++c)
                benchmark::DoNotOptimize(sqlite3_column_text(stmt, c));
        sqlite3_finalize(stmt);
        sqlite3_close(db);
    }
}

// range(1): 1 asks for a live result, as the main window's query does.
void BM_QueryFirstScreen(benchmark::State& state)
{
    QDir::setCurrent(QString::fromStdString(tableFolder(state.range(0)).string()));
    for (auto _ : state) {
        Session->Close();
        TQuery query;
        query.RequestLive = state.range(1) != 0;
        query.SQL->Add(QStringLiteral("select * from tib"));
        query.Open();
        for (int r = 0; r < ScreenRows; ++r)
            benchmark::DoNotOptimize(query.RowAt(r));
    }
    Session->Close();
}

}  // namespace

BENCHMARK(BM_RawFirstScreen)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QueryFirstScreen)
    ->ArgsProduct({{100000, 1000000}, {0, 1}})
    ->ArgNames({"rows", "live"})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
