#!/usr/bin/env bash
# Whole-process timings of powerspec against its peers, in one run on one machine:
#   fftw_powerspec     the same job done by a plain FFTW tool (built when fftw3 is installed)
#   literal_powerspec  powerspec with the literal cos/sin transform (sides 256 and 1024 only)
# and, for photographs, the window and the profile against a plain run, the power
# file with the profile against a plain run (at 1024 and 4096) and rectangles
# against the square of their longer side.
# Prints the median time per side and tool, the ratios that matter, the 2-D transform
# in-process against FFTW's ESTIMATE, MEASURE and PATIENT plans (fftw_transform_bench,
# built with fftw3 and Google Benchmark), what the safe replacement of the output file
# (temporary file, sync to the disk, rename) costs at sides 256 and 1024, and how far
# the outputs of the tools agree.
# Timings are reported, never asserted; a side that a tool refuses is shown as such.
#
#   bench/compare_tools.sh [--quick] [--large | --estimate | --threads [--plot PNG]]
#                          [--build-dir DIR] [--timer hyperfine|loop] [--pin CPUS]
#
# --quick: few runs, to prove that everything builds and runs (CI).
# --large: large images instead: powerspec --any-image against fftw_powerspec and,
#   where python3 has numpy, bench/numpy_powerspec.py (one thread each) at 4096 x 4096,
#   4032 x 3024 and 8192 x 8192, 8-bit and 16-bit, with the peak memory (maximum
#   resident set, /usr/bin/time) of every tool next to its time.
# --estimate: the standard estimate instead: one powerspec --average over 100 images of
#   512 x 512 against 100 separate runs of them (goal: at least 3 times as fast), and
#   --tile=64 over a 4096 x 4096 image against one plain run of it (goal: at most twice its
#   time), interleaved.
# --threads: powerspec on one thread and on all (the processors of --pin, or of this
#   machine) against fftw_powerspec on one thread and with FFTW's threads on as many,
#   and numpy (one thread), whole runs writing /dev/null at square sides 256 to 8192
#   and 4032 x 3024; sides up to 1280 with the default threads against --threads=1;
#   fft_2d in-process on 1, 2, 4, 8 threads and the default (thread_scaling_bench);
#   the in-process comparison against FFTW's plans on all threads (BENCH_THREADS).
#   --plot PNG draws time against pixels with gnuplot.
# --build-dir: build tree to use (default build-bench); configured when missing.
# --timer: hyperfine when installed (the default), else a timing loop in this script.
# --pin: run every timed command on the processors CPUS (taskset: 3, or 0-7), which
#   steadies the figures on a busy machine.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

quick=0
large=0
estimate=0
threads_mode=0
plot=""
build="$root/build-bench"
timer=""
pin=""
while (($#)); do
    case "$1" in
        --quick) quick=1 ;;
        --large) large=1 ;;
        --estimate) estimate=1 ;;
        --threads) threads_mode=1 ;;
        --plot)
            plot="$(realpath -m "$2")"
            shift
            ;;
        --build-dir)
            build="$(realpath -m "$2")"
            shift
            ;;
        --timer)
            timer="$2"
            shift
            ;;
        --pin)
            pin="$2"
            shift
            ;;
        *)
            echo "usage: $0 [--quick] [--large | --estimate | --threads [--plot PNG]] [--build-dir DIR] [--timer hyperfine|loop] [--pin CPUS]" >&2
            exit 2
            ;;
    esac
    shift
done

sides=(64 256 512 1000 1024 1279 1280)
literal_sides=" 256 1024 "
if ((quick)); then
    runs=2
    warmup=0
    literal_runs=1
else
    runs=10
    warmup=2
    literal_runs=3
fi

echo "== whole-process comparison ($( ((quick)) && echo quick || echo full ) mode$( ((large)) && echo ", large images")$( ((threads_mode)) && echo ", threads"))"
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DWARNINGS_AS_ERRORS=ON >/dev/null
fi
available_targets="$(cmake --build "$build" --target help)"
has_target() { grep -qE "(^|[ /])$1(:| |$)" <<<"$available_targets"; }
if ! has_target bench_image || ! has_target powerspec; then
    echo "error: $build has no powerspec or bench_image target (is Google Benchmark installed?)" >&2
    exit 1
fi
tools=(powerspec)
has_target fftw_powerspec && tools+=(fftw_powerspec) ||
    echo "note: fftw3 is not installed; the FFTW peer is skipped"
has_target literal_powerspec && tools+=(literal_powerspec) ||
    echo "note: literal_powerspec is not available; skipped"
