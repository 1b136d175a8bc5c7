#!/usr/bin/env bash
# Runs both programs of every build on the same inputs and compares what they
# write and print with the native GCC build: output bytes, console text (line
# ends aside: Windows programs print CR LF) and exit status.
#
#   tools/compare_platforms.sh [--gcc DIR] [--clang DIR] [--windows DIR] [--aarch64 DIR]
#                              [--s390x DIR] [--armhf DIR]
#
# Builds (default build directories in brackets):
#   gcc          native GCC build [build]
#   gcc-nehalem  the same programs under qemu-user as an x86-64 processor without
#                AVX2 (qemu-x86_64 -cpu Nehalem), so that their own processor
#                check picks the baseline kernels
#   clang        native clang build [build-clang]
#   windows      MinGW-w64 build under Wine [build-windows]; a run that fails with
#                Wine's own client error is run once more, and counted
#   aarch64      aarch64 build under qemu-user [build-aarch64]
#   s390x        s390x (big-endian) build under qemu-user [build-s390x]
#   armhf        armhf (32-bit ARM) build under qemu-user [build-armhf]
# A build whose directory has no programs, or whose emulator is missing, is
# reported and left out. The gcc build's inputs and outputs are also checked
# against tools/platform_digests.txt (the SHA-256 of every input image, and of the
# console text, exit status, image, profile and power file of every run), so that
# a change of the bytes fails even where every build agrees; with
# UPDATE_PLATFORM_DIGESTS=1 in the environment the gcc outputs write that table
# instead, for a change of the output that is meant. Exit status 1 when any run differs from the gcc one or
# from the table.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
declare -A dir=([gcc]="$root/build" [clang]="$root/build-clang" [windows]="$root/build-windows"
                [aarch64]="$root/build-aarch64" [s390x]="$root/build-s390x" [armhf]="$root/build-armhf")
