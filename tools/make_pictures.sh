#!/usr/bin/env bash
# Makes the pictures of the README from the built programs:
#   docs/grating.png  the grating, its spectrum, and its spectrum on the log scale
#   docs/photo.png    a photo-like image (tools/make_photo.py), its spectrum on
#                     the linear scale and on the log scale
#   docs/photo_640x480.png
#                     a 640 x 480 photo-like image, its log spectrum, and its
#                     log spectrum with the Hann window
#   docs/profile_640x480.png
#                     the radial profiles of that image without and with the
#                     window (gnuplot)
# Each panel is the PGM file a program wrote, turned into PNG by netpbm.
#
#   tools/make_pictures.sh [BUILD_DIR]    (default: build; configured when missing)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(realpath -m "${1:-$root/build}")"

if [[ ! -x "$build/powerspec/powerspec" || ! -x "$build/ripplegen/ripplegen" ]]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
    cmake --build "$build" -j 6 --target powerspec ripplegen
fi
powerspec="$build/powerspec/powerspec"
ripplegen="$build/ripplegen/ripplegen"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"

"$ripplegen" grating.pgm > /dev/null
"$powerspec" grating.pgm grating_linear.pgm > /dev/null
"$powerspec" --log grating.pgm grating_log.pgm > /dev/null
python3 "$root/tools/make_photo.py" photo.pgm
"$powerspec" photo.pgm photo_linear.pgm > /dev/null
"$powerspec" --log photo.pgm photo_log.pgm > /dev/null
python3 "$root/tools/make_photo.py" photo_640x480.pgm 640 480
"$powerspec" --any-image --log --rmax=corner --profile=profile_none.csv photo_640x480.pgm photo_640x480_log.pgm > /dev/null
"$powerspec" --any-image --log --window=hann --rmax=corner --profile=profile_hann.csv \
    photo_640x480.pgm photo_640x480_hann_log.pgm > /dev/null

# Panels side by side with a white gap of 8 pixels.
side_by_side() {
    local height="$1"
    shift
    pgmmake 1.0 8 "$height" > gap.pgm
    local panels=("$1")
    shift
    for panel in "$@"; do panels+=(gap.pgm "$panel"); done
    pnmcat -lr "${panels[@]}"
}

mkdir -p "$root/docs"
side_by_side 256 grating.pgm grating_linear.pgm grating_log.pgm | pnmtopng > "$root/docs/grating.png"
side_by_side 512 photo.pgm photo_linear.pgm photo_log.pgm | pnmtopng > "$root/docs/photo.png"
side_by_side 480 photo_640x480.pgm photo_640x480_log.pgm photo_640x480_hann_log.pgm |
    pnmtopng > "$root/docs/photo_640x480.png"

# Mean power of each ring against its frequency; the windowed profile times
# 64/9, the inverse of the window's mean power, so that both lie on one scale.
gnuplot <<EOF
set terminal pngcairo size 800,500 font "sans,11"
set output "$root/docs/profile_640x480.png"
set datafile separator ","
set logscale y
set format y "10^{%L}"
set xlabel "cycles per pixel (ring / 640)"
set ylabel "mean power |F|^2 of the ring"
set xrange [0:0.72]
set grid
plot "profile_none.csv" using 2:3 skip 1 with lines linewidth 1.5 title "no window", \
     "profile_hann.csv" using 2:(\$3 * 64.0 / 9.0) skip 1 with lines linewidth 1.5 \
     title "--window=hann, times 64/9"
EOF
echo "wrote $root/docs/grating.png, photo.png, photo_640x480.png and profile_640x480.png"
