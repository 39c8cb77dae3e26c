// A task file's solutions tried when the practice window loads it: the built-in set's
// statements (queries, sorted and grouped ones among them, and changes) as a teacher's file, on
// the 40-row tib and on a tib of 1M rows, where the runs' budget keeps opening the window quick.
#include "BenchSupport.h"
#include "db/Session.h"
#include "practice/SolutionCheck.h"
#include "practice/TaskSet.h"

namespace {

void CheckSolutionsOnLoad(benchmark::State& state)
{
    bench::UseFolder(bench::TibFolder(state.range(0)));
    TaskSet file = BuiltInTasks();
    for (int i = 0; i < file.Tasks.size(); ++i)
        file.Tasks[i].Line = i + 1;  // as read from a file
    qsizetype kept = 0;
    for (auto _ : state) {
        TaskSet set = file;
        CheckSolutions(*Session, set);
        kept = set.Tasks.size();
    }
    if (kept != file.Tasks.size())
        state.SkipWithError("a built-in solution was left out");
    state.counters["tasks"] = double(file.Tasks.size());
}
BENCHMARK(CheckSolutionsOnLoad)->Arg(40)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    return bench::Main(argc, argv);
}
