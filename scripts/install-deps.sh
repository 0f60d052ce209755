#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 Velmora maintainers
#
# SPDX-License-Identifier: GPL-3.0-or-later

# Installs the Debian 12 packages that the build and the tests need. Safe to run again: when every
# package is already there it only asks dpkg and returns.
set -euo pipefail

packages=(
    # build
    cmake ninja-build g++ pkg-config
    qt6-base-dev qt6-base-dev-tools
    libsdl2-mixer-dev libpugixml-dev libpulse-dev
    # Qt's text to speech; its CMake package asks for Qt's QML integration as well
    qt6-speech-dev qt6-declarative-dev
    libxcb1-dev libxcb-keysyms1-dev x11proto-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    fonts-wqy-microhei
    # run time: Qt's xcb platform plugin (libqxcb.so) and the X libraries it loads come with
    # libqt6gui6 on Debian 12; qt6-qpa-plugins adds the other platform plugins
    libqt6gui6 qt6-qpa-plugins
    # tests: virtual display, window tools, fake clock, private session bus, sound tools, screenshots,
    # a tray host and a small window manager
    xvfb xauth xfonts-base xdotool x11-utils
    faketime libfaketime
    # a password database of the test's own (a home folder when HOME is unset)
    libnss-wrapper
    dbus-daemon dbus-bin
    espeak-ng sox libsox-fmt-mp3
    # a real sound server with a null sink, and its tools (pactl, parec)
    pulseaudio pulseaudio-utils
    # reading reminders aloud: Qt's speech-dispatcher engine, the service and its espeak-ng voices
    qt6-speech-speechd-plugin speech-dispatcher speech-dispatcher-espeak-ng
    imagemagick
    trayer jwm
    # a StatusNotifierItem tray with its own StatusNotifierWatcher, as the panels of KDE, Xfce
    # and others offer
    haskell-gtk-sni-tray-utils
    # a window manager that keeps the EWMH rules of focus and taskbar entries, and a terminal to
    # type into while the monitor's windows appear
    openbox xterm
    # the desktop's accessibility bus and registry, which the tests start on their own session bus
    at-spi2-core
    # a notification daemon whose actions a test can invoke
    dunst
    # a stand-in system time service on a private bus
    python3-dbus python3-gi
    # updates: trusted certificates for the update server's https; the release tool, and the tests'
    # local web server and certificate
    ca-certificates python3 openssl
    # a compositing manager, for the desktop widgets' see-through windows
    xcompmgr
    # Qt's own texts in Chinese (standard buttons, file chooser); the desktop widgets' input
    # shape (the X shape extension)
    qt6-translations-l10n libxcb-shape0-dev
    # Wayland: Qt's platform plugin for a session without XWayland; for the tests a headless
    # compositor with XWayland
    qt6-wayland
    weston xwayland
    # the desktop's global shortcuts as KDE Plasma has them: the portal with its KDE back end,
    # and kglobalaccel (the tests start them on their own bus and display)
    xdg-desktop-portal xdg-desktop-portal-kde libkf5globalaccel-bin
    # the Debian package: dependencies from the linked libraries (dpkg-shlibdeps), and the
    # package's checks
    dpkg-dev file lintian appstream desktop-file-utils
    # fuzzing: clang with libFuzzer and the sanitizers' run time (scripts/fuzz.sh)
    clang-14 libclang-rt-14-dev
    # the source tree's checks: formatting and licence information
    clang-format reuse
)

# One question to dpkg for all of them; a package it has never heard of is simply not listed.
declare -A installed=()
while read -r name status; do
    if [[ $status == installed ]]; then installed[$name]=1; fi
done < <(dpkg-query -W -f='${Package} ${db:Status-Status}\n' "${packages[@]}" 2>/dev/null || true)

missing=()
for package in "${packages[@]}"; do
    [[ -n ${installed[$package]:-} ]] || missing+=("$package")
done

if ((${#missing[@]} == 0)); then
    exit 0
fi

echo "Installing: ${missing[*]}"
if ((EUID == 0)); then
    as_root=()
elif command -v sudo >/dev/null; then
    as_root=(sudo)
else
    echo "install-deps.sh: these packages are missing and neither root nor sudo is available:" >&2
    echo "  ${missing[*]}" >&2
    exit 1
fi

export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y --no-install-recommends "${missing[@]}"
