#!/usr/bin/env bash
# Builds everything in build/ and runs every test: the unit tests, the widget tests and the
# end-to-end tests (each end-to-end executable starts its own virtual display and private
# session bus, so they may run side by side).
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."

bash scripts/install-deps.sh
cmake -S . -B build -G Ninja
cmake --build build

status=0
ctest --test-dir build --output-on-failure -j2 || status=$?
exit "$status"
