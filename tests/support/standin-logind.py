#!/usr/bin/python3

# SPDX-FileCopyrightText: 2026 Velmora maintainers
#
# SPDX-License-Identifier: GPL-3.0-or-later

# A stand-in for logind on a test's private bus. It owns org.freedesktop.login1, hands out delay
# locks (Inhibit gives the write end of a pipe; the lock is released when every copy of it is
# closed) and says when the machine sleeps and wakes (PrepareForSleep). It never puts anything to
# sleep.
#
#   standin-logind.py BUS_ADDRESS WATCH_FILE
#
# Commands on standard input, one a line:
#   sleep   emits PrepareForSleep(true), then waits, at most 5 s as logind does, until every delay
#           lock is released, and prints "released MS" (the milliseconds it waited), or
#           "timeout", followed on the next line by "watch TEXT": the WATCH_FILE's text at that
#           moment (newlines as "|"), or "watch -" when there is no such file
#   wake    emits PrepareForSleep(false)
# It prints "ready" once it owns the name, and "inhibit WHAT|WHO|WHY|MODE" for each lock asked.
import os
import select
import sys
import time

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

address, watch_file = sys.argv[1:3]

dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
bus = dbus.bus.BusConnection(address)
locks = []  # read ends of the pipes whose write ends were handed out


def say(text):
    print(text, flush=True)


class Manager(dbus.service.Object):
    @dbus.service.method("org.freedesktop.login1.Manager", in_signature="ssss", out_signature="h")
    def Inhibit(self, what, who, why, mode):
        read_end, write_end = os.pipe()
        locks.append(read_end)
        handed = dbus.types.UnixFd(write_end)  # a copy of its own
        os.close(write_end)
        say(f"inhibit {what}|{who}|{why}|{mode}")
        return handed

    @dbus.service.signal("org.freedesktop.login1.Manager", signature="b")
    def PrepareForSleep(self, sleeping):
        pass


def watched():
    try:
        with open(watch_file, encoding="utf-8") as f:
            return f.read().strip().replace("\n", "|") or "-"
    except OSError:
        return "-"


def released(fd):
    ready, _, _ = select.select([fd], [], [], 0)
    return bool(ready) and os.read(fd, 1) == b""


def sleep():
    manager.PrepareForSleep(True)
    started = time.monotonic()

    def check():
        for fd in list(locks):
            if released(fd):
                os.close(fd)
                locks.remove(fd)
        waited = time.monotonic() - started
        if locks and waited < 5:
            return True
        # What the watch file holds the moment the sleep may begin.
        seen = watched()
        say("timeout" if locks else f"released {int(waited * 1000)}")
        say(f"watch {seen}")
        return False

    GLib.timeout_add(5, check)


def command(source, condition):
    line = sys.stdin.readline()
    if not line:
        GLib.MainLoop().quit()
        sys.exit(0)
    word = line.strip()
    if word == "sleep":
        sleep()
    elif word == "wake":
        manager.PrepareForSleep(False)
    return True


name = dbus.service.BusName("org.freedesktop.login1", bus)
manager = Manager(bus, "/org/freedesktop/login1")
GLib.io_add_watch(sys.stdin.fileno(), GLib.IO_IN | GLib.IO_HUP, command)
say("ready")
GLib.MainLoop().run()
