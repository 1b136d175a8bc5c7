#!/usr/bin/env bash
# Builds both programs, writes the test grating and then its power spectrum.
# Results: out/grating.pgm and out/spectrum.pgm.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install_missing.sh cmake g++ ninja-build libc-bin

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --target ripplegen powerspec >/dev/null
mkdir -p out
echo "out/grating.pgm" | build/ripplegen/ripplegen | iconv -f CP932 -t UTF-8
echo
printf 'out/grating.pgm\nout/spectrum.pgm\n' | build/powerspec/powerspec | iconv -f CP932 -t UTF-8
