#!/usr/bin/env bash
# Builds everything and runs every test: the native builds (gcc, clang, gcc under
# ASan + UBSan), the cross builds under their emulators (Windows under Wine,
# aarch64 under qemu-user), the main job on a clean clone, the comparison of the
# programs across the builds (with the s390x and armhf programs under qemu-user
# too), a short benchmark and a short fuzz run. Installs
# what a fresh machine lacks. Independent steps run side by side (see the table at
# the end). Each step prints a line when it starts and one line saying what it
# proved when it ends (details in build-logs/STEP.log); the last line is the
# verdict.
#
#   JOBS=N bash tools/run_tests.sh     (parallel jobs; default: all processors)
#   STEPS=N: steps at once (default: 2 up to 5 processors, 3 up to 11, then 4;
#            STEPS=1 runs them one after another)
set -uo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"
jobs="${JOBS:-$(nproc)}"
if [ -n "${STEPS:-}" ]; then
    steps_at_once="$STEPS"
elif ((jobs <= 5)); then
    steps_at_once=2
elif ((jobs <= 11)); then
    steps_at_once=3
else
    steps_at_once=4
fi
# Each step builds and tests with its share of the jobs, at least 2: on 2 processors two steps
# of 2 jobs each, so that a step that is single-threaded for a while (a long compilation, a
# suite under an emulator) leaves nothing idle.
step_jobs=$(((jobs + steps_at_once - 1) / steps_at_once))
((step_jobs >= 2)) || step_jobs=2
((steps_at_once > 1)) || step_jobs="$jobs"
logs="$root/build-logs"
mkdir -p "$logs"

export WINEDEBUG=-all
export WINEPREFIX="$root/build-windows/wineprefix"
# The parallelism of the builds and test runs of the workflow presets.
export CMAKE_BUILD_PARALLEL_LEVEL="$step_jobs" CTEST_PARALLEL_LEVEL="$step_jobs"

started=$SECONDS

# step NAME FUNCTION: runs FUNCTION with its output in build-logs/NAME.log. The
# function writes its one-line result to $summary; shown lines go to fd 3. The
# shown lines and the result are printed together when the step ends, in one
# write, so that steps side by side do not mix their lines; the exit status goes
# to build-logs/NAME.status.
step() {
    local name="$1" function="$2" begin=$SECONDS
    summary="$logs/$name.summary"
    local shown="$logs/$name.shown" report="$logs/$name.report"
    : >"$summary"
    (set -e; "$function") 3>"$shown" >"$logs/$name.log" 2>&1 </dev/null
    local status=$?
    local seconds=$((SECONDS - begin))
    local result
    result="$(cat "$summary")"
    {
        cat "$shown"
        if ((status == 0)); then
            echo "PASS ${result:-$name} (${seconds} s)"
        else
            echo "FAIL ${result:-$name} (${seconds} s); from build-logs/$name.log:"
            local pattern='Failure$|\[  FAILED  \]|error:|Error|ERROR|found a fault'
            if grep -qE "$pattern" "$logs/$name.log"; then
                grep -E -A3 "$pattern" "$logs/$name.log" | head -n 30
            else
                tail -n 25 "$logs/$name.log"
            fi | sed 's/^/    /'
        fi
    } >"$report"
    cat "$report"
    rm -f "$shown" "$report"
    echo "$status" >"$logs/$name.status"
}

# Test counts from a ctest run's output: "81 tests passed, 1 skipped" or "58 of 61 tests passed,
# 3 failed". ctest's own summary line counts a skipped test as passed; its list of the tests that
# did not run names each skipped one.
ctest_count() {
    local counts failed total skipped
    counts="$(sed -n 's/.*tests passed, \([0-9]*\) tests\{0,1\} failed out of \([0-9]*\)$/\1 \2/p' "$1" |
        tail -n 1)"
    if [ -z "$counts" ]; then
        echo "no test ran"
        return
    fi
    read -r failed total <<<"$counts"
    skipped="$(grep -cE '^[[:space:]]*[0-9]+ - .* \(Skipped\)$' "$1" || true)"
    local ran=$((total - skipped))
    if ((failed == 0)); then
        echo -n "$ran tests passed"
    else
        echo -n "$((ran - failed)) of $ran tests passed, $failed failed"
    fi
    ((skipped == 0)) && echo || echo ", $skipped skipped"
}
# The sum of the numbers on the lines of standard input (nothing for no line).
sum_lines() {
    awk '{ total += $1 } END { if (NR) print total }'
}
# Counts of the GoogleTest runs kept in a build tree's ctest log: the one run of the suite, or
# the sum over its parts (under qemu-user the suite runs in parts side by side).
gtest_counts() {
    local log="$1/Testing/Temporary/LastTest.log" passed skipped failed parts
    passed="$(sed -n 's/^\[  PASSED  \] \([0-9]*\) tests\{0,1\}\..*/\1/p' "$log" | sum_lines)"
    skipped="$(sed -n 's/^\[  SKIPPED \] \([0-9]*\) tests\{0,1\}, listed below:/\1/p' "$log" | sum_lines)"
    failed="$(sed -n 's/^\[  FAILED  \] \([0-9]*\) tests\{0,1\}, listed below:/\1/p' "$log" | sum_lines)"
    parts="$(grep -c '^\[==========\] Running ' "$log" || true)"
    echo -n "${passed:-0} unit tests passed, ${skipped:-0} skipped${failed:+, $failed failed}"
    ((parts > 1)) && echo " (in $parts parts side by side)" || echo
}

