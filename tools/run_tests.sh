#!/usr/bin/env bash
# Builds everything and runs every test. Installs what a fresh machine lacks.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(cmake g++ ninja-build libgtest-dev libbenchmark-dev clang-14 libclang-rt-14-dev python3
          netpbm imagemagick)
bash tools/install_missing.sh "${packages[@]}"

jobs=$(nproc)

echo "== build and test (release, CP932 console)"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DWARNINGS_AS_ERRORS=ON
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

echo "== whole-process benchmarks, short mode (timings reported, not asserted)"
bash bench/compare_tools.sh --quick --build-dir build

echo "== build and test under AddressSanitizer + UndefinedBehaviorSanitizer (g++, CP932 console)"
cmake --preset asan
cmake --build --preset asan -j "$jobs"
ctest --preset asan -j "$jobs"

echo "== short fuzz run: PGM reader and console dialogue (clang, UTF-8 console)"
cmake --preset fuzz
cmake --build --preset fuzz -j "$jobs"
bash fuzz/run_fuzz.sh 60
