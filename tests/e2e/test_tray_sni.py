"""The tray icon on a StatusNotifierItem host, as KDE Plasma, Xfce's status
tray and GNOME's AppIndicator extension are: Debian's status-notifier-watcher
with gtk-sni-tray-standalone as the host, beside tint2's X11 tray. The item is
read and driven over the session bus as a host reads and drives it, and the
host's own panel and menu are used as a person uses them."""

import os
import select
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.dont_write_bytecode = True  # keep the source tree clean when run by hand
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import desktop  # noqa: E402
from desktop import Role  # noqa: E402
import test_tray as tray  # noqa: E402
import test_tray_host as tray_host  # noqa: E402
from gi.repository import Gio, GLib  # noqa: E402

WATCHER = "org.kde.StatusNotifierWatcher"
ITEM = "org.kde.StatusNotifierItem"
DBUSMENU = "com.canonical.dbusmenu"
MENU = ["設置", "主頁", "退出"]

# Idle cost: CPU time over this long, beside the same program's with the X11
# tray alone. A host that keeps asking the program for something costs it
# hundreds of milliseconds in this time; the idle program a few.
IDLE_SECONDS = 10.0
IDLE_SLACK_NS = 60_000_000
IDLE_SETTLE_SECONDS = 3.0


# --------------------------------------------------------------------------
# The session bus, as a host uses it

_bus = None


def bus():
    global _bus
    if _bus is None:
        _bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    return _bus


def call(name, path, interface, method, args=None, timeout_ms=5000):
    reply = bus().call_sync(name, path, interface, method, args, None,
                            Gio.DBusCallFlags.NO_AUTO_START, timeout_ms, None)
    return reply.unpack() if reply is not None else ()


def has_owner(name):
    return call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                "NameHasOwner", GLib.Variant("(s)", (name,)))[0]


def owner_pid(name):
    return call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                "GetConnectionUnixProcessID", GLib.Variant("(s)", (name,)))[0]


def prop(name, path, interface, prop_name):
    return call(name, path, "org.freedesktop.DBus.Properties", "Get",
                GLib.Variant("(ss)", (interface, prop_name)))[0]


def registered_items():
    """What the watcher lists: each item's bus name (and path, if it gave one)."""
    return prop(WATCHER, "/StatusNotifierWatcher", WATCHER, "RegisteredStatusNotifierItems")


def items_of(pid):
    """The bus names of the registered items the process owns."""
    found = []
    for entry in registered_items():
        name = entry.split("/", 1)[0]
        try:
            if owner_pid(name) == pid:
                found.append(name)
        except GLib.Error:
            pass  # gone since the watcher listed it
    return found


def item_of(pid, timeout=10.0):
    """Waits until the process has exactly one item registered and returns
    its bus name."""
    def one():
        names = items_of(pid)
        return names[0] if len(names) == 1 else None
    return desktop.wait_until(one, timeout, message=f"one registered item of pid {pid}")


def item_property(name, prop_name):
    return prop(name, "/StatusNotifierItem", ITEM, prop_name)


def menu_items(name):
    """The item's menu as the host reads it: (id, label, enabled) in order."""
    path = item_property(name, "Menu")
    _revision, layout = call(name, path, DBUSMENU, "GetLayout",
                             GLib.Variant("(iias)", (0, -1, [])))
    return [(child[0], child[1].get("label"), child[1].get("enabled", True))
            for child in layout[2]]


def choose_in_menu(name, label):
    """Chooses an item of the item's menu, as a host does when it is clicked."""
    path = item_property(name, "Menu")
    ids = [i for i, text, _ in menu_items(name) if text == label]
    call(name, path, DBUSMENU, "Event",
         GLib.Variant("(isvu)", (ids[0], "clicked", GLib.Variant("i", 0), 0)))


# --------------------------------------------------------------------------
# The host


