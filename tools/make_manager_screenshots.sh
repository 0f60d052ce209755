#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 Velmora maintainers
#
# SPDX-License-Identifier: GPL-3.0-or-later

# Takes the README's screenshots of the manager: the task list and the task dialog, on a virtual
# display with a small window manager. Run from the repository root after a build; writes
# docs/manager-list.png and docs/manager-task.png. Talks to no network.
set -euo pipefail
root=$PWD
work=$(mktemp -d)
trap 'kill $tikora $wm $xvfb 2>/dev/null || true; rm -rf "$work"' EXIT

cp build/dist/Tikora "$work/"
cat >"$work/Date.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<Data>
  <Alarm><GUID>2026121500000101</GUID><Title>晨跑</Title><Date>46371</Date><Time>0.2916666666666667</Time>
    <Cycle>2</Cycle><CycleSet>1</CycleSet><State>1</State><Content>带上水壶</Content><Music>1</Music><AlarmBetween>-1</AlarmBetween><SpeakTime>0</SpeakTime></Alarm>
  <Alarm><GUID>2026121500000102</GUID><Title>部门例会</Title><Time>0.3333333333333333</Time>
    <Cycle>5</Cycle><CycleSet>12345</CycleSet><State>1</State><Content>九楼会议室，带上周报。</Content><Music>1</Music><AlarmBetween>5</AlarmBetween><SpeakTime>0</SpeakTime></Alarm>
  <Birthday><GUID>2026121500000103</GUID><Title>妈妈生日</Title><Time>0.3333333333333333</Time>
    <Cycle>9</Cycle><CycleSet>03-08-1962</CycleSet><Calendar>2</Calendar><Content>3</Content><State>1</State><Music>1</Music><AlarmBetween>-1</AlarmBetween><SpeakTime>0</SpeakTime></Birthday>
  <Shut><GUID>2026121500000104</GUID><Title>下班关机</Title><Time>0.75</Time>
    <Cycle>5</Cycle><CycleSet>12345</CycleSet><Content>0</Content><AlarmBetween>60</AlarmBetween><State>1</State><SpeakTime>1</SpeakTime></Shut>
  <CountDown><GUID>2026121500000105</GUID><Title>新年倒计时</Title><Date>46388</Date><Time>0</Time>
    <Cycle>8</Cycle><State>1</State><Content>新年快乐</Content><Music>1</Music></CountDown>
  <Alarm><GUID>2026121400000106</GUID><Title>取快递</Title><Date>46370</Date><Time>0.75</Time>
    <Cycle>1</Cycle><State>4</State><Content></Content><Music>1</Music><AlarmBetween>-1</AlarmBetween><SpeakTime>0</SpeakTime></Alarm>
</Data>
XML

exec 3< <(Xvfb -displayfd 1 -screen 0 1024x640x24 -nolisten tcp -noreset 2>/dev/null)
xvfb=$!
read -r display <&3
export DISPLAY=:$display
printf '<?xml version="1.0"?>\n<JWM/>\n' >"$work/jwmrc"
jwm -f "$work/jwmrc" >/dev/null 2>&1 &
wm=$!
sleep 1
cd "$work"
XDG_RUNTIME_DIR=$work XDG_CONFIG_HOME=$work/config TZ=Asia/Shanghai FAKETIME_DONT_FAKE_MONOTONIC=1 \
    FAKETIME="@2026-12-15 07:59:57" LD_PRELOAD=/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1 \
    ./Tikora >/dev/null 2>&1 &
tikora=$!
sleep 3
xdotool search --sync --name '^Velmora电脑闹钟$' windowactivate --sync >/dev/null 2>&1 || true
xdotool search --name '^Velmora电脑闹钟$' windowmove 0 0 >/dev/null 2>&1 || true
sleep 1
/usr/bin/import -window root "${OUT:-$root/docs}/manager-list.png"
xdotool key ctrl+n
sleep 1
xdotool key alt+r Down
xdotool key alt+m
xdotool type 0730
xdotool key alt+b
xdotool type --delay 50 '起床'
sleep 1
/usr/bin/import -window root "${OUT:-$root/docs}/manager-task.png"
echo "wrote manager-list.png and manager-task.png"
