#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 Velmora maintainers
#
# SPDX-License-Identifier: GPL-3.0-or-later

# Checks the Debian package that scripts/package.sh made.
#
#   check_package.sh lint DEB_FOLDER     lintian (no error), the AppStream and desktop entry
#                                        validators, and the package's layout
#   check_package.sh install DEB_FOLDER  installs the package, runs the installed programs for a
#                                        fresh user (an alarm rings at its second; the user's
#                                        files go to the home folder, nothing under /usr), and
#                                        purges it again
#
# Exit status 77 (skipped) when there is no package, a tool is missing, or, for "install", unless
# this runs as root with VELMORA_PACKAGE_TEST=install (CI sets it: .ci/run) on a machine without
# the package installed already. Never touches the machine's clock or power; only the processes
# it started are stopped, by their PID.
set -euo pipefail

mode=${1:?mode: lint or install}
deb_folder=${2:?the folder of the package}

skip() {
    echo "SKIPPED: $*"
    exit 77
}
fail() {
    echo "FAILED: $*" >&2
    exit 1
}

shopt -s nullglob
debs=("$deb_folder"/velmora_*.deb)
((${#debs[@]} > 0)) || skip "no package in $deb_folder (make one with scripts/package.sh)"
deb=$(ls -t "${debs[@]}" | head -n 1)
deb=$(realpath "$deb")
echo "package: $deb"

work=$(mktemp -d /tmp/velmora-package.XXXXXX)
pids=()
installed=
cleanup() {
    local pid
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    if [[ -n $installed ]]; then
        DEBIAN_FRONTEND=noninteractive apt-get purge -y velmora >/dev/null 2>&1 || true
    fi
    if [[ -z ${VELMORA_E2E_KEEP:-} ]]; then
        rm -rf "$work"
    else
        echo "kept $work"
    fi
}
trap cleanup EXIT

# ---- lint ------------------------------------------------------------------------------------

lint() {
    local tool
    for tool in lintian appstreamcli desktop-file-validate dpkg-deb; do
        command -v "$tool" >/dev/null || skip "$tool is not installed (scripts/install-deps.sh)"
    done

    echo "== lintian"
    local status=0
    lintian --fail-on error --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1 || status=$?
    grep -v 'running with root' "$work/lintian.log" || true
    ((status == 0)) || fail "lintian reports an error (status $status)"

    local root=$work/root
    dpkg-deb -x "$deb" "$root"
    echo "== appstreamcli validate"
    local metainfo=("$root"/usr/share/metainfo/*.xml)
    ((${#metainfo[@]} > 0)) || fail "no AppStream metadata in /usr/share/metainfo"
    appstreamcli validate --no-net "${metainfo[@]}" || fail "appstreamcli validate"
    echo "== desktop-file-validate"
    local entries=("$root"/usr/share/applications/*.desktop)
    ((${#entries[@]} == 2)) || fail "expected the two desktop entries, found ${#entries[@]}"
    desktop-file-validate "${entries[@]}" || fail "desktop-file-validate"

    echo "== layout"
    local file
    for file in usr/lib/velmora/TikoraJk usr/lib/velmora/Tikora usr/lib/velmora/Update; do
        [[ -x $root/$file && ! -L $root/$file ]] || fail "/$file is not a program"
        file "$root/$file" | grep -q ', stripped' || fail "/$file is not stripped"
    done
    [[ -f $root/usr/lib/velmora/system-install ]] || fail "no system-install mark"
    # A file installed to the prefix itself (DESTINATION . in the portable layout's habit)
    # belongs in the program folder: install rules use VELMORA_PROGRAM_DESTINATION.
    local stray
    stray=$(find "$root" "$root/usr" -mindepth 1 -maxdepth 1 ! -type d -printf '%p\n')
    [[ -z $stray ]] || fail "files outside the program folder and the usual places: $stray"
    for file in TikoraJk Tikora; do
        [[ $(readlink "$root/usr/bin/$file") == ../lib/velmora/$file ]] ||
            fail "/usr/bin/$file does not lead to the program folder"
    done
    [[ ! -e $root/usr/bin/Update ]] || fail "the updater is on the PATH"
    [[ ! -e $root/etc/xdg/autostart ]] || fail "the package starts something at login"
    for file in copyright changelog.Debian.gz; do
        [[ -f $root/usr/share/doc/velmora/$file ]] || fail "no /usr/share/doc/velmora/$file"
    done
    local size
    for size in 16 22 24 32 48 64 128 256; do
        for file in com.velmora.TikoraJk com.velmora.Tikora; do
            [[ -f $root/usr/share/icons/hicolor/${size}x$size/apps/$file.png ]] ||
                fail "no ${size}x$size icon $file"
        done
    done

    local control=$work/control
    dpkg-deb -f "$deb" Depends Recommends Description >"$control"
    grep -q 'fonts-wqy-microhei' "$control" || fail "Depends lacks fonts-wqy-microhei"
    grep -q 'libqt6widgets6' "$control" || fail "Depends lacks the Qt libraries"
    grep -q 'libsdl2-mixer-2.0-0' "$control" || fail "Depends lacks the audio libraries"
    grep -q '^Recommends: .*qt6-translations-l10n' "$control" ||
        fail "Recommends lacks qt6-translations-l10n"
    grep -q '电脑闹钟' "$control" || fail "the description has no Chinese"
    echo "lint: ok"
}

# ---- install ---------------------------------------------------------------------------------

wait_until() { # DEADLINE_SECONDS COMMAND...: polls every 0.1 s
    local deadline=$1
    shift
    local end=$((SECONDS + deadline))
    until "$@"; do
        ((SECONDS < end)) || return 1
        sleep 0.1
    done
}

start_display() {
    local display_file=$work/display
    Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$display_file" \
        2>"$work/xvfb.log" &
    pids+=($!)
    wait_until 10 test -s "$display_file" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
    display=:$(head -n 1 "$display_file")
}

# A fresh user: a new home folder, no XDG settings, no runtime folder, no session bus.
as_user() { # HOME COMMAND...
    local home=$1
    shift
    env -i HOME="$home" PATH=/usr/bin:/bin LANG=C.UTF-8 TZ=Asia/Shanghai DISPLAY="$display" \
        SDL_AUDIODRIVER=dummy FAKETIME_DONT_FAKE_MONOTONIC=1 "$@"
}

# A fake clock is libfaketime preloaded, as the end-to-end tests start their programs: the faketime
# wrapper names its semaphore after its process ID and refuses to start when one of that name was
# left behind by a killed process, of which a machine that ran the tests has many.
faketime_library=/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1

window_shown() { # TITLE
    DISPLAY=$display xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1
}

snapshot_usr() { # the package's files with their times, and the program folder's entries
    dpkg -L velmora | sort | while read -r path; do
        [[ -e $path || -L $path ]] && stat -c '%n %Y %s %a' "$path"
    done
    ls -la /usr/lib/velmora
}

install_test() {
    ((EUID == 0)) || skip "installing the package needs root"
    [[ ${VELMORA_PACKAGE_TEST:-} == install ]] ||
        skip "installs only where VELMORA_PACKAGE_TEST=install (CI)"
    local tool
    for tool in apt-get dpkg Xvfb xdotool; do
        command -v "$tool" >/dev/null || skip "$tool is not installed"
    done
    [[ -f $faketime_library ]] || skip "libfaketime is not installed"
    if dpkg-query -W -f='${db:Status-Status}' velmora 2>/dev/null | grep -q '^installed$'; then
        skip "a velmora package is installed on this machine already; it is left alone"
    fi

    echo "== apt-get install"
    installed=1
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "$deb" \
        >"$work/apt.log" 2>&1 || fail "apt-get install: $(tail -n 20 "$work/apt.log")"
    local files
    files=$(dpkg -L velmora | sort)
    snapshot_usr >"$work/usr.before"
    touch "$work/stamp"
    sleep 1 # a later change has a later time

    start_display
    local home=$work/home data
    mkdir -m 0755 "$home"
    data=$home/.local/share/velmora

    echo "== the monitor without a task file"
    as_user "$home" TikoraJk >"$work/first.out" 2>"$work/first.err" ||
        fail "TikoraJk without a task file: status $?"
    grep -q "$data/Date.xml" "$work/first.err" || fail "it does not say where it looked: $(cat "$work/first.err")"
    grep -q 'Tikora' "$work/first.err" || fail "it does not say how to make tasks"
    [[ -z $(find "$home" -mindepth 1 -print -quit) ]] || fail "it wrote into the home folder"

    echo "== a one-time alarm from the installed command line"
    local title=安装包测试闹钟
    as_user "$home" env LD_PRELOAD="$faketime_library" FAKETIME='@2026-12-15 07:59:40' \
        Tikora add alarm --at '2026-12-15 08:00' --title "$title" --ring once \
        >"$work/guid" 2>"$work/add.err" || fail "Tikora add: $(cat "$work/add.err")"
    local guid
    guid=$(tr -d '[:space:]' <"$work/guid")
    [[ -f $data/Date.xml ]] || fail "no task file in $data"
    for folder in "$home/.local" "$home/.local/share" "$data"; do
        [[ $(stat -c %a "$folder") == 700 ]] || fail "$folder has mode $(stat -c %a "$folder")"
    done

    echo "== the installed monitor rings it at its second"
    as_user "$home" env LD_PRELOAD="$faketime_library" FAKETIME='@2026-12-15 07:59:55' TikoraJk \
        >"$work/monitor.out" 2>"$work/monitor.err" &
    local monitor=$!
    pids+=("$monitor")
    local started=$SECONDS
    sleep 3 # the fake clock is at 07:59:58
    ! window_shown "$title" || fail "the alarm rang early"
    wait_until 15 window_shown "$title" ||
        fail "no alarm window within 15 s: $(cat "$work/monitor.err")"
    echo "alarm window after $((SECONDS - started)) s (due after 5 s)"
    wait_until 5 grep -q "^$guid=1" "$data/Log.ini" || fail "no handled mark in $data/Log.ini"
    grep -q '<State>3</State>' "$data/Date.xml" || fail "the one-time alarm was not retired"
    kill -0 "$monitor" || fail "the monitor ended"

    echo "== the installed updater leaves the package alone"
    local status=0
    as_user "$home" /usr/lib/velmora/Update -start=auto >/dev/null 2>"$work/update.err" ||
        status=$?
    ((status != 0)) || fail "the updater did not refuse"
    grep -q '软件包管理器' "$work/update.err" || fail "the updater says: $(cat "$work/update.err")"

    kill "$monitor"
    wait "$monitor" 2>/dev/null || true

    echo "== the manager's first start makes an empty task file"
    local home2=$work/home2
    mkdir -m 0755 "$home2"
    as_user "$home2" Tikora >"$work/manager.out" 2>&1 &
    local manager=$!
    pids+=("$manager")
    wait_until 15 test -f "$home2/.local/share/velmora/Date.xml" ||
        fail "the manager made no task file: $(cat "$work/manager.out")"
    [[ $(stat -c %a "$home2/.local/share/velmora") == 700 ]] || fail "its data folder is not private"
    kill "$manager"
    wait "$manager" 2>/dev/null || true

    echo "== nothing written under /usr"
    snapshot_usr >"$work/usr.after"
    diff "$work/usr.before" "$work/usr.after" || fail "the package's files changed"
    # Files only: other tests running meanwhile may leave Python's byte code (and with it a
    # folder's new time) under /usr.
    local written
    written=$(find /usr -xdev -newer "$work/stamp" ! -type d ! -path '*/__pycache__/*' -print | head)
    [[ -z $written ]] || fail "written under /usr: $written"

    echo "== apt-get purge"
    DEBIAN_FRONTEND=noninteractive apt-get purge -y velmora >>"$work/apt.log" 2>&1 ||
        fail "apt-get purge: $(tail -n 20 "$work/apt.log")"
    installed=
    local path left=()
    while read -r path; do
        [[ -d $path && ! -L $path ]] && continue # shared folders such as /usr/bin
        [[ -e $path || -L $path ]] && left+=("$path")
    done <<<"$files"
    ((${#left[@]} == 0)) || fail "left behind: ${left[*]}"
    [[ ! -e /usr/lib/velmora ]] || fail "/usr/lib/velmora is left behind"
    [[ -f $data/Date.xml && -f $data/Log.ini ]] || fail "the user's files went with the package"
    echo "install: ok"
}

case $mode in
lint) lint ;;
install) install_test ;;
*) fail "unknown mode $mode" ;;
esac
