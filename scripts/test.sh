#!/usr/bin/env bash
# Builds everything in build/ and the Debian package in build-deb/, and runs every test: the unit
# tests, the widget tests, the end-to-end tests (each end-to-end executable starts its own virtual
# display and private session bus, so they may run side by side) and the package's checks.
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."

bash scripts/install-deps.sh
cmake -S . -B build -G Ninja
cmake --build build
# The Debian package (build-deb/), which the tests labelled "package" check.
bash scripts/package.sh

status=0
ctest --test-dir build --output-on-failure -j2 || status=$?
exit "$status"