while (($#)); do
    case "$1" in
        --gcc | --clang | --windows | --aarch64 | --s390x | --armhf)
            dir[${1#--}]="$(realpath -m "$2")"
            shift
            ;;
        *)
            echo "usage: $0 [--gcc DIR] [--clang DIR] [--windows DIR] [--aarch64 DIR]" \
                "[--s390x DIR] [--armhf DIR]" >&2
            exit 2
            ;;
    esac
    shift
done

export WINEDEBUG=-all
# The console text compared is that of the C locale (CP932) on every platform.
export LC_ALL=C
unset RIPPLE_SPECTRUM_CONSOLE
export WINEPREFIX="${WINEPREFIX:-${dir[windows]}/wineprefix}"
wine_program="$(command -v wine64 || command -v wine || true)"
# The emulator of each emulated platform (empty when not installed), and how it
# starts a program.
declare -A emulator=([windows]="$wine_program")
declare -A emulator_options=([gcc-nehalem]="-cpu Nehalem")
for platform in gcc-nehalem:x86_64 aarch64:aarch64 s390x:s390x armhf:arm; do
    name="qemu-${platform#*:}"
    emulator[${platform%:*}]="$(command -v "$name" || command -v "$name-static" || true)"
done
# Runs retried after Wine's own client error (not the program's failure).
wine_retries=0

work="$(mktemp -d "${TMPDIR:-/tmp}/compare_platforms.XXXXXX")"
[ -n "${KEEP_WORK:-}" ] && echo "work: $work" || trap 'rm -rf "$work"' EXIT
python3 "$root/tools/platform_images.py" "$work"

# Answers for each powerspec run: the input name, then the output name.
runs=(pixel1 pixel8 pixel256 dots13 dots15 dots16 dots30 dots32 dots45 dots60 dots64 noise512
      photo512 photo1024 noise1024 wide cut missing)

# The same images on the logarithmic scale, the names given as arguments.
log_runs=(pixel256 dots13 dots60 noise512 photo512 photo1024 wide)

# Runs with the options of photographs, NAME|ARGUMENTS: rectangles, sides above
# 1280, two-byte samples, plain PGM and a one-line header (with --any-image, and
# refused without it), the windows, the plane, tiles, an average over a list, the
# radial profile (always out.csv), alone and together with --log, the power file
# (always out.fits) on each scale, and bad values.
option_runs=("anyimage_photo640x480|--any-image photo640x480.pgm out.pgm"
    "anyimage_log_noise1000x64|--any-image --log noise1000x64.pgm out.pgm"
    "anyimage_noise64x1000|--any-image noise64x1000.pgm out.pgm"
    "all_noise37x20|--any-image --window=hann --profile=out.csv noise37x20.pgm out.pgm"
    "all_log_photo640x480|--log --any-image --window=hann --profile=out.csv photo640x480.pgm out.pgm"
    "all_line1x9|--any-image --window=hann --profile=out.csv line1x9.pgm out.pgm"
    "anyimage_all_noise2048x1536|--any-image --log --window=hann --profile=out.csv noise2048x1536.pgm out.pgm"
    "anyimage_noise3000x7|--any-image noise3000x7.pgm out.pgm"
    "anyimage_hann_profile_photo16bit|--any-image --window=hann --profile=out.csv photo16bit300x200.pgm out.pgm"
    "anyimage_log_photo16bit|--any-image --log photo16bit300x200.pgm out.pgm"
    "anyimage_profile_ramp12bit|--any-image --profile=out.csv ramp12bit96x64.pgm out.pgm"
    "anyimage_hann_profile_plain|--any-image --window=hann --profile=out.csv plain80x60.pgm out.pgm"
    "anyimage_oneline4x4|--any-image oneline4x4.pgm out.pgm"
    "refused_16bit|photo16bit300x200.pgm out.pgm"
    "refused_plain|plain80x60.pgm out.pgm"
    "refused_oneline|oneline4x4.pgm out.pgm"
    "hann_photo512|--window=hann photo512.pgm out.pgm"
    "hann_log_profile_photo1024|--window=hann --log --profile=out.csv photo1024.pgm out.pgm"
    "profile_dots60|--profile=out.csv dots60.pgm out.pgm"
    "profile_pixel1|--profile=out.csv pixel1.pgm out.pgm"
    "profile_cannot_open|--profile=missing/out.csv dots13.pgm out.pgm"
    "refused_window|--window=kaiser photo512.pgm out.pgm"
    "refused_profile|--profile= photo512.pgm out.pgm"
    "power_photo640x480|--any-image --window=hann --scale=density --pixel-size=0.01,0.02 --unit=mm --power=out.fits --profile=out.csv photo640x480.pgm out.pgm"
    "power_spectrum_dots60|--scale=spectrum --power=out.fits dots60.pgm out.pgm"
    "power_noise37x20|--any-image --power=out.fits --profile=out.csv --rmax=corner noise37x20.pgm out.pgm"
    "power_photo16bit|--any-image --log --power=out.fits photo16bit300x200.pgm out.pgm"
    "refused_scale|--scale=psd --power=out.fits photo512.pgm out.pgm"
    "window_hamming_photo512|--window=hamming --profile=out.csv photo512.pgm out.pgm"
    "window_blackman_log_photo512|--window=blackman --log photo512.pgm out.pgm"
    "window_tukey_photo640x480|--any-image --window=tukey:0.3 --profile=out.csv photo640x480.pgm out.pgm"
    "detrend_plane_ramp12bit|--any-image --detrend=plane --profile=out.csv ramp12bit96x64.pgm out.pgm"
    "detrend_plane_hann_noise37x20|--any-image --detrend=plane --window=hann noise37x20.pgm out.pgm"
    "tiles_photo1024|--tile=64 --window=hann --profile=out.csv photo1024.pgm out.pgm"
    "tiles_noise1000x64|--any-image --tile=100x40 --overlap=0.25 --window=tukey:0.5 --detrend=plane --profile=out.csv noise1000x64.pgm out.pgm"
    "average_512|--average=list.txt --tile=128 --window=blackman --profile=out.csv out.pgm"
    "average_density_512|--average=list.txt --detrend=plane --tile=64 --scale=density --pixel-size=0.0055 --unit=mm --power=out.fits --profile=out.csv out.pgm"
    "refused_tile|--tile=600 photo512.pgm out.pgm"
    "refused_list_shape|--any-image --average=mixed.txt out.pgm")

# run PLATFORM NAME PROGRAM ANSWERS [ARGUMENT ...]: one run in the platform's own
# directory; keeps the console text (CR removed), the exit status and the output
# file.
run() {
    local platform="$1" name="$2" program="$3" answers="$4" launcher=()
    shift 4
    local place="$work/$platform"
    if [ -n "${emulator[$platform]:-}" ]; then
        read -r -a launcher <<<"${emulator[$platform]} ${emulator_options[$platform]:-}"
    fi
    local status=0
    (cd "$place" && printf '%s' "$answers" | "${launcher[@]}" "$program" "$@" >"console.raw" 2>&1) ||
        status=$?
    # Wine's client losing its server is Wine's failure, not the program's: that
    # run once more, from the start.
    if [ "$platform" = windows ] && ((status)) && grep -q 'wine client error:' "$place/console.raw"; then
        wine_retries=$((wine_retries + 1))
        echo "note: windows $name failed with Wine's own client error; run once more"
        rm -f "$place/out.pgm"
        status=0
        (cd "$place" && printf '%s' "$answers" | "${launcher[@]}" "$program" "$@" >"console.raw" 2>&1) ||
            status=$?
    fi
    tr -d '\r' <"$place/console.raw" >"$place/$name.console"
    echo "$status" >"$place/$name.status"
    if [ -f "$place/out.pgm" ]; then mv "$place/out.pgm" "$place/$name.pgm"; fi
    if [ -f "$place/out.csv" ]; then mv "$place/out.csv" "$place/$name.csv"; fi
    if [ -f "$place/out.fits" ]; then mv "$place/out.fits" "$place/$name.fits"; fi
}

if [ ! -x "${dir[gcc]}/ripplegen/ripplegen" ] || [ ! -x "${dir[gcc]}/powerspec/powerspec" ]; then
    echo "FAIL platform comparison: no gcc build in ${dir[gcc]} to compare with"
    exit 1
fi
platforms=()
for platform in gcc gcc-nehalem clang windows aarch64 s390x armhf; do
    build="${dir[${platform%-nehalem}]}"
    suffix=""
    [ "$platform" = windows ] && suffix=".exe"
    ripplegen="$build/ripplegen/ripplegen$suffix"
    powerspec="$build/powerspec/powerspec$suffix"
    if [ ! -x "$ripplegen" ] || [ ! -x "$powerspec" ]; then
        echo "note: $platform left out: no programs in $build"
        continue
    fi
    if [ -n "${emulator[$platform]+set}" ] && [ -z "${emulator[$platform]}" ]; then
        echo "note: $platform left out: its emulator is not installed"
        continue
    fi
    platforms+=("$platform")
    mkdir -p "$work/$platform"
    cp "$work"/*.pgm "$work/$platform/"
    # The lists of the averaged runs: images of one shape, and a list of two shapes.
    printf 'photo512.pgm\nnoise512.pgm\nphoto512.pgm\n' >"$work/$platform/list.txt"
    printf 'photo512.pgm\nnoise1024.pgm\n' >"$work/$platform/mixed.txt"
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
    for entry in "${option_runs[@]}"; do
        read -r -a arguments <<<"${entry#*|}"
        run "$platform" "${entry%%|*}" "$powerspec" "" "${arguments[@]}"
    done
    run "$platform" grating_argument "$ripplegen" "" out.pgm
done

# differences PLATFORM NAME: what differs from the gcc run, or nothing.
differences() {
    local a="$work/gcc" b="$work/$1" name="$2" found=()
    cmp -s "$a/$name.console" "$b/$name.console" || found+=("console text")
    cmp -s "$a/$name.status" "$b/$name.status" ||
        found+=("exit status $(cat "$b/$name.status") for $(cat "$a/$name.status")")
    local kind
    for kind in pgm csv fits; do
        if [ -f "$a/$name.$kind" ] || [ -f "$b/$name.$kind" ]; then
            if [ ! -f "$a/$name.$kind" ] || [ ! -f "$b/$name.$kind" ]; then
                found+=("$kind file present in one only")
            elif ! cmp -s "$a/$name.$kind" "$b/$name.$kind"; then
                found+=("$(cmp -l "$a/$name.$kind" "$b/$name.$kind" 2>/dev/null | wc -l) $kind bytes")
            fi
        fi
    done
    ((${#found[@]} == 0)) || (
        IFS=,
        echo "${found[*]}"
    )
}

names=(grating grating_argument spectrum_grating)
for name in "${runs[@]}"; do names+=("spectrum_$name"); done
for name in "${log_runs[@]}"; do names+=("log_spectrum_$name"); done
for entry in "${option_runs[@]}"; do names+=("${entry%%|*}"); done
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
# The gcc build against the table: one line "SHA-256  NAME" for each input image
# (input/NAME.pgm) and for each file a run kept (NAME.console, .status, .pgm, .csv,
# .fits).
digest_table="$root/tools/platform_digests.txt"
digest_line() { printf '%s  %s\n' "$(sha256sum <"$1" | cut -d ' ' -f 1)" "$2"; }
{
    for input in "$work"/*.pgm; do digest_line "$input" "input/${input##*/}"; done | LC_ALL=C sort -k 2
    for name in "${names[@]}"; do
        for kind in console status pgm csv fits; do
            [ ! -f "$work/gcc/$name.$kind" ] || digest_line "$work/gcc/$name.$kind" "$name.$kind"
        done
    done
} >"$work/digests.txt"
pinned="the gcc ones as pinned in tools/platform_digests.txt"
if [ "${UPDATE_PLATFORM_DIGESTS:-}" = 1 ]; then
    {
        echo "# SHA-256 of the inputs and of the gcc build's outputs of tools/compare_platforms.sh:"
        echo "# written by UPDATE_PLATFORM_DIGESTS=1 bash tools/compare_platforms.sh"
        cat "$work/digests.txt"
    } >"$digest_table"
    echo "note: tools/platform_digests.txt written from the gcc outputs"
    pinned="tools/platform_digests.txt written from the gcc ones"
