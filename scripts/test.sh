#!/usr/bin/env bash
# Builds everything and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
# AT-SPI for the screen-reader test; Python for it and the answer check's oracles; a PostgreSQL server for the tests that start their own
scripts/deps.sh dbus-daemon at-spi2-core python3 python3-pyatspi postgresql
cmake -S . -B build-test -DQUERVO_BUILD_TESTS=ON -DQUERVO_BUILD_BENCHMARKS=ON
cmake --build build-test -j"$(nproc)"
cd build-test
ctest --output-on-failure -j2 --timeout 600
