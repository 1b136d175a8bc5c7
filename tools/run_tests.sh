#!/usr/bin/env bash
# Builds everything and runs every test: the native builds (gcc, clang, gcc under
# ASan + UBSan), the cross builds under their emulators (Windows under Wine,
# aarch64 under qemu-user), the main job on a clean clone, the comparison of the
# programs across the builds, a short benchmark and a short fuzz run. Installs
# what a fresh machine lacks. Each step prints one line saying what it proved
# (details in build-logs/STEP.log); the last line is the verdict.
#
#   JOBS=N bash tools/run_tests.sh     (parallel jobs; default: all processors)
set -uo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"
jobs="${JOBS:-$(nproc)}"
logs="$root/build-logs"
mkdir -p "$logs"

export WINEDEBUG=-all
export WINEPREFIX="$root/build-windows/wineprefix"

failed=()
started=$SECONDS

# step NAME FUNCTION: runs FUNCTION with its output in build-logs/NAME.log. The
# function writes its one-line result to $summary; shown lines go to fd 3.
step() {
    local name="$1" function="$2" begin=$SECONDS
    summary="$logs/$name.summary"
    : >"$summary"
    (set -e; "$function") 3>&1 >"$logs/$name.log" 2>&1
    local status=$?
    local seconds=$((SECONDS - begin))
    local result
    result="$(cat "$summary")"
    if ((status == 0)); then
        echo "PASS ${result:-$name} (${seconds} s)"
    else
        failed+=("$name")
        echo "FAIL ${result:-$name} (${seconds} s); from build-logs/$name.log:"
        local pattern='Failure$|\[  FAILED  \]|error:|Error|ERROR|found a fault'
        if grep -qE "$pattern" "$logs/$name.log"; then
            grep -E -A3 "$pattern" "$logs/$name.log" | head -n 30
        else
            tail -n 25 "$logs/$name.log"
        fi | sed 's/^/    /'
    fi
}

# Test counts from ctest's summary line: "61 tests passed" or "58 of 61 tests passed".
ctest_count() {
    sed -n 's/.*tests passed, \([0-9]*\) tests\{0,1\} failed out of \([0-9]*\)$/\1 \2/p' "$1" |
        tail -n 1 | awk '{ if ($1 == 0) print $2 " tests passed"; else print $2 - $1 " of " $2 " tests passed" }'
}
# Counts of one GoogleTest run kept in a build tree's ctest log.
gtest_counts() {
    local log="$1/Testing/Temporary/LastTest.log" passed skipped failed
    passed="$(sed -n 's/^\[  PASSED  \] \([0-9]*\) tests\{0,1\}\..*/\1/p' "$log" | tail -n 1)"
    skipped="$(sed -n 's/^\[  SKIPPED \] \([0-9]*\) tests\{0,1\}, listed below:/\1/p' "$log" | tail -n 1)"
    failed="$(sed -n 's/^\[  FAILED  \] \([0-9]*\) tests\{0,1\}, listed below:/\1/p' "$log" | tail -n 1)"
    echo "${passed:-0} unit tests passed, ${skipped:-0} skipped${failed:+, $failed failed}"
}

install_packages() {
    echo "installing what is missing" >"$summary"
    bash tools/install_missing.sh cmake=cmake g++=g++ ninja-build=ninja git=git libc-bin=iconv \
        libgtest-dev=/usr/src/googletest/googletest/CMakeLists.txt \
        libbenchmark-dev=/usr/include/benchmark/benchmark.h libfftw3-dev=/usr/include/fftw3.h \
        libmpfr-dev=/usr/include/mpfr.h clang-14=clang++-14 \
        'libclang-rt-14-dev=/usr/lib/llvm-14/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a' \
        python3=python3 netpbm=pamfile imagemagick='convert-im6.q16|convert-im6' \
        'wine=wine|wine64' 'wine64=wine|wine64' qemu-user=qemu-aarch64 \
        g++-mingw-w64-x86-64-posix=x86_64-w64-mingw32-g++-posix \
        g++-aarch64-linux-gnu=aarch64-linux-gnu-g++
    echo "tools and libraries present: compilers (g++, clang++-14, MinGW-w64, aarch64), Wine, qemu-user, GoogleTest, Benchmark, MPFR, FFTW, netpbm, ImageMagick" >"$summary"
}

# native_suite PRESET LABEL [NOTE]: configures, builds and runs the whole suite
# of a native preset; NOTE is added to the result when every test passed.
native_suite() {
    local preset="$1" label="$2" note="${3:-}"
    echo "$label" >"$summary"
    cmake --preset "$preset"
    cmake --build --preset "$preset" -j "$jobs"
    local status=0
    ctest --preset "$preset" -j "$jobs" | tee "$logs/$preset.ctest" || status=$?
    ((status)) && note=""
    echo "$label: $(ctest_count "$logs/$preset.ctest")$note" >"$summary"
    return "$status"
}

# cross_suite PRESET LABEL: the same for a cross build, whose one test runs the
# unit tests under the emulator.
cross_suite() {
    local preset="$1" label="$2"
    echo "$label" >"$summary"
    cmake --preset "$preset"
    cmake --build --preset "$preset" -j "$jobs"
    local status=0
    ctest --preset "$preset" || status=$?
    echo "$label: $(gtest_counts "build-$preset")" >"$summary"
    return "$status"
}

release_build() {
    native_suite release "release build (gcc, CP932 console)"
}

