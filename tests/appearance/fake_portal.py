#!/usr/bin/python3
"""A stand-in for the desktop portal's settings on the session bus: Read answers color-scheme 1 (dark) and,
300 ms after the first read, SettingChanged announces 2 (light). Prints "ready" once it owns its name and ends
when the bus goes away."""
from gi.repository import Gio, GLib

XML = """<node><interface name="org.freedesktop.portal.Settings">
<method name="Read"><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/></method>
<signal name="SettingChanged"><arg type="s"/><arg type="s"/><arg type="v"/></signal>
</interface></node>"""
INFO = Gio.DBusNodeInfo.new_for_xml(XML).interfaces[0]
PATH = "/org/freedesktop/portal/desktop"
loop = GLib.MainLoop()


def announce(conn, ns, key):
    conn.emit_signal(None, PATH, INFO.name, "SettingChanged",
                     GLib.Variant("(ssv)", (ns, key, GLib.Variant("u", 2))))
    return False


def call(conn, sender, path, iface, method, params, invocation):
    ns, key = params.unpack()
    if ns == "org.freedesktop.appearance" and key == "color-scheme":
        # The portal wraps the value in one more variant.
        invocation.return_value(GLib.Variant("(v)", (GLib.Variant("v", GLib.Variant("u", 1)),)))
        GLib.timeout_add(300, announce, conn, ns, key)
    else:
        invocation.return_dbus_error("org.freedesktop.portal.Error.NotFound", "no such setting")


def acquired(conn, name):
    conn.register_object(PATH, INFO, call, None, None)


def owned(conn, name):
    print("ready", flush=True)


Gio.bus_own_name(Gio.BusType.SESSION, "org.freedesktop.portal.Desktop", Gio.BusNameOwnerFlags.NONE, acquired, owned,
                 lambda conn, name: loop.quit())
loop.run()
