// Resident memory of the program on a 10M-row table: idle with its main window, after opening
// a result, and after Ctrl+End: the whole table, the table backwards (read by rowid) and the
// table sorted (its rows kept in the row store). Peaks are reported in MB, each against the
// idle figure; the run takes one pass, in a process of its own.
#include "BenchSupport.h"
#include "Unit1.h"

namespace {

void memoryOf(benchmark::State& state, const char* sql)
{
    bench::UseFolder(bench::TibFolder(state.range(0)));
    TForm1& form = bench::MainWindow();
    double idle = 0, opened = 0, ended = 0;
    for (auto _ : state) {
        bench::ResetPeakRss();
        idle = bench::RssMb();
        bench::OpenInGrid(sql);
        opened = bench::PeakRssMb();
        form.DBGrid1->HandleKey(Qt::Key_End, Qt::ControlModifier);
        ended = bench::PeakRssMb();
        if (form.Query1->RecNo() != state.range(0) - 1)
            state.SkipWithError("Ctrl+End did not reach the last row");
        form.Query1->Close();
    }
    state.counters["idle_MB"] = idle;
    state.counters["open_above_idle_MB"] = opened - idle;
    state.counters["end_above_idle_MB"] = ended - idle;
}

// Cells of 100 KB each: paging through the first 1,000 rows.
void BM_Quervo_HeavyMemory(benchmark::State& state)
{
    bench::UseFolder(bench::HeavyFolder(10000));
    TForm1& form = bench::MainWindow();
    double idle = 0, paged = 0;
    for (auto _ : state) {
        bench::ResetPeakRss();
        idle = bench::RssMb();
        bench::OpenInGrid("select * from heavy");
        while (form.Query1->RecNo() < 1000) {
            form.DBGrid1->HandleKey(Qt::Key_PageDown, Qt::NoModifier);
            bench::BackToIdle();
        }
        paged = bench::PeakRssMb();
        form.Query1->Close();
    }
    state.counters["idle_MB"] = idle;
    state.counters["paged_above_idle_MB"] = paged - idle;
}

}  // namespace

BENCHMARK(BM_Quervo_HeavyMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    const std::pair<const char*, const char*> statements[] = {
        {"BM_Quervo_Memory", "select * from tib"},
        {"BM_Quervo_MemoryRowidDesc", "select * from tib order by rowid desc"},
        {"BM_Quervo_MemoryOrderBy", "select * from tib order by jmeno"},
    };
    for (const auto& [name, sql] : statements)
        benchmark::RegisterBenchmark(name, memoryOf, sql)->Arg(10000000)->ArgName("rows")->Iterations(1)->Unit(benchmark::kMillisecond);
    return bench::Main(argc, argv);
}
