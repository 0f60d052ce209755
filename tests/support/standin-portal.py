#!/usr/bin/python3
# A stand-in for the desktop's GlobalShortcuts portal on a test's private session bus. It owns
# org.freedesktop.portal.Desktop and serves /org/freedesktop/portal/desktop with
# org.freedesktop.portal.GlobalShortcuts (version 1): CreateSession and BindShortcuts answer by
# the Response signal on their request handle, as the portal does. Every call is appended to the
# record file as one JSON object a line. Nothing here reaches the desktop's own portal.
#
#   standin-portal.py RECORD_FILE [refuse]
#
# With "refuse", BindShortcuts is answered with response 2 (the desktop declined). Commands on
# standard input, one a line:
#   activate ID          the shortcut ID of the newest session is pressed (Activated)
#   assign ID TEXT       the desktop reassigns ID (ShortcutsChanged, trigger_description TEXT)
#   assign-pairs ID TEXT the same signal of the wrong type: a(ss) in place of a(sa{sv})
# Prints "ready" once it owns the name.
import json
import sys
import time

import dbus
import dbus.lowlevel
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

record_file = sys.argv[1]
refuse = len(sys.argv) > 2 and sys.argv[2] == "refuse"

PORTAL = "org.freedesktop.portal.GlobalShortcuts"
REQUEST = "org.freedesktop.portal.Request"
BASE = "/org/freedesktop/portal/desktop"

dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
bus = dbus.SessionBus()
sessions = []  # session handles, newest last
descriptions = {}  # shortcut id -> description, as last bound


def record(entry):
    with open(record_file, "a", encoding="utf-8") as f:
        f.write(json.dumps(entry, ensure_ascii=False) + "\n")


def sender_part(sender):
    return sender[1:].replace(".", "_")


def respond(handle, code, results):
    def send():
        msg = dbus.lowlevel.SignalMessage(handle, REQUEST, "Response")
        msg.append(dbus.UInt32(code), dbus.Dictionary(results, signature="sv"),
                   signature="ua{sv}")
        bus.send_message(msg)
        return False

    # After the method's reply, as a real portal answers once the user has decided.
    GLib.timeout_add(20, send)


def shortcut_list(triggers):
    return dbus.Array(
        [dbus.Struct((sid, dbus.Dictionary({"description": descriptions.get(sid, ""),
                                            "trigger_description": text}, signature="sv")))
         for sid, text in triggers.items()],
        signature="(sa{sv})")


class Portal(dbus.service.Object):
    @dbus.service.method("org.freedesktop.DBus.Properties", in_signature="ss",
                         out_signature="v")
    def Get(self, interface, name):
        if interface == PORTAL and name == "version":
            return dbus.UInt32(1)
        raise dbus.exceptions.DBusException("no such property",
                                            name="org.freedesktop.DBus.Error.UnknownProperty")

    @dbus.service.method(PORTAL, in_signature="a{sv}", out_signature="o",
                         sender_keyword="sender")
    def CreateSession(self, options, sender=None):
        handle = f"{BASE}/request/{sender_part(sender)}/{options['handle_token']}"
        session = f"{BASE}/session/{sender_part(sender)}/{options['session_handle_token']}"
        sessions.append(session)
        record({"call": "CreateSession", "session": session})
        respond(handle, 0, {"session_handle": dbus.String(session)})
        return dbus.ObjectPath(handle)

    @dbus.service.method(PORTAL, in_signature="oa(sa{sv})sa{sv}", out_signature="o",
                         sender_keyword="sender")
    def BindShortcuts(self, session, shortcuts, parent_window, options, sender=None):
        handle = f"{BASE}/request/{sender_part(sender)}/{options['handle_token']}"
        bound = []
        for sid, props in shortcuts:
            descriptions[str(sid)] = str(props.get("description", ""))
            bound.append({"id": str(sid), "description": str(props.get("description", "")),
                          "preferred_trigger": str(props.get("preferred_trigger", ""))})
        record({"call": "BindShortcuts", "session": str(session), "shortcuts": bound})
        if refuse:
            respond(handle, 2, {})
        else:
            # The desktop takes the preferred triggers, written its own way.
            respond(handle, 0, {"shortcuts": shortcut_list(
                {b["id"]: b["preferred_trigger"].title() for b in bound})})
        return dbus.ObjectPath(handle)

    @dbus.service.signal(PORTAL, signature="osta{sv}")
    def Activated(self, session, shortcut_id, timestamp, options):
        pass

    @dbus.service.signal(PORTAL, signature="oa(sa{sv})")
    def ShortcutsChanged(self, session, shortcuts):
        pass


class Sessions(dbus.service.FallbackObject):
    @dbus.service.method("org.freedesktop.portal.Session", in_signature="", out_signature="",
                         rel_path_keyword="path")
    def Close(self, path=None):
        record({"call": "Close", "session": f"{BASE}/session{path}"})


name = dbus.service.BusName("org.freedesktop.portal.Desktop", bus)
portal = Portal(bus, BASE)
closer = Sessions(bus, f"{BASE}/session")


def on_input(source, condition):
    line = source.readline()
    if not line:
        GLib.MainLoop().quit()
        sys.exit(0)
    words = line.split(maxsplit=2)
    if words and sessions:
        if words[0] == "activate":
            portal.Activated(dbus.ObjectPath(sessions[-1]), words[1],
                             dbus.UInt64(int(time.monotonic() * 1000)),
                             dbus.Dictionary({}, signature="sv"))
        elif words[0] == "assign-pairs" and len(words) == 3:
            msg = dbus.lowlevel.SignalMessage(BASE, PORTAL, "ShortcutsChanged")
            msg.append(dbus.ObjectPath(sessions[-1]),
                       dbus.Array([dbus.Struct((words[1], words[2].strip()))], signature="(ss)"),
                       signature="oa(ss)")
            bus.send_message(msg)
        elif words[0] == "assign" and len(words) == 3:
            portal.ShortcutsChanged(dbus.ObjectPath(sessions[-1]),
                                    shortcut_list({words[1]: words[2].strip()}))
    return True


GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, on_input)
print("ready", flush=True)
GLib.MainLoop().run()
