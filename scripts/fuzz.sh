#!/usr/bin/env bash
# Builds the fuzz targets with clang (AddressSanitizer and UndefinedBehaviorSanitizer on) in
# build-fuzz/ and runs each for SECONDS (default 300), starting from the seeds in fuzz/seeds.
# Inputs that crash or hang are written to build-fuzz/crashes/.
#   scripts/fuzz.sh [SECONDS] [TARGET ...]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh clang libclang-rt-dev
seconds=${1:-300}
[ $# -gt 0 ] && shift
targets=(fuzz_params fuzz_quote fuzz_live_select fuzz_prepare fuzz_pg_dialect)
[ $# -gt 0 ] && targets=("$@")
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DQUERVO_FUZZ=ON -DQUERVO_BUILD_TESTS=OFF \
  -DQUERVO_BUILD_BENCHMARKS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz -j"$(nproc)" --target "${targets[@]}"
# Absolute paths: a target may change its working directory.
out="$PWD/build-fuzz"
mkdir -p "$out/crashes"
for t in "${targets[@]}"; do
  mkdir -p "$out/corpus/$t"
  echo "== $t, ${seconds}s" >&2
  QT_QPA_PLATFORM=offscreen "$out/fuzz/$t" -max_total_time="$seconds" -max_len=4096 -timeout=10 \
    -print_final_stats=1 -artifact_prefix="$out/crashes/$t-" "$out/corpus/$t" "$PWD/fuzz/seeds"
done
