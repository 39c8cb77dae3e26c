// The answer check: CheckQuery on the 40-row tib and on 1M-row results, beside stepping the
// same two statements to their end reading every value with the raw SQLite C API; and the
// snapshot of a change task's table: the one table copied into memory, beside SQLite's backup
// of the whole file into memory, for a small table in a large file and for a large table.
#include "db/sqlite/SqliteEngine.h"
#include "BenchSupport.h"
#include "check/AnswerCheck.h"
#include "db/Session.h"
#include <sqlite3.h>

namespace {

struct Task {
    const char* name;
    const char* answer;
    const char* expected;
};

const Task Tasks[] = {
    {"Unsorted", "select jmeno, prijmeni, adresa, vek, plat from tib where vek >= 0", "select * from tib"},
    {"Sorted", "select adresa, vek from tib order by vek, adresa desc", "select adresa, vek from tib order by vek"},
    {"SortedByHiddenKey", "select adresa from tib order by vek, adresa desc", "select adresa from tib order by vek"},
    // The sort's collation on a column it does not show; and the right rows in an order it refuses.
    {"SortedNocaseHiddenKey", "select vek from tib order by lower(adresa), vek desc",
     "select vek from tib order by adresa collate nocase"},
    {"SortedWrongOrder", "select adresa, vek from tib order by vek desc", "select adresa, vek from tib order by vek"},
    // One integer differs: the first pass's digests tell the column.
    {"OneIntegerWrong", "select jmeno, prijmeni, adresa, case when rowid = 20 then -1 else vek end, plat from tib",
     "select * from tib"},
    // One real differs: only a second pass can tell it from rounding.
    {"OneRealWrong", "select jmeno, prijmeni, adresa, vek, case when rowid = 20 then plat + 0.5 else plat end from tib",
     "select * from tib"},
    // The same values in another order: no row meets its partner at the same place.
    {"OtherOrder", "select * from tib order by rowid desc", "select * from tib"},
    // A formula written differently: every real a few 1e-10 off, as rounding leaves it.
    {"RealsWithin", "select jmeno, prijmeni, adresa, vek, plat * 110 * (1 + 4e-10) from tib",
     "select jmeno, prijmeni, adresa, vek, plat * 110 from tib"},
    {"SortedRealsWithin", "select adresa, vek, plat * 110 * (1 + 4e-10) from tib order by vek, adresa desc",
     "select adresa, vek, plat * 110 from tib order by vek"},
    {"OtherOrderRealsWithin", "select jmeno, prijmeni, adresa, vek, plat * 110 * (1 + 4e-10) from tib order by rowid desc",
     "select jmeno, prijmeni, adresa, vek, plat * 110 from tib"},
    // One row differs in two columns: a row that should not be there.
    {"ExtraRow", "select case when rowid = 20 then 'X' else jmeno end, prijmeni, adresa, case when rowid = 20 then -1 else vek end, plat from tib",
     "select * from tib"},
    {"RowMissing", "select * from tib where rowid <> 20", "select * from tib"},
    {"WrongOrder", "select adresa, vek from tib order by vek desc", "select adresa, vek from tib order by vek"},
};

// Steps a statement to its end reading every value natively, as the check reads them.
int64_t rawReadValues(sqlite3_stmt* stmt)
{
    const int columns = sqlite3_column_count(stmt);
    int64_t rows = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        for (int c = 0; c < columns; ++c) {
            sqlite3_value* v = sqlite3_column_value(stmt, c);
            switch (sqlite3_value_type(v)) {
            case SQLITE_INTEGER:
                benchmark::DoNotOptimize(sqlite3_value_int64(v));
                break;
            case SQLITE_FLOAT:
                benchmark::DoNotOptimize(sqlite3_value_double(v));
                break;
            case SQLITE_TEXT:
                benchmark::DoNotOptimize(sqlite3_value_text(v));
                benchmark::DoNotOptimize(sqlite3_value_bytes(v));
                break;
            case SQLITE_BLOB:
                benchmark::DoNotOptimize(sqlite3_value_blob(v));
                benchmark::DoNotOptimize(sqlite3_value_bytes(v));
                break;
            default:
                break;
            }
        }
        ++rows;
    }
    return rows;
}

