#!/usr/bin/env bash
# Builds the benchmarks (release build in build-bench/), runs them all and prints one table of
# the program's figures beside raw SQLite's. The tables are generated once under
# build-bench/bench/data (about 1.3 GB for the 10M-row one).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh python3 postgresql
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DQUERVO_BUILD_TESTS=OFF -DQUERVO_BUILD_BENCHMARKS=ON >/dev/null
cmake --build build-bench -j"$(nproc)" --target bench_first_screen bench_navigation bench_writes bench_memory bench_read_only bench_pg >&2
out=build-bench/bench/results
mkdir -p "$out"
for b in bench_first_screen bench_navigation bench_writes bench_read_only bench_pg; do
  echo "Running $b ..." >&2
  build-bench/bench/$b --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true \
    --benchmark_report_aggregates_only=true --benchmark_out="$out/$b.json" --benchmark_out_format=json >/dev/null
done
echo "Running bench_memory ..." >&2
build-bench/bench/bench_memory --benchmark_out="$out/bench_memory.json" --benchmark_out_format=json >/dev/null
python3 bench/report.py "$out"
