#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 Velmora maintainers
#
# SPDX-License-Identifier: GPL-3.0-or-later

# Builds the fuzz targets with clang under ASan and UBSan in build-fuzz/ and runs each for
# SECONDS (default 60), starting from its corpus in tests/fuzz/corpus/NAME/. New inputs that
# widen the coverage go to build-fuzz/fuzz/corpus/NAME/; an input that fails is written to
# build-fuzz/fuzz/findings/ and the script ends with status 1 once every target has run. Keep such
# an input: in tests/fuzz/corpus/NAME/crashes/ until it is fixed, then beside the seeds, where
# ctest replays it.
#   scripts/fuzz.sh [SECONDS] [TARGET...]
# With VELMORA_FUZZ_RUNS=N each target instead makes N runs from seed 1, starting from the seeds
# alone: the same inputs on every machine, so that a run which passes here passes in CI, and a
# fault it finds is found again by anyone who runs it.
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."

seconds=${1:-60}
shift || true
clang=${VELMORA_CLANG:-clang++-14}
command -v "$clang" >/dev/null || { echo "fuzz.sh: $clang is missing" >&2; exit 2; }

cmake -S . -B build-fuzz -G Ninja -DCMAKE_C_COMPILER="${clang/++/}" -DCMAKE_CXX_COMPILER="$clang" \
    -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" \
    -DVELMORA_FUZZ=ON -DVELMORA_UNIT_TESTS_ONLY=ON -DVELMORA_BENCH=OFF >/dev/null
cmake --build build-fuzz --target fuzz_targets

targets=("$@")
if ((${#targets[@]} == 0)); then
    for dir in tests/fuzz/corpus/*/; do targets+=("$(basename "$dir")"); done
fi

export TZ=Asia/Shanghai LANG=C.UTF-8 QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
mkdir -p build-fuzz/fuzz/findings
status=0
for name in "${targets[@]}"; do
    work=build-fuzz/fuzz/corpus/$name
    limit=(-max_total_time="$seconds")
    if [[ -n ${VELMORA_FUZZ_RUNS:-} ]]; then
        work=build-fuzz/fuzz/seeded/$name
        rm -rf "$work"
        limit=(-runs="$VELMORA_FUZZ_RUNS" -seed=1)
        echo "== $name: $VELMORA_FUZZ_RUNS runs from seed 1"
    else
        echo "== $name: $seconds s"
    fi
    mkdir -p "$work"
    # The work folder starts from the seeds in the tree (not crashes/: those still fail), and
    # new inputs go there; the tree is never written.
    find "tests/fuzz/corpus/$name" -maxdepth 1 -type f -exec cp -n -t "$work" {} +
    dict=()
    [[ -f tests/fuzz/$name.dict ]] && dict=(-dict="tests/fuzz/$name.dict")
    if ! build-fuzz/fuzz/fuzz_"$name" "$work" "${dict[@]}" \
        "${limit[@]}" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
        -artifact_prefix="build-fuzz/fuzz/findings/$name-" -print_final_stats=1 \
        >"build-fuzz/fuzz/$name.log" 2>&1; then
        echo "fuzz.sh: $name found a fault (build-fuzz/fuzz/$name.log):" >&2
        grep -E "ERROR|broken rule|runtime error|Test unit written" "build-fuzz/fuzz/$name.log" |
            head -5 >&2 || true
        status=1
    fi
    grep -E "^stat::number_of_executed_units|^#[0-9]+.*DONE" "build-fuzz/fuzz/$name.log" | tail -1 || true
done
exit "$status"
