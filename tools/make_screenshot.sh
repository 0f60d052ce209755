#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 Velmora maintainers
#
# SPDX-License-Identifier: GPL-3.0-or-later

# Takes the README's screenshot: the monitor on a virtual display with a small window manager
# and tray, a missed task listed at start and an alarm ringing a few seconds later, with the
# three desktop widgets (analog clock, countdown, digital clock) at their default places.
# Run from the repository root after a build; writes docs/screenshot.png. Talks to no network:
# no vendor host is set, so the alarm window shows its own page.
set -euo pipefail
root=$PWD
work=$(mktemp -d)
trap 'kill $monitor $wm $xvfb 2>/dev/null || true; rm -rf "$work"' EXIT

cp build/dist/TikoraJk "$work/"
cat >"$work/Date.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<Data>
  <Alarm><GUID>2026121500000101</GUID><Title>晨跑</Title><Date>46371</Date><Time>0.2916666666666667</Time>
    <Cycle>1</Cycle><State>1</State><Content>带上水壶</Content><Music>1</Music><AlarmBetween>-1</AlarmBetween><SpeakTime>0</SpeakTime></Alarm>
  <Alarm><GUID>2026121500000102</GUID><Title>部门例会</Title><Date>46371</Date><Time>0.3333333333333333</Time>
    <Cycle>5</Cycle><CycleSet>12345</CycleSet><State>1</State><Content>九楼会议室，带上周报。</Content><Music>1</Music><AlarmBetween>5</AlarmBetween><SpeakTime>0</SpeakTime></Alarm>
  <TableCountDown><GUID>2026121500000103</GUID><Title>距离新年还有</Title><Way>1</Way><DateTime>46388</DateTime>
    <AlarmBetween>-2</AlarmBetween><SumSec>0</SumSec><TipWord>新年快乐！</TipWord><Music>默认铃声</Music></TableCountDown>
</Data>
XML

exec 3< <(Xvfb -displayfd 1 -screen 0 1024x640x24 -nolisten tcp -noreset 2>/dev/null)
xvfb=$!
read -r display <&3
export DISPLAY=:$display
cat >"$work/jwmrc" <<'JWM'
<?xml version="1.0"?>
<JWM><Tray x="0" y="-1" height="28"><Spacer/><Dock/><Clock format="%H:%M"/></Tray></JWM>
JWM
jwm -f "$work/jwmrc" >/dev/null 2>&1 &
wm=$!
sleep 1
cd "$work"
XDG_RUNTIME_DIR=$work TZ=Asia/Shanghai SDL_AUDIODRIVER=dummy FAKETIME_DONT_FAKE_MONOTONIC=1 \
    FAKETIME="@2026-12-15 07:59:57" LD_PRELOAD=/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1 \
    ./TikoraJk >/dev/null 2>&1 &
monitor=$!
sleep 5
/usr/bin/import -window root "$root/docs/screenshot.png"
echo "wrote docs/screenshot.png"
