"""The program on Wayland compositors, headless: sway (a tiling compositor)
and weston, each with and without Xwayland. The pop-up floats at its own
size above the main window and goes at one click; the main window floats at
its size and moves with its caption; where the compositor lets a program
place its windows (weston's Xwayland) the designed places hold; closing the
main window ends the program with exit code 0.

sway is driven with a virtual pointer, weston (which has no pointer at all)
through the accessibility bus of the X desktop these tests run in.

Set VELMORA_SCREENSHOTS to a folder to keep a screenshot of each session."""

import os
import shutil
import sys
import tempfile
import time
import unittest

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import desktop  # noqa: E402
from desktop import Role  # noqa: E402
from compositors import SwaySession, WestonSession, outlined_boxes, rect  # noqa: E402
from Xlib import X, Xatom, display as xdisplay, error as xerror  # noqa: E402

MAIN = desktop.MAIN_WINDOW
POPUP = desktop.Geometry(830, 615, 200, 150)
# Places in the main window, from its top-left corner.
SLOT1_BUTTON = (desktop.CLIENT.x - MAIN.x + 476, desktop.CLIENT.y - MAIN.y + 32)
CAPTION = (200, 12)
CLOSE_BUTTON = (499, 9)
# Slot 1 holds 00:00:00 from the start: started a few seconds before
# midnight, the program shows its pop-up a few seconds after slot 1 is armed,
# once the hidden pop-up has slid to its resting place.
BEFORE_MIDNIGHT = "2024-01-01 23:59:48"
FIRING_WAIT = 25


def at(window, offset):
    r = rect(window)
    return r.x + offset[0], r.y + offset[1]


def overlap(a, b):
    return (max(a.x, b.x) < min(a.x + a.width, b.x + b.width)
            and max(a.y, b.y) < min(a.y + a.height, b.y + b.height))


def keep_screenshot(path, name):
    folder = os.environ.get("VELMORA_SCREENSHOTS")
    if folder:
        os.makedirs(folder, exist_ok=True)
        shutil.copyfile(path, os.path.join(folder, name))


class ScreenshotMixin:
    def screenshot(self, session, name):
        folder = tempfile.mkdtemp(prefix="velmora-shot-")
        self.addCleanup(shutil.rmtree, folder, True)
        path = session.screenshot(os.path.join(folder, name))
        keep_screenshot(path, name)
        return path


# --------------------------------------------------------------------------
# sway


