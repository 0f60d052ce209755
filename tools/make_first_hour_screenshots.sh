#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 Velmora maintainers
#
# SPDX-License-Identifier: GPL-3.0-or-later

# Takes the pictures of a new user's first days for docs/:
#   first-start.png            the monitor's first start on a desktop with a tray and a
#                              notification daemon (dunst, in a light look): its notice, and the
#                              manager opened from it beside the desktop widgets
#   missed-after-absence.png   the missed-tasks window after three days off
#   power-countdown-tray.png   a power countdown and the tray menu's "取消关机" while it runs
# The first on a virtual display with a window manager and a private session bus that starts
# nothing by itself; the other two on Qt's offscreen platform in the light palette. Power
# commands are fakes first in PATH. Run from the repository root after a build (the targets
# TikoraJk, Tikora and first_hour_screenshots). Talks to no network.
set -euo pipefail
root=$PWD
work=$(mktemp -d)
pids=()
trap 'kill "${pids[@]}" 2>/dev/null || true; rm -rf "$work"' EXIT

mkdir "$work/bin" "$work/out"
for command in systemctl loginctl shutdown; do
    printf '#!/bin/sh\nexit 1\n' >"$work/bin/$command"
    chmod +x "$work/bin/$command"
done
export PATH="$work/bin:$PATH"

env -u DBUS_SESSION_BUS_ADDRESS XDG_RUNTIME_DIR=$work TZ=Asia/Shanghai SDL_AUDIODRIVER=dummy \
    QT_QPA_PLATFORM=offscreen build/tools/screenshots/first_hour_screenshots "$work/out"

# The first start: the programs of a fresh portable folder, started from it.
mkdir "$work/folder" "$work/runtime"
chmod 700 "$work/runtime"
cp build/dist/TikoraJk build/dist/Tikora "$work/folder/"
printf '<?xml version="1.0" encoding="UTF-8"?>\n<Data/>\n' >"$work/folder/Date.xml"
printf '[Server]\nUpdate=\nSite=\n' >"$work/folder/Config.ini"
cat >"$work/dunstrc" <<'RC'
[global]
    font = WenQuanYi Micro Hei 10
    width = 420
    offset = 12x40
    origin = bottom-right
    frame_width = 1
    frame_color = "#8a8f98"
[urgency_normal]
    background = "#ffffff"
    foreground = "#1f2328"
    timeout = 0
RC
cat >"$work/jwmrc" <<'JWM'
<?xml version="1.0"?>
<JWM><Tray x="0" y="-1" height="28"><TaskList/><Dock/><Clock format="%H:%M"/></Tray>
<FocusModel>click</FocusModel></JWM>
JWM
cat >"$work/session.sh" <<'SESSION'
set -euo pipefail
work=$1
exec 3< <(Xvfb -displayfd 1 -screen 0 1280x800x24 -nolisten tcp -noreset 2>/dev/null)
xvfb=$!
read -r display <&3
export DISPLAY=:$display
jwm -f "$work/jwmrc" >/dev/null 2>&1 &
wm=$!
dunst -config "$work/dunstrc" >/dev/null 2>&1 &
daemon=$!
sleep 1
cd "$work/folder"
XDG_RUNTIME_DIR=$work/runtime TZ=Asia/Shanghai SDL_AUDIODRIVER=dummy ./TikoraJk >/dev/null 2>&1 &
monitor=$!
for _ in $(seq 50); do
    [[ $(dunstctl count displayed) == 1 ]] && break
    sleep 0.2
done
sleep 1
/usr/bin/import -window root "$work/out/first-start-notice.png"
# The notice's own choice opens the manager, at its place beside the widgets.
dunstctl action 0
sleep 4
/usr/bin/import -window root "$work/out/first-start.png"
kill $monitor $daemon $wm
# The manager, started by the monitor, ends with the display.
kill $xvfb
SESSION
dbus-run-session --config-file="$root/tests/support/private-session-bus.conf" -- \
    bash "$work/session.sh" "$work"

for picture in first-start missed-after-absence power-countdown-tray; do
    cp "$work/out/$picture.png" "$root/docs/$picture.png"
done
echo "wrote docs/first-start.png docs/missed-after-absence.png docs/power-countdown-tray.png"
