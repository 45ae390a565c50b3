"""Start-up and shutdown of the real program, seen from the X desktop."""

import os
import signal
import sys
import unittest

sys.dont_write_bytecode = True  # keep the source tree clean when run by hand
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import desktop  # noqa: E402
from desktop import Role  # noqa: E402

DESIGN_GEOMETRY = desktop.MAIN_WINDOW

# Ways a window manager closes a window: (route, close(window)).
CLOSE_ROUTES = [
    ("_NET_CLOSE_WINDOW", lambda window: desktop.close_window(window)),
    ("Alt+F4", lambda window: desktop.key("alt+F4")),
]

# Arguments that Qt or a typical program would act on: (case, arguments).
IGNORED_ARGUMENTS = [
    ("Qt right-to-left", ["-reverse"]),
    ("Qt platform", ["-platform", "offscreen"]),
    ("Qt geometry", ["-geometry", "200x100+10+10"]),
    ("Qt style", ["-style", "windows"]),
    ("help", ["--help"]),
    ("version", ["--version"]),
    ("a file name", ["/etc/hostname"]),
    ("an option with a Chinese value", ["--title=提醒"]),
]


class StartupTest(unittest.TestCase):
    def start(self, args=(), **kwargs):
        app = desktop.start_velmora(args=args, **kwargs)
        self.addCleanup(app.kill)
        return app

    def main_window(self, app):
        return desktop.find_window(name="^Velmora$", pid=app.pid, visible=True, timeout=15)

    def test_mainWindow_isTitledVelmora_atDesignPlaceAndSize(self):
        app = self.start()
        window = self.main_window(app)
        self.assertEqual(desktop.wm_name(window), "Velmora")
        # The window manager may still be placing the frame right after mapping.
        desktop.wait_until(lambda: desktop.geometry(window) == DESIGN_GEOMETRY, 5,
                           message=f"geometry {DESIGN_GEOMETRY}, "
                                   f"last {desktop.geometry(window)}")
        self.assertEqual(desktop.shown_windows(app.pid), [window],
                         "only the main window shows at start")
        entries = desktop.taskbar_windows(pid=app.pid)
        self.assertEqual([desktop.wm_name(w) for w in entries], ["Velmora"],
                         "one taskbar entry, with the program's name")
        self.assertTrue(app.running())

    def test_windowIcon_smallSizesOnly(self):
        # The window manager reads every image of the icon each time a window
        # is mapped, the pop-up's at every reminder: sizes for a panel, a
        # frame and a window switcher, nothing larger.
        app = self.start()
        window = self.main_window(app)
        sizes = desktop.net_wm_icon_sizes(window)
        for size in (16, 22, 32, 48):
            self.assertIn((size, size), sizes)
        self.assertLessEqual(max(w for w, _ in sizes), 64, sizes)

    def test_windowManagerClose_endsWithExitCodeZero(self):
        for route, close in CLOSE_ROUTES:
            with self.subTest(route=route):
                app = self.start()
                window = self.main_window(app)
                # Alt+F4 goes to the focused window: make sure it is ours.
                desktop.wait_until(lambda: desktop.active_window() == window, 10,
                                   message="the main window to be active")
                close(window)
                self.assertEqual(app.wait(timeout=10), 0, app.output())

    def test_terminationSignal_endsWithExitCodeZero(self):
        for signum in (signal.SIGTERM, signal.SIGINT):
            with self.subTest(signal=signum.name):
                app = self.start()
                self.main_window(app)
                self.assertEqual(app.stop(signum, timeout=10), 0, app.output())

    def test_commandLine_isIgnored(self):
        for case, args in IGNORED_ARGUMENTS:
            with self.subTest(case=case, args=args):
                app = self.start(args=args, accessibility=True)
                window = self.main_window(app)
                self.assertEqual(desktop.wm_name(window), "Velmora")
                desktop.wait_until(lambda: desktop.geometry(window) == DESIGN_GEOMETRY, 5,
                                   message=f"geometry {DESIGN_GEOMETRY}, "
                                           f"last {desktop.geometry(window)}")
                # Left to right: the first row's label sits at the window's
                # left edge and its start button at the right.
                root = desktop.accessible_app(app.pid)
                label = desktop.find_accessible(root, name="^提醒時間1:$")
                button = desktop.find_accessibles(root, role=Role.PUSH_BUTTON, name="^開始$")[0]
                label_x = desktop.accessible_extents(label).x - desktop.CLIENT.x
                button_x = desktop.accessible_extents(button).x - desktop.CLIENT.x
                self.assertLess(label_x, 40)
                self.assertGreater(button_x, 440)
                self.assertTrue(app.running(), "the program must not end on its own")
                self.assertEqual(app.stop(), 0, app.output())


if __name__ == "__main__":
    unittest.main(verbosity=2)
