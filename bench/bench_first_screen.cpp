// Opening "select * from tib" until the first screen of rows is ready: through the main
// window's Otevři (Query1 and DBGrid1's model) and with the raw SQLite C API, each with a
// connection of its own opened on every run.
#include "BenchSupport.h"
#include "Unit1.h"
#include "dbctrls/GridModel.h"
#include <sqlite3.h>

namespace {

constexpr int RawScreenRows = 40;
const std::vector<int64_t> Sizes = {100000, 1000000, 10000000};

void BM_Raw_FirstScreen(benchmark::State& state)
{
    const std::string folder = bench::TibFolder(state.range(0));
    for (auto _ : state) {
        sqlite3* db = bench::RawOpen(folder);
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db, "select * from tib", -1, &stmt, nullptr);
        if (bench::RawReadText(stmt, RawScreenRows) != RawScreenRows)
            state.SkipWithError("too few rows");
        sqlite3_finalize(stmt);
        sqlite3_close(db);
    }
}

void BM_Quervo_FirstScreen(benchmark::State& state)
{
    bench::UseFolder(bench::TibFolder(state.range(0)));
    TForm1& form = bench::MainWindow();
    form.Memo1->setPlainText(QStringLiteral("select * from tib"));
    for (auto _ : state) {
        state.PauseTiming();
        form.Query1->Close();
        bench::UseFolder(bench::TibFolder(state.range(0)));  // a connection of its own each time
        state.ResumeTiming();
        form.Button4Click(form.Button4);
        if (form.DBGrid1->Model()->rowCount() < bench::GridRows())
            state.SkipWithError("the grid shows too few rows");
    }
    state.counters["grid_rows"] = form.DBGrid1->Model()->rowCount();
    form.Query1->Close();
}

}  // namespace

BENCHMARK(BM_Raw_FirstScreen)->ArgsProduct({Sizes})->ArgName("rows")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Quervo_FirstScreen)->ArgsProduct({Sizes})->ArgName("rows")->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    return bench::Main(argc, argv);
}