install_packages() {
    echo "installing what is missing" >"$summary"
    bash tools/install_missing.sh cmake=cmake g++=g++ ninja-build=ninja git=git libc-bin=iconv \
        libgtest-dev=/usr/src/googletest/googletest/CMakeLists.txt \
        libbenchmark-dev=/usr/include/benchmark/benchmark.h libfftw3-dev=/usr/include/fftw3.h \
        libmpfr-dev=/usr/include/mpfr.h clang-14=clang++-14 \
        'libclang-rt-14-dev=/usr/lib/llvm-14/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a' \
        python3=python3 netpbm=pamfile imagemagick='convert-im6.q16|convert-im6' gnuplot-nox=gnuplot \
        'wine=wine|wine64' 'wine64=wine|wine64' qemu-user=qemu-aarch64 \
        g++-mingw-w64-x86-64-posix=x86_64-w64-mingw32-g++-posix \
        g++-aarch64-linux-gnu=aarch64-linux-gnu-g++ \
        g++-s390x-linux-gnu=s390x-linux-gnu-g++ g++-arm-linux-gnueabihf=arm-linux-gnueabihf-g++ \
        mandoc=mandoc unzip=unzip dpkg-dev=dpkg-shlibdeps lintian=lintian \
        fitsverify=fitsverify python3-astropy=/usr/lib/python3/dist-packages/astropy/io/fits
    echo "tools and libraries present: compilers (g++, clang++-14, MinGW-w64, aarch64, s390x, armhf), Wine, qemu-user, GoogleTest, Benchmark, MPFR, FFTW, netpbm, ImageMagick, gnuplot, mandoc, unzip, dpkg-dev, lintian, fitsverify, astropy" >"$summary"
}

# native_suite PRESET LABEL [NOTE]: the workflow preset PRESET (configure, build,
# test); NOTE is added to the result when every test passed.
native_suite() {
    local preset="$1" label="$2" note="${3:-}"
    echo "$label" >"$summary"
    local status=0
    cmake --workflow --preset "$preset" | tee "$logs/$preset.workflow" || status=$?
    ((status)) && note=""
    echo "$label: $(ctest_count "$logs/$preset.workflow")$note" >"$summary"
    return "$status"
}

