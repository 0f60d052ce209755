#!/usr/bin/python3

# SPDX-FileCopyrightText: 2026 Velmora maintainers
#
# SPDX-License-Identifier: GPL-3.0-or-later

# A stand-in for systemd's time service on a test's private bus. It owns
# org.freedesktop.timedate1 and answers SetTime(xbb) as the mode file says, appending each call
# to the record file ("USEC RELATIVE INTERACTIVE"). It never touches any clock.
#
#   standin-timedated.py BUS_ADDRESS MODE_FILE RECORD_FILE
#
# Modes: "ok" (the default), "ntp" (automatic synchronisation is on), "denied" (no
# authorisation). Prints "ready" once it owns the name.
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

address, mode_file, record_file = sys.argv[1:4]

dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
bus = dbus.bus.BusConnection(address)


def mode():
    try:
        with open(mode_file, encoding="utf-8") as f:
            return f.read().strip() or "ok"
    except OSError:
        return "ok"


class TimeDate(dbus.service.Object):
    @dbus.service.method("org.freedesktop.timedate1", in_signature="xbb", out_signature="")
    def SetTime(self, usec_utc, relative, interactive):
        with open(record_file, "a", encoding="utf-8") as f:
            f.write(f"{int(usec_utc)} {str(bool(relative)).lower()} {str(bool(interactive)).lower()}\n")
        current = mode()
        if current == "ntp":
            raise dbus.exceptions.DBusException(
                "Automatic time synchronization is enabled",
                name="org.freedesktop.timedate1.AutomaticTimeSyncEnabled")
        if current == "denied":
            raise dbus.exceptions.DBusException(
                "Interactive authentication required.",
                name="org.freedesktop.DBus.Error.InteractiveAuthorizationRequired")


name = dbus.service.BusName("org.freedesktop.timedate1", bus)
service = TimeDate(bus, "/org/freedesktop/timedate1")
print("ready", flush=True)
GLib.MainLoop().run()
