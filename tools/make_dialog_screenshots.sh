#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 Velmora maintainers
#
# SPDX-License-Identifier: GPL-3.0-or-later

# Takes the pictures of the monitor's and the updater's windows and dialogs for docs/: the
# missed-tasks window and its warning, an alarm, the desktop widgets' two settings dialogs and the
# "保存成功！" box, the note that no update server is set, and the updater's file list. Each is a
# real window on a virtual display under a small window manager. Run from the repository root
# after a build (the target dialog_screenshots); writes docs/dialog-*.png. Talks to no network.
set -euo pipefail
root=$PWD
work=$(mktemp -d)
trap 'kill $wm $xvfb 2>/dev/null || true; rm -rf "$work"' EXIT

exec 3< <(Xvfb -displayfd 1 -screen 0 1024x640x24 -nolisten tcp -noreset 2>/dev/null)
xvfb=$!
read -r display <&3
export DISPLAY=:$display
printf '<?xml version="1.0"?>\n<JWM/>\n' >"$work/jwmrc"
jwm -f "$work/jwmrc" >/dev/null 2>&1 &
wm=$!
sleep 1
mkdir "$work/out"
env -u DBUS_SESSION_BUS_ADDRESS XDG_RUNTIME_DIR=$work TZ=Asia/Shanghai SDL_AUDIODRIVER=dummy \
    QT_QPA_PLATFORM=xcb build/tools/screenshots/dialog_screenshots "$work/out"
for picture in "$work"/out/*.png; do
    cp "$picture" "$root/docs/dialog-$(basename "$picture")"
done
echo "wrote docs/dialog-*.png"
