#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 Velmora maintainers
#
# SPDX-License-Identifier: GPL-3.0-or-later

# Takes the pictures of the main windows in the light and the dark colour scheme for docs/: the
# manager's window, its task dialog and settings dialog, and a ringing alarm. They are the real
# windows as the widget tests draw them when they check that every text stands out (Qt's
# offscreen platform, the program's style sheet over each palette). Run from the repository root
# after a build; writes docs/{manager,task,settings,alarm}-{light,dark}.png.
set -euo pipefail
root=$PWD
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
run() {
    env -u DBUS_SESSION_BUS_ADDRESS VELMORA_SCREENSHOT_DIR="$work" TZ=Asia/Shanghai LANG=C.UTF-8 \
        QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy "$@" >/dev/null
}
run build/tests/widget/ManagerWindowTest --gtest_filter=ManagerWindowTest.LayoutsHoldInA1280By720Screen
run build/tests/widget/AlarmTest --gtest_filter=AlarmTest.EveryStateOfTheWindowIsLegibleInLightAndDark
for scheme in light dark; do
    cp "$work/ManagerWindow-$scheme.png" "$root/docs/manager-$scheme.png"
    cp "$work/TaskDialog-$scheme.png" "$root/docs/task-$scheme.png"
    cp "$work/SettingsDialog-$scheme.png" "$root/docs/settings-$scheme.png"
    cp "$work/TForm2-$scheme.png" "$root/docs/alarm-$scheme.png"
done
echo "wrote docs/{manager,task,settings,alarm}-{light,dark}.png"