@unittest.skipUnless(shutil.which("sway"), "sway is not installed")
class SwayTest(ScreenshotMixin):
    xwayland = None  # set by the subclasses
    panel = False

    @classmethod
    def setUpClass(cls):
        cls.session = SwaySession(xwayland=cls.xwayland, panel=cls.panel)

    @classmethod
    def tearDownClass(cls):
        cls.session.stop()

    def start(self, **kwargs):
        app = self.session.start_velmora(**kwargs)
        self.addCleanup(app.kill)
        [main] = self.session.wait_for_windows(app, 1)
        return app, main

    def main_window(self, app):
        return next(w for w in self.session.windows(app.pid) if w["name"] == "Velmora"
                    and (w["rect"]["width"], w["rect"]["height"]) == (MAIN.width, MAIN.height))

    def click(self, x, y):
        self.session.pointer.glide(x, y)
        time.sleep(0.2)
        self.session.pointer.click()

    def assert_floats_undecorated(self, window, size):
        self.assertTrue(window["floating"], window)
        self.assertEqual((rect(window).width, rect(window).height), size, window)
        # Drawn by the program alone: sway adds no title bar or border.
        self.assertIn(window["border"], ("csd", "none"), window)
        self.assertEqual(window["shell"], "xwayland" if self.xwayland else "xdg_shell")

    def test_popupFloatsAtItsSizeOnTop_oneClickHides_closeEndsWithZero(self):
        app, main = self.start(faketime=BEFORE_MIDNIGHT)
        self.assert_floats_undecorated(main, (MAIN.width, MAIN.height))

        self.click(*at(main, SLOT1_BUTTON))
        windows = self.session.wait_for_windows(app, 2, timeout=FIRING_WAIT)
        [popup] = [w for w in windows if w["id"] != main["id"]]
        self.assert_floats_undecorated(popup, (POPUP.width, POPUP.height))
        # Above the main window, which it overlaps here: the last floating
        # window is the top one, and the screen shows the pop-up whole.
        self.assertEqual([w["id"] for w in windows], [main["id"], popup["id"]])
        self.assertTrue(overlap(rect(popup), rect(main)), (popup, main))
        shot = self.screenshot(self.session, f"sway-{self.name}-popup.png")
        self.assertEqual(outlined_boxes(shot, POPUP.width, POPUP.height), [rect(popup)])
        r = rect(popup)
        self.assertTrue(0 <= r.x and r.x + r.width <= 1280 and 0 <= r.y
                        and r.y + r.height <= 1024, r)

        self.click(r.x + r.width // 2, r.y + r.height // 2)
        self.session.wait_for_windows(app, 1, timeout=5)

        self.click(*at(self.main_window(app), CLOSE_BUTTON))
        self.assertEqual(app.wait(timeout=10), 0, app.output())

    def test_captionDrag_movesTheWindowByThePointersTravel(self):
        app, main = self.start()
        # A person looks at the window before dragging it.
        time.sleep(2.5)
        pointer = self.session.pointer
        for dx, dy in ((-200, -110), (150, 60)):
            with self.subTest(travel=(dx, dy)):
                before = rect(self.main_window(app))
                x, y = before.x + CAPTION[0], before.y + CAPTION[1]
                pointer.glide(x, y)
                time.sleep(0.2)
                pointer.press()
                time.sleep(0.1)
                pointer.glide(x + dx, y + dy, steps=12, pause=0.03)
                time.sleep(0.2)
                pointer.release()
                expected = desktop.Geometry(before.x + dx, before.y + dy, MAIN.width, MAIN.height)
                desktop.wait_until(lambda: rect(self.main_window(app)) == expected, 5,
                                   message=f"the window at {expected}, "
                                           f"last {rect(self.main_window(app))}")


class SwayXwaylandTest(SwayTest, unittest.TestCase):
    """sway with Xwayland, where the program runs on X11, and waybar as its
    panel and tray."""
    xwayland = True
    panel = True
    name = "xwayland"

    def test_trayIconInWaybar(self):
        app, main = self.start()
        desktop.wait_until(
            lambda: any(f"-{app.pid}-" in item for item in self.session.tray_items()), 15,
            message=f"the icon among waybar's items, last {self.session.tray_items()}")


class SwayWaylandTest(SwayTest, unittest.TestCase):
    """sway without Xwayland, where the program runs on Wayland."""
    xwayland = False
    name = "wayland"


# --------------------------------------------------------------------------
# weston


def x_windows(display, pid):
    """The viewable top-level windows of the process on that X display, with
    their absolute places."""
    found = []
    root = display.screen().root
    pid_atom = display.intern_atom("_NET_WM_PID")
    stack = list(root.query_tree().children)
    while stack:
        window = stack.pop()
        try:
            value = window.get_full_property(pid_atom, Xatom.CARDINAL)
            if value is not None and int(value.value[0]) == pid:
                if window.get_attributes().map_state == X.IsViewable:
                    g = window.get_geometry()
                    origin = root.translate_coords(window, 0, 0)
                    found.append(desktop.Geometry(origin.x, origin.y, g.width, g.height))
                continue
            stack.extend(window.query_tree().children)
        except xerror.XError:
            continue
    return sorted(found)


@unittest.skipUnless(shutil.which("weston"), "weston is not installed")
class WestonTest(ScreenshotMixin):
    xwayland = None

    @classmethod
    def setUpClass(cls):
        cls.session = WestonSession(xwayland=cls.xwayland)

    @classmethod
    def tearDownClass(cls):
        cls.session.stop()

    def test_popupShownWholeOnTop_pressHides_closeEndsWithZero(self):
        app = self.session.start_velmora(faketime=BEFORE_MIDNIGHT, accessibility=True)
        self.addCleanup(app.kill)
        root = desktop.accessible_app(app.pid, timeout=20)
        display = xdisplay.Display(self.session.display) if self.xwayland else None
        if display:
            self.addCleanup(display.close)
            # The main window at its designed place.
            desktop.wait_until(lambda: x_windows(display, app.pid) == [MAIN], 10,
                               message=f"the main window at {MAIN}")

        button = desktop.wait_until(
            lambda: next((b for b in desktop.find_accessibles(root, role=Role.PUSH_BUTTON,
                                                                name="^開始$")
                          if b.description == "提醒1"), None), 10, message="slot 1's button")
        self.assertTrue(desktop.press_accessible(button))
        # Where the pop-up is made afresh at each showing, it is in the tree
        # only while it shows.
        notification = desktop.wait_until(
            lambda: next((n for n in desktop.find_accessibles(root, role=Role.NOTIFICATION,
                                                               name="^提醒$")
                          if "showing" in desktop.accessible_states(n)), None),
            FIRING_WAIT, message="the pop-up to show")
        if display:
            # Where it was designed to be, above everything else.
            desktop.wait_until(lambda: x_windows(display, app.pid) == [MAIN, POPUP], 5,
                               message=f"the pop-up at {POPUP}, "
                                       f"last {x_windows(display, app.pid)}")
        shot = desktop.wait_until(
            lambda: (lambda path: path if outlined_boxes(path, POPUP.width, POPUP.height)
                     else None)(self.screenshot(self.session, f"weston-{self.name}-popup.png")),
            10, message="the pop-up whole on the screen")
        [box] = outlined_boxes(shot, POPUP.width, POPUP.height)
        if display:
            self.assertEqual(box, POPUP)
        self.assertTrue(0 <= box.x and box.x + box.width <= 1280 and 0 <= box.y
                        and box.y + box.height <= 1024, box)

        # A click's work, done through the accessibility bus.
        self.assertIn("Press", desktop.accessible_actions(notification))
        desktop.do_accessible_action(notification, "Press")
        if display:
            desktop.wait_until(lambda: x_windows(display, app.pid) == [MAIN], 5,
                               message="the pop-up to go")
        desktop.wait_until(
            lambda: not outlined_boxes(self.screenshot(self.session, f"weston-{self.name}-gone.png"),
                                       POPUP.width, POPUP.height), 10,
            message="the pop-up gone from the screen")

        close = desktop.find_accessible(root, role=Role.PUSH_BUTTON, name="^關閉$")
        self.assertTrue(desktop.press_accessible(close))
        self.assertEqual(app.wait(timeout=10), 0, app.output())


class WestonXwaylandTest(WestonTest, unittest.TestCase):
    xwayland = True
    name = "xwayland"


class WestonWaylandTest(WestonTest, unittest.TestCase):
    """weston places a Wayland program's windows itself."""
    xwayland = False
    name = "wayland"


if __name__ == "__main__":
    unittest.main(verbosity=2)