cmake --build "$build" --target bench_image "${tools[@]}" >/dev/null

tool_path() {
    case "$1" in
        powerspec) echo "$build/powerspec/powerspec" ;;
        *) echo "$build/bench/$1" ;;
    esac
}

work="$(mktemp -d "${TMPDIR:-/tmp}/compare_tools.XXXXXX")"
trap 'rm -rf "$work"' EXIT

if [ -z "$timer" ]; then
    timer="loop"
    command -v hyperfine >/dev/null && timer="hyperfine"
fi
echo "timer: $timer; runs per point: $runs (literal: $literal_runs)${pin:+; pinned to processor $pin}"

# Median wall time in ms of `command` over `count` runs (one slow run of a busy
# machine does not move it).
median_ms() {
    local command="$1" count="$2" name="$3"
    local runner=()
    [ -z "$pin" ] || runner=(taskset -c "$pin")
    if [ "$timer" = hyperfine ]; then
        local csv="$work/$name.csv"
        # hyperfine's outlier warnings would break the table; its errors are shown.
        if ! "${runner[@]}" hyperfine --style none --warmup "$warmup" --runs "$count" \
            --export-csv "$csv" --command-name "$name" "$command" >/dev/null 2>"$work/$name.err"; then
            cat "$work/$name.err" >&2
            return 1
        fi
        awk -F, 'NR == 2 { printf "%.1f", $4 * 1000 }' "$csv"
    else
        # Each run is timed on its own; like hyperfine, the start of the shell that
        # runs the command is taken off (the median of as many empty runs).
        local i start times=() shells=()
        for ((i = 0; i < warmup; ++i)); do "${runner[@]}" bash -c "$command"; done
        for ((i = 0; i < count; ++i)); do
            start=$(date +%s%N)
            "${runner[@]}" bash -c "$command"
            times+=($(($(date +%s%N) - start)))
            start=$(date +%s%N)
            "${runner[@]}" bash -c ":"
            shells+=($(($(date +%s%N) - start)))
        done
        median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
        awk -v run="$(median "${times[@]}")" -v shell="$(median "${shells[@]}")" \
            'BEGIN { printf "%.1f", (run - shell) / 1e6 }'
    fi
}

# Raster bytes in which two P5 files of the same header differ.
differing_pixels() { cmp -l "$1" "$2" 2>/dev/null | wc -l; }
is_number() { [[ "$1" =~ ^[0-9]+(\.[0-9]+)?$ ]]; }
ratio() {
    if is_number "$1" && is_number "$2"; then
        awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'
    else
        echo "n/a"
    fi
}
# The goals apply to full runs; a quick run's few timings are not held to them.
goal() { ((quick)) || printf '  (target %s)' "$1"; }

# The standard estimate: an average over many images against separate runs, tiles
# against a plain run; then exit.
if ((estimate)); then
    ((quick)) && estimate_runs=1 || estimate_runs=5
    estimate_images=100
    ((quick)) && estimate_images=10
    estimate_dir="$work/estimate"
    mkdir -p "$estimate_dir"
    "$build/bench/bench_image" 512 noise "$estimate_dir/image.pgm"
    for ((i = 1; i <= estimate_images; ++i)); do
        cp "$estimate_dir/image.pgm" "$estimate_dir/image$i.pgm"
        echo "$estimate_dir/image$i.pgm"
    done >"$estimate_dir/list.txt"
    "$build/bench/bench_image" 4096 waves "$estimate_dir/large.pgm"
    spectrum="$(tool_path powerspec)"
    separate="for f in \$(cat '$estimate_dir/list.txt'); do '$spectrum' --any-image \$f '$estimate_dir/out.pgm'; done >/dev/null"
    averaged="'$spectrum' --any-image --average='$estimate_dir/list.txt' '$estimate_dir/out.pgm' >/dev/null"
    plain="'$spectrum' --any-image '$estimate_dir/large.pgm' '$estimate_dir/out.pgm' >/dev/null"
    tiled="'$spectrum' --any-image --tile=64 '$estimate_dir/large.pgm' '$estimate_dir/out.pgm' >/dev/null"
    # Interleaved: each pair timed together, the medians of the rounds kept.
    declare -a separate_ms averaged_ms plain_ms tiled_ms
    for ((round = 0; round < estimate_runs; ++round)); do
        separate_ms+=("$(median_ms "$separate" 1 "separate-$round")")
        averaged_ms+=("$(median_ms "$averaged" 1 "averaged-$round")")
        plain_ms+=("$(median_ms "$plain" 1 "plain-$round")")
        tiled_ms+=("$(median_ms "$tiled" 1 "tiled-$round")")
    done
    middle() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
    echo
    echo "the standard estimate: median wall time of $estimate_runs interleaved rounds, ms"
    printf '  %-44s %10s\n' "$estimate_images separate runs of 512 x 512" "$(middle "${separate_ms[@]}")" \
        "one --average over the $estimate_images" "$(middle "${averaged_ms[@]}")" \
        "one plain run of 4096 x 4096" "$(middle "${plain_ms[@]}")" \
        "--tile=64 over it (overlap 0.5)" "$(middle "${tiled_ms[@]}")"
    echo "  separate / average $(ratio "$(middle "${separate_ms[@]}")" "$(middle "${averaged_ms[@]}")")$(goal '>= 3')"
    echo "  tiled / plain $(ratio "$(middle "${tiled_ms[@]}")" "$(middle "${plain_ms[@]}")")$(goal '<= 2')"
    exit 0
