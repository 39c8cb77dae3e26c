#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer in build-asan/ and
# runs every test there. Leaks inside the system libraries (fontconfig, X and Qt's own
# caches) are listed in tests/lsan.supp; a leak or error from our code fails the test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh dbus-daemon at-spi2-core python3-pyatspi postgresql  # AT-SPI; PostgreSQL for its tests
cmake -S . -B build-asan -DQUERVO_SANITIZE=ON -DQUERVO_BUILD_TESTS=ON -DQUERVO_BUILD_BENCHMARKS=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-asan -j"$(nproc)"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
cd build-asan
ctest --output-on-failure -j2 --timeout 900
