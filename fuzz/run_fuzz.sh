#!/usr/bin/env bash
# Runs both fuzz targets side by side for SECONDS (default 60) over the seed
# corpus, with JOBS processes each (default 1). Needs the fuzz build first:
#   cmake --preset fuzz && cmake --build --preset fuzz
# The corpus found so far is kept in BUILD/corpus and grows from run to run;
# a crash, leak or timeout is saved in BUILD/artifacts and fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
jobs=${2:-1}
build=$(realpath "${FUZZ_BUILD_DIR:-build-fuzz}")
dictionary=$PWD/fuzz/pgm.dict

python3 fuzz/make_corpus.py "$build/seeds"
mkdir -p "$build/artifacts" "$build/logs"

# Inputs are kept small: the header is where the faults live, and 8 KiB still
# holds rasters up to 90 x 90.
declare -A max_len=([pgm_reader_fuzzer]=8192 [console_fuzzer]=1024)
declare -A seeds=([pgm_reader_fuzzer]=pgm_reader [console_fuzzer]=console)

pids=()
for fuzzer in pgm_reader_fuzzer console_fuzzer; do
    corpus="$build/corpus/${seeds[$fuzzer]}"
    log_dir="$build/logs/$fuzzer"
    rm -rf "$log_dir"
    mkdir -p "$corpus" "$log_dir"
    # With -jobs libFuzzer writes fuzz-N.log into the working directory.
    (cd "$log_dir" && exec "$build/fuzz/$fuzzer" \
        -max_total_time="$seconds" -jobs="$jobs" -workers="$jobs" \
        -timeout=10 -rss_limit_mb=2048 -max_len="${max_len[$fuzzer]}" \
        -dict="$dictionary" -print_final_stats=1 \
        -artifact_prefix="$build/artifacts/$fuzzer-" \
        "$corpus" "$build/seeds/${seeds[$fuzzer]}" >"$log_dir/main.log" 2>&1) &
    pids+=($!)
done

status=0
for pid in "${pids[@]}"; do wait "$pid" || status=1; done

for fuzzer in pgm_reader_fuzzer console_fuzzer; do
    runs=0
    for log in "$build/logs/$fuzzer"/fuzz-*.log; do
        count=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
        runs=$((runs + ${count:-0}))
    done
    echo "$fuzzer: $runs executions in ${seconds} s x $jobs job(s)"
done
if ((status)); then
    echo "fuzzing found a fault; inputs in $build/artifacts:"
    ls -l "$build/artifacts"
    for log in "$build"/logs/*/fuzz-*.log; do
        grep -q -E 'ERROR|==[0-9]+==|deadly signal|invariant broken' "$log" || continue
        echo "== $log"
        tail -n 40 "$log"
    done
fi
exit "$status"