fi

# numpy_python: the python3 that has numpy (the numpy peer), or empty with a note.
find_numpy_python() {
    numpy_python=""
    for candidate in python3 /usr/bin/python3; do
        if command -v "$candidate" >/dev/null && "$candidate" -c 'import numpy' 2>/dev/null; then
            numpy_python="$candidate"
            break
        fi
    done
    [ -n "$numpy_python" ] || echo "note: python3 has no numpy (package python3-numpy); the numpy peer is skipped"
}

# Threads: each tool on one thread and on all the processors it may use, side by side, then exit.
if ((threads_mode)); then
    # The processors of the pin set (or of the machine): the threads of "all".
    pin_runner=()
    [ -z "$pin" ] || pin_runner=(taskset -c "$pin")
    all_threads="$("${pin_runner[@]}" nproc)"
    echo "processors for the threads: $all_threads${pin:+ (taskset -c $pin)}; $(nproc --all) on the machine; load average $(cut -d ' ' -f 1-3 /proc/loadavg) at the start"
    ((quick)) && thread_runs=1 || thread_runs=3
    find_numpy_python
    export OMP_NUM_THREADS=1 OPENBLAS_NUM_THREADS=1 MKL_NUM_THREADS=1
    thread_tools=(powerspec_1 powerspec_all)
    [[ " ${tools[*]} " == *" fftw_powerspec "* ]] && thread_tools+=(fftw_1 fftw_all)
    [ -z "$numpy_python" ] || thread_tools+=(numpy)
    thread_command() {
        case "$1" in
            powerspec_1) echo "'$(tool_path powerspec)' --any-image --threads=1 $2 $3" ;;
            powerspec_all) echo "'$(tool_path powerspec)' --any-image $2 $3" ;;
            fftw_1) echo "'$(tool_path fftw_powerspec)' $2 $3" ;;
            fftw_all) echo "'$(tool_path fftw_powerspec)' --threads=$all_threads $2 $3" ;;
            numpy) echo "'$numpy_python' '$root/bench/numpy_powerspec.py' $2 $3" ;;
        esac
    }
    if ((quick)); then
        thread_sizes=(256x256 1024x1024 2048x2048)
    else
        thread_sizes=(256x256 512x512 1024x1024 2048x2048 4032x3024 4096x4096 8192x8192)
    fi
    declare -A thread_ms
    thread_dir="$work/threads"
    mkdir -p "$thread_dir"
    data="$thread_dir/time_by_pixels.dat"
    echo "# pixels ${thread_tools[*]} (ms)" >"$data"
    agreement=()
    for size in "${thread_sizes[@]}"; do
        file="$thread_dir/$size.pgm"
        "$build/bench/bench_image" "$size" waves "$file"
        line="$((${size%x*} * ${size#*x}))"
        for tool in "${thread_tools[@]}"; do
            command="$(thread_command "$tool" "$file" "$thread_dir/out.$tool.pgm")"
            if ! bash -c "exec $command" >/dev/null 2>&1; then
                thread_ms[$size,$tool]="failed"
            else
                # Runs of a few milliseconds need more of them for a steady median.
                runs="$thread_runs"
                ((quick || ${size%x*} * ${size#*x} > 1048576)) || runs=10
                thread_ms[$size,$tool]="$(median_ms "$(thread_command "$tool" "$file" /dev/null) > /dev/null" \
                    "$runs" "threads-$tool-$size")"
            fi
            line+=" ${thread_ms[$size,$tool]}"
        done
        echo "$line" >>"$data"
        for tool in "${thread_tools[@]:1}"; do
            [ -f "$thread_dir/out.$tool.pgm" ] || continue
            agreement+=("$(printf '%-10s powerspec_1 vs %-14s %9d of %9d bytes differ' "$size" "$tool" \
                "$(differing_pixels "$thread_dir/out.powerspec_1.pgm" "$thread_dir/out.$tool.pgm")" \
                "$(stat -c %s "$thread_dir/out.powerspec_1.pgm")")")
        done
        rm -f "$thread_dir"/out.*.pgm "$file"
    done
    echo
    echo "median wall time per run, ms (whole process writing /dev/null; _1: one thread, _all: $all_threads threads)"
    printf '%-10s' image
    for tool in "${thread_tools[@]}"; do printf ' %14s' "$tool"; done
    echo
    for size in "${thread_sizes[@]}"; do
        printf '%-10s' "$size"
        for tool in "${thread_tools[@]}"; do printf ' %14s' "${thread_ms[$size,$tool]}"; done
        echo
    done
    echo
    echo "powerspec's time as a share of each peer's (all threads against all, one against one)"
    for size in "${thread_sizes[@]}"; do
        line="$(printf '  %-10s' "$size")"
        line+=" all / powerspec_1 $(ratio "${thread_ms[$size,powerspec_all]}" "${thread_ms[$size,powerspec_1]}");"
        if [[ " ${thread_tools[*]} " == *" fftw_all "* ]]; then
            line+=" all / fftw_all $(ratio "${thread_ms[$size,powerspec_all]}" "${thread_ms[$size,fftw_all]}");"
            line+=" 1 / fftw_1 $(ratio "${thread_ms[$size,powerspec_1]}" "${thread_ms[$size,fftw_1]}");"
        fi
        if [[ " ${thread_tools[*]} " == *" numpy "* ]]; then
            line+=" all / numpy $(ratio "${thread_ms[$size,powerspec_all]}" "${thread_ms[$size,numpy]}")"
        fi
        echo "$line"
    done
    echo "  (targets at 4096x4096, 4032x3024 and 8192x8192: all / fftw_all <= 0.5, all / numpy <= 0.1)"
    # Sides up to 1280: the default threads against one thread.
    echo
    echo "sides up to 1280: the default threads against --threads=1 (median ms, writing /dev/null)"
    for side in 256 512 1000 1024 1279 1280; do
        file="$thread_dir/$side.pgm"
        "$build/bench/bench_image" "$side" waves "$file"
        one="$(median_ms "'$(tool_path powerspec)' --threads=1 '$file' /dev/null > /dev/null" "$runs" "small-1-$side")"
        all="$(median_ms "'$(tool_path powerspec)' '$file' /dev/null > /dev/null" "$runs" "small-all-$side")"
        echo "  $side: --threads=1 $one, default $all, default / --threads=1 $(ratio "$all" "$one")$(goal '<= 1.02')"
    done
    if has_target thread_scaling_bench; then
        cmake --build "$build" --target thread_scaling_bench >/dev/null
        echo
        echo "fft_2d in-process by threads (median of 5 repetitions, ms; default: $all_threads)"
        scaling_args=(--benchmark_repetitions=5 --benchmark_report_aggregates_only=true)
        ((quick)) && scaling_args=(--benchmark_filter='4096/4096' --benchmark_min_time=0.01)
        "${pin_runner[@]}" "$build/bench/thread_scaling_bench" "${scaling_args[@]}" \
            --benchmark_format=csv 2>/dev/null | awk -F, '
            /BM_fft_2d_threads/ && (/_median/ || !/_mean|_stddev|_cv/) {
                name = $1; gsub(/"/, "", name); split(name, part, "/"); t = part[4];
                if (t == "0") t = "default";
                printf "  %s x %s, threads %s: %.1f ms\n", part[2], part[3], t, $3 }'
    fi
    if has_target fftw_transform_bench && ((!quick)); then
        cmake --build "$build" --target fftw_transform_bench >/dev/null
        echo
        echo "in-process 2-D transform against FFTW's plans, both on $all_threads threads (planning not timed; median of 5)"
        BENCH_THREADS="$all_threads" FFTW_WISDOM_FILE="$build/fftw_wisdom" \
            "${pin_runner[@]}" "$build/bench/fftw_transform_bench" \
            --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
            --benchmark_min_time=0.2 2>/dev/null | sed -n '/^fft_2d time/,$p' | sed 's/^/  /'
    fi
    if [ -n "$plot" ]; then
        if command -v gnuplot >/dev/null; then
            columns=""
            i=2
            for tool in "${thread_tools[@]}"; do
                case "$tool" in
                    powerspec_1) title="powerspec --threads=1" ;;
                    powerspec_all) title="powerspec, $all_threads threads" ;;
                    fftw_1) title="FFTW tool, 1 thread" ;;
                    fftw_all) title="FFTW tool, $all_threads threads" ;;
                    numpy) title="numpy (one thread)" ;;
                esac
                columns+="${columns:+, }'$data' using 1:$i with linespoints lw 2 title '$title'"
                i=$((i + 1))
            done
            printf '%s\n' "set terminal pngcairo size 900,560 font ',11'" "set output '$plot'" \
                "set logscale xy" "set xlabel 'pixels'" "set ylabel 'whole run, ms'" \
                "set key top left" "set grid" "plot $columns" | gnuplot
            echo
            echo "plot: $plot (data: $(tr '\n' ';' <"$data"))"
        else
            echo "note: gnuplot is missing (package gnuplot-nox); no plot"
        fi
    fi
    echo
    echo "agreement of the output files (header and raster bytes)"
    printf '  %s\n' "${agreement[@]}"
    exit 0