elif [ ! -f "$digest_table" ]; then
    failed=1
    summary+=("no tools/platform_digests.txt to check gcc against (UPDATE_PLATFORM_DIGESTS=1 writes it)")
else
    # Each differing, new or missing entry on a line of its own, then their count.
    mismatches="$(awk '
        FNR == NR { if ($0 !~ /^#/ && NF == 2) table[$2] = $1; next }
        { seen[$2] = 1
          if (!($2 in table)) print "  gcc gives " $2 ", which tools/platform_digests.txt lacks"
          else if (table[$2] != $1) print "  gcc differs from tools/platform_digests.txt on " $2 }
        END { for (name in table) if (!(name in seen))
                  print "  gcc gives no " name " of tools/platform_digests.txt" }
        ' "$digest_table" "$work/digests.txt")"
    if [ -n "$mismatches" ]; then
        echo "$mismatches"
        failed=1
        summary+=("gcc: $(grep -c . <<<"$mismatches") of $(grep -c . "$work/digests.txt") digests differ from tools/platform_digests.txt")
    fi
fi
retried=""
((wine_retries == 0)) ||
    retried="; $wine_retries Windows run(s) retried after Wine's own client error"
if ((failed)); then
    joined="$(printf '%s; ' "${summary[@]}")"
    echo "FAIL platform comparison with gcc: ${joined%; }$retried"
    exit 1
fi
echo "PASS platform comparison: ${platforms[*]} give the same bytes, text and status on ${#names[@]} runs, $pinned$retried"