class SniHost:
    """status-notifier-watcher and gtk-sni-tray-standalone, a panel at the top
    of the screen."""

    def __init__(self):
        self.processes = []

    def start(self):
        self.watcher = self._spawn(["status-notifier-watcher"])
        desktop.wait_until(lambda: has_owner(WATCHER), 15, message="the watcher on the bus")
        self.tray = self._spawn(["gtk-sni-tray-standalone", "--top"])
        # Under load the two have been seen to wait on each other until a
        # D-Bus call timed out (25 s) before the host was registered.
        desktop.wait_until(
            lambda: prop(WATCHER, "/StatusNotifierWatcher", WATCHER,
                         "IsStatusNotifierHostRegistered"), 60,
            message="the host registered with the watcher")
        return self

    def _spawn(self, args):
        process = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        self.processes.append(process)
        return process

    def stop(self):
        """Ends host and watcher, as a panel that quits takes both."""
        for process in reversed(self.processes):
            desktop.end_process(process)
        self.processes = []
        desktop.wait_until(lambda: not has_owner(WATCHER), 10, message="the watcher gone")

    def accessible(self):
        """The host's AT-SPI application. Unlike the program's, read through
        AT-SPI's cache: asked uncached from the start, gtk-sni-tray did not
        answer within the bus timeout."""
        pyatspi = desktop._atspi()

        def lookup():
            for app in pyatspi.Registry.getDesktop(0):
                try:
                    if app is not None and app.get_process_id() == self.tray.pid:
                        return app
                except Exception:  # noqa: BLE001 - an application that has ended
                    pass
            return None
        return desktop.wait_until(lookup, 15, message="the host's accessible application")

    def icon(self):
        """Screen point of the first icon in the host's panel."""
        icon = desktop.find_accessible(self.accessible(), role=Role.ICON, timeout=15)
        g = desktop.accessible_extents(icon)
        return g.x + g.width // 2, g.y + g.height // 2

    def menu_labels(self):
        """The names of the menu items the host shows now."""
        items = desktop.find_accessibles(self.accessible(), role=Role.MENU_ITEM)
        return [node.name for node in items if "showing" in desktop.accessible_states(node)]


# A watcher that takes its bus name first and serves its object only a while
# later, as status-notifier-watcher does for a moment when it starts. It
# prints the name of every item registered with it.
SLOW_WATCHER = r"""
import sys
from gi.repository import Gio, GLib
XML = '<node><interface name="org.kde.StatusNotifierWatcher">' \
      '<method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>' \
      '</interface></node>'
bus = Gio.bus_get_sync(Gio.BusType.SESSION)
bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
              "RequestName", GLib.Variant("(su)", ("org.kde.StatusNotifierWatcher", 4)),
              None, 0, -1)
def call(conn, sender, path, interface, method, parameters, invocation):
    print(parameters.unpack()[0], flush=True)
    invocation.return_value(None)
def serve():
    bus.register_object("/StatusNotifierWatcher",
                        Gio.DBusNodeInfo.new_for_xml(XML).interfaces[0], call)
    return False
GLib.timeout_add(int(float(sys.argv[1]) * 1000), serve)
GLib.MainLoop().run()
"""


