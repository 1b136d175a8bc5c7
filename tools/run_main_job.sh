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

# The console speaks CP932; shown here in UTF-8 when iconv is there.
to_terminal() {
    if command -v iconv >/dev/null; then
        iconv -f CP932 -t UTF-8
    else
        cat
    fi
}
mkdir -p out
echo "out/grating.pgm" | build/ripplegen/ripplegen | to_terminal
echo
printf 'out/grating.pgm\nout/spectrum.pgm\n' | build/powerspec/powerspec | to_terminal
echo
echo "main job done: $(pwd)/out/grating.pgm (the grating) and $(pwd)/out/spectrum.pgm (its spectrum)"
