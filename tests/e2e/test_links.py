"""The blog link in the status bar and the banner, as a person uses them in the
X desktop: a click hands the address to the desktop's browser, a rest on
either shows its hint for a while.

The controls are found where a screen reader finds them (the accessible
tree's extents), so the tests do not depend on the window's frame."""

import os
import re
import sys
import time
import unittest

sys.dont_write_bytecode = True  # keep the source tree clean when run by hand
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import desktop  # noqa: E402
from desktop import Role  # noqa: E402
from test_tray import fake_browser  # noqa: E402

BLOG_HINT = "墨痕'Blog"
BANNER_HINT = "訪問Quorrin技術論壇"

# The hint opens after 500 ms of rest and stays 2,500 ms. The bounds leave
# room for a loaded machine, and still fail Qt's own tool-tip timings
# (700 ms, which a coarse timer may shorten to 665, and 10 s).
SHOWN_AFTER = (0.45, 0.65)
STAYS = (2.4, 3.2)


def point_on(node):
    """A point on the control, near its left end: a long caption runs past
    the window's edge."""
    g = desktop.accessible_extents(node)
    return g.x + min(g.width // 2, 20), g.y + g.height // 2


def blog_link(root, address):
    """The blog link: the status bar's line of text that reads the address."""
    return desktop.find_accessible(root, role=Role.LABEL, name=f"^{re.escape(address)}$")


def banner(root):
    return desktop.find_accessible(root, role=Role.IMAGE)


def rest_point(root):
    """A point on the main window away from both links: the first slot's label."""
    return point_on(desktop.find_accessible(root, role=Role.LABEL, name="^提醒時間1:$"))


class Session:
    """The program with a browser that records what it is asked to open."""

    def __init__(self, test, home_page, forum):
        self.home_page, self.forum = home_page, forum
        folder, self.log = fake_browser(test, "records")
        self.app = desktop.start_velmora(accessibility=True, env={"PATH": folder, "BROWSER": ""})
        test.addCleanup(self.app.kill)
        self.main = desktop.find_window(name="^Velmora$", pid=self.app.pid, visible=True,
                                        timeout=15)
        self.root = desktop.accessible_app(self.app.pid)
        self.controls = {"blog link": (blog_link(self.root, home_page), home_page, BLOG_HINT),
                         "banner": (banner(self.root), forum, BANNER_HINT)}

    def opened(self):
        if not os.path.exists(self.log):
            return []
        with open(self.log) as f:
            return f.read().split()

    def click_opens(self, test, name):
        """Clicks the control and checks the browser was handed its address,
        once, and the window stayed as it was."""
        node, address, _ = self.controls[name]
        before = self.opened()
        geometry = desktop.geometry(self.main)
        desktop.click(*point_on(node))
        desktop.wait_until(lambda: len(self.opened()) > len(before), 10,
                           message=f"the browser to be asked for the {name}'s address")
        test.assertEqual(self.opened(), before + [address])
        test.assertEqual(desktop.geometry(self.main), geometry)
        test.assertEqual(desktop.shown_windows(self.app.pid), [self.main])
        test.assertTrue(self.app.running())


class LinksTest(unittest.TestCase):
    def setUp(self):
        self.session = Session(self, desktop.build_setting("VELMORA_HOME_PAGE_URL"),
                               desktop.build_setting("VELMORA_FORUM_URL"))

    def test_blogLink_showsTheHomePage(self):
        node = self.session.controls["blog link"][0]
        self.assertEqual(node.name, self.session.home_page)
        # Its box holds the whole caption: 6 pixels a character.
        g = desktop.accessible_extents(node)
        self.assertEqual((g.width, g.height), (6 * len(self.session.home_page), 12))

    def test_click_opensItsAddressInTheBrowser_windowStaysAsItWas(self):
        for name in ("blog link", "banner"):
            with self.subTest(name):
                self.session.click_opens(self, name)
        app = self.session.app
        self.assertEqual(app.stop(), 0)
        self.assertEqual(app.output(), "", "the program wrote something")

    def test_hint_afterRest_goneAfterItsTime(self):
        session = self.session
        for name in ("blog link", "banner"):
            with self.subTest(name):
                node, _, text = session.controls[name]
                target = point_on(node)
                desktop.mouse_move(*rest_point(session.root))
                with desktop.MapWatcher() as watcher:
                    desktop.mouse_move(*target)
                    rest_began = time.time()
                    shown = watcher.wait_for(
                        lambda e: e.client != session.main
                        and desktop.window_pid(e.client) == session.app.pid)
                hint = shown.client
                gone = desktop.wait_until(
                    lambda: time.time() if not desktop.is_viewable(hint) else None,
                    10, interval=0.01, message="the hint to close")
                after, stayed = shown.time - rest_began, gone - shown.time
                self.assertTrue(SHOWN_AFTER[0] <= after < SHOWN_AFTER[1],
                                f"shown {after:.3f} s after the pointer came to rest")
                self.assertTrue(STAYS[0] <= stayed < STAYS[1], f"stayed {stayed:.3f} s")

                # On the next visit it comes again: its text, as a screen
                # reader reads a tool tip, below the pointer.
                desktop.mouse_move(*rest_point(session.root))
                desktop.mouse_move(*target)
                tip = desktop.find_accessible(session.root, role=Role.TOOL_TIP,
                                              name=f"^{re.escape(text)}$")
                desktop.wait_until(lambda: desktop.is_viewable(hint), 5,
                                   message="the hint to open again")
                self.assertIn("showing", desktop.accessible_states(tip))
                g = desktop.geometry(hint)
                self.assertTrue(0 <= g.x - target[0] <= 8 and 10 <= g.y - target[1] <= 30,
                                f"hint at {g}, pointer at {target}")
                desktop.mouse_move(*rest_point(session.root))
                desktop.wait_until(lambda: not desktop.is_viewable(hint), 5,
                                   message="the hint to close as the pointer leaves")


if __name__ == "__main__":
    unittest.main(verbosity=2)
