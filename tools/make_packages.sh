#!/usr/bin/env bash
# Makes the packages from the source tree: the Debian package
# build/ripple-spectrum_<version>_<arch>.deb (release preset) and the Windows zip
# build-windows/ripple-spectrum-<version>-win64.zip (windows preset). Each file of a
# package has the date of the checked-out commit, so that two runs on one commit
# give the same bytes.
#
#   bash tools/make_packages.sh [--install] [deb] [zip]     (default: both)
#
# What each needs, checked first (a missing tool is named with its Debian package
# and nothing is built; --install installs what is missing with apt instead):
#   both:  CMake 3.25 (cmake), Ninja (ninja-build)
#   deb:   g++ 12 or later (g++), gzip, dpkg (the architecture)
#   zip:   MinGW-w64 GCC (g++-mingw-w64-x86-64-posix), mandoc for the HTML manuals
set -euo pipefail
cd "$(dirname "$0")/.."

install=0
kinds=()
for argument in "$@"; do
    case "$argument" in
        --install) install=1 ;;
        deb | zip) kinds+=("$argument") ;;
        *)
            echo "usage: $0 [--install] [deb] [zip]" >&2
            exit 2
            ;;
    esac
done
((${#kinds[@]})) || kinds=(deb zip)

# PACKAGE=COMMAND pairs, as tools/install_missing.sh takes them.
needs=(cmake=cmake ninja-build=ninja)
for kind in "${kinds[@]}"; do
    case "$kind" in
        deb) needs+=(g++=g++ gzip=gzip dpkg=dpkg) ;;
        zip) needs+=(g++-mingw-w64-x86-64-posix=x86_64-w64-mingw32-g++-posix mandoc=mandoc) ;;
    esac
done

if ((install)); then
    bash tools/install_missing.sh "${needs[@]}"
else
    missing=()
    for need in "${needs[@]}"; do
        command -v "${need#*=}" >/dev/null || missing+=("${need#*=} (Debian package ${need%%=*})")
    done
    if ((${#missing[@]})); then
        printf 'missing: %s\n' "${missing[@]}" >&2
        echo "install them (apt install ...), or run: bash $0 --install ${kinds[*]}" >&2
        exit 1
    fi
fi

made=()
for kind in "${kinds[@]}"; do
    case "$kind" in
        deb) preset=release dir=build ;;
        zip) preset=windows dir=build-windows ;;
    esac
    echo "making the $kind package (preset $preset, in $dir/)"
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" >/dev/null
    (cd "$dir" && cpack) >/dev/null
    version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$dir/CMakeCache.txt")"
    case "$kind" in
        deb) made+=("$dir/ripple-spectrum_${version}_$(dpkg --print-architecture).deb") ;;
        zip) made+=("$dir/ripple-spectrum-${version}-win64.zip") ;;
    esac
done
for package in "${made[@]}"; do
    test -s "$package" || { echo "cpack did not write $package" >&2; exit 1; }
    echo "made: $package"
done
