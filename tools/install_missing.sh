#!/usr/bin/env bash
# Makes sure that what the arguments name is present, installing only what is
# missing. Each argument is PACKAGE or PACKAGE=CHECK: CHECK is a command that
# must be on PATH or a path (a glob) that must exist, alternatives separated by
# '|'; without one the package counts as present when dpkg says so. Missing
# packages are installed with apt-get (through sudo when not root); where that is
# impossible the script says what is missing and fails.
#
#   tools/install_missing.sh cmake=cmake g++='c++|g++' libgtest-dev=/usr/include/gtest/gtest.h
set -euo pipefail

present() {
    local package="$1" checks="$2" check
    if [ -n "$checks" ]; then
        IFS='|' read -r -a alternatives <<<"$checks"
        for check in "${alternatives[@]}"; do
            if [[ "$check" == /* ]]; then
                compgen -G "$check" >/dev/null && return 0
            else
                command -v "$check" >/dev/null && return 0
            fi
        done
    fi
    command -v dpkg-query >/dev/null &&
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"
}

missing=()
needs=()
for argument in "$@"; do
    package="${argument%%=*}"
    checks=""
    [[ "$argument" == *=* ]] && checks="${argument#*=}"
    if ! present "$package" "$checks"; then
        missing+=("$package")
        needs+=("$package${checks:+ (${checks//|/ or })}")
    fi
done
((${#missing[@]})) || exit 0

sudo_command=()
if ((EUID != 0)); then
    if command -v sudo >/dev/null; then
        sudo_command=(sudo)
    else
        echo "missing: ${needs[*]}" >&2
        echo "not root and no sudo: install these packages and run again" >&2
        exit 1
    fi
fi
if ! command -v apt-get >/dev/null; then
    printf 'missing, and no apt-get here to install it: %s\n' "${needs[@]}" >&2
    exit 1
fi
echo "installing: ${missing[*]}"
"${sudo_command[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_command[@]}" apt-get install -y -qq "${missing[@]}" >/dev/null
