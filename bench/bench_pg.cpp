// The program on a PostgreSQL server of its own (a cluster made for the run, on a Unix socket)
// with a generated tib of 1M and 10M rows, beside libpq doing the least work for the same screen:
// the first screen (limit), PgDn ×1000 (the next page by key each time) and Ctrl+End
// (count(*)), each through the main window with a connection of its own; resident memory above
// the figure before opening.
#include "BenchSupport.h"
#include "PgServer.h"
#include "Unit1.h"
#include "db/Session.h"
#include "dbctrls/GridModel.h"
#include <QCoreApplication>
#include <libpq-fe.h>
#include <functional>
#include <map>

namespace {

const QString Database = QStringLiteral("trida");
constexpr int ScreenRows = 40;
constexpr int Presses = 1000;

PgServer& server()
{
    static PgServer* s = [] {
        auto* started = new PgServer;
        if (!started->StartWithClassDatabase(Database)) {
            std::fprintf(stderr, "no server: %s\n", qPrintable(started->Error()));
            std::abort();
        }
        return started;
    }();
    return *s;
}

// tib of rows rows on the server, made once for the run.
void makeTable(int64_t rows)
{
    static std::map<int64_t, bool> made;
    if (made[rows])
        return;
    const QString sql = QStringLiteral(
        "drop table if exists tib;"
        "create table tib (id bigint primary key, jmeno text, prijmeni text, vek integer, plat double precision);"
        "insert into tib select i, 'Jméno ' || (i % 977), 'Příjmení ' || (i % 7919), 18 + i % 60, 10000 + (i % 5000) * 3.5"
        "  from generate_series(1, %1) as i").arg(rows);
    // vacuum runs outside any transaction: a script of its own.
    if (!server().Exec(sql, nullptr, Database) || !server().Exec(QStringLiteral("vacuum analyze tib"), nullptr, Database)) {
        std::fprintf(stderr, "could not make tib: %s\n", qPrintable(server().Error()));
        std::abort();
    }
    made.clear();
    made[rows] = true;
}

QString conninfo()
{
    return server().ConnectionString(Database);
}

// --- the least work, through libpq ------------------------------------------------------------

PGconn* rawConnect()
{
    PGconn* conn = PQconnectdb(conninfo().toUtf8().constData());
    if (PQstatus(conn) != CONNECTION_OK) {
        std::fprintf(stderr, "%s\n", PQerrorMessage(conn));
        std::abort();
    }
    return conn;
}

// Runs sql (with $1 = param where given), reading every value as text; returns the rows.
int rawRead(PGconn* conn, const char* sql, const std::string* param = nullptr, std::string* lastId = nullptr)
{
    const char* values[] = {param ? param->c_str() : nullptr};
    PGresult* r = PQexecParams(conn, sql, param ? 1 : 0, nullptr, values, nullptr, nullptr, 0);
    if (PQresultStatus(r) != PGRES_TUPLES_OK) {
        std::fprintf(stderr, "%s\n", PQresultErrorMessage(r));
        std::abort();
    }
    const int rows = PQntuples(r);
    size_t bytes = 0;
    for (int i = 0; i < rows; ++i)
        for (int c = 0; c < PQnfields(r); ++c)
            bytes += std::strlen(PQgetvalue(r, i, c));
    benchmark::DoNotOptimize(bytes);
    if (lastId && rows > 0)
        *lastId = PQgetvalue(r, rows - 1, 0);
    PQclear(r);
    return rows;
}

void BM_PgLeast_FirstScreen(benchmark::State& state)
{
    makeTable(state.range(0));
    for (auto _ : state) {
        PGconn* conn = rawConnect();
        if (rawRead(conn, "select * from tib limit 40") != ScreenRows)
            state.SkipWithError("too few rows");
        PQfinish(conn);
    }
}

void BM_PgLeast_PageDown1000(benchmark::State& state)
{
    makeTable(state.range(0));
    PGconn* conn = rawConnect();
    for (auto _ : state) {
        std::string last = "0";
        for (int p = 0; p < Presses; ++p)
            rawRead(conn, "select * from tib where id > $1 order by id limit 40", &last, &last);
    }
    PQfinish(conn);
}


// A statement on a connection of its own each time, as the program's moves are measured after
// opening a result on a new connection: a server process plans its first statements on a table
// from cold caches.
void leastOnNewConnection(benchmark::State& state, const std::string& sql)
{
    makeTable(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        PGconn* conn = rawConnect();
        state.ResumeTiming();
        rawRead(conn, sql.c_str());
        state.PauseTiming();
        PQfinish(conn);
        state.ResumeTiming();
    }
}

void BM_PgLeast_OffsetMiddle(benchmark::State& state)
{
    leastOnNewConnection(state, "select * from tib order by id offset " + std::to_string(state.range(0) / 2) + " limit 40");
}

void BM_PgLeast_Count(benchmark::State& state)
{
    leastOnNewConnection(state, "select count(*) from tib");
}

// --- the program ------------------------------------------------------------------------------

// The main window on the server, with a connection of its own.
TForm1& connected()
{
    TForm1& form = bench::MainWindow();
    form.Query1->Close();
    Session->SetDatabase(conninfo());
    return form;
}

void open(TForm1& form, const char* sql)
{
    form.Memo1->setPlainText(QString::fromUtf8(sql));
    form.Button4Click(form.Button4);
    if (!form.Query1->Active()) {
        std::fprintf(stderr, "could not open %s\n", sql);
        std::abort();
    }
}

// The program waits for the user until what it does meanwhile is done.
void idle()
{
    while (Session->IdleWorkPending())
        QCoreApplication::processEvents();
}

// Each run on a connection of its own: what comes before the user's action (untimed), then the
// action; the memory peak above the figure before the first run is reported.
void onServer(benchmark::State& state, const std::function<void(TForm1&)>& before,
              const std::function<void(TForm1&)>& action)
{
    makeTable(state.range(0));
    bench::ResetPeakRss();
    const double idleMb = bench::RssMb();
    for (auto _ : state) {
        state.PauseTiming();
        TForm1& form = connected();
        if (before)
            before(form);
        state.ResumeTiming();
        action(form);
        state.PauseTiming();
        form.Query1->Close();
        state.ResumeTiming();
    }
    state.counters["above_before_MB"] = bench::PeakRssMb() - idleMb;
}

void quervoFirstScreen(benchmark::State& state, const char* sql)
{
    onServer(state, nullptr, [&](TForm1& form) {
        open(form, sql);
        if (form.DBGrid1->Model()->rowCount() < bench::GridRows())
            state.SkipWithError("the grid shows too few rows");
    });
}

void BM_PgQuervo_FirstScreen(benchmark::State& state)
{
    quervoFirstScreen(state, "select * from tib");
}

void BM_PgQuervo_FirstScreenReadOnly(benchmark::State& state)
{
    quervoFirstScreen(state, "select * from tib order by id");
}

void BM_PgQuervo_PageDown1000(benchmark::State& state)
{
    onServer(
        state,
        [](TForm1& form) {
            open(form, "select * from tib");
            idle();
        },
        [&](TForm1& form) {
            // Unpainted, as the least work paints nothing; what the program does between two
            // presses for the result (nothing held: the rows were read by key) included.
            for (int p = 0; p < Presses; ++p) {
                form.DBGrid1->HandleKey(Qt::Key_PageDown, Qt::NoModifier);
                bench::BackToIdle();
            }
            if (form.Query1->RecNo() < Presses * (bench::GridRows() - 1))
                state.SkipWithError("PgDn did not go as far");
        });
}

void quervoCtrlEnd(benchmark::State& state, const char* sql)
{
    onServer(
        state, [&](TForm1& form) { open(form, sql); },
        [&](TForm1& form) {
            form.DBGrid1->HandleKey(Qt::Key_End, Qt::ControlModifier);
            if (form.Query1->RecNo() != state.range(0) - 1)
                state.SkipWithError("Ctrl+End did not reach the last row");
        });
}

void BM_PgQuervo_CtrlEnd(benchmark::State& state)
{
    quervoCtrlEnd(state, "select * from tib");
}

// After Ctrl+End, the middle row: the rows between were never read.
void BM_PgQuervo_Middle(benchmark::State& state)
{
    onServer(
        state,
        [](TForm1& form) {
            open(form, "select * from tib");
            form.DBGrid1->HandleKey(Qt::Key_End, Qt::ControlModifier);
        },
        [&](TForm1& form) {
            form.Query1->MoveTo(state.range(0) / 2);
            if (form.Query1->RecNo() != state.range(0) / 2)
                state.SkipWithError("the middle row was not reached");
        });
}

void BM_PgQuervo_CtrlEndReadOnly(benchmark::State& state)
{
    quervoCtrlEnd(state, "select * from tib order by id");
}

}  // namespace

#define ROWS ArgsProduct({{1000000, 10000000}})->ArgName("rows")
BENCHMARK(BM_PgLeast_FirstScreen)->ROWS->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PgQuervo_FirstScreen)->ROWS->Unit(benchmark::kMicrosecond)->Iterations(20);
BENCHMARK(BM_PgQuervo_FirstScreenReadOnly)->ROWS->Unit(benchmark::kMicrosecond)->Iterations(20);
BENCHMARK(BM_PgLeast_PageDown1000)->ROWS->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PgQuervo_PageDown1000)->ROWS->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PgLeast_Count)->ROWS->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PgQuervo_CtrlEnd)->ROWS->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PgLeast_OffsetMiddle)->ROWS->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PgQuervo_Middle)->ROWS->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PgQuervo_CtrlEndReadOnly)->ROWS->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    return bench::Main(argc, argv);
}
