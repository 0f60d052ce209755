#!/usr/bin/python3

# SPDX-FileCopyrightText: 2026 Velmora maintainers
#
# SPDX-License-Identifier: GPL-3.0-or-later

# A stand-in for a panel's StatusNotifierWatcher on a test's private bus, as the
# StatusNotifierItem protocol describes it: it owns org.kde.StatusNotifierWatcher, serves
# /StatusNotifierWatcher with RegisterStatusNotifierItem(s), RegisterStatusNotifierHost(s), the
# properties RegisteredStatusNotifierItems, IsStatusNotifierHostRegistered and ProtocolVersion,
# and the Registered/Unregistered signals. It plays its own host, as a panel does, so
# IsStatusNotifierHostRegistered is true. An item is a bus name (or an object path of the caller)
# and is dropped when its owner leaves the bus.
#
#   standin-sni-watcher.py BUS_ADDRESS RECORD_FILE
#
# Every registered item is appended to the record file as "BUS_NAME OBJECT_PATH". Prints "ready"
# once it owns the name.
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

address, record_file = sys.argv[1:3]

dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
bus = dbus.bus.BusConnection(address)

INTERFACE = "org.kde.StatusNotifierWatcher"


class Watcher(dbus.service.Object):
    def __init__(self):
        super().__init__(bus, "/StatusNotifierWatcher")
        self.items = []  # "BUS_NAME/OBJECT_PATH" as the protocol lists them
        self.watches = {}

    @dbus.service.method(INTERFACE, in_signature="s", out_signature="", sender_keyword="sender")
    def RegisterStatusNotifierItem(self, service, sender):
        if service.startswith("/"):
            name, path = sender, service
        else:
            name, path = service, "/StatusNotifierItem"
        if not name.startswith(":"):
            # A well-known name counts only while someone owns it.
            if not bus.name_has_owner(name):
                raise dbus.exceptions.DBusException(
                    "no such name", name="org.freedesktop.DBus.Error.NameHasNoOwner")
        entry = name + path
        if entry in self.items:
            return
        self.items.append(entry)
        with open(record_file, "a", encoding="utf-8") as f:
            f.write(f"{name} {path}\n")

        def gone(new_owner, entry=entry, name=name):
            if new_owner == "" and entry in self.items:
                self.items.remove(entry)
                self.StatusNotifierItemUnregistered(entry)
                watch = self.watches.pop(entry, None)
                if watch:
                    watch.cancel()

        self.watches[entry] = bus.watch_name_owner(name, gone)
        self.StatusNotifierItemRegistered(entry)

    @dbus.service.method(INTERFACE, in_signature="s", out_signature="")
    def RegisterStatusNotifierHost(self, service):
        self.StatusNotifierHostRegistered()

    @dbus.service.signal(INTERFACE, signature="s")
    def StatusNotifierItemRegistered(self, service):
        pass

    @dbus.service.signal(INTERFACE, signature="s")
    def StatusNotifierItemUnregistered(self, service):
        pass

    @dbus.service.signal(INTERFACE, signature="")
    def StatusNotifierHostRegistered(self):
        pass

    @dbus.service.signal(INTERFACE, signature="")
    def StatusNotifierHostUnregistered(self):
        pass

    def properties(self):
        return {
            "RegisteredStatusNotifierItems": dbus.Array(self.items, signature="s"),
            "IsStatusNotifierHostRegistered": dbus.Boolean(True),
            "ProtocolVersion": dbus.Int32(0),
        }

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="ss", out_signature="v")
    def Get(self, interface, prop):
        if interface != INTERFACE or prop not in self.properties():
            raise dbus.exceptions.DBusException(
                "no such property", name="org.freedesktop.DBus.Error.InvalidArgs")
        return self.properties()[prop]

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        if interface != INTERFACE:
            return dbus.Dictionary({}, signature="sv")
        return dbus.Dictionary(self.properties(), signature="sv")


    # The interface as the protocol publishes it, properties included: clients such as Qt
    # read the properties through what introspection declares.
    @dbus.service.method(dbus.INTROSPECTABLE_IFACE, in_signature="", out_signature="s")
    def Introspect(self):
        return INTROSPECTION


INTROSPECTION = """<!DOCTYPE node PUBLIC "-//freedesktop//DTD D-BUS Object Introspection 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd">
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
    <signal name="StatusNotifierHostUnregistered"/>
  </interface>
  <interface name="org.freedesktop.DBus.Properties">
    <method name="Get">
      <arg name="interface" type="s" direction="in"/><arg name="property" type="s" direction="in"/>
      <arg name="value" type="v" direction="out"/>
    </method>
    <method name="GetAll">
      <arg name="interface" type="s" direction="in"/>
      <arg name="properties" type="a{sv}" direction="out"/>
    </method>
  </interface>
  <interface name="org.freedesktop.DBus.Introspectable">
    <method name="Introspect"><arg name="data" type="s" direction="out"/></method>
  </interface>
</node>
"""

watcher = Watcher()
name = dbus.service.BusName("org.kde.StatusNotifierWatcher", bus)
print("ready", flush=True)
GLib.MainLoop().run()
