#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 Velmora maintainers
#
# SPDX-License-Identifier: GPL-3.0-or-later

# Builds everything in build/ and the Debian package in build-deb/, and runs every test: the unit
# tests, the widget tests, the end-to-end tests (each end-to-end executable starts its own virtual
# display and private session bus, so they may run side by side), the package's checks and the
# replay of the fuzz corpora. Then the unit tests and the corpora again under ASan and UBSan
# (build-asan/), and each fuzz target for VELMORA_FUZZ_RUNS (20,000) runs when clang is there.
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."

bash scripts/install-deps.sh
cmake -S . -B build -G Ninja
cmake --build build
# The Debian package (build-deb/), which the tests labelled "package" check.
bash scripts/package.sh

status=0
ctest --test-dir build --output-on-failure -j2 || status=$?

# Undefined behaviour, bad memory access and leaks, found where the rules run: the unit tests
# and the fuzz corpora, built with gcc's sanitizers (no windows, no end-to-end tests).
# -O1 -g1: a third less compile time than -O2 -g, with line numbers in the reports.
cmake -S . -B build-asan -G Ninja -DVELMORA_SANITIZE=address,undefined \
    -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" \
    -DVELMORA_UNIT_TESTS_ONLY=ON -DVELMORA_BENCH=OFF
# The tests alone (and the libraries they link), not the programs.
cmake --build build-asan --target core/all tests/all
# LargeRingtone sets an address-space limit, under which ASan's shadow memory cannot live.
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    LSAN_OPTIONS=suppressions=$PWD/tests/fuzz/lsan.supp \
    ctest --test-dir build-asan -L 'unit|fuzz' -E '^LargeRingtone[.]' --output-on-failure -j2 ||
    status=$?

# A short run of each fuzz target beyond its corpus: a fixed number of runs from a fixed seed,
# so that every machine tries the same inputs (VELMORA_FUZZ_RUNS=0 skips it; longer, random runs
# are scripts/fuzz.sh SECONDS).
if command -v clang++-14 >/dev/null; then
    if [[ ${VELMORA_FUZZ_RUNS:=20000} != 0 ]]; then
        VELMORA_FUZZ_RUNS=$VELMORA_FUZZ_RUNS bash scripts/fuzz.sh || status=$?
    fi
else
    echo "test.sh: clang++-14 is missing; the fuzz targets only replay their corpora" >&2
fi
exit "$status"
