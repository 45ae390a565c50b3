"""A StatusNotifierWatcher for the end-to-end tests, as faulty as a test
wants it: one that has no host to draw items, that forgets items it had
accepted, or that outlives its host.

    fake_sni_watcher.py [--no-host] [--drop never|once|always] [--silently]

Its host holds a name on the bus while it is registered,
org.kde.StatusNotifierHost-fake-<pid>, as a panel's host does.

--drop: forget the first item announced (once) or every one (always), a
moment after accepting it, with a StatusNotifierItemUnregistered signal, or
with --silently only taking it off the list (and telling that the list
changed). Standard input takes, one a line: "host" (a host takes its name and
registers), "no-host" (it goes, and the watcher says so) and "host-name-leaves"
(the host's name leaves the bus and the watcher goes on saying that a host is
registered, as KDE's watcher does once plasmashell has ended). Standard output
gets one line per event, flushed, with the time of CLOCK_MONOTONIC, which
every process of the machine shares:

    ready <time>
    registered <item> <time>
    dropped <item> <time>
    read <property> <time>       (after the answer to a Properties.Get)
    host-name <held|left> <time> (once the bus has answered)
"""

import argparse
import os
import sys
import time

from gi.repository import Gio, GLib

WATCHER = "org.kde.StatusNotifierWatcher"
PATH = "/StatusNotifierWatcher"
XML = f"""
<node><interface name="{WATCHER}">
  <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
  <method name="RegisterStatusNotifierHost"><arg type="s" direction="in"/></method>
  <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
  <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
  <property name="ProtocolVersion" type="i" access="read"/>
  <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
  <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
  <signal name="StatusNotifierHostRegistered"/>
  <signal name="StatusNotifierHostUnregistered"/>
</interface></node>
"""
# After accepting an item, before forgetting it.
DROP_AFTER_MS = 100
HOST_NAME = f"org.kde.StatusNotifierHost-fake-{os.getpid()}"


def say(*words):
    print(*words, f"{time.monotonic():.6f}", flush=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--no-host", action="store_true")
    parser.add_argument("--drop", choices=("never", "once", "always"), default="never")
    parser.add_argument("--silently", action="store_true")
    args = parser.parse_args()

    state = {"items": [], "host": not args.no_host, "accepted": 0, "host_name": False}
    bus = Gio.bus_get_sync(Gio.BusType.SESSION)

    def emit(name, signature=None, values=()):
        bus.emit_signal(None, PATH, WATCHER, name,
                        GLib.Variant(signature, values) if signature else None)

    def forget(item):
        if item in state["items"]:
            state["items"].remove(item)
            if args.silently:
                bus.emit_signal(None, PATH, "org.freedesktop.DBus.Properties", "PropertiesChanged",
                                GLib.Variant("(sa{sv}as)", (WATCHER, {
                                    "RegisteredStatusNotifierItems":
                                        GLib.Variant("as", state["items"])}, [])))
            else:
                emit("StatusNotifierItemUnregistered", "(s)", (item,))
            say("dropped", item)
        return False

    def call(connection, sender, path, interface, method, parameters, invocation):
        if method == "RegisterStatusNotifierItem":
            service_or_path = parameters.unpack()[0]
            # Listed as KDE's watcher lists items: bus name and path.
            item = (sender + service_or_path if service_or_path.startswith("/")
                    else service_or_path + "/StatusNotifierItem")
            if item not in state["items"]:
                state["items"].append(item)
            invocation.return_value(None)
            emit("StatusNotifierItemRegistered", "(s)", (item,))
            state["accepted"] += 1
            say("registered", item)
            if args.drop == "always" or (args.drop == "once" and state["accepted"] == 1):
                GLib.timeout_add(DROP_AFTER_MS, forget, item)
        else:
            invocation.return_value(None)

    def said_read(name):
        say("read", name)
        return False

    def get_property(connection, sender, path, interface, name):
        # Said once the answer is on its way.
        GLib.idle_add(said_read, name)
        if name == "RegisteredStatusNotifierItems":
            return GLib.Variant("as", state["items"])
        if name == "IsStatusNotifierHostRegistered":
            return GLib.Variant("b", state["host"])
        return GLib.Variant("i", 0)

    def hold_host_name(hold):
        if hold == state["host_name"]:
            return
        if hold:
            bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                          "RequestName", GLib.Variant("(su)", (HOST_NAME, 4)), None, 0, -1, None)
        else:
            bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                          "ReleaseName", GLib.Variant("(s)", (HOST_NAME,)), None, 0, -1, None)
        state["host_name"] = hold
        say("host-name", "held" if hold else "left")

    def command(channel, condition):
        line = sys.stdin.readline()
        if not line:
            loop.quit()
            return False
        word = line.strip()
        if word in ("host", "no-host"):
            # A host takes its name before it registers; a watcher learns
            # that a host went when its name leaves.
            hold_host_name(word == "host")
            state["host"] = word == "host"
            emit("StatusNotifierHostRegistered" if state["host"]
                 else "StatusNotifierHostUnregistered")
        elif word == "host-name-leaves":
            hold_host_name(False)
        return True

    info = Gio.DBusNodeInfo.new_for_xml(XML).interfaces[0]
    bus.register_object(PATH, info, call, get_property, None)
    reply = bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                          "RequestName", GLib.Variant("(su)", (WATCHER, 4)), None, 0, -1, None)
    if reply.unpack()[0] != 1:
        sys.exit("the watcher's name is taken")
    hold_host_name(state["host"])
    loop = GLib.MainLoop()
    GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.PRIORITY_DEFAULT,
                      GLib.IOCondition.IN | GLib.IOCondition.HUP, command)
    say("ready")
    loop.run()


if __name__ == "__main__":
    main()
