"""One Velmora a session: starting it again brings the running program's
main window back, whatever state it was in, and the new start ends at once.
Also what the program answers on the session bus, what it does without one,
and its window hints as a window manager that takes over later reads them."""

import os
import subprocess
import sys
import time
import unittest
import warnings

sys.dont_write_bytecode = True  # keep the source tree clean when run by hand
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import desktop  # noqa: E402
import test_tray as tray  # noqa: E402
from Xlib import X, Xatom, display as xdisplay  # noqa: E402

APP_ID = "example.velmora.Velmora"
APP_PATH = "/example/velmora/Velmora"
APP_INTERFACE = "org.freedesktop.Application"
MAIN = desktop.MAIN_WINDOW
MINIMISE_BUTTON = (MAIN.x + 468, MAIN.y + 9)
NO_BUS = "unix:path=/nonexistent/velmora-e2e-bus"
# A second start ends within this, handing over included.
HAND_OVER_SECONDS = 1.0
# Longer than the running program needs to act on anything it was sent.
QUIET_SECONDS = 1.0
# ICCCM WM_HINTS initial states.
NORMAL_STATE, ICONIC_STATE = 1, 3


def programs():
    """Pids of the processes running the binary under test."""
    program = os.path.realpath(desktop.binary())
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            if os.path.realpath(f"/proc/{entry}/exe") == program:
                found.append(int(entry))
        except OSError:
            continue  # gone, or a zombie
    return sorted(found)


def environment(**variables):
    env = dict(os.environ)
    env.pop("QT_QPA_PLATFORM", None)
    env.update(variables)
    return env


