"""Several monitors and scale factors, as a person with such a desktop meets
them: one 2560 x 1024 screen split into monitors with `xrandr --setmonitor`,
tint2's panel on one of them, monitors taken away and replaced while the
program runs, and the program at 1.25, 1.5 and 2 times its size.

Runs in a desktop of its own (scripts/desktop-session.sh --screen 2560x1024):
the other end-to-end tests keep their 1280 x 1024 screen."""

import atexit
import datetime
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.dont_write_bytecode = True  # keep the source tree clean when run by hand
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import desktop  # noqa: E402
from Xlib import Xatom, display as xdisplay  # noqa: E402
from test_tray import open_menu, tray_icon  # noqa: E402
from test_tray_host import _gone, start_tray_host  # noqa: E402

G = desktop.Geometry
SCREEN_HEIGHT = 1024
PANEL_HEIGHT = 30
MAIN_SIZE = (523, 266)
POPUP_SIZE = (200, 150)
PANEL_FOLDER = tempfile.mkdtemp(prefix="velmora-e2e-panel-")
atexit.register(shutil.rmtree, PANEL_FOLDER, ignore_errors=True)


def inside(rect, area):
    return (rect.x >= area.x and rect.y >= area.y and rect.x + rect.width <= area.x + area.width
            and rect.y + rect.height <= area.y + area.height)


# --------------------------------------------------------------------------
# The desktop: monitors and the panel


class Monitor:
    """A monitor of the split screen. The screen's one output belongs to one
    of them; without that, RandR adds a monitor covering the whole screen."""

    def __init__(self, name, geometry, primary=False, output=False):
        self.name, self.geometry, self.primary, self.output = name, geometry, primary, output

    def add(self):
        g = self.geometry
        # Physical sizes at 96 dpi, as Xvfb's screen has.
        area = f"{g.width}/{g.width * 254 // 960}x{g.height}/{g.height * 254 // 960}+{g.x}+{g.y}"
        name = ("*" if self.primary else "") + self.name
        xrandr("--setmonitor", name, area, "screen" if self.output else "none")

    def remove(self):
        xrandr("--delmonitor", self.name)


