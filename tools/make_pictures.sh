#!/usr/bin/env bash
# Makes the pictures of the README from the built programs:
#   docs/grating.png  the grating, its spectrum, and its spectrum on the log scale
#   docs/photo.png    a photo-like image (tools/make_photo.py), its spectrum on
#                     the linear scale and on the log scale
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
echo "wrote $root/docs/grating.png and $root/docs/photo.png"
