#!/usr/bin/env bash
# Builds the program and starts it in build/run, which holds the sample database quervo.db;
# arguments go to the program (scripts/run.sh --ulohy opens the practice window too).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build -DQUERVO_BUILD_TESTS=OFF -DQUERVO_BUILD_BENCHMARKS=OFF
cmake --build build -j"$(nproc)" --target quervo sample_db
cd build/run
exec ../app/quervo "$@"