def xrandr(*args):
    subprocess.run(["xrandr", *args], check=True, timeout=30,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def monitor_names():
    listing = subprocess.run(["xrandr", "--listmonitors"], check=True, timeout=30,
                             capture_output=True, text=True).stdout
    return [line.split()[1].lstrip("+*") for line in listing.splitlines()[1:]]


def restart_panel(monitor=None):
    """tint2 again, so that it sees the monitors as they are now: its panel
    along the bottom of monitor number `monitor` (1, 2, ... from the left),
    or of every monitor when None."""
    stop_panel()
    desktop.wait_until(lambda: not panel_struts(), 10, message="the old panel to go")
    with open(os.environ["VELMORA_TINT2_RC"]) as f:
        rc = f.read()
    if monitor is not None:
        rc += f"panel_monitor = {monitor}\n"
    path = os.path.join(PANEL_FOLDER, "tint2rc")
    with open(path, "w") as f:
        f.write(rc)
    start_tray_host(path)
    desktop.wait_until(panel_struts, 10, message="the new panel to reserve its strip")


def stop_panel():
    """Ends tint2. Asked to end while it takes in a change of monitors, it
    was once seen to hang: it is killed when it does not end in time."""
    with open(os.environ["VELMORA_TINT2_PIDFILE"]) as f:
        pid = int(f.read().strip() or 0)
    if not pid or _gone(pid):
        return
    os.kill(pid, signal.SIGTERM)
    try:
        desktop.wait_until(lambda: _gone(pid), 5, message="tint2 to end")
    except desktop.WaitTimeout:
        os.kill(pid, signal.SIGKILL)
        desktop.wait_until(lambda: _gone(pid), 5, message="tint2 to end when killed")


def panel_struts():
    """(window, _NET_WM_STRUT_PARTIAL) of every managed window that has one."""
    found = []
    for w in desktop.client_list():
        value = desktop._property(w, "_NET_WM_STRUT_PARTIAL")
        if value is not None and len(value) == 12:
            found.append((w, [int(v) for v in value]))
    return found


class UnmanagedDock:
    """A panel of its own making along the bottom of the screen, standing
    straight on the root window where no window manager takes it in."""

    def __init__(self, geometry):
        self.d = xdisplay.Display()
        screen = self.d.screen()
        self.window = screen.root.create_window(
            geometry.x, geometry.y, geometry.width, geometry.height, 0, screen.root_depth,
            background_pixel=screen.black_pixel, override_redirect=True)
        bottom = SCREEN_HEIGHT - geometry.y
        self.window.change_property(
            self.d.intern_atom("_NET_WM_STRUT_PARTIAL"), Xatom.CARDINAL, 32,
            [0, 0, 0, bottom, 0, 0, 0, 0, 0, 0, geometry.x, geometry.x + geometry.width - 1])
        self.window.map()
        self.d.sync()

    def close(self):
        self.window.destroy()
        self.d.close()


# --------------------------------------------------------------------------
# The program


class Program:
    def __init__(self, test, env=None):
        self.app = desktop.start_velmora(env=env)
        test.addCleanup(self.app.kill)
        self.main = desktop.find_window(name="^Velmora$", pid=self.app.pid, visible=True,
                                        timeout=15)
        desktop.wait_until(lambda: desktop.geometry(self.main).width > 0, 5)
        # The hidden pop-up slides to its resting place in the first 2.5 s.
        time.sleep(3)

    def place(self):
        return desktop.geometry(self.main)

    def client_point(self, x, y):
        g = self.place()
        return g.x + 7 + x, g.y + 27 + y

    def popup(self):
        for w in self.app.windows(visible=True):
            g = desktop.geometry(w)
            if g is not None and (g.width, g.height) == POPUP_SIZE and not desktop.docked(w):
                return w
        return None

    def fire_reminder(self):
        """Arms slot 1 for two seconds ahead and returns the pop-up it shows."""
        due = datetime.datetime.now().replace(microsecond=0) + datetime.timedelta(seconds=3)
        desktop.click(*self.client_point(81 + 40, 24 + 8))
        time.sleep(0.15)
        desktop.key("ctrl+a")
        desktop.type_text(due.strftime("%H:%M:%S"))
        desktop.click(*self.client_point(448 + 8 + 20, 24 + 8))
        return desktop.wait_until(self.popup, 10, message="the pop-up")

    def hide_popup(self, popup):
        g = desktop.geometry(popup)
        desktop.click(g.x + 100, g.y + 75)
        desktop.wait_until(lambda: not desktop.is_viewable(popup), 5,
                           message="the pop-up to close")

    def drag_to(self, x, y):
        """Drags the window by its caption so that its corner comes to (x, y)."""
        g = self.place()
        grip = (g.x + 200, g.y + 12)
        desktop.mouse_down(*grip)
        try:
            steps = 8
            for i in range(1, steps + 1):
                desktop.mouse_move(grip[0] + (x - g.x) * i // steps,
                                   grip[1] + (y - g.y) * i // steps)
        finally:
            desktop.mouse_up()
        desktop.wait_until(lambda: self.place()[:2] == (x, y), 5,
                           message=f"the window at {(x, y)}, last {self.place()}")

    def maximise(self):
        g = self.place()
        before = set(desktop.shown_windows(self.app.pid))
        desktop.click(g.x + 13, g.y + 12)  # the system-menu button
        menu = desktop.wait_until(
            lambda: next(iter(set(desktop.shown_windows(self.app.pid)) - before), None), 5,
            message="the system menu")
        m = desktop.geometry(menu)
        desktop.click(m.x + m.width // 2, m.y + 1 + 20 + 10)  # 最大化(&X), the second item
        desktop.wait_until(lambda: not desktop.is_viewable(menu), 5,
                           message="the menu to close")


class MonitorsTest(unittest.TestCase):
    def setUp(self):
        self.monitors = []

    def tearDown(self):
        for name in monitor_names():
            if name != "screen":
                xrandr("--delmonitor", name)

    def use(self, *monitors, panel=None):
        for m in monitors:
            m.add()
        self.monitors = list(monitors)
        restart_panel(panel)

    def settled_geometry(self, window, expected, message):
        return desktop.wait_until(lambda: desktop.geometry(window) == expected, 5,
                                  message=f"{message}: {expected}, "
                                          f"last {desktop.geometry(window)}")

    def test_primaryOnTheRight_designedPlacesFromItsCorner(self):
        self.use(Monitor("L", G(0, 0, 1280, 1024), output=True),
                 Monitor("R", G(1280, 0, 1280, 1024), primary=True), panel=1)
        program = Program(self)
        self.settled_geometry(program.main, G(1280 + 353, 190, *MAIN_SIZE), "the main window")
        popup = program.fire_reminder()
        self.settled_geometry(popup, G(1280 + 830, 615, *POPUP_SIZE), "the pop-up")

    def test_popupPulledInsideASmallMonitor_laterShownAtItsDesignedPlace(self):
        self.use(Monitor("P", G(0, 0, 1280, 1024), primary=True, output=True),
                 Monitor("S", G(1280, 0, 1000, 700)), panel=1)
        program = Program(self)
        self.settled_geometry(program.main, G(353, 190, *MAIN_SIZE), "the main window")

        program.drag_to(1380, 100)
        popup = program.fire_reminder()
        self.settled_geometry(popup, G(1280 + 800, 550, *POPUP_SIZE),
                              "the pop-up pulled inside the small monitor")
        program.hide_popup(popup)

        program.drag_to(353, 190)
        popup = program.fire_reminder()
        self.settled_geometry(popup, G(830, 615, *POPUP_SIZE),
                              "the pop-up at its designed place on the primary monitor")

    def test_monitorRemoved_windowAndShowingPopupComeBack(self):
        left = Monitor("L", G(0, 0, 1280, 1024), primary=True, output=True)
        right = Monitor("R", G(1280, 0, 1280, 1024))
        self.use(left, right, panel=1)
        program = Program(self)
        program.drag_to(1280 + 353, 190)
        popup = program.fire_reminder()
        self.settled_geometry(popup, G(1280 + 830, 615, *POPUP_SIZE),
                              "the pop-up on the main window's monitor")

        right.remove()
        work_area = G(0, 0, 1280, 1024 - PANEL_HEIGHT)
        for window, size, what in ((program.main, MAIN_SIZE, "the main window"),
                                   (popup, POPUP_SIZE, "the pop-up")):
            desktop.wait_until(lambda: inside(desktop.geometry(window), work_area), 5,
                               message=f"{what} inside {work_area}, "
                                       f"last {desktop.geometry(window)}")
            self.assertEqual(desktop.geometry(window)[2:], size)
        # Its caption works where it now stands.
        g = program.place()
        desktop.double_click(g.x + 200, g.y + 12)
        self.settled_geometry(program.main, G(g.x, g.y, MAIN_SIZE[0], 34), "rolled up")

    def test_panelMovedOntoThePrimary_trayMenuAndMaximiseStayAboveIt(self):
        self.use(Monitor("L", G(0, 0, 1280, 1024)),
                 Monitor("R", G(1280, 0, 1280, 1024), primary=True, output=True), panel=1)
        program = Program(self)
        # The panel moves over while the program runs: it hears of it.
        restart_panel(2)
        time.sleep(0.5)
        work_area = G(1280, 0, 1280, 1024 - PANEL_HEIGHT)
        # The tray menu opens at the pointer, on the panel, and is pulled up
        # into the work area of the main window's monitor.
        menu = open_menu(program.app, tray_icon(program.app.pid))
        self.assertTrue(inside(desktop.geometry(menu), work_area), desktop.geometry(menu))
        desktop.key("Escape")
        desktop.wait_until(lambda: not desktop.is_viewable(menu), 5, message="the menu to close")

        program.maximise()
        self.settled_geometry(program.main, G(1280, 0, 1280, 1024 - PANEL_HEIGHT),
                              "the main window over the work area")

    def test_dockThatNoWindowManagerManages_isKeptClearToo(self):
        self.use(Monitor("L", G(0, 0, 1280, 1024), output=True),
                 Monitor("R", G(1280, 0, 1280, 1024), primary=True), panel=1)
        dock = UnmanagedDock(G(1280, 1024 - 40, 1280, 40))
        self.addCleanup(dock.close)
        program = Program(self)
        program.maximise()
        self.settled_geometry(program.main, G(1280, 0, 1280, 1024 - 40),
                              "the main window above the dock")

    def test_maximise_afterTheOtherMonitorWasReplaced_fillsThePrimaryWithoutPanel(self):
        left = Monitor("L", G(0, 0, 1280, 1024))
        self.use(left, Monitor("R", G(1280, 0, 1280, 1024), primary=True, output=True), panel=1)
        program = Program(self)
        left.remove()
        Monitor("S", G(0, 0, 1000, 700)).add()
        restart_panel(1)
        time.sleep(0.5)  # room for the program to hear of the panel
        program.maximise()
        # The whole primary monitor, one pixel less on every side.
        self.settled_geometry(program.main, G(1281, 1, 1278, 1022),
                              "the main window over the primary monitor")

    def test_popupOnASmallPrimaryWithPanel_staysAboveThePanel(self):
        self.use(Monitor("P", G(0, 0, 1024, 768), primary=True, output=True),
                 Monitor("Q", G(1024, 0, 1280, 1024)), panel=1)
        program = Program(self)
        self.settled_geometry(program.main, G(353, 190, *MAIN_SIZE), "the main window")
        popup = program.fire_reminder()
        # Pulled inside the work area, 1024 x 738 above the panel.
        self.settled_geometry(popup, G(1024 - 200, 768 - PANEL_HEIGHT - 150, *POPUP_SIZE),
                              "the pop-up")


# --------------------------------------------------------------------------
# Scale factors


def scaled(length, factor):
    """A length in device pixels, rounded as Qt rounds it (halves up)."""
    return int(length * factor + 0.5)


def sharpness(rows):
    """(white, half-tone) pixel counts of white lettering on a background that
    is the same colour along each row: a sharp drawing has strokes with white
    cores, a picture scaled up has mostly half-tones."""
    white = half = 0
    for row in rows:
        background = int(row[1][1:3], 16)
        for colour in row:
            red = int(colour[1:3], 16)
            toward_white = (red - background) / max(1, 255 - background)
            if toward_white >= 0.9:
                white += 1
            elif toward_white >= 0.2:
                half += 1
    return white, half


class ScalesTest(unittest.TestCase):
    BORDER = None

    @classmethod
    def border_colour(cls, test):
        """The text box's border as the style draws it at 1x."""
        if cls.BORDER is None:
            program = Program(test)
            popup = program.fire_reminder()
            g = desktop.geometry(popup)
            cls.BORDER = desktop.pixel(g.x, g.y + 75)
            program.app.kill()
        return cls.BORDER

    def check_scale(self, factor, env):
        border = self.border_colour(self)
        program = Program(self, env=env)
        desktop.wait_until(lambda: desktop.active_window() == program.main, 5,
                           message="the main window to be active")
        main = program.place()
        self.assertEqual(main[2:], (scaled(MAIN_SIZE[0], factor), scaled(MAIN_SIZE[1], factor)))
        # The frame's outline along every edge of the main window.
        outline = "#4F4F4F"
        for x, y in ((main.x, main.y + main.height // 2),
                     (main.x + main.width - 1, main.y + main.height // 2),
                     (main.x + main.width // 2, main.y + main.height - 1)):
            self.assertEqual(desktop.pixel(x, y), outline, (factor, x, y))

        def client(x, y):
            return main.x + scaled(7 + x, factor), main.y + scaled(27 + y, factor)
        # Arms slot 1 through the scaled window.
        due = datetime.datetime.now().replace(microsecond=0) + datetime.timedelta(seconds=3)
        desktop.click(*client(81 + 40, 24 + 8))
        time.sleep(0.15)
        desktop.key("ctrl+a")
        desktop.type_text(due.strftime("%H:%M:%S"))
        desktop.click(*client(448 + 8 + 20, 24 + 8))
        size = (scaled(POPUP_SIZE[0], factor), scaled(POPUP_SIZE[1], factor))

        def popup():
            return next((w for w in program.app.windows(visible=True)
                         if desktop.geometry(w)[2:] == size and not desktop.docked(w)), None)
        window = desktop.wait_until(popup, 10, message=f"the pop-up of {size}")
        time.sleep(0.5)
        g = desktop.geometry(window)
        rows = desktop.pixels(g.x, g.y, g.width, g.height)
        # Every device pixel along the edges is the border, and the one
        # inside it the text box's white: whole lines, neither lost nor doubled.
        line = int(factor)
        edges = {"top": rows[0], "bottom": rows[-1], "left": [r[0] for r in rows],
                 "right": [r[-1] for r in rows]}
        for side, pixels in edges.items():
            self.assertEqual(set(pixels), {border}, (factor, side))
        inner = {"top": rows[line][line:-line], "bottom": rows[-1 - line][line:-line],
                 "left": [r[line] for r in rows[line:-line]],
                 "right": [r[-1 - line] for r in rows[line:-line]]}
        for side, pixels in inner.items():
            self.assertNotIn(border, set(pixels[40:-40]), (factor, side))

        # The banner's lettering, white strokes on the sky.
        left, top = client(216, 144 + 14)
        right, bottom = client(216 + 224, 144 + 40)
        white, half = sharpness(desktop.pixels(left, top, right - left, bottom - top))
        self.assertGreater(white, 0, factor)
        self.assertLess(half, white, f"the banner at {factor} is blurred: {white} white pixels, "
                                     f"{half} half-tones")
        return window

    def test_scaleFactor_125(self):
        self.check_scale(1.25, {"QT_SCALE_FACTOR": "1.25"})

    def test_scaleFactor_15(self):
        self.check_scale(1.5, {"QT_SCALE_FACTOR": "1.5"})

    def test_scaleFactor_2(self):
        self.check_scale(2, {"QT_SCALE_FACTOR": "2"})

    def test_xftDpi144(self):
        subprocess.run(["xrdb", "-merge"], input="Xft.dpi: 144\n", text=True, check=True,
                       timeout=30)
        self.addCleanup(subprocess.run, ["xrdb", "-remove"], check=True, timeout=30)
        self.check_scale(1.5, None)


if __name__ == "__main__":
    unittest.main(verbosity=2)
