#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 Velmora maintainers
#
# SPDX-License-Identifier: GPL-3.0-or-later

# Builds the Debian package: a stripped Release build of the programs in build-deb/ (or
# $VELMORA_DEB_BUILD) with the system-wide layout, packed by CPack into
# build-deb/velmora_VERSION_ARCH.deb. Install it with
#   sudo apt-get install ./build-deb/velmora_*.deb
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."
build=${VELMORA_DEB_BUILD:-build-deb}

bash scripts/install-deps.sh

options=(-DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr -DVELMORA_SYSTEM_INSTALL=ON
    -DVELMORA_TESTS=OFF -DVELMORA_BENCH=OFF)
if command -v ccache >/dev/null; then
    options+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
fi
# Debian's hardening flags; no debug information, which the package would strip anyway.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags=" $(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS) "
cxxflags=${cxxflags// -g / }
ldflags=$(dpkg-buildflags --get LDFLAGS)

cmake -S . -B "$build" -G Ninja "${options[@]}" \
    -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags"
cmake --build "$build"
rm -f "$build"/velmora_*.deb
(cd "$build" && cpack -G DEB >/dev/null)

shopt -s nullglob
packages=("$build"/velmora_*.deb)
if ((${#packages[@]} != 1)); then
    echo "package.sh: CPack left no package in $build" >&2
    exit 1
fi
echo "${packages[0]}"
