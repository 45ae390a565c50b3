"""The main window's own frame in the X desktop, worked as a person works it:
its place and cut corners, dragging, rolling up, maximising, the caption
buttons, the active and inactive looks, and what a screen reader reads of it."""

import os
import sys
import time
import unittest

sys.dont_write_bytecode = True  # keep the source tree clean when run by hand
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import desktop  # noqa: E402
from desktop import Role  # noqa: E402
from test_tray import Cover, is_minimised, restore_from_taskbar  # noqa: E402

MAIN = desktop.MAIN_WINDOW
CAPTION = (MAIN.x + 200, MAIN.y + 12)        # in the caption text area
SYSTEM_MENU_BUTTON = (MAIN.x + 13, MAIN.y + 12)
CLOSE_BUTTON = (MAIN.x + 499, MAIN.y + 9)
MINIMISE_BUTTON = (MAIN.x + 468, MAIN.y + 9)
ROLL_UP_BUTTON = (MAIN.x + 443, MAIN.y + 9)
OUTLINE = "#4F4F4F"
CAPTION_TEXT = {"active": "#585858", "inactive": "#C0C0C0"}


def caption_colours(window):
    """How many pixels of the caption text area have each look's text colour."""
    g = desktop.geometry(window)
    rows = desktop.pixels(g.x + 21, g.y + 1, 410, 24)
    found = {look: sum(row.count(colour) for row in rows)
             for look, colour in CAPTION_TEXT.items()}
    return found


def looks(window, look):
    other = "inactive" if look == "active" else "active"
    found = caption_colours(window)
    return found[look] > 30 and found[other] == 0