# cross_suite PRESET LABEL: the same for a cross build, whose one test runs the
# unit tests under the emulator; the counts are GoogleTest's.
cross_suite() {
    local preset="$1" label="$2"
    echo "$label" >"$summary"
    local status=0
    cmake --workflow --preset "$preset" || status=$?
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
    cmake --build "$clone/build-bare" -j "$step_jobs"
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

# The transform and the spectrum tests (the code that has an AVX2 variant) with only the baseline
# kernels.
baseline_build() {
    native_suite baseline "baseline kernels (gcc, BASELINE_KERNELS=ON)" \
        " of the transform and the spectrum, the same bits as the AVX2 variant"
}

clang_build() {
    native_suite clang "clang 14 build (CP932 console from the generated texts)"
}

# A persistent wineserver for the Windows steps (the suite under Wine and the
# platform comparison). Without one every Wine run starts a server that ends with
# its last client, and a run that starts just then fails with Wine's own "wine
# client error". Started in the windows step, with Wine's services (wineboot
# makes the prefix, or starts them in it), ended when every step has ended. Neither
# holds a pipe of the test command open: the services would keep a reader such
# as ctest waiting for the end of its output as long as they live.
start_wine_server() {
    local new_prefix=0 begin=$SECONDS
    [ -d "$WINEPREFIX" ] || new_prefix=1
    mkdir -p "$WINEPREFIX"
    # A server already running for the prefix is kept.
    wineserver -p 3>&- </dev/null || true
    if ((new_prefix)); then
        wineboot -i 3>&- </dev/null
        echo "Wine prefix made in $((SECONDS - begin)) s"
    else
        wineboot 3>&- </dev/null
    fi
}
stop_wine_server() {
    if command -v wineserver >/dev/null && [ -d "$WINEPREFIX" ]; then wineserver -k 2>/dev/null || true; fi
}

windows_build() {
    local label="Windows build (MinGW-w64 GCC, static) under Wine"
    start_wine_server
    local status=0
    cross_suite windows "$label" || status=$?
    # A failure of Wine's own (its client losing the server), not of a test: the
    # suite once more.
    if ((status)) && grep -q 'wine client error:' build-windows/Testing/Temporary/LastTest.log; then
        echo "the suite failed with Wine's own client error; run once more"
        status=0
        ctest --preset windows || status=$?
        echo "$label: $(gtest_counts build-windows); run once more after Wine's own client error" >"$summary"
    fi
    return "$status"
}

aarch64_build() {
    cross_suite aarch64 "aarch64 build (GCC, static) under qemu-user"
}

# The programs alone for two more platforms of the comparison: big-endian and
# 32-bit, both under qemu-user.
more_platforms_build() {
    echo "s390x and armhf programs" >"$summary"
    local preset
    for preset in s390x armhf; do
        cmake --preset "$preset"
        cmake --build --preset "$preset" -j "$step_jobs"
    done
    echo "s390x (big-endian) and armhf (32-bit) programs built (GCC, static), for the comparison under qemu-user" >"$summary"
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

# The tests of the steps that run on several threads (the bytes of every thread count, the
# transform passes, the load, the spectrum and the profile) with ThreadSanitizer.
tsan_build() {
    native_suite tsan "ThreadSanitizer build of the parallel tests (gcc)" ", no data race reported"
}

fuzz_run() {
    echo "fuzz run, 60 s a target" >"$summary"
    cmake --workflow --preset fuzz
    bash fuzz/run_fuzz.sh 60 | tee "$logs/fuzz.out"
    local counts
    counts="$(sed -n 's/^\([a-z_]*\): \([0-9]*\) executions.*/\1 \2/p' "$logs/fuzz.out" | paste -sd ',' - |
        sed 's/,/, /g')"
    echo "fuzz run, 60 s a target (${counts} executions): no crash, leak, timeout or sanitizer report" >"$summary"
}

# The packages as a user gets them: the Debian package unpacked into a temporary
# root and its programs run there on the grating, its manuals checked as
# installed; the Windows zip listed and, where Wine has its prefix, its programs
# run to the same bytes. One version everywhere: project(VERSION), --version,
# the packages, the manuals and CHANGELOG.md.
packaging() {
    echo "packages (.deb and Windows zip)" >"$summary"
    cmake --preset release
    cmake --build --preset release -j "$step_jobs"
    cmake --preset windows
    cmake --build --preset windows -j "$step_jobs"
    local packages="$root/build-packages"
    rm -rf "$packages"
    mkdir -p "$packages/run" "$packages/zip"
    (cd build && cpack -B "$packages")
    (cd build-windows && cpack -B "$packages")

    local version deb zip usr
    version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/CMakeCache.txt)"
    deb="$packages/ripple-spectrum_${version}_$(dpkg --print-architecture).deb"
    zip="$packages/ripple-spectrum-${version}-win64.zip"
    test "$(dpkg-deb -f "$deb" Version)" = "$version"
    grep -q "^## \[$version\] - " CHANGELOG.md
    bash tools/check_package.sh "$deb"  # the version, the Debian files, lintian, a second build's bytes

    dpkg-deb -x "$deb" "$packages/root"
    usr="$packages/root/usr"
    local file
    for file in bin/ripplegen bin/powerspec share/man/man1/powerspec.1.gz share/man/man1/ripplegen.1.gz \
        share/man/ja/man1/powerspec.1.gz share/man/ja/man1/ripplegen.1.gz \
        share/doc/ripple-spectrum/README.md share/doc/ripple-spectrum/CHANGELOG.md; do
        test -s "$usr/$file" || { echo "the package lacks /usr/$file"; return 1; }
    done
    test "$("$usr/bin/powerspec" --version)" = "powerspec $version"
    (cd "$packages/run" && "$usr/bin/ripplegen" grating.pgm && "$usr/bin/powerspec" grating.pgm spectrum.pgm)
    test "$(wc -c <"$packages/run/grating.pgm")" -eq 65581
    test "$(wc -c <"$packages/run/spectrum.pgm")" -eq 65581
    python3 tools/check_manuals.py --pages "$usr/share/man/man1" --ja-pages "$usr/share/man/ja/man1" \
        --messages console/messages.h --program "$usr/bin/powerspec" --program "$usr/bin/ripplegen"

    unzip -l "$zip" | tee "$logs/zip.list"
    local top="ripple-spectrum-${version}-win64" listed
    for file in powerspec.exe ripplegen.exe README.md CHANGELOG.md LICENSE manual/powerspec.html \
        manual/ripplegen.html manual/ja/powerspec.html manual/ja/ripplegen.html; do
        grep -q " $top/$file\$" "$logs/zip.list" || { echo "the zip lacks $top/$file"; return 1; }
    done
    listed="$(sed -n "s|^ *[0-9]\{1,\} .* $top/\(.*[^/]\)\$|\1|p" "$logs/zip.list" | paste -sd ' ' -)"
    echo "    zip: $listed" >&3
    local under_wine="not run (no Wine prefix: the windows step makes it)"
    if [ -d "$WINEPREFIX" ]; then
        unzip -q "$zip" -d "$packages/zip"
        (cd "$packages/zip" && wine "$top/ripplegen.exe" grating.pgm &&
            wine "$top/powerspec.exe" grating.pgm spectrum.pgm) >"$logs/zip.run" 2>&1
        cmp "$packages/zip/grating.pgm" "$packages/run/grating.pgm"
        cmp "$packages/zip/spectrum.pgm" "$packages/run/spectrum.pgm"
        under_wine="its programs give the same bytes under Wine"
    fi
    echo "packages, version $version in --version, both packages, the manuals and CHANGELOG.md (its newest section): the .deb lintian-clean (no error or warning), the same bytes from a second build, unpacked with dpkg-deb -x, its programs run on the grating there (grating and spectrum 65581 bytes), its manuals lint-clean, naming every option of --help and every console text; the Windows zip holds the files above, $under_wine" >"$summary"
}