def start_again(args=(), **variables):
    """Starts the binary once more and waits for it to end: (exit code,
    seconds from start to end, output)."""
    started = time.monotonic()
    result = subprocess.run([desktop.binary(), *args], env=environment(**variables),
                            stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
    return (result.returncode, time.monotonic() - started,
            (result.stdout + result.stderr).decode("utf-8", "replace"))


def server_time():
    """The X server's time now, as a launcher puts it into a startup id."""
    d = xdisplay.Display()
    try:
        screen = d.screen()
        w = screen.root.create_window(-1, -1, 1, 1, 0, X.CopyFromParent, X.InputOnly,
                                      X.CopyFromParent, event_mask=X.PropertyChangeMask,
                                      override_redirect=True)
        w.change_property(Xatom.WM_NAME, Xatom.STRING, 8, b"", mode=X.PropModeAppend)
        d.flush()
        while True:
            event = d.next_event()
            if event.type == X.PropertyNotify:
                return event.time
    finally:
        d.close()


class StartupMessages:
    """Collects the Startup Notification Protocol's messages sent to the
    root window, as a launcher showing a busy cursor reads them."""

    def __init__(self):
        self.d = xdisplay.Display()
        self.begin = self.d.intern_atom("_NET_STARTUP_INFO_BEGIN")
        self.more = self.d.intern_atom("_NET_STARTUP_INFO")
        self.d.screen().root.change_attributes(event_mask=X.PropertyChangeMask)
        self.d.sync()
        self.partial = {}
        self.messages = []

    def read(self):
        while self.d.pending_events():
            event = self.d.next_event()
            if event.type != X.ClientMessage or event.client_type not in (self.begin, self.more):
                continue
            chunk = bytes(event.data[1])
            text = (b"" if event.client_type == self.begin
                    else self.partial.get(event.window.id, b"")) + chunk
            if b"\0" in text:
                self.messages.append(text.split(b"\0")[0].decode("utf-8", "replace"))
                self.partial.pop(event.window.id, None)
            else:
                self.partial[event.window.id] = text
        return self.messages

    def close(self):
        self.d.close()


def wm_hints_initial_state(wid):
    value = desktop._property(wid, "WM_HINTS", desktop._atom("WM_HINTS"))
    if value is None or len(value) < 3 or not value[0] & 2:
        return None
    return int(value[2])


def gio():
    # GObject introspection's importer warns under Python 3.11; nothing to act on.
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", ImportWarning)
        from gi.repository import Gio, GLib
    return Gio, GLib


def call(method, signature, arguments, interface=APP_INTERFACE):
    """Calls the running program on the session bus without letting the bus
    start one: (error name or None, reply)."""
    Gio, GLib = gio()
    parameters = GLib.Variant(signature, arguments) if signature else None
    try:
        bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        reply = bus.call_sync(APP_ID, APP_PATH, interface, method, parameters, None,
                                        Gio.DBusCallFlags.NO_AUTO_START, 5000, None)
        return None, reply
    except GLib.Error as e:
        return Gio.DBusError.get_remote_error(e) or e.message, None


_window_managers = []


def replace_window_manager():
    """Replaces openbox with a new openbox, as a restart of the desktop's
    window manager (or a switch to another) does, and waits until the new
    one manages the windows."""
    d = xdisplay.Display()
    check = d.intern_atom("_NET_SUPPORTING_WM_CHECK")

    def supporting():
        prop = d.screen().root.get_full_property(check, Xatom.WINDOW)
        return int(prop.value[0]) if prop is not None and len(prop.value) else 0
    try:
        before = supporting()
        process = subprocess.Popen(["openbox", "--sm-disable", "--replace"],
                                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        _window_managers.append(process)
        # The session stops whatever pid this file names when it ends.
        with open(os.environ["VELMORA_OPENBOX_PIDFILE"], "w") as f:
            f.write(f"{process.pid}\n")
        desktop.wait_until(lambda: supporting() not in (0, before), 20,
                           message="the new window manager")
    finally:
        d.close()


class SecondStartTest(unittest.TestCase):
    def start(self, **kwargs):
        app, main = tray.start(self, **kwargs)
        desktop.wait_until(lambda: desktop.shown_and_active(main), 10,
                           message="the main window active")
        tray.tray_icon(app.pid)
        return app, main

    def assert_back_alone(self, app, main):
        desktop.wait_until(lambda: desktop.shown_and_active(main), 5,
                           message="the main window back and active")
        self.assertFalse(tray.is_minimised(main))
        self.assertEqual(desktop.geometry(main), MAIN)
        self.assertEqual(programs(), [app.pid])
        self.assertEqual(len(tray.tray_icons(app.pid)), 1)
        self.assertTrue(app.running())

    def test_startedAgain_windowBackInFront_newStartEndsAtOnce(self):
        def hide(test, app, main):
            tray.hide_to_tray(main)

        def minimise(test, app, main):
            tray.minimise(main)
            desktop.wait_until(lambda: tray.is_minimised(main), 5, message="minimised")

        def minimise_with_button(test, app, main):
            desktop.click(*MINIMISE_BUTTON)
            desktop.wait_until(lambda: tray.is_minimised(main), 5, message="minimised")

        def cover(test, app, main):
            window = tray.Cover()
            test.addCleanup(window.close)
            desktop.wait_until(lambda: tray.above(window.id, main)
                               and desktop.active_window() == window.id, 5,
                               message="another window in front, active")

        cases = [
            ("hidden by 托盤", hide, ()),
            ("minimised by the window manager", minimise, ()),
            ("minimised with its caption button", minimise_with_button, ()),
            ("behind another program's window", cover, ()),
            # The arguments are ignored by the second start as by the first.
            ("hidden, started again with arguments", hide, ("--help", "-platform", "offscreen")),
        ]
        for case, put_away, args in cases:
            with self.subTest(case):
                app, main = self.start()
                put_away(self, app, main)
                code, seconds, output = start_again(args)
                self.assertEqual((code, output), (0, ""))
                self.assertLess(seconds, HAND_OVER_SECONDS)
                self.assert_back_alone(app, main)
                self.assertEqual(app.stop(), 0)
                self.assertEqual(app.output(), "", "the running program wrote something")

    def test_startupId_endsTheLaunchersSequence_windowActive(self):
        cases = [
            ("plain", "velmora-e2e-{n}_TIME{time}", "remove: ID=velmora-e2e-{n}_TIME{time}"),
            ("with a space and quotes", 'velmora e2e "{n}"_TIME{time}',
             'remove: ID="velmora e2e \\"{n}\\"_TIME{time}"'),
        ]
        app, main = self.start()
        for n, (case, startup_id, expected) in enumerate(cases):
            with self.subTest(case):
                tray.hide_to_tray(main)
                now = server_time()
                messages = StartupMessages()
                self.addCleanup(messages.close)
                code, _, output = start_again(
                    DESKTOP_STARTUP_ID=startup_id.format(n=n, time=now))
                self.assertEqual((code, output), (0, ""))
                self.assert_back_alone(app, main)
                desktop.wait_until(lambda: messages.read(), 5, message="a startup message")
                self.assertEqual(messages.read(), [expected.format(n=n, time=now)])

    def test_startsAtTheSameMoment_oneProgramRemains(self):
        for round_ in range(3):
            with self.subTest(round=round_):
                starts = [desktop.start_velmora() for _ in range(3)]
                for app in starts:
                    self.addCleanup(app.kill)
                desktop.wait_until(lambda: sum(app.running() for app in starts) == 1, 30,
                                   message="all starts but one to end")
                survivor = next(app for app in starts if app.running())
                for app in starts:
                    if app is not survivor:
                        self.assertEqual(app.wait(), 0, app.output())
                main = desktop.find_window(name="^Velmora$", pid=survivor.pid, visible=True,
                                           timeout=15)
                tray.tray_icon(survivor.pid)
                time.sleep(QUIET_SECONDS)  # room for a late second program
                self.assertEqual(programs(), [survivor.pid])
                self.assertEqual(desktop.shown_windows(survivor.pid), [main])
                self.assertEqual(survivor.stop(), 0)

    def test_callsOnTheBus_answeredAtOnce_onlyActivateBringsTheWindowBack(self):
        _, GLib = gio()

        def data(**entries):
            return {k: GLib.Variant(*v) for k, v in entries.items()}

        # A call whose arguments fit none of the interface's methods is a
        # method it does not have, as any QtDBus service answers it.
        unknown = "org.freedesktop.DBus.Error.UnknownMethod"
        unsupported = "org.freedesktop.DBus.Error.NotSupported"
        cases = [
            # (case, method, signature, arguments, error, window back)
            ("Activate", "Activate", "(a{sv})", (data(),), None, True),
            ("Activate with keys it does not know and a number for the startup id",
             "Activate", "(a{sv})",
             (data(**{"desktop-startup-id": ("i", 7), "x-other": ("s", "y")}),), None, True),
            ("Activate with a 100 kB startup id", "Activate", "(a{sv})",
             (data(**{"desktop-startup-id": ("s", "x" * 100_000 + "_TIME1")}),), None, True),
            ("Activate with a text", "Activate", "(s)", ("x",), unknown, False),
            ("Activate with nothing", "Activate", None, None, unknown, False),
            ("Open", "Open", "(asa{sv})", (["file:///etc/hostname"], data()), unsupported,
             False),
            ("ActivateAction", "ActivateAction", "(sava{sv})", ("quit", [], data()),
             unsupported, False),
            ("ActivateAction with a text only", "ActivateAction", "(s)", ("quit",), unknown,
             False),
            ("a method the interface does not have", "Quit", None, None, unknown, False),
        ]
        app, main = self.start()
        for case, method, signature, arguments, error, back in cases:
            with self.subTest(case):
                tray.hide_to_tray(main)
                started = time.monotonic()
                self.assertEqual(call(method, signature, arguments)[0], error)
                self.assertLess(time.monotonic() - started, 1.0)
                if back:
                    self.assert_back_alone(app, main)
                else:
                    time.sleep(QUIET_SECONDS)
                    self.assertFalse(desktop.is_viewable(main))
                    desktop.double_click(*tray.centre(tray.tray_icon(app.pid)))
                    desktop.wait_until(lambda: desktop.is_viewable(main), 5)
        self.assertTrue(app.running())

        error, reply = call("Introspect", None, None,
                            interface="org.freedesktop.DBus.Introspectable")
        self.assertIsNone(error)
        xml = reply.unpack()[0]
        for name in (APP_INTERFACE, '"Activate"', '"Open"', '"ActivateAction"'):
            self.assertIn(name, xml)
        self.assertEqual(app.stop(), 0)

    def test_noSessionBus_startsAndWorksAsAProgramOfItsOwn(self):
        app, main = self.start(env={"DBUS_SESSION_BUS_ADDRESS": NO_BUS})
        icon = tray.tray_icon(app.pid)
        tray.hide_to_tray(main)
        desktop.double_click(*tray.centre(icon))
        desktop.wait_until(lambda: desktop.shown_and_active(main), 5,
                           message="the main window back from the tray icon")

        # Nothing to hand over to: another start is a program of its own.
        other = desktop.start_velmora(env={"DBUS_SESSION_BUS_ADDRESS": NO_BUS})
        self.addCleanup(other.kill)
        desktop.find_window(name="^Velmora$", pid=other.pid, visible=True, timeout=15)
        self.assertEqual(programs(), sorted([app.pid, other.pid]))
        self.assertEqual(other.stop(), 0)

        desktop.close_window(main)
        self.assertEqual(app.wait(), 0, app.output())

    def test_restoredFromTaskbar_thenWindowManagerReplaced_windowStaysNormal(self):
        app, main = self.start()
        desktop.click(*MINIMISE_BUTTON)
        desktop.wait_until(lambda: tray.is_minimised(main), 5, message="minimised")
        tray.restore_from_taskbar(main)
        desktop.wait_until(lambda: wm_hints_initial_state(main) == NORMAL_STATE, 5,
                           message="WM_HINTS back at NormalState")

        replace_window_manager()
        desktop.wait_until(lambda: main in desktop.client_list(), 10,
                           message="the window managed by the new window manager")
        time.sleep(QUIET_SECONDS)  # whatever the new manager does to it, it has done
        self.assertTrue(desktop.is_viewable(main))
        self.assertFalse(tray.is_minimised(main))
        self.assertEqual(desktop.geometry(main), MAIN)
        self.assertEqual(app.stop(), 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
