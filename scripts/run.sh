#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 Velmora maintainers
#
# SPDX-License-Identifier: GPL-3.0-or-later

# Builds the monitor and starts it from its program folder build/dist/. A first run gets a sample
# Date.xml with a few demo tasks, one of them an alarm about a minute from now. Without a display
# the monitor runs on a virtual one of its own.
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."
root=$PWD
dist=$root/build/dist

bash scripts/install-deps.sh
cmake -S . -B build -G Ninja
cmake --build build

if [[ ! -x $dist/TikoraJk || ! -x $dist/Tikora ]]; then
    echo "run.sh：构建后没有找到 $dist/TikoraJk" >&2
    exit 1
fi

# The demo tasks are written by the manager's own command line, as a user would add them.
write_sample_tasks() {
    local tikora=("$dist/Tikora" --folder "$dist")
    local later alarm
    # The repeating demo alarms come later today, so that a first start lists nothing as missed.
    if [[ $(date -d '+2 hours' +%F) == "$(date +%F)" ]]; then
        later=$(date -d '+2 hours' +%H:%M)
    else
        later=23:59
    fi
    alarm=$(date -d '+1 minute' '+%F %H:%M:%S')
    "${tikora[@]}" add alarm --time "$later" --weekly 12345 --title 工作日提醒 \
        --text 工作日的提醒：该休息一下了。 --ring 5 --speak >/dev/null
    "${tikora[@]}" add alarm --time "$later" --every-days 2 --from "$(date +%F)" --title 浇花 \
        --text 每两天给阳台的花浇一次水。 --ring once >/dev/null
    "${tikora[@]}" add open --time 09:00 --monthly 01 --path "$dist" --title 打开程序文件夹 \
        --text 每月一日打开程序文件夹 >/dev/null
    "${tikora[@]}" add birthday --born 1990-03-08 --lunar --ahead 3 --time 09:00 --title 小明 >/dev/null
    "${tikora[@]}" add alarm --at "$alarm" --title 演示闹钟 --ring continuous --speak \
        --text 这是示例任务里的一次性闹钟，在第一次启动后约一分钟响起。 >/dev/null
    echo "示例任务已写入 $dist/Date.xml（其中的演示闹钟约一分钟后响起）"
}

if [[ ! -e $dist/Date.xml ]]; then
    write_sample_tasks
fi

xvfb_pid=
stop_xvfb() {
    if [[ -n $xvfb_pid ]]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
        xvfb_pid=
    fi
}
trap stop_xvfb EXIT

if [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} ]]; then
    display_file=$(mktemp)
    xvfb_log=$(mktemp)
    Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$display_file" 2>"$xvfb_log" &
    xvfb_pid=$!
    display=
    for _ in $(seq 100); do
        display=$(head -n 1 "$display_file")
        [[ -n $display ]] && break
        if ! kill -0 "$xvfb_pid" 2>/dev/null; then
            break
        fi
        sleep 0.1
    done
    rm -f "$display_file"
    if [[ -z $display ]]; then
        echo "run.sh：没有可用的显示器，虚拟显示器 Xvfb 也没能启动：" >&2
        cat "$xvfb_log" >&2
        rm -f "$xvfb_log"
        exit 1
    fi
    rm -f "$xvfb_log"
    export DISPLAY=:$display
    echo "没有找到显示器，在虚拟显示器 $DISPLAY 上运行"
fi

# The monitor's files lie beside it, and the ones it names relative to the working directory
# must land there too.
cd "$dist"
status=0
./TikoraJk || status=$?
exit "$status"
