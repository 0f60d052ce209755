#!/usr/bin/python3

# SPDX-FileCopyrightText: 2026 Velmora maintainers
#
# SPDX-License-Identifier: GPL-3.0-or-later

# A stand-in notification service on a test's private bus, as the freedesktop Desktop
# Notifications protocol describes it: it owns org.freedesktop.Notifications and serves
# /org/freedesktop/Notifications with Notify (returns a new id), GetCapabilities ("actions",
# "body"), GetServerInformation and CloseNotification, and sends NotificationClosed and
# ActionInvoked. Every Notify is appended to the record file as "ID SUMMARY|ACTION KEYS".
#
#   standin-notifications.py BUS_ADDRESS RECORD_FILE MODE
#
# Modes, for a notification that carries actions:
#   "pick"  the user picks its first action 300 ms after it was shown;
#   "spoof" another client of the bus sends an ActionInvoked of the same id and action first,
#           then the user closes the notification (reason 2) without picking anything.
# Prints "ready" once it owns the name.
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

address, record_file, mode = sys.argv[1:4]

dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
bus = dbus.bus.BusConnection(address)
# Another client on the same bus, with a unique name of its own.
other = dbus.bus.BusConnection(address)

INTERFACE = "org.freedesktop.Notifications"
PATH = "/org/freedesktop/Notifications"


class Notifications(dbus.service.Object):
    def __init__(self):
        super().__init__(bus, PATH)
        self.last_id = 0

    @dbus.service.method(INTERFACE, in_signature="susssasa{sv}i", out_signature="u")
    def Notify(self, app_name, replaces_id, app_icon, summary, body, actions, hints, timeout):
        self.last_id += 1
        nid = self.last_id
        keys = [str(actions[i]) for i in range(0, len(actions) - 1, 2)]
        with open(record_file, "a", encoding="utf-8") as f:
            f.write(f"{nid} {summary}|{','.join(keys)}\n")
        if keys and mode == "pick":
            GLib.timeout_add(300, self.pick, nid, keys[0])
        elif keys and mode == "spoof":
            GLib.timeout_add(300, self.spoof, nid, keys[0])
        return dbus.UInt32(nid)

    def pick(self, nid, key):
        self.ActionInvoked(dbus.UInt32(nid), key)
        self.NotificationClosed(dbus.UInt32(nid), dbus.UInt32(2))
        return False

    def spoof(self, nid, key):
        message = dbus.lowlevel.SignalMessage(PATH, INTERFACE, "ActionInvoked")
        message.append(dbus.UInt32(nid), key, signature="us")
        other.send_message(message)
        other.flush()
        GLib.timeout_add(500, self.close, nid)
        return False

    def close(self, nid):
        self.NotificationClosed(dbus.UInt32(nid), dbus.UInt32(2))
        return False

    @dbus.service.method(INTERFACE, in_signature="", out_signature="as")
    def GetCapabilities(self):
        return ["actions", "body"]

    @dbus.service.method(INTERFACE, in_signature="", out_signature="ssss")
    def GetServerInformation(self):
        return ("stand-in", "Velmora tests", "1.0", "1.2")

    @dbus.service.method(INTERFACE, in_signature="u", out_signature="")
    def CloseNotification(self, nid):
        self.NotificationClosed(dbus.UInt32(nid), dbus.UInt32(3))

    @dbus.service.signal(INTERFACE, signature="uu")
    def NotificationClosed(self, nid, reason):
        pass

    @dbus.service.signal(INTERFACE, signature="us")
    def ActionInvoked(self, nid, action_key):
        pass


service = Notifications()
name = dbus.service.BusName("org.freedesktop.Notifications", bus)
print("ready", flush=True)
GLib.MainLoop().run()
