#!/usr/bin/env bash
# The main job: builds both programs, writes the test grating and then its power
# spectrum. Needs only a C++ compiler, CMake and a build tool (Ninja or make);
# installs those with apt when they are missing. Results: out/grating.pgm and
# out/spectrum.pgm.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install_missing.sh cmake=cmake 'g++=c++|g++|clang++' 'ninja-build=ninja|make'

generator=()
if [ ! -f build/CMakeCache.txt ] && command -v ninja >/dev/null; then generator=(-G Ninja); fi
# Only the two programs are built; without GoogleTest the configure step just
# notes that the tests are skipped.
cmake -S . -B build "${generator[@]}" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --target ripplegen powerspec >/dev/null

# The console text in UTF-8, as a terminal shows it, whatever the locale (a
# RIPPLE_SPECTRUM_CONSOLE set by the caller, such as cp932, is kept). Each
# command is shown as typed, the names given as arguments, so that the lines read
# as the README's sample.
export RIPPLE_SPECTRUM_CONSOLE="${RIPPLE_SPECTRUM_CONSOLE:-utf-8}"
run() {
    echo "\$ $*"
    "$@"
}
mkdir -p out
run build/ripplegen/ripplegen out/grating.pgm
run build/powerspec/powerspec out/grating.pgm out/spectrum.pgm
echo
echo "main job done: $(pwd)/out/grating.pgm (the grating) and $(pwd)/out/spectrum.pgm (its spectrum)"