class SkinTest(unittest.TestCase):
    def start(self, **kwargs):
        app = desktop.start_velmora(**kwargs)
        self.addCleanup(app.kill)
        window = desktop.find_window(name="^Velmora$", pid=app.pid, visible=True, timeout=15)
        desktop.wait_until(lambda: desktop.geometry(window) == MAIN, 5,
                           message="the main window at its place")
        desktop.wait_until(lambda: desktop.active_window() == window, 10,
                           message="the main window to be active")
        return app, window

    def open_menu(self, app, press):
        """Presses (a function that presses a mouse button) and returns the
        menu window that opens."""
        before = set(desktop.shown_windows(app.pid))
        press()
        return desktop.wait_until(
            lambda: next(iter(set(desktop.shown_windows(app.pid)) - before), None), 5,
            message="a menu to open")

    def choose(self, menu, row):
        """Clicks the menu's item on that row (20 pixels each, no separator above)."""
        g = desktop.geometry(menu)
        desktop.click(g.x + g.width // 2, g.y + 1 + 20 * row + 10)
        desktop.wait_until(lambda: not desktop.is_viewable(menu), 5,
                           message="the menu to close on a choice")

    def test_outerBox_atDesignPlace_cornersShowWhatLiesBeneath(self):
        cover = Cover(desktop.Geometry(300, 150, 640, 400))
        self.addCleanup(cover.close)
        desktop.wait_until(lambda: desktop.active_window() == cover.id, 5)
        app, window = self.start()
        self.assertEqual(desktop.geometry(window), desktop.Geometry(353, 190, 523, 266))
        # The window manager draws nothing around it.
        self.assertEqual(desktop.geometry(desktop.frame(window)), MAIN)

        # The outermost rows lose 5, 3, 2, 1 and 1 pixels at both ends: there
        # the white window beneath shows; next to them, the outline.
        cuts = [5, 3, 2, 1, 1]
        right, bottom = MAIN.x + MAIN.width - 1, MAIN.y + MAIN.height - 1
        for row, cut in enumerate(cuts):
            for y in (MAIN.y + row, bottom - row):
                self.assertEqual(desktop.pixel(MAIN.x + cut - 1, y), "#FFFFFF", (row, y))
                self.assertEqual(desktop.pixel(right - cut + 1, y), "#FFFFFF", (row, y))
                self.assertEqual(desktop.pixel(MAIN.x + cut, y), OUTLINE, (row, y))
                self.assertEqual(desktop.pixel(right - cut, y), OUTLINE, (row, y))

        # A click on a cut corner reaches the window beneath.
        desktop.click(MAIN.x, MAIN.y)
        desktop.wait_until(lambda: desktop.active_window() == cover.id, 5,
                           message="the window beneath to take the click")

    def test_dragCaption_followsPointerExactly_pastTheScreenEdge(self):
        app, window = self.start()
        # Held near the caption's right end, so the window can go far past
        # the screen's left edge while the pointer stays on the screen.
        x, y = MAIN.x + 420, MAIN.y + 12
        desktop.mouse_down(x, y)
        try:
            for dx, dy in ((10, 5), (-150, 40), (-500, 60), (-700, 61)):
                desktop.mouse_move(x + dx, y + dy)
                expected = desktop.Geometry(MAIN.x + dx, MAIN.y + dy, MAIN.width, MAIN.height)
                desktop.wait_until(lambda: desktop.geometry(window) == expected, 5,
                                   message=f"the window at {expected}, "
                                           f"last {desktop.geometry(window)}")
        finally:
            desktop.mouse_up()
        # Past the screen's left edge, where the person left it.
        time.sleep(0.3)
        self.assertEqual(desktop.geometry(window),
                         desktop.Geometry(MAIN.x - 700, MAIN.y + 61, MAIN.width, MAIN.height))

    def test_dragEdgeOrCorner_changesNothing(self):
        app, window = self.start()
        right, bottom = MAIN.x + MAIN.width - 1, MAIN.y + MAIN.height - 1
        for x, y, dx, dy in ((right, MAIN.y + 130, 60, 0), (MAIN.x + 260, bottom, 0, 60),
                             (right - 2, bottom - 2, 50, 50), (MAIN.x, MAIN.y + 130, -40, 0),
                             (MAIN.x + 260, MAIN.y, 0, -40)):
            with self.subTest(at=(x, y)):
                desktop.mouse_down(x, y)
                desktop.mouse_move(x + dx // 2, y + dy // 2)
                desktop.mouse_move(x + dx, y + dy)
                desktop.mouse_up()
                time.sleep(0.3)  # room for a wrong resize or move to show
                self.assertEqual(desktop.geometry(window), MAIN)

    def test_doubleClickCaption_rollsUpTo34_andBackTo266(self):
        app, window = self.start()
        for height in (34, 266, 34, 266):
            desktop.double_click(*CAPTION)
            desktop.wait_until(lambda: desktop.geometry(window)
                               == desktop.Geometry(MAIN.x, MAIN.y, MAIN.width, height), 5,
                               message=f"height {height}, last {desktop.geometry(window)}")
            time.sleep(0.5)  # the next double-click is a new one

    def test_systemMenu_maximisesToWorkArea_andRestores(self):
        app, window = self.start()
        menu = self.open_menu(app, lambda: desktop.click(*SYSTEM_MENU_BUTTON))
        g = desktop.geometry(menu)
        self.assertEqual((g.x, g.y), (MAIN.x + 5, MAIN.y + 20), "right below the button")
        self.assertTrue(looks(window, "active"), "the frame stays active with its menu open")
        self.choose(menu, 1)  # 最大化(&X)
        area = desktop.work_area()
        if area == desktop.Geometry(0, 0, 1280, 1024):
            area = desktop.Geometry(1, 1, 1278, 1022)
        desktop.wait_until(lambda: desktop.geometry(window) == area, 5,
                           message=f"the work area {area}, last {desktop.geometry(window)}")

        # Not moved by its caption while maximised.
        desktop.mouse_down(area.x + 200, area.y + 12)
        desktop.mouse_move(area.x + 300, area.y + 100)
        desktop.mouse_up()
        time.sleep(0.3)
        self.assertEqual(desktop.geometry(window), area)

        # A right press on the caption: the menu at the pointer, 恢复 second.
        pointer = (area.x + 250, area.y + 12)
        menu = self.open_menu(app, lambda: (desktop.mouse_down(*pointer, 3), desktop.mouse_up(3)))
        self.assertEqual(desktop.geometry(menu)[:2], pointer)
        self.choose(menu, 1)  # 恢复(&R)
        desktop.wait_until(lambda: desktop.geometry(window) == MAIN, 5,
                           message=f"back at {MAIN}, last {desktop.geometry(window)}")

    def test_closeButton_endsWithExitCodeZero(self):
        app, window = self.start()
        desktop.click(*CLOSE_BUTTON)
        self.assertEqual(app.wait(timeout=10), 0, app.output())

    def test_doubleClickSystemMenuButton_endsWithExitCodeZero(self):
        app, window = self.start()
        desktop.double_click(*SYSTEM_MENU_BUTTON)
        self.assertEqual(app.wait(timeout=10), 0, app.output())

    def test_minimiseButton_keepsTaskbarEntry_taskbarBringsItBack(self):
        app, window = self.start()
        desktop.click(*MINIMISE_BUTTON)
        desktop.wait_until(lambda: is_minimised(window) and not desktop.is_viewable(window), 5,
                           message="the window minimised")
        self.assertEqual(desktop.taskbar_windows(app.pid), [window])
        restore_from_taskbar(window)

    def test_anotherWindowActivated_turnsCaptionSilver_andBack(self):
        app, window = self.start()
        desktop.wait_until(lambda: looks(window, "active"), 5,
                           message=f"the active look, last {caption_colours(window)}")
        cover = Cover(desktop.Geometry(700, 600, 300, 200))
        self.addCleanup(cover.close)
        desktop.wait_until(lambda: desktop.active_window() == cover.id, 5)
        desktop.wait_until(lambda: looks(window, "inactive"), 5,
                           message=f"the inactive look, last {caption_colours(window)}")
        self.assertEqual(desktop.pixel(MAIN.x + 100, MAIN.y), "#686868")
        desktop.click(*CAPTION)
        desktop.wait_until(lambda: looks(window, "active"), 5,
                           message=f"the active look again, last {caption_colours(window)}")
        self.assertEqual(desktop.pixel(MAIN.x + 100, MAIN.y), OUTLINE)

    def test_screenReader_readsCaptionButtons(self):
        app, window = self.start(accessibility=True)
        root = desktop.accessible_app(app.pid)
        buttons = {}
        for name in ("關閉", "最小化", "卷起", "系統選單"):
            node = desktop.find_accessible(root, role=Role.PUSH_BUTTON, name=f"^{name}$")
            buttons[name] = desktop.accessible_extents(node)
        # The window they belong to keeps its name.
        frame = node
        while frame.get_parent() is not None and frame.get_parent() != root:
            frame = frame.get_parent()
        self.assertEqual(frame.name, "Velmora")
        self.assertEqual(buttons["關閉"], desktop.Geometry(MAIN.x + 481, MAIN.y + 1, 37, 16))
        self.assertEqual(buttons["系統選單"], desktop.Geometry(MAIN.x + 5, MAIN.y + 5, 16, 15))

        desktop.click(*ROLL_UP_BUTTON)
        desktop.find_accessible(frame, role=Role.PUSH_BUTTON, name="^恢復$", timeout=5)
        self.assertEqual(
            desktop.find_accessibles(frame, role=Role.PUSH_BUTTON, name="^卷起$"), [])
        self.assertEqual(desktop.geometry(window).height, 34)
        self.assertEqual(frame.name, "Velmora")
        self.assertTrue(app.running())


if __name__ == "__main__":
    unittest.main(verbosity=2)
