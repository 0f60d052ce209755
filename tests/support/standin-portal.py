#!/usr/bin/python3

# SPDX-FileCopyrightText: 2026 Velmora maintainers
#
# SPDX-License-Identifier: GPL-3.0-or-later

# A stand-in for the desktop's GlobalShortcuts portal on a test's private session bus. It owns
# org.freedesktop.portal.Desktop and serves /org/freedesktop/portal/desktop with
# org.freedesktop.portal.GlobalShortcuts (version 1): CreateSession and BindShortcuts answer by
# the Response signal on their request handle, as the portal does. Every call is appended to the
# record file as one JSON object a line. Nothing here reaches the desktop's own portal.
#
#   standin-portal.py RECORD_FILE [KIND] [refuse|partial|none]
#
# KIND is how the desktop behind the portal takes the shortcuts:
#   bind            (the default) the documented way of the newer portals: CreateSession answers
#                   with the session handle only; BindShortcuts registers its shortcuts and answers
#                   with them (results "shortcuts", each with its "trigger_description").
#   createsession   the way of KDE Plasma 5.27's portal: CreateSession registers the shortcuts of
#                   its option "shortcuts" (a(sa{sv})) and answers with the session's shortcuts;
#                   BindShortcuts ignores its shortcuts, only tries to open the desktop's settings
#                   (recorded as "opened_settings") and answers with the session's shortcuts.
# With "refuse", the request that registers is answered with response 2 (the desktop declined);
# with "partial", the desktop registers only the first shortcut it is given, with "none" none.
# Commands on standard input, one a line:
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
kind = sys.argv[2] if len(sys.argv) > 2 else "bind"
refuse = "refuse" in sys.argv[3:]
partial = "partial" in sys.argv[3:]
none = "none" in sys.argv[3:]
assert kind in ("bind", "createsession")

PORTAL = "org.freedesktop.portal.GlobalShortcuts"
REQUEST = "org.freedesktop.portal.Request"
BASE = "/org/freedesktop/portal/desktop"

dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
bus = dbus.SessionBus()
sessions = []  # session handles, newest last
descriptions = {}  # shortcut id -> description, as last bound
registered = {}  # session handle -> {shortcut id: trigger description}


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


def read_shortcuts(shortcuts):
    given = []
    for sid, props in shortcuts:
        descriptions[str(sid)] = str(props.get("description", ""))
        given.append({"id": str(sid), "description": str(props.get("description", "")),
                      "preferred_trigger": str(props.get("preferred_trigger", ""))})
    return given


def take(given):
    """What the desktop registers of the shortcuts given: their preferred triggers, written its
    own way (all of them, or only the first)."""
    taken = {g["id"]: g["preferred_trigger"].title() for g in given}
    if partial:
        taken = dict(list(taken.items())[:1])
    if none:
        taken = {}
    return taken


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
        given = read_shortcuts(options.get("shortcuts", []))
        record({"call": "CreateSession", "session": session, "shortcuts": given})
        registered[session] = {}
        results = {"session_handle": dbus.String(session)}
        if kind == "createsession":
            if refuse:
                respond(handle, 2, {})
                return dbus.ObjectPath(handle)
            registered[session] = take(given)
            results["shortcuts"] = shortcut_list(registered[session])
        respond(handle, 0, results)
        return dbus.ObjectPath(handle)

    @dbus.service.method(PORTAL, in_signature="oa(sa{sv})sa{sv}", out_signature="o",
                         sender_keyword="sender")
    def BindShortcuts(self, session, shortcuts, parent_window, options, sender=None):
        handle = f"{BASE}/request/{sender_part(sender)}/{options['handle_token']}"
        given = read_shortcuts(shortcuts)
        entry = {"call": "BindShortcuts", "session": str(session), "shortcuts": given}
        if kind == "createsession":
            entry["opened_settings"] = True
            record(entry)
            respond(handle, 0, {"shortcuts": shortcut_list(registered.get(str(session), {}))})
            return dbus.ObjectPath(handle)
        record(entry)
        if refuse:
            respond(handle, 2, {})
        else:
            registered[str(session)] = take(given)
            respond(handle, 0, {"shortcuts": shortcut_list(registered[str(session)])})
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