void BM_Raw_BothStatements(benchmark::State& state, const Task& task)
{
    sqlite3* db = bench::RawOpen(bench::TibFolder(state.range(0)));
    for (auto _ : state) {
        for (const char* sql : {task.answer, task.expected}) {
            sqlite3_stmt* stmt = nullptr;
            sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
            state.counters["rows"] = double(rawReadValues(stmt));
            sqlite3_finalize(stmt);
        }
    }
    sqlite3_close(db);
}

void BM_Quervo_CheckQuery(benchmark::State& state, const Task& task)
{
    bench::UseFolder(bench::TibFolder(state.range(0)));
    const QString answer = QString::fromLatin1(task.answer);
    const QString expected = QString::fromLatin1(task.expected);
    AnswerDifference d;
    for (auto _ : state)
        d = CheckQuery(*Session, answer, expected);
    state.counters["verdict"] = double(int(d.What));
}

// The change task's table copied alone into a private in-memory database.
void BM_Quervo_SnapshotTake(benchmark::State& state, const std::string& folder, const char* table)
{
    bench::UseFolder(folder);
    for (auto _ : state) {
        auto snapshot = TableSnapshot::Take(*Session, QString::fromLatin1(table));
        if (!snapshot)
            state.SkipWithError("over the limit");
    }
}

// The whole file copied into an in-memory database by SQLite's backup API.
void BM_Raw_BackupWholeFile(benchmark::State& state, const std::string& folder)
{
    sqlite3* db = bench::RawOpen(folder);
    for (auto _ : state) {
        sqlite3* memory = nullptr;
        sqlite3_open(":memory:", &memory);
        sqlite3_backup* backup = sqlite3_backup_init(memory, "main", db, "main");
        sqlite3_backup_step(backup, -1);
        sqlite3_backup_finish(backup);
        sqlite3_close(memory);
    }
    sqlite3_close(db);
}

// What a change task costs after the learner's statement ran: the expected change on the copy
// and the table compared, then the table put back.
void BM_Quervo_SnapshotCompareAndRestore(benchmark::State& state)
{
    bench::UseFolder(bench::FreshCopy(100000));
    auto snapshot = TableSnapshot::Take(*Session, QStringLiteral("tib"));
    const QString change = QStringLiteral("delete from tib where vek < 18");
    for (auto _ : state) {
        state.PauseTiming();
        SqliteEngine::Of(*Session).Current().Exec("delete from tib where vek < 18");
        state.ResumeTiming();
        benchmark::DoNotOptimize(snapshot->CompareAfter(*Session, change));
        snapshot->Restore(*Session);
    }
}

void registerAll()
{
    for (const Task& task : Tasks) {
        for (const int64_t rows : {int64_t(40), int64_t(1000000)}) {
            benchmark::RegisterBenchmark(("BM_Raw_BothStatements/" + std::string(task.name)).c_str(),
                                         [&task](benchmark::State& s) { BM_Raw_BothStatements(s, task); })
                ->Arg(rows)
                ->ArgName("rows")
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(("BM_Quervo_CheckQuery/" + std::string(task.name)).c_str(),
                                         [&task](benchmark::State& s) { BM_Quervo_CheckQuery(s, task); })
                ->Arg(rows)
                ->ArgName("rows")
                ->Unit(benchmark::kMillisecond);
        }
    }
    const std::string small = bench::SmallBesideLargeFolder(1000000);
    benchmark::RegisterBenchmark("BM_Quervo_SnapshotTake/40RowsIn1MRowFile",
                                 [small](benchmark::State& s) { BM_Quervo_SnapshotTake(s, small, "ukol"); })
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_Raw_BackupWholeFile/40RowsIn1MRowFile",
                                 [small](benchmark::State& s) { BM_Raw_BackupWholeFile(s, small); })
        ->Unit(benchmark::kMillisecond);
    const std::string large = bench::TibFolder(100000);
    benchmark::RegisterBenchmark("BM_Quervo_SnapshotTake/100KRowTable",
                                 [large](benchmark::State& s) { BM_Quervo_SnapshotTake(s, large, "tib"); })
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_Raw_BackupWholeFile/100KRowTable",
                                 [large](benchmark::State& s) { BM_Raw_BackupWholeFile(s, large); })
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_Quervo_SnapshotCompareAndRestore/100KRowTable", BM_Quervo_SnapshotCompareAndRestore)
        ->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv)
{
    registerAll();
    return bench::Main(argc, argv);
}
