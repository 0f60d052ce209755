#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 Velmora maintainers
#
# SPDX-License-Identifier: GPL-3.0-or-later

# Checks of the source tree itself: every C++ file is formatted as .clang-format says, and the
# tree's licence information is complete (REUSE). Run from ctest with the source folder.
set -euo pipefail

mode=$1
cd "$2"

case $mode in
format)
    mapfile -t files < <(git ls-files '*.cpp' '*.h' 2>/dev/null || find . -name '*.cpp' -o -name '*.h')
    ((${#files[@]} > 0)) || { echo "no C++ files found" >&2; exit 1; }
    clang-format --dry-run --Werror "${files[@]}"
    echo "format: ok (${#files[@]} files)"
    ;;
licence)
    if ! command -v reuse >/dev/null; then
        echo "reuse is not installed (scripts/install-deps.sh installs it)" >&2
        exit 77
    fi
    reuse lint
    ;;
*)
    echo "usage: check_source.sh format|licence SOURCE_DIR" >&2
    exit 2
    ;;
esac