main_job() {
    echo "main job on a clean clone" >"$summary"
    local clone="$root/build-main-job"
    rm -rf "$clone"
    # The committed state, as a fresh checkout has it (a copy without build trees
    # when this is no git checkout).
    if git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        git clone --quiet "$root" "$clone"
    else
        mkdir -p "$clone"
        tar -C "$root" --exclude='./build*' --exclude=./out -cf - . | tar -C "$clone" -xf -
    fi
    (cd "$clone" && bash tools/run_main_job.sh)
    test "$(wc -c <"$clone/out/grating.pgm")" -eq 65581
    test "$(wc -c <"$clone/out/spectrum.pgm")" -eq 65581
    # The programs need neither GoogleTest nor Benchmark, and install into bin.
    cmake -S "$clone" -B "$clone/build-bare" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON |
        tee "$logs/main_job.configure"
    grep -q "GoogleTest not found: tests skipped" "$logs/main_job.configure"
    grep -q "Google Benchmark not found: benchmarks skipped" "$logs/main_job.configure"
    cmake --build "$clone/build-bare" -j "$jobs"
    cmake --install "$clone/build-bare" --prefix "$clone/prefix"
    test -x "$clone/prefix/bin/ripplegen" && test -x "$clone/prefix/bin/powerspec"
    echo "main job on a clean clone: out/grating.pgm and out/spectrum.pgm written; the programs build with GoogleTest and Benchmark hidden and install into <prefix>/bin" >"$summary"
}

benchmark() {
    echo "short whole-process benchmark" >"$summary"
    bash bench/compare_tools.sh --quick --build-dir build | tee "$logs/benchmark.out"
    sed -n '/^median wall time/,/^agreement/p' "$logs/benchmark.out" | sed '$d' | sed 's/^/    /' >&3
    local compared differing
    compared="$(sed -n '/^agreement/,$p' "$logs/benchmark.out" | grep -c 'pixels differ' || true)"
    differing="$(sed -n '/^agreement/,$p' "$logs/benchmark.out" | grep -v ' 0 of ' | grep 'pixels differ' || true)"
    [ -z "$differing" ] || { echo "    differing outputs:" && sed 's/^/  /' <<<"$differing"; } >&3
    echo "short whole-process benchmark: every tool ran, figures above (not asserted); $compared output comparisons, $(grep -c . <<<"$differing" || true) with differing pixels" >"$summary"
}

baseline_build() {
    echo "baseline kernels (gcc, BASELINE_KERNELS=ON)" >"$summary"
    cmake -S . -B build-baseline -G Ninja -DCMAKE_BUILD_TYPE=Release -DWARNINGS_AS_ERRORS=ON \
        -DBASELINE_KERNELS=ON
    cmake --build build-baseline -j "$jobs" --target unit_tests
    local status=0
    # The transform and the spectrum: the code that has an AVX2 variant.
    ctest --test-dir build-baseline -j "$jobs" --output-on-failure \
        -R '^(Fft1d|Fft2d|Radix2Rows|AnyLength|Dft2dAnyLength|LoadWork|PowerSpectrum)\.' |
        tee "$logs/baseline.ctest" || status=$?
    echo "baseline kernels (gcc, BASELINE_KERNELS=ON): $(ctest_count "$logs/baseline.ctest") of the transform and the spectrum, the same bits as the AVX2 variant" >"$summary"
    return "$status"
}

clang_build() {
    native_suite clang "clang 14 build (CP932 console from the generated texts)"
}

windows_build() {
    if [ ! -d "$WINEPREFIX" ]; then
        local begin=$SECONDS
        mkdir -p "$(dirname "$WINEPREFIX")"
        wineboot -i
        echo "Wine prefix made in $((SECONDS - begin)) s"
    fi
    cross_suite windows "Windows build (MinGW-w64 GCC, static) under Wine"
}

aarch64_build() {
    cross_suite aarch64 "aarch64 build (GCC, static) under qemu-user"
}

compare_platforms() {
    echo "platform comparison" >"$summary"
    local status=0
    bash tools/compare_platforms.sh | tee "$logs/compare.out" || status=$?
    sed -n 's/^\(PASS\|FAIL\) //p' "$logs/compare.out" | tail -n 1 >"$summary"
    return "$status"
}

asan_build() {
    native_suite asan "ASan + UBSan build (gcc, CP932 console)" ", no sanitizer report"
}

fuzz_run() {
    echo "fuzz run, 60 s a target" >"$summary"
    cmake --preset fuzz
    cmake --build --preset fuzz -j "$jobs"
    bash fuzz/run_fuzz.sh 60 | tee "$logs/fuzz.out"
    local counts
    counts="$(sed -n 's/^\([a-z_]*\): \([0-9]*\) executions.*/\1 \2/p' "$logs/fuzz.out" | paste -sd ',' - |
        sed 's/,/, /g')"
    echo "fuzz run, 60 s a target (${counts} executions): no crash, leak, timeout or sanitizer report" >"$summary"
}

step packages install_packages
((${#failed[@]} == 0)) || { echo "FAIL: the tools could not be installed"; exit 1; }
step release release_build
step main_job main_job
step benchmark benchmark
step baseline baseline_build
step clang clang_build
step windows windows_build
step aarch64 aarch64_build
step compare compare_platforms
step asan asan_build
step fuzz fuzz_run

minutes=$(((SECONDS - started) / 60))
seconds=$(((SECONDS - started) % 60))
if ((${#failed[@]})); then
    echo "FAILED: ${failed[*]} (${minutes} min ${seconds} s in all)"
    exit 1
fi
echo "ALL PASSED: every step above (${minutes} min ${seconds} s in all)"