fi

# Large images: time and peak memory of each tool, side by side, then exit.
if ((large)); then
    if [ ! -x /usr/bin/time ]; then
        echo "error: /usr/bin/time is missing (package time: tools/install_missing.sh time=/usr/bin/time)" >&2
        exit 1
    fi
    ((quick)) && large_runs=1 || large_runs=3
    find_numpy_python
    # One thread for every library that could start more.
    export OMP_NUM_THREADS=1 OPENBLAS_NUM_THREADS=1 MKL_NUM_THREADS=1
    large_tools=(powerspec)
    [[ " ${tools[*]} " == *" fftw_powerspec "* ]] && large_tools+=(fftw_powerspec)
    [ -z "$numpy_python" ] || large_tools+=(numpy)
    large_command() {
        case "$1" in
            powerspec) echo "'$(tool_path powerspec)' --any-image --threads=1 $2 $3" ;;
            fftw_powerspec) echo "'$(tool_path fftw_powerspec)' $2 $3" ;;
            numpy) echo "'$numpy_python' '$root/bench/numpy_powerspec.py' $2 $3" ;;
        esac
    }
    # NAME|SIZE|KIND|BYTES A SAMPLE
    large_points=("4096x4096|4096x4096|waves|1" "4032x3024|4032x3024|waves|1"
        "8192x8192|8192x8192|waves|1" "4096x4096/16|4096x4096|waves16|2"
        "8192x8192/16|8192x8192|waves16|2")
    declare -A large_ms large_kib
    large_dir="$work/large"
    mkdir -p "$large_dir"
    for point in "${large_points[@]}"; do
        IFS='|' read -r name size kind bytes <<<"$point"
        file="$large_dir/${name//\//_}.pgm"
        "$build/bench/bench_image" "$size" "$kind" "$file"
        for tool in "${large_tools[@]}"; do
            command="$(large_command "$tool" "$file" "$large_dir/out.$tool.pgm")"
            # A checked run that also gives the maximum resident set (KiB).
            if ! /usr/bin/time -f %M -o "$large_dir/rss" bash -c "exec $command" >/dev/null 2>&1; then
                large_ms[$name,$tool]="failed"
                large_kib[$name,$tool]="-"
                continue
            fi
            large_kib[$name,$tool]="$(tail -n 1 "$large_dir/rss")"
            large_ms[$name,$tool]="$(median_ms "$command > /dev/null" "$large_runs" "large-$tool-${name//\//_}")"
        done
        for tool in "${large_tools[@]:1}"; do
            [ -f "$large_dir/out.$tool.pgm" ] || continue
            agreement+=("$(printf '%-13s powerspec vs %-15s %9d of %9d bytes differ' "$name" "$tool" \
                "$(differing_pixels "$large_dir/out.powerspec.pgm" "$large_dir/out.$tool.pgm")" \
                "$(stat -c %s "$large_dir/out.powerspec.pgm")")")
        done
        rm -f "$large_dir"/out.*.pgm "$file"
    done
    echo
    echo "large images: median wall time per run, ms, and peak memory (maximum resident set), MiB"
    printf '%-13s' image
    for tool in "${large_tools[@]}"; do printf ' %15s %9s' "$tool ms" "MiB"; done
    echo
    for point in "${large_points[@]}"; do
        IFS='|' read -r name size kind bytes <<<"$point"
        printf '%-13s' "$name"
        for tool in "${large_tools[@]}"; do
            printf ' %15s %9s' "${large_ms[$name,$tool]}" \
                "$(awk -v k="${large_kib[$name,$tool]}" 'BEGIN { if (k == "-") print "-"; else printf "%.0f", k / 1024 }')"
        done
        echo
    done
    echo
    echo "powerspec's time and memory as shares of its peers', and its memory per pixel"
    for point in "${large_points[@]}"; do
        IFS='|' read -r name size kind bytes <<<"$point"
        pixels=$((${size%x*} * ${size#*x}))
        line="$(printf '  %-13s' "$name")"
        for tool in "${large_tools[@]:1}"; do
            line+="$(printf ' time / %s %s, memory %s;' "$tool" \
                "$(ratio "${large_ms[$name,powerspec]}" "${large_ms[$name,$tool]}")" \
                "$(ratio "${large_kib[$name,powerspec]}" "${large_kib[$name,$tool]}")")"
        done
        # The limit: 20 bytes a pixel (22 for two-byte samples) and 16 MiB.
        per_pixel=$((bytes == 2 ? 22 : 20))
        line+="$(awk -v k="${large_kib[$name,powerspec]}" -v n="$pixels" -v b="$per_pixel" 'BEGIN {
            if (k == "-") { printf " powerspec failed"; exit }
            printf " powerspec %.2f bytes/pixel, %.0f of at most %.0f MiB", k * 1024 / n, k / 1024, (b * n + 16 * 1048576) / 1048576 }')"
        echo "$line$(goal '<= 1 of fftw_powerspec')"
    done
    echo
    echo "agreement of the output files (header and raster bytes)"
    printf '  %s\n' "${agreement[@]}"
    exit 0
fi

# Raster bytes other than 0 of a side x side P5 file: how much the comparison saw.
nonzero_pixels() { tail -c $(($2 * $2)) "$1" | tr -d '\0' | wc -c; }

declare -A median
agreement=()
for side in "${sides[@]}"; do
    dir="$work/$side"
    mkdir -p "$dir"
    for image in noise waves dots; do "$build/bench/bench_image" "$side" "$image" "$dir/$image.pgm"; done
    for tool in "${tools[@]}"; do
        if [ "$tool" = literal_powerspec ] && [[ "$literal_sides" != *" $side "* ]]; then
            median[$side,$tool]="-"
            continue
        fi
        program="$(tool_path "$tool")"
        # One checked run per input: a refusal is reported, and the outputs are kept
        # for the agreement check below.
        ok=1
        for image in noise waves dots; do
            printf '%s\n%s\n' "$image.pgm" "$image.$tool.pgm" >"$dir/answers.$image.$tool"
            if ! (cd "$dir" && "$program" <"answers.$image.$tool" >"log.$image.$tool" 2>&1); then
                ok=0
            fi
        done
        if ((!ok)); then
            median[$side,$tool]="refused"
            continue
        fi
        count=$runs
        [ "$tool" = literal_powerspec ] && count=$literal_runs
        median[$side,$tool]="$(median_ms "cd '$dir' && '$program' < answers.noise.$tool > /dev/null" \
            "$count" "$tool-$side")"
    done
    for peer in fftw_powerspec literal_powerspec; do
        for image in noise waves dots; do
            a="$dir/$image.powerspec.pgm"
            b="$dir/$image.$peer.pgm"
            if [ ! -f "$a" ] || [ ! -f "$b" ]; then continue; fi
            agreement+=("$(printf '%-5s %-6s powerspec vs %-18s %8d of %8d pixels differ (%d nonzero)' \
                "$side" "$image" "$peer" "$(differing_pixels "$a" "$b")" $((side * side)) \
                "$(nonzero_pixels "$a" "$side")")")
        done
    done
done

echo
echo "median wall time per run, ms (whole process: read, transform, spectrum, write)"
printf '%6s' side
for tool in "${tools[@]}"; do printf ' %18s' "$tool"; done
echo
for side in "${sides[@]}"; do
    printf '%6s' "$side"
    for tool in "${tools[@]}"; do printf ' %18s' "${median[$side,$tool]}"; done
    echo
done

echo
echo "ratios"
if [[ " ${tools[*]} " == *" literal_powerspec "* ]]; then
    echo "  literal / powerspec at 1024:  $(ratio "${median[1024,literal_powerspec]}" "${median[1024,powerspec]}")$(goal '>= 20')"
fi
if [[ " ${tools[*]} " == *" fftw_powerspec "* ]]; then
    for side in 256 1024; do
        echo "  fftw / powerspec at $side:  $(ratio "${median[$side,fftw_powerspec]}" "${median[$side,powerspec]}")$(goal '>= 2')"
    done
fi
worst="n/a"
worst_side="-"
refused=""
for side in "${sides[@]}"; do
    value="${median[$side,powerspec]}"
    if ! is_number "$value"; then
        refused+=" $side"
        continue
    fi
    r="$(ratio "$value" "${median[1024,powerspec]}")"
    if [ "$r" != n/a ] && { [ "$worst" = n/a ] || awk -v a="$r" -v b="$worst" 'BEGIN { exit !(a > b) }'; }; then
        worst="$r"
        worst_side="$side"
    fi
done
echo "  max over sides of powerspec(side) / powerspec(1024):  $worst at side $worst_side$(goal '<= 3')"
[ -z "$refused" ] || echo "  powerspec refused sides:$refused"

if has_target fftw_transform_bench; then
    cmake --build "$build" --target fftw_transform_bench >/dev/null
    echo
    if ((quick)); then
        echo "in-process 2-D transform against FFTW's ESTIMATE plan (planning not timed)"
        # FFTW's MEASURE and PATIENT planning alone takes minutes.
        bench_args=(--benchmark_filter='powerspec|estimate' --benchmark_min_time=0.01)
    else
        echo "in-process 2-D transform against FFTW's plans (planning not timed; median of 5)"
        bench_args=(--benchmark_repetitions=5 --benchmark_report_aggregates_only=true
            --benchmark_min_time=0.2)
    fi
    # The wisdom file keeps the plans of one run for the next.
    bench_runner=()
    [ -z "$pin" ] || bench_runner=(taskset -c "$pin")
    FFTW_WISDOM_FILE="$build/fftw_wisdom" "${bench_runner[@]}" "$build/bench/fftw_transform_bench" \
        "${bench_args[@]}" \
        2>/dev/null | sed -n '/^fft_2d time/,$p' | sed 's/^/  /'
fi
# The same run writing a regular file (temporary file, fsync, rename, fsync of the
# folder) and writing /dev/null (a device: written directly, nothing synced). The
# console goes to a file: /dev/null as both would be refused as the same file.
echo
echo "cost of the safe replacement of the output file (file system of the work folder: $(stat -f -c %T "$work"))"
printf '%6s %14s %14s %14s %10s\n' side "regular file" "/dev/null" difference share
program="$(tool_path powerspec)"
declare -A direct_ms
for side in 256 1024; do
    dir="$work/$side"
    # A difference of a millisecond or two needs more runs than the table above.
    regular="$(median_ms "cd '$dir' && '$program' noise.pgm replaced.pgm > console.txt" $((runs * 5)) "replace-$side")"
    direct="$(median_ms "cd '$dir' && '$program' noise.pgm /dev/null > console.txt" $((runs * 5)) "direct-$side")"
    awk -v side="$side" -v a="$regular" -v b="$direct" 'BEGIN {
        printf "%6d %11.1f ms %11.1f ms %11.1f ms %9.0f%%\n", side, a, b, a - b, 100 * (a - b) / a }'
    direct_ms[$side]="$direct"
done
# powerspec against its peers as a share of their time, from the table above (a
# regular file, synced and renamed into place, as every run writes it), and with
# powerspec writing /dev/null: the peers write their file without a sync.
echo
echo "powerspec's time as a share of its peers'"
for point in "256 fftw_powerspec 0.40" "1024 fftw_powerspec 0.20" "1024 literal_powerspec 0.12"; do
    read -r side peer target <<<"$point"
    [[ " ${tools[*]} " == *" $peer "* ]] || continue
    echo "  powerspec / $peer at $side:  $(ratio "${median[$side,powerspec]}" "${median[$side,$peer]}")$(goal "<= $target"); writing /dev/null: $(ratio "${direct_ms[$side]}" "${median[$side,$peer]}")"
done

# Photographs: the window and the profile against a plain run at 1024, and
# rectangles (--any-image) against the square of their longer side.
photo_dir="$work/photographs"
mkdir -p "$photo_dir"
powerspec="$(tool_path powerspec)"
photo_points=("plain|1024|" "hann_profile|1024|--window=hann --profile=p.csv"
    "1280x1280|1280x1280|--any-image" "1280x960|1280x960|--any-image"
    "1279x1279|1279x1279|--any-image" "1279x1000|1279x1000|--any-image"
    "1024x1024|1024x1024|--any-image" "1024x1000|1024x1000|--any-image"
    "1000x1024|1000x1024|--any-image" "640x480|640x480|--any-image"
    "640x640|640x640|--any-image")
declare -A photo_median
for point in "${photo_points[@]}"; do
    IFS='|' read -r name size options <<<"$point"
    [ -f "$photo_dir/$size.pgm" ] || "$build/bench/bench_image" "$size" waves "$photo_dir/$size.pgm"
    photo_median[$name]="$(median_ms "cd '$photo_dir' && '$powerspec' $options $size.pgm out.pgm > /dev/null" \
        "$runs" "photo-$name")"
done
echo
echo "photographs: median wall time per run, ms"
for point in "${photo_points[@]}"; do
    IFS='|' read -r name size options <<<"$point"
    printf '  %-14s %8s   powerspec %s\n' "$name" "${photo_median[$name]}" "${options:-(no option)}"
done
# The ratio that has a target, once more with the two runs alternating, so that
# the load of a shared machine falls on both alike.
alternating_ms() {
    local a="$1" b="$2" count="$3" i start a_ns=0 b_ns=0
    local runner=()
    [ -z "$pin" ] || runner=(taskset -c "$pin")
    for ((i = 0; i < count; ++i)); do
        start=$(date +%s%N)
        "${runner[@]}" bash -c "$a"
        a_ns=$((a_ns + $(date +%s%N) - start))
        start=$(date +%s%N)
        "${runner[@]}" bash -c "$b"
        b_ns=$((b_ns + $(date +%s%N) - start))
    done
    awk -v a="$a_ns" -v b="$b_ns" -v n="$count" 'BEGIN { printf "%.1f %.1f\n", a / n / 1e6, b / n / 1e6 }'
}
read -r plain_alternating hann_alternating < <(alternating_ms \
    "cd '$photo_dir' && '$powerspec' 1024.pgm out.pgm > /dev/null" \
    "cd '$photo_dir' && '$powerspec' --window=hann --profile=p.csv 1024.pgm out.pgm > /dev/null" \
    $((runs * 3)))
echo "  --window=hann --profile / plain at 1024:  $(ratio "${photo_median[hann_profile]}" "${photo_median[plain]}"); alternating runs: $(ratio "$hann_alternating" "$plain_alternating") ($hann_alternating / $plain_alternating ms)$(goal '<= 1.10')"
for pair in 1280x960:1280x1280 1279x1000:1279x1279 1024x1000:1024x1024 1000x1024:1024x1024 640x480:640x640; do
    echo "  ${pair%%:*} / ${pair##*:}:  $(ratio "${photo_median[${pair%%:*}]}" "${photo_median[${pair##*:}]}")$(goal '<= 1')"
done

# The numbers: the power file and the profile (--power, --profile) against a plain
# run, every output to /dev/null, at 1024 x 1024 (alternating runs, as above) and
# at 4096 x 4096, where their extra time should grow with the pixels (16 times
# that at 1024).
[ -f "$photo_dir/4096x4096.pgm" ] || "$build/bench/bench_image" 4096x4096 waves "$photo_dir/4096x4096.pgm"
numbers_options="--scale=density --power=/dev/null --profile=/dev/null"
read -r plain_null numbers_null < <(alternating_ms \
    "cd '$photo_dir' && '$powerspec' 1024.pgm /dev/null > /dev/null" \
    "cd '$photo_dir' && '$powerspec' $numbers_options 1024.pgm /dev/null > /dev/null" \
    $((runs * 3)))
large_count=$runs
((quick)) || large_count=$((runs / 2))
read -r plain_4096 numbers_4096 < <(alternating_ms \
    "cd '$photo_dir' && '$powerspec' --any-image 4096x4096.pgm /dev/null > /dev/null" \
    "cd '$photo_dir' && '$powerspec' --any-image $numbers_options 4096x4096.pgm /dev/null > /dev/null" \
    "$large_count")
echo "  $numbers_options / plain at 1024, to /dev/null:  $(ratio "$numbers_null" "$plain_null") ($numbers_null / $plain_null ms)$(goal '<= 1.15')"
echo "  the same at 4096 x 4096:  $(ratio "$numbers_4096" "$plain_4096") ($numbers_4096 / $plain_4096 ms); extra time 4096 / 1024: $(awk -v a="$numbers_4096" -v b="$plain_4096" -v c="$numbers_null" -v d="$plain_null" 'BEGIN { if (c > d) printf "%.1f", (a - b) / (c - d); else print "-" }') (16 pixels for 1)"

echo
echo "agreement of the output files (header and raster bytes)"
if ((${#agreement[@]})); then
    printf '  %s\n' "${agreement[@]}"
else
    echo "  nothing to compare"
fi
