#!/usr/bin/env bash
# Runs both programs of every build on the same inputs and compares what they
# write and print with the native GCC build: output bytes, console text (line
# ends aside: Windows programs print CR LF) and exit status.
#
#   tools/compare_platforms.sh [--gcc DIR] [--clang DIR] [--windows DIR] [--aarch64 DIR]
#
# Builds (default build directories in brackets):
#   gcc          native GCC build [build]; also run again with glibc's libm
#                limited to code without AVX2 and FMA (GLIBC_TUNABLES)
#   clang        native clang build [build-clang]
#   windows      MinGW-w64 build under Wine [build-windows]
#   aarch64      aarch64 build under qemu-user [build-aarch64]
# A build whose directory has no programs, or whose emulator is missing, is
# reported and left out. Exit status 1 when any run differs from the gcc one.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
declare -A dir=([gcc]="$root/build" [clang]="$root/build-clang" [windows]="$root/build-windows"
                [aarch64]="$root/build-aarch64")
while (($#)); do
    case "$1" in
        --gcc | --clang | --windows | --aarch64)
            dir[${1#--}]="$(realpath -m "$2")"
            shift
            ;;
        *)
            echo "usage: $0 [--gcc DIR] [--clang DIR] [--windows DIR] [--aarch64 DIR]" >&2
            exit 2
            ;;
    esac
    shift
done

export WINEDEBUG=-all
export WINEPREFIX="${WINEPREFIX:-${dir[windows]}/wineprefix}"
wine_program="$(command -v wine64 || command -v wine || true)"
qemu_program="$(command -v qemu-aarch64 || command -v qemu-aarch64-static || true)"

work="$(mktemp -d "${TMPDIR:-/tmp}/compare_platforms.XXXXXX")"
[ -n "${KEEP_WORK:-}" ] && echo "work: $work" || trap 'rm -rf "$work"' EXIT
python3 "$root/tools/platform_images.py" "$work"

# Answers for each powerspec run: the input name, then the output name.
runs=(pixel1 pixel8 pixel256 dots13 dots15 dots16 dots30 dots32 dots45 dots60 dots64 noise512
      photo512 photo1024 noise1024 wide cut missing)

# The same images on the logarithmic scale, the names given as arguments.
log_runs=(pixel256 dots13 dots60 noise512 photo512 photo1024 wide)

# run PLATFORM NAME PROGRAM ANSWERS [ARGUMENT ...]: one run in the platform's own
# directory; keeps the console text (CR removed), the exit status and the output
# file.
run() {
    local platform="$1" name="$2" program="$3" answers="$4" launcher=()
    shift 4
    local place="$work/$platform"
    case "$platform" in
        gcc-noavx2) launcher=(env GLIBC_TUNABLES=glibc.cpu.hwcaps=-AVX2,-FMA) ;;
        windows) launcher=("$wine_program") ;;
        aarch64) launcher=("$qemu_program") ;;
    esac
    local status=0
    (cd "$place" && printf '%s' "$answers" | "${launcher[@]}" "$program" "$@" >"console.raw" 2>&1) ||
        status=$?
    tr -d '\r' <"$place/console.raw" >"$place/$name.console"
    echo "$status" >"$place/$name.status"
    if [ -f "$place/out.pgm" ]; then mv "$place/out.pgm" "$place/$name.pgm"; fi
}

if [ ! -x "${dir[gcc]}/ripplegen/ripplegen" ] || [ ! -x "${dir[gcc]}/powerspec/powerspec" ]; then
    echo "FAIL platform comparison: no gcc build in ${dir[gcc]} to compare with"
    exit 1
fi
platforms=()
for platform in gcc gcc-noavx2 clang windows aarch64; do
    build="${dir[${platform%-noavx2}]}"
    suffix=""
    [ "$platform" = windows ] && suffix=".exe"
    ripplegen="$build/ripplegen/ripplegen$suffix"
    powerspec="$build/powerspec/powerspec$suffix"
    if [ ! -x "$ripplegen" ] || [ ! -x "$powerspec" ]; then
        echo "note: $platform left out: no programs in $build"
        continue
    fi
    if { [ "$platform" = windows ] && [ -z "$wine_program" ]; } ||
        { [ "$platform" = aarch64 ] && [ -z "$qemu_program" ]; }; then
        echo "note: $platform left out: its emulator is not installed"
        continue
    fi
    platforms+=("$platform")
    mkdir -p "$work/$platform"
    cp "$work"/*.pgm "$work/$platform/"
    run "$platform" grating "$ripplegen" $'out.pgm\n'
    # Every powerspec run reads the gcc build's grating, so that its result is
    # compared even where the generators differ.
    [ "$platform" = gcc ] || cp "$work/gcc/grating.pgm" "$work/$platform/grating_input.pgm"
    [ "$platform" = gcc ] && cp "$work/gcc/grating.pgm" "$work/gcc/grating_input.pgm"
    run "$platform" spectrum_grating "$powerspec" $'grating_input.pgm\nout.pgm\n'
    for name in "${runs[@]}"; do
        run "$platform" "spectrum_$name" "$powerspec" "$name.pgm"$'\nout.pgm\n'
    done
    for name in "${log_runs[@]}"; do
        run "$platform" "log_spectrum_$name" "$powerspec" "" --log "$name.pgm" out.pgm
    done
    run "$platform" grating_argument "$ripplegen" "" out.pgm
done

# differences PLATFORM NAME: what differs from the gcc run, or nothing.
differences() {
    local a="$work/gcc" b="$work/$1" name="$2" found=()
    cmp -s "$a/$name.console" "$b/$name.console" || found+=("console text")
    cmp -s "$a/$name.status" "$b/$name.status" ||
        found+=("exit status $(cat "$b/$name.status") for $(cat "$a/$name.status")")
    if [ -f "$a/$name.pgm" ] || [ -f "$b/$name.pgm" ]; then
        if [ ! -f "$a/$name.pgm" ] || [ ! -f "$b/$name.pgm" ]; then
            found+=("output file present in one only")
        elif ! cmp -s "$a/$name.pgm" "$b/$name.pgm"; then
            found+=("$(cmp -l "$a/$name.pgm" "$b/$name.pgm" 2>/dev/null | wc -l) output bytes")
        fi
    fi
    ((${#found[@]} == 0)) || (
        IFS=,
        echo "${found[*]}"
    )
}

names=(grating grating_argument spectrum_grating)
for name in "${runs[@]}"; do names+=("spectrum_$name"); done
for name in "${log_runs[@]}"; do names+=("log_spectrum_$name"); done
failed=0
summary=()
for platform in "${platforms[@]}"; do
    [ "$platform" = gcc ] && continue
    differing=()
    for name in "${names[@]}"; do
        what="$(differences "$platform" "$name")"
        if [ -n "$what" ]; then
            differing+=("$name")
            echo "  $platform differs from gcc on $name: ${what//,/, }"
        fi
    done
    if ((${#differing[@]})); then
        failed=1
        summary+=("$platform: ${#differing[@]} of ${#names[@]} differ")
    else
        summary+=("$platform: all ${#names[@]} agree")
    fi
done
if ((failed)); then
    joined="$(printf '%s; ' "${summary[@]}")"
    echo "FAIL platform comparison with gcc: ${joined%; }"
    exit 1
fi
echo "PASS platform comparison: ${platforms[*]} give the same bytes, text and status on ${#names[@]} runs"
