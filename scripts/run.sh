#!/usr/bin/env bash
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

if [[ ! -x $dist/TikoraJk ]]; then
    echo "run.sh: the build did not leave $dist/TikoraJk" >&2
    exit 1
fi

# A date-time serial: days since 1899-12-30 00:00 local time, the time of day as the fraction,
# written with at most 15 significant digits and "." whatever the locale.
serial_day() { # YYYY-MM-DD -> whole days
    echo $(($(date -u -d "$1 00:00:00" +%s) / 86400 + 25569))
}
serial_time() { # seconds since midnight -> fraction of a day
    LC_ALL=C awk -v s="$1" 'BEGIN { printf "%.15g\n", s / 86400 }'
}

write_sample_tasks() {
    local today hour minute second stamp alarm_seconds alarm_day later_seconds
    read -r today hour minute second stamp < <(date '+%F %H %M %S %Y%m%d%H%M%S')
    alarm_seconds=$((10#$hour * 3600 + 10#$minute * 60 + 10#$second + 60))
    # The repeating demo alarms come later today, so that a first start lists nothing as missed.
    later_seconds=$((10#$hour * 3600 + 10#$minute * 60 + 7200))
    ((later_seconds < 86400)) || later_seconds=86399
    alarm_day=$(serial_day "$today")
    if ((alarm_seconds >= 86400)); then
        alarm_seconds=$((alarm_seconds - 86400))
        alarm_day=$((alarm_day + 1))
    fi

    local tmp
    tmp=$(mktemp "$dist/.Date.xml.XXXXXX")
    cat >"$tmp" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<Data>
  <Alarm>
    <GUID>${stamp}10</GUID>
    <Title>工作日提醒</Title>
    <Date>$(serial_day "$today")</Date>
    <Time>$(serial_time "$later_seconds")</Time>
    <Cycle>5</Cycle>
    <CycleSet>12345</CycleSet>
    <StartStopDate></StartStopDate>
    <State>1</State>
    <Content>工作日的提醒：该休息一下了。</Content>
    <Music>1</Music>
    <AlarmBetween>5</AlarmBetween>
    <SpeakTime>1</SpeakTime>
    <Calendar></Calendar>
  </Alarm>
  <Alarm>
    <GUID>${stamp}20</GUID>
    <Title>浇花</Title>
    <Date>$(serial_day "$today")</Date>
    <Time>$(serial_time "$later_seconds")</Time>
    <Cycle>2</Cycle>
    <CycleSet>2</CycleSet>
    <StartStopDate></StartStopDate>
    <State>1</State>
    <Content>每两天给阳台的花浇一次水。</Content>
    <Music>1</Music>
    <AlarmBetween>-2</AlarmBetween>
    <SpeakTime>0</SpeakTime>
    <Calendar></Calendar>
  </Alarm>
  <Open>
    <GUID>${stamp}30</GUID>
    <Title>打开程序文件夹</Title>
    <Date>$(serial_day "$today")</Date>
    <Time>$(serial_time $((9 * 3600)))</Time>
    <Cycle>6</Cycle>
    <CycleSet>01</CycleSet>
    <StartStopDate></StartStopDate>
    <State>1</State>
    <Content>每月一日打开程序文件夹</Content>
    <Music>${dist}</Music>
    <AlarmBetween>0</AlarmBetween>
    <SpeakTime>0</SpeakTime>
    <Calendar></Calendar>
  </Open>
  <BirthDay>
    <GUID>${stamp}40</GUID>
    <Title>小明</Title>
    <Date>$(serial_day "$today")</Date>
    <Time>$(serial_time $((9 * 3600)))</Time>
    <Cycle>9</Cycle>
    <CycleSet>03-08-1990</CycleSet>
    <StartStopDate></StartStopDate>
    <State>1</State>
    <Content>3</Content>
    <Music>1</Music>
    <AlarmBetween>-2</AlarmBetween>
    <SpeakTime>0</SpeakTime>
    <Calendar>1</Calendar>
  </BirthDay>
  <Alarm>
    <GUID>${stamp}50</GUID>
    <Title>演示闹钟</Title>
    <Date>${alarm_day}</Date>
    <Time>$(serial_time "$alarm_seconds")</Time>
    <Cycle>1</Cycle>
    <CycleSet></CycleSet>
    <StartStopDate></StartStopDate>
    <State>1</State>
    <Content>这是示例任务里的一次性闹钟，在第一次启动后约一分钟响起。</Content>
    <Music>1</Music>
    <AlarmBetween>-1</AlarmBetween>
    <SpeakTime>1</SpeakTime>
    <Calendar></Calendar>
  </Alarm>
</Data>
XML
    mv -f "$tmp" "$dist/Date.xml"
    echo "Wrote sample tasks to $dist/Date.xml (a demo alarm rings about a minute from now)"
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
        echo "run.sh: no display found and Xvfb did not start:" >&2
        cat "$xvfb_log" >&2
        rm -f "$xvfb_log"
        exit 1
    fi
    rm -f "$xvfb_log"
    export DISPLAY=:$display
    echo "No display found: running on virtual display $DISPLAY"
fi

# The monitor's files lie beside it, and the ones it names relative to the working directory
# must land there too.
cd "$dist"
status=0
./TikoraJk || status=$?
exit "$status"
