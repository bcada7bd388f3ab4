#!/usr/bin/python3
"""A stand-in for UDisks2 on a private bus, for the card ejector's tests.

It shows a card reader (drive "Reader") with one card whose file system is
mounted at --mount, and a built-in disk mounted at /. Every call it receives
is written to --log as one line "<Interface>.<Method> <object path>", flushed
at once. --refuse Method=ErrorName makes that method fail; --not-ejectable
makes the reader one whose medium cannot be ejected; --encrypted puts the card's
file system inside an opened encrypted container.
"""

import argparse

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

BUS_NAME = "org.freedesktop.UDisks2"
BASE = "/org/freedesktop/UDisks2"
PREFIX = "org.freedesktop.UDisks2."

parser = argparse.ArgumentParser()
parser.add_argument("--mount", required=True)
parser.add_argument("--log", required=True)
parser.add_argument("--refuse", action="append", default=[])
parser.add_argument("--not-ejectable", action="store_true")
parser.add_argument("--encrypted", action="store_true")
args = parser.parse_args()
refusals = dict(item.split("=", 1) for item in args.refuse)
log = open(args.log, "a", encoding="utf-8")


def path_bytes(text):
    return dbus.Array([dbus.Byte(b) for b in text.encode() + b"\0"], signature="y")


def mount_points(*points):
    return dbus.Array([path_bytes(p) for p in points], signature="ay")


def note(interface, method, path):
    log.write(f"{interface}.{method} {path}\n")
    log.flush()
    if method in refusals:
        raise dbus.exceptions.DBusException(f"{method} refused by the stand-in", name=refusals[method])


objects = {}


class Device(dbus.service.Object):
    def __init__(self, bus, path, interfaces):
        super().__init__(bus, path)
        self.path = path
        self.interfaces = interfaces
        objects[path] = self

    @dbus.service.method(PREFIX + "Filesystem", in_signature="a{sv}", out_signature="")
    def Unmount(self, options):
        note("Filesystem", "Unmount", self.path)
        self.interfaces[PREFIX + "Filesystem"]["MountPoints"] = mount_points()

    @dbus.service.method(PREFIX + "Encrypted", in_signature="a{sv}", out_signature="")
    def Lock(self, options):
        note("Encrypted", "Lock", self.path)

    @dbus.service.method(PREFIX + "Drive", in_signature="a{sv}", out_signature="")
    def Eject(self, options):
        note("Drive", "Eject", self.path)

    @dbus.service.method(PREFIX + "Drive", in_signature="a{sv}", out_signature="")
    def PowerOff(self, options):
        note("Drive", "PowerOff", self.path)


class Manager(dbus.service.Object):
    @dbus.service.method("org.freedesktop.DBus.ObjectManager", in_signature="", out_signature="a{oa{sa{sv}}}")
    def GetManagedObjects(self):
        log.write("ObjectManager.GetManagedObjects\n")
        log.flush()
        return {dbus.ObjectPath(p): {i: dbus.Dictionary(props, signature="sv") for i, props in o.interfaces.items()}
                for p, o in objects.items()}


def block(drive, **more):
    props = {"Drive": dbus.ObjectPath(drive), "CryptoBackingDevice": dbus.ObjectPath("/")}
    props.update(more)
    return props


dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
bus = dbus.SystemBus()
Manager(bus, BASE)
reader = BASE + "/drives/Reader"
disk = BASE + "/drives/Disk"
Device(bus, reader, {PREFIX + "Drive": {"Ejectable": dbus.Boolean(not args.not_ejectable),
                                        "Removable": dbus.Boolean(True)}})
Device(bus, disk, {PREFIX + "Drive": {"Ejectable": dbus.Boolean(False), "Removable": dbus.Boolean(False)}})
Device(bus, BASE + "/block_devices/sda1",
       {PREFIX + "Block": block(disk), PREFIX + "Filesystem": {"MountPoints": mount_points("/")}})
card_fs = {PREFIX + "Filesystem": {"MountPoints": mount_points(args.mount)}}
if args.encrypted:
    Device(bus, BASE + "/block_devices/sdb1", {PREFIX + "Block": block(reader), PREFIX + "Encrypted": {}})
    card_fs[PREFIX + "Block"] = block("/", CryptoBackingDevice=dbus.ObjectPath(BASE + "/block_devices/sdb1"))
    Device(bus, BASE + "/block_devices/dm_2d0", card_fs)
else:
    card_fs[PREFIX + "Block"] = block(reader)
    Device(bus, BASE + "/block_devices/sdb1", card_fs)
# Claimed last: whoever sees the name finds every object in place.
name = dbus.service.BusName(BUS_NAME, bus)
GLib.MainLoop().run()