# The steps, in the order in which they start when they can: NAME FUNCTION [STEP ...], the steps
# named after the function being those it must wait for. The steps that share a build tree or
# the Wine server wait for one another: the release build tree `build` (release, compare,
# packaging, benchmark), the Windows build tree and the wineserver that the windows step starts
# (windows, compare, packaging). The longest single-threaded work (the s390x compilation in
# more_platforms, the aarch64 suite under qemu-user) starts first; the benchmark runs alone at
# the end, so that its figures are those of an idle machine.
schedule=(
    "more_platforms more_platforms_build"
    "release release_build"
    "aarch64 aarch64_build"
    "windows windows_build"
    "clang clang_build"
    "asan asan_build"
    "main_job main_job"
    "baseline baseline_build"
    "tsan tsan_build"
    "fuzz fuzz_run"
    "compare compare_platforms release clang windows aarch64 more_platforms"
    "packaging packaging release windows compare"
)

# Runs the steps of `schedule`, steps_at_once at a time, each once the steps it waits for have
# ended (whatever their result).
run_schedule() {
    local -a pending=("${schedule[@]}")
    local -A running=() ended=()
    while ((${#pending[@]} + ${#running[@]})); do
        local name
        for name in "${!running[@]}"; do
            # Ended: its status written, or its process gone without one.
            if [ -f "$logs/$name.status" ] || ! jobs -rp | grep -qx "${running[$name]}"; then
                wait "${running[$name]}" 2>/dev/null || true
                if [ ! -f "$logs/$name.status" ]; then
                    echo "FAIL $name: the step ended without its result"
                    echo 1 >"$logs/$name.status"
                fi
                unset "running[$name]"
                ended[$name]=1
            fi
        done
        local -a waiting=()
        local entry
        for entry in "${pending[@]}"; do
            local -a fields
            read -r -a fields <<<"$entry"
            local ready=1 needed
            for needed in "${fields[@]:2}"; do [ -n "${ended[$needed]:-}" ] || ready=0; done
            if ((ready && ${#running[@]} < steps_at_once)); then
                echo "START ${fields[0]} ($((SECONDS - started)) s in)"
                step "${fields[0]}" "${fields[1]}" &
                running[${fields[0]}]=$!
            else
                waiting+=("$entry")
            fi
        done
        pending=("${waiting[@]}")
        ((${#pending[@]} + ${#running[@]} == 0)) || sleep 1
    done
}

# run_alone NAME FUNCTION: one step with nothing beside it.
run_alone() {
    echo "START $1 ($((SECONDS - started)) s in)"
    step "$1" "$2"
}

rm -f "$logs"/*.status
echo "$steps_at_once steps at once, $step_jobs jobs each"
run_alone packages install_packages
[ "$(cat "$logs/packages.status")" = 0 ] || { echo "FAIL: the tools could not be installed"; exit 1; }
run_schedule
run_alone benchmark benchmark
stop_wine_server

failed=()
for entry in "packages" "${schedule[@]}" "benchmark"; do
    name="${entry%% *}"
    [ "$(cat "$logs/$name.status" 2>/dev/null)" = 0 ] || failed+=("$name")
done
minutes=$(((SECONDS - started) / 60))
seconds=$(((SECONDS - started) % 60))
if ((${#failed[@]})); then
    echo "FAILED: ${failed[*]} (${minutes} min ${seconds} s in all)"
    exit 1
fi
echo "ALL PASSED: every step above (${minutes} min ${seconds} s in all)"