class FakeWatcher:
    """fake_sni_watcher.py, a StatusNotifierWatcher as faulty as asked, with
    the events it reports: (what, item or property, CLOCK_MONOTONIC time)."""

    SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fake_sni_watcher.py")

    def __init__(self, *args):
        self.events = []
        self._lock = threading.Lock()
        self.process = subprocess.Popen(["/usr/bin/python3", self.SCRIPT, *args],
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()
        self.wait_for("ready")

    def _read(self):
        for line in self.process.stdout:
            words = line.split()
            event = (words[0], words[1] if len(words) > 2 else None, float(words[-1]))
            with self._lock:
                self.events.append(event)

    def of(self, what):
        with self._lock:
            return [e for e in self.events if e[0] == what]

    def wait_for(self, what, count=1, timeout=10.0):
        """Waits for the count-th event of a kind and returns it."""
        return desktop.wait_until(lambda: len(self.of(what)) >= count and self.of(what)[count - 1],
                                  timeout, message=f"{what} #{count} from the fake watcher")

    def wait_read_after(self, moment, timeout=10.0):
        """Waits until the program has read both of the watcher's properties
        that tell whether the item is shown, after a moment."""
        def read():
            names = {name for _, name, at in self.of("read") if at > moment}
            return {"RegisteredStatusNotifierItems", "IsStatusNotifierHostRegistered"} <= names
        desktop.wait_until(read, timeout, message="the program to read the watcher's state")

    def command(self, word):
        self.process.stdin.write(word + "\n")
        self.process.stdin.flush()

    def stop(self):
        if self.process.poll() is None:
            self.process.stdin.close()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
            self._reader.join(10)
            self.process.stdout.close()
        desktop.wait_until(lambda: not has_owner(WATCHER), 10, message="the fake watcher gone")


def bare_label_idle_cost(seconds=IDLE_SECONDS):
    """The idle cost of the benchmarks' floor, a bare Qt window repainting one
    label once a second, in this desktop now."""
    label = subprocess.Popen([desktop.bare_label_program()],
                             stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
    try:
        desktop.wait_until(lambda: desktop.find_windows(pid=label.pid, visible=True), 20,
                           message="the bare label's window")
        time.sleep(IDLE_SETTLE_SECONDS)  # past its start-up, as the benchmark waits
        return idle_cost(label.pid, seconds)
    finally:
        label.terminate()
        label.wait(10)


def ensure_x11_tray():
    if tray_host._tray_owner() == 0:
        tray_host.start_tray_host()


def cpu_ns(pid):
    """CPU time of the process so far, all threads, in nanoseconds."""
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/schedstat") as f:
                total += int(f.read().split()[0])
        except (FileNotFoundError, ProcessLookupError):
            pass
    return total


def idle_cost(pid, seconds=IDLE_SECONDS):
    before = cpu_ns(pid)
    time.sleep(seconds)  # measuring an idle stretch: nothing to wait for
    return cpu_ns(pid) - before


# --------------------------------------------------------------------------
# Trays that go away while the window is hidden in them


class Tint2Tray:
    """tint2's X11 tray, ended as a crash or a panel's log-out ends it."""

    name = "tint2"

    def __init__(self, test):
        ensure_x11_tray()

    def wait_shown(self, app):
        tray.tray_icon(app.pid)

    def end(self):
        tray_host.stop_tray_host()

    def come_back(self):
        tray_host.start_tray_host()


class OutlivedWatcher:
    """A StatusNotifierWatcher whose host's name leaves the bus while the
    watcher goes on saying that a host is registered and listing the item:
    KDE's kded5 once plasmashell has ended. tint2 runs beside it as the
    taskbar, and takes no icon while a watcher is there."""

    name = "StatusNotifierWatcher outliving its host"

    def __init__(self, test):
        ensure_x11_tray()
        self.watcher = FakeWatcher()
        test.addCleanup(self.watcher.stop)

    def wait_shown(self, app):
        registered = self.watcher.wait_for("registered")
        held = self.watcher.of("host-name")[-1]
        self.watcher.wait_read_after(max(registered[2], held[2]))

    def end(self):
        self.watcher.command("host-name-leaves")
        self.watcher.wait_for("host-name", count=2)

    def come_back(self):
        self.watcher.command("host")
        self.watcher.wait_for("host-name", count=3)


# --------------------------------------------------------------------------


class SniTrayTest(unittest.TestCase):
    def setUp(self):
        # Every test leaves an X11 tray running and no SNI host, as it found.
        self.addCleanup(ensure_x11_tray)

    def start_host(self):
        host = SniHost()
        # Stopped also when starting it fails half-way.
        self.addCleanup(host.stop)
        return host.start()

    def test_item_titleTipAndMenu_noSecondIconInTheX11Tray(self):
        self.start_host()
        app, _main = tray.start(self)
        name = item_of(app.pid)
        self.assertEqual(item_property(name, "Title"), "Velmora")
        self.assertEqual(item_property(name, "Id"), "Velmora")
        self.assertEqual(item_property(name, "ToolTip")[2], "Velmora")
        self.assertEqual(item_property(name, "Status"), "Active")
        self.assertTrue(item_property(name, "IconPixmap"), "no icon images")
        self.assertEqual([(label, enabled) for _id, label, enabled in menu_items(name)],
                         [(label, True) for label in MENU])
        # tint2's tray is there too; the icon is in one place only.
        self.assertEqual(tray.tray_icons(app.pid), [])

    def test_menuChoice_eachItemDoesItsJob(self):
        self.start_host()
        for label in MENU:
            with self.subTest(item=label):
                folder, log = tray.fake_browser(self, "records")
                app, main = tray.start(self, env={"PATH": folder, "BROWSER": ""})
                name = item_of(app.pid)
                tray.hide_to_tray(main)
                choose_in_menu(name, label)
                if label == "設置":
                    desktop.wait_until(lambda: desktop.shown_and_active(main), 10,
                                       message="the main window back and active")
                    self.assertEqual(desktop.geometry(main), tray.MAIN)
                    self.assertEqual(app.stop(), 0)
                elif label == "主頁":
                    desktop.wait_until(lambda: os.path.exists(log), 5,
                                       message="the browser to be asked")
                    with open(log) as f:
                        self.assertEqual(f.read().split(), [tray.HOME_PAGE])
                    self.assertFalse(desktop.is_viewable(main))
                    self.assertEqual(app.stop(), 0)
                else:
                    self.assertEqual(app.wait(timeout=10), 0, app.output())
                    desktop.wait_until(
                        lambda: name not in [e.split("/", 1)[0] for e in registered_items()],
                        5, message="the item gone from the watcher's list")
                self.assertEqual(app.output(), "", "the program wrote something")

    def test_hostPanel_rightPressShowsTheItems_leftClickBringsWindowBack(self):
        host = self.start_host()
        app, main = tray.start(self)
        item_of(app.pid)
        tray.hide_to_tray(main)
        x, y = host.icon()

        desktop.mouse_down(x, y, 3)
        desktop.mouse_up(3)
        desktop.wait_until(lambda: host.menu_labels() == MENU, 10,
                           message="the host's menu with the three items")
        shots = os.environ.get("VELMORA_SHOT_DIR")
        if shots:
            desktop.screenshot(os.path.join(shots, "sni-host-menu.png"))
        desktop.key("Escape")
        desktop.wait_until(lambda: host.menu_labels() == [], 5, message="the host's menu closed")
        self.assertFalse(desktop.is_viewable(main))

        # The host's activation (a left click) is what a double-click is in
        # an X11 tray.
        desktop.click(x, y)
        desktop.wait_until(lambda: desktop.shown_and_active(main), 10,
                           message="the main window back and active")
        self.assertEqual(desktop.geometry(main), tray.MAIN)

    def test_contextMenuRequest_opensOwnMenuAtThePoint_firstItemHighlighted(self):
        self.start_host()
        app, main = tray.start(self)
        name = item_of(app.pid)
        before = set(desktop.shown_windows(app.pid))
        call(name, "/StatusNotifierItem", ITEM, "ContextMenu",
             GLib.Variant("(ii)", (600, 500)))
        menu = desktop.wait_until(
            lambda: next(iter(set(desktop.shown_windows(app.pid)) - before), None), 5,
            message="the program's menu to open")
        g = desktop.geometry(menu)
        self.assertEqual((g.x, g.y), (600, 500))
        folder = tempfile.mkdtemp(prefix="velmora-menu-")
        self.addCleanup(shutil.rmtree, folder, True)
        shot = desktop.screenshot(os.path.join(folder, "menu.png"), window=menu)
        colours = [tray.pixel(shot, 4, g.height * (2 * i + 1) // 6) for i in range(3)]
        self.assertNotEqual(colours[0], colours[1], colours)
        self.assertEqual(colours[1], colours[2], colours)
        desktop.key("Escape")
        desktop.wait_until(lambda: not desktop.is_viewable(menu), 5, message="Esc to close")
        self.assertTrue(desktop.is_viewable(main))

    def test_idleCost_withHost_asWithTheX11TrayAlone(self):
        app, main = tray.start(self)
        tray.tray_icon(app.pid)
        # Hidden in the tray: nothing of the program's own is drawn, only
        # the clock runs.
        tray.hide_to_tray(main)
        floor = idle_cost(app.pid)
        self.start_host()
        item_of(app.pid)
        with_host = idle_cost(app.pid)
        self.assertLessEqual(with_host, 2 * floor + IDLE_SLACK_NS,
                             f"{with_host / 1e6:.1f} ms with the host, "
                             f"{floor / 1e6:.1f} ms with the X11 tray alone")

    def test_hostsComeGoAndChangeKind_alwaysOneWorkingIcon(self):
        # Qt's own tray icon keeps the kind of tray it found at start; both
        # starts are tried.
        for first in ("X11 tray", "StatusNotifierItem host"):
            with self.subTest(at_start=first):
                host = self.start_host() if first != "X11 tray" else None
                app, main = tray.start(self)
                for round_ in (1, 2):
                    # A StatusNotifierItem host: the item there, none in tint2.
                    host = host or self.start_host()
                    name = item_of(app.pid)
                    desktop.wait_until(lambda: tray.tray_icons(app.pid) == [], 5,
                                       message=f"no X11 icon, round {round_}")
                    self.assertEqual([label for _id, label, _ in menu_items(name)], MENU)
                    # It goes: back in tint2's tray, one icon, and it works.
                    host.stop()
                    host = None
                    icon = tray.tray_icon(app.pid)
                    tray.hide_to_tray(main)
                    desktop.double_click(*tray.centre(icon))
                    desktop.wait_until(lambda: desktop.shown_and_active(main), 10,
                                       message=f"the main window back, round {round_}")
                self.assertEqual(app.stop(), 0)
                self.assertEqual(app.output(), "", "the program wrote something")

    def test_noTray_thenHostStartedLate_thenRestarted(self):
        tray_host.stop_tray_host()
        app, main = tray.start(self)
        host = self.start_host()
        name = item_of(app.pid)
        # The watcher restarts (a panel restart): the item is there again.
        host.stop()
        host.start()
        name = item_of(app.pid)
        tray.hide_to_tray(main)
        choose_in_menu(name, "設置")
        desktop.wait_until(lambda: desktop.shown_and_active(main), 10,
                           message="the main window back and active")
        # No host of either kind, then an X11 tray: the icon comes there.
        host.stop()
        self.assertEqual(tray.tray_icons(app.pid), [])
        tray_host.start_tray_host()
        tray.tray_icon(app.pid)
        self.assertEqual(app.stop(), 0)
        self.assertEqual(app.output(), "", "the program wrote something")

    def test_watcherSlowToServe_itemRegisteredOnceItDoes(self):
        app, _main = tray.start(self)
        tray.tray_icon(app.pid)
        watcher = subprocess.Popen(["/usr/bin/python3", "-c", SLOW_WATCHER, "1.5"],
                                   stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, text=True)
        self.addCleanup(watcher.wait)
        self.addCleanup(watcher.kill)
        desktop.wait_until(lambda: has_owner(WATCHER), 10, message="the watcher's name taken")
        # The program turned to the watcher at once and was refused.
        desktop.wait_until(lambda: tray.tray_icons(app.pid) == [], 5,
                           message="the X11 icon gone")
        ready, _, _ = select.select([watcher.stdout], [], [], 15)
        self.assertTrue(ready, "no item registered with the watcher")
        registered = watcher.stdout.readline().strip()
        self.assertEqual(registered, f"org.kde.StatusNotifierItem-{app.pid}-1")
        self.assertEqual(item_property(registered, "Title"), "Velmora")

    def start_fake_watcher(self, *args):
        watcher = FakeWatcher(*args)
        self.addCleanup(watcher.stop)
        return watcher

    def test_watcherDropsItemOnce_announcedAgainWithin2s_shownAgain(self):
        for how in ("with a signal", "off its list only"):
            with self.subTest(dropped=how):
                watcher = FakeWatcher("--drop", "once",
                                      *(["--silently"] if how != "with a signal" else []))
                try:
                    app, main = tray.start(self)
                    first = watcher.wait_for("registered")
                    self.assertEqual(first[1], f"org.kde.StatusNotifierItem-{app.pid}-1"
                                               "/StatusNotifierItem")
                    dropped = watcher.wait_for("dropped")
                    again = watcher.wait_for("registered", 2, timeout=5)
                    self.assertEqual(again[1], first[1])
                    self.assertLess(again[2] - dropped[2], 2.0)

                    # Shown again: 托盤 hides into it.
                    watcher.wait_read_after(again[2])
                    tray.hide_to_tray(main)
                    self.assertEqual(len(watcher.of("registered")), 2)
                    self.assertEqual(app.stop(), 0)
                    self.assertEqual(app.output(), "", "the program wrote something")
                finally:
                    watcher.stop()

    def test_watcherDropsEveryAnnouncement_fewAnnouncements_idleCostAtFloor(self):
        floor = bare_label_idle_cost()
        watcher = self.start_fake_watcher("--drop", "always")
        app, main = tray.start(self)
        watcher.wait_for("dropped")
        # While the program announces its item again and again, and after.
        cost = idle_cost(app.pid)
        self.assertLessEqual(cost, 3 * floor + IDLE_SLACK_NS,
                             f"{cost / 1e6:.1f} ms in {IDLE_SECONDS:g} s beside a dropping "
                             f"watcher; {floor / 1e6:.1f} ms for the bare label")
        # The announcements stop: a quiet stretch longer than the program
        # ever waits between two, and few before it.
        desktop.wait_until(lambda: time.monotonic() - watcher.of("registered")[-1][2] > 12, 60,
                           message="the announcements to stop")
        self.assertLessEqual(len(watcher.of("registered")), 10)
        # With no host showing the icon, 托盤 leaves the window a click away.
        tray.minimise_to_taskbar(app, main)
        tray.back_from_taskbar_entry(main)
        self.assertEqual(app.stop(), 0)

    def test_watcherWithoutHost_trayButtonMinimises_thenHidesOnceAHostComes(self):
        watcher = self.start_fake_watcher("--no-host")
        app, main = tray.start(self)
        registered = watcher.wait_for("registered")
        watcher.wait_read_after(registered[2])
        tray.minimise_to_taskbar(app, main)
        tray.back_from_taskbar_entry(main)

        asked = time.monotonic()
        watcher.command("host")
        watcher.wait_read_after(asked)
        tray.hide_to_tray(main)
        self.assertEqual(desktop.taskbar_windows(app.pid), [])
        self.assertEqual(app.stop(), 0)

    def test_trayGoesWhileHidden_windowOnItsTaskbarEntryWithin2s_iconBackWithTheTray(self):
        for kind in (Tint2Tray, OutlivedWatcher):
            with self.subTest(tray=kind.name):
                area = kind(self)
                app, main = tray.start(self)
                try:
                    area.wait_shown(app)
                    tray.hide_to_tray(main)

                    ended = time.monotonic()
                    area.end()
                    desktop.wait_until(
                        lambda: desktop.taskbar_windows(app.pid) == [main]
                        and tray.is_minimised(main), 5, message="the window on its taskbar entry")
                    self.assertLess(time.monotonic() - ended, 2.0)
                    self.assertEqual(desktop.wm_name(main), "Velmora")

                    # The tray back: the icon is shown there again, and the
                    # window waits on its taskbar entry, from where it comes
                    # back.
                    area.come_back()
                    area.wait_shown(app)
                    self.assertTrue(tray.is_minimised(main))
                    self.assertEqual(desktop.taskbar_windows(app.pid), [main])
                    tray.back_from_taskbar_entry(main)
                    # The icon on show takes the window once more.
                    tray.hide_to_tray(main)
                    self.assertEqual(app.stop(), 0)
                    self.assertEqual(app.output(), "", "the program wrote something")
                finally:
                    # The next start would hand over to this one.
                    app.kill()

    def test_menuAndItem_everyCallAnsweredWithinASecond_nothingChanges(self):
        watcher = self.start_fake_watcher()
        app, main = tray.start(self)
        name = watcher.wait_for("registered")[1].split("/", 1)[0]
        menu = item_property(name, "Menu")
        invalid = "org.freedesktop.DBus.Error.InvalidArgs"
        many = list(range(20000))
        long_text = "x" * 100_000
        calls = [
            # (what, path, interface, method, arguments, error expected)
            ("unknown property", menu, DBUSMENU, "GetProperty",
             GLib.Variant("(is)", (1, "no-such-property")), invalid),
            ("unknown id", menu, DBUSMENU, "GetProperty",
             GLib.Variant("(is)", (99, "label")), invalid),
            ("id -1", menu, DBUSMENU, "GetLayout", GLib.Variant("(iias)", (-1, -1, [])), invalid),
            ("id 2^31-1", menu, DBUSMENU, "GetLayout",
             GLib.Variant("(iias)", (2**31 - 1, -1, [])), invalid),
            ("20,000 ids", menu, DBUSMENU, "GetGroupProperties",
             GLib.Variant("(aias)", (many, [])), None),
            ("20,000 ids about to show", menu, DBUSMENU, "AboutToShowGroup",
             GLib.Variant("(ai)", (many,)), None),
            ("100 kB property name", menu, DBUSMENU, "GetProperty",
             GLib.Variant("(is)", (1, long_text)), invalid),
            ("100 kB event name", menu, DBUSMENU, "Event",
             GLib.Variant("(isvu)", (1, long_text, GLib.Variant("i", 0), 0)), None),
            ("coordinates out of range", "/StatusNotifierItem", ITEM, "Scroll",
             GLib.Variant("(is)", (2**31 - 1, "sideways")), None),
            ("setting a read-only property", "/StatusNotifierItem",
             "org.freedesktop.DBus.Properties", "Set",
             GLib.Variant("(ssv)", (ITEM, "Title", GLib.Variant("s", "other"))), "any"),
        ]
        for what, path, interface, method, arguments, error in calls:
            with self.subTest(call=what):
                began = time.monotonic()
                try:
                    call(name, path, interface, method, arguments, timeout_ms=1000)
                    answer = None
                except GLib.Error as e:
                    answer = Gio.DBusError.get_remote_error(e) or e.message
                self.assertLess(time.monotonic() - began, 1.0)
                self.assertNotIn("NoReply", answer or "", "no answer")
                if error == "any":
                    self.assertIsNotNone(answer, "answered with a value")
                else:
                    self.assertEqual(answer, error)
        # Nothing changed.
        self.assertEqual(item_property(name, "Title"), "Velmora")
        self.assertEqual([label for _id, label, _ in menu_items(name)], MENU)
        self.assertTrue(desktop.is_viewable(main))
        self.assertEqual(desktop.shown_windows(app.pid), [main])
        self.assertEqual(app.stop(), 0)
        self.assertEqual(app.output(), "", "the program wrote something")


if __name__ == "__main__":
    unittest.main(verbosity=2)
