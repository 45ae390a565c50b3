"""The tray host coming and going: tint2 killed and started again, or not
running at all when the program starts."""

import datetime
import os
import signal
import subprocess
import sys
import unittest

sys.dont_write_bytecode = True  # keep the source tree clean when run by hand
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import desktop  # noqa: E402
import test_tray as tray  # noqa: E402
from Xlib import X, display as xdisplay, protocol  # noqa: E402

RESTARTS = 20

_panel_processes = []


def _tray_owner():
    d = xdisplay.Display()
    try:
        return d.get_selection_owner(d.intern_atom("_NET_SYSTEM_TRAY_S0"))
    finally:
        d.close()


def _gone(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().split(")")[-1].split()[0] == "Z"
    except FileNotFoundError:
        return True


def stop_tray_host():
    """Ends tint2 as a crash or a log-out of the panel would, and waits until
    the tray has no owner."""
    pidfile = os.environ["VELMORA_TINT2_PIDFILE"]
    with open(pidfile) as f:
        pid = int(f.read().strip() or 0)
    if pid and not _gone(pid):
        os.kill(pid, signal.SIGTERM)
        desktop.wait_until(lambda: _gone(pid), 10, message="tint2 to end")
    for process in _panel_processes:
        if process.pid == pid:
            process.wait(10)
    desktop.wait_until(lambda: _tray_owner() == 0, 10, message="the tray to have no owner")


def start_tray_host(rc=None):
    """Starts tint2 again, as the session does (or with the configuration
    file rc), and waits for its tray."""
    process = subprocess.Popen(["tint2", "-c", rc or os.environ["VELMORA_TINT2_RC"]],
                               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    _panel_processes.append(process)
    # The session stops whatever pid this file names when it ends.
    with open(os.environ["VELMORA_TINT2_PIDFILE"], "w") as f:
        f.write(f"{process.pid}\n")
    desktop.wait_until(lambda: _tray_owner() != 0, 10, message="tint2's tray")
    return process


class SilentTray:
    """An X11 system tray that takes the tray's selection and announces
    itself as a panel does, but embeds nothing it is asked to dock: a panel
    that hangs, or is still starting."""

    def __init__(self):
        self.d = xdisplay.Display()
        root = self.d.screen().root
        self.window = root.create_window(-1, -1, 1, 1, 0, X.CopyFromParent)
        selection = self.d.intern_atom("_NET_SYSTEM_TRAY_S0")
        self.window.set_selection_owner(selection, X.CurrentTime)
        announcement = protocol.event.ClientMessage(
            window=root, client_type=self.d.intern_atom("MANAGER"),
            data=(32, [X.CurrentTime, selection, self.window.id, 0, 0]))
        root.send_event(announcement, event_mask=X.StructureNotifyMask)
        self.d.flush()
        desktop.wait_until(lambda: getattr(_tray_owner(), "id", None) == self.window.id, 10,
                           message="the silent tray holding the selection")

    def close(self):
        if self.d is not None:
            self.window.destroy()
            self.d.close()
            self.d = None


def icon_window(pid):
    """The window the program made for its icon and asked a tray to dock."""
    return next((w for w in desktop.find_windows(pid=pid)
                 if desktop.geometry(w)[2:] == (22, 22)), None)


class TrayHostTest(unittest.TestCase):
    def setUp(self):
        # Every test leaves a tray host running, as it found one.
        self.addCleanup(self.ensure_tray_host)

    def ensure_tray_host(self):
        if _tray_owner() == 0:
            start_tray_host()

    def test_trayHostRestarts_iconComesBackEveryTime_withTip(self):
        app, main = tray.start(self, accessibility=True)
        tray.tray_icon(app.pid)
        for attempt in range(1, RESTARTS + 1):
            stop_tray_host()
            self.assertEqual(tray.tray_icons(app.pid), [], f"restart {attempt}")
            start_tray_host()
            icon = tray.tray_icon(app.pid, timeout=10)
            g = desktop.geometry(icon)
            self.assertEqual((g.width, g.height), (22, 22), f"restart {attempt}")
        self.assertEqual(tray.tip_text(app, icon), "Velmora")
        # And it still works as the icon.
        tray.hide_to_tray(main)
        desktop.double_click(*tray.centre(icon))
        desktop.wait_until(lambda: desktop.shown_and_active(main), 5,
                           message="the main window back and active")
        self.assertTrue(app.running())
        self.assertEqual(app.stop(), 0)

    def test_noTrayHost_programDoesItsJob_iconComesWithHost(self):
        stop_tray_host()
        app, main = tray.start(self, accessibility=True)
        self.assertEqual(tray.tray_icons(app.pid), [])

        due = datetime.datetime.now().replace(microsecond=0) + datetime.timedelta(seconds=4)
        tray.arm(1, due, "no tray")
        popup = desktop.wait_until(tray.popup_of(app), 15, message="the pop-up at the due second")
        desktop.click(tray.POPUP.x + 100, tray.POPUP.y + 75)
        desktop.wait_until(lambda: not desktop.is_viewable(popup), 5, message="the pop-up gone")

        start_tray_host()
        icon = tray.tray_icon(app.pid, timeout=10)
        self.assertEqual(tray.tip_text(app, icon), "Velmora")
        self.assertTrue(desktop.is_viewable(main))
        self.assertEqual(app.stop(), 0)
        # Nothing was printed for the missing tray.
        self.assertEqual(app.output(), "")

    def test_noTrayShowsTheIcon_trayButtonMinimises_backFromTaskbarEntry(self):
        for area in ("no tray", "a tray that embeds nothing"):
            with self.subTest(area=area):
                stop_tray_host()
                silent = None
                if area != "no tray":
                    silent = SilentTray()
                    self.addCleanup(silent.close)
                app, main = tray.start(self)
                if silent:
                    desktop.wait_until(lambda: icon_window(app.pid), 10,
                                       message="the icon's window, waiting to be docked")

                tray.minimise_to_taskbar(app, main)
                self.assertTrue(app.running())
                tray.back_from_taskbar_entry(main)
                self.assertEqual(app.stop(), 0)
                self.assertEqual(app.output(), "")
                if silent:
                    silent.close()

    def test_trayComesLate_trayButtonHidesOnceTheIconIsDocked(self):
        stop_tray_host()
        silent = SilentTray()
        self.addCleanup(silent.close)
        app, main = tray.start(self)
        desktop.wait_until(lambda: icon_window(app.pid), 10,
                           message="the icon's window, waiting to be docked")
        # A panel that really docks it takes over.
        silent.close()
        start_tray_host()
        icon = tray.tray_icon(app.pid)
        tray.hide_to_tray(main)
        self.assertEqual(desktop.taskbar_windows(app.pid), [])
        desktop.double_click(*tray.centre(icon))
        desktop.wait_until(lambda: desktop.shown_and_active(main), 5,
                           message="the main window back and active")
        self.assertEqual(app.stop(), 0)

if __name__ == "__main__":
    unittest.main(verbosity=2)
