// A live result on a PostgreSQL server of the benchmark's own, through the query component as
// the grid drives it, beside the raw work on the server that gives the same rows: the first
// screen, Ctrl+End (the count and the last screen), a jump to the middle, paging down through
// 10,000 rows, and the memory all of it takes on a 10M-row table. The tables are made anew on
// each run (about a minute for the largest).
#include "BenchSupport.h"
#include "PgServer.h"
#include "db/DBTables.h"
#include "db/Session.h"
#include "db/pg/PgConnection.h"
#include <cstdio>
#include <cstdlib>
#include <set>

namespace {

const std::vector<int64_t> Sizes = {100000, 1000000, 10000000};
constexpr int ScreenRows = 40;
constexpr int PagedRows = 10000;
const QString Database = QStringLiteral("bench");

PgServer& server()
{
    static PgServer* running = [] {
        auto* s = new PgServer;
        if (!s->Start() || !s->Psql(QStringLiteral("create database bench template template0 locale 'C' encoding 'UTF8'"))) {
            std::fprintf(stderr, "%s\n", qPrintable(s->Error()));
            std::exit(1);
        }
        Session->SetDatabase(s->ConnectionString(Database));
        return s;
    }();
    return *running;
}

// The table of rows rows, made once: tib's columns under a bigint key.
QString table(int64_t rows)
{
    static std::set<int64_t> made;
    const QString name = QStringLiteral("tib_%1").arg(rows);
    if (made.insert(rows).second
        && !server().Psql(QStringLiteral("create table %1 (id bigint primary key, jmeno text, prijmeni text, vek int, plat float8);"
                                         "insert into %1 select g, 'jmeno ' || g, 'prijmeni ' || (g % 977), g % 90, g * 1.5 "
                                         "from generate_series(1, %2) g; vacuum analyze %1;")
                              .arg(name)
                              .arg(rows),
                          nullptr, Database)) {
        std::fprintf(stderr, "%s\n", qPrintable(server().Error()));
        std::exit(1);
    }
    return name;
}

std::unique_ptr<TQuery> openLive(int64_t rows)
{
    auto q = std::make_unique<TQuery>();
    q->RequestLive = true;
    q->SQL->Add(QStringLiteral("select * from ") + table(rows));
    q->Open();
    return q;
}

// The rows a screen shows from the current row on, as the grid paints them.
void readScreen(TQuery& q)
{
    for (qint64 i = q.RecNo(); i < q.RecNo() + ScreenRows; ++i)
        benchmark::DoNotOptimize(q.RowAt(i));
}

void checkAt(benchmark::State& state, TQuery& q, qint64 row)
{
    if (q.RecNo() != row)
        state.SkipWithError("the result is not at the expected row");
}

void BM_Raw_Count(benchmark::State& state)
{
    PgConnection pg(server().ConnectionString(Database));
    const QString sql = QStringLiteral("select count(*) from ") + table(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(pg.Query(sql).Rows.size());
}

void BM_Raw_LastRows(benchmark::State& state)
{
    PgConnection pg(server().ConnectionString(Database));
    const QString sql = QStringLiteral("select * from %1 order by id desc limit %2").arg(table(state.range(0))).arg(ScreenRows);
    for (auto _ : state)
        benchmark::DoNotOptimize(pg.Query(sql).Rows.size());
}

void BM_PgLive_FirstScreen(benchmark::State& state)
{
    table(state.range(0));
    for (auto _ : state) {
        const auto q = openLive(state.range(0));
        readScreen(*q);
    }
}

void BM_PgLive_CtrlEnd(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto q = openLive(state.range(0));
        state.ResumeTiming();
        q->Last();
        q->MoveBy(1 - ScreenRows);
        readScreen(*q);
        checkAt(state, *q, state.range(0) - ScreenRows);
        state.PauseTiming();
        q.reset();
        state.ResumeTiming();
    }
}

void BM_PgLive_JumpToMiddle(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto q = openLive(state.range(0));
        q->Last();
        state.ResumeTiming();
        q->MoveTo(state.range(0) / 2);
        readScreen(*q);
        checkAt(state, *q, state.range(0) / 2);
        state.PauseTiming();
        q.reset();
        state.ResumeTiming();
    }
}

void BM_PgLive_PageDown10k(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto q = openLive(state.range(0));
        state.ResumeTiming();
        for (int paged = 0; paged < PagedRows; paged += ScreenRows) {
            q->MoveBy(ScreenRows);
            readScreen(*q);
        }
        checkAt(state, *q, PagedRows);
        state.PauseTiming();
        q.reset();
        state.ResumeTiming();
    }
}

// Resident memory above the idle figure after each step, in MB.
void BM_PgLive_Memory(benchmark::State& state)
{
    table(state.range(0));
    double idle = 0, ended = 0, middle = 0, paged = 0;
    for (auto _ : state) {
        bench::ResetPeakRss();
        idle = bench::RssMb();
        const auto q = openLive(state.range(0));
        q->Last();
        ended = bench::PeakRssMb();
        q->MoveTo(state.range(0) / 2);
        readScreen(*q);
        middle = bench::PeakRssMb();
        q->First();
        for (int moved = 0; moved < PagedRows; moved += ScreenRows) {
            q->MoveBy(ScreenRows);
            readScreen(*q);
        }
        paged = bench::PeakRssMb();
    }
    state.counters["end_above_idle_MB"] = ended - idle;
    state.counters["middle_above_idle_MB"] = middle - idle;
    state.counters["paged_above_idle_MB"] = paged - idle;
}

}  // namespace

int main(int argc, char** argv)
{
    for (int64_t rows : Sizes) {
        for (const auto& [name, fn] : std::initializer_list<std::pair<const char*, void (*)(benchmark::State&)>>{
                 {"BM_Raw_Count", BM_Raw_Count},
                 {"BM_Raw_LastRows", BM_Raw_LastRows},
                 {"BM_PgLive_FirstScreen", BM_PgLive_FirstScreen},
                 {"BM_PgLive_CtrlEnd", BM_PgLive_CtrlEnd},
                 {"BM_PgLive_JumpToMiddle", BM_PgLive_JumpToMiddle},
                 {"BM_PgLive_PageDown10k", BM_PgLive_PageDown10k}})
            benchmark::RegisterBenchmark(name, fn)->Arg(rows)->ArgName("rows")->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("BM_PgLive_Memory", BM_PgLive_Memory)
        ->Arg(10000000)
        ->ArgName("rows")
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    return bench::Main(argc, argv);
}
