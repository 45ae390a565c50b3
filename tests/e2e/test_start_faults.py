"""A start in a broken session: a session bus or an X server that takes the
connection and never answers, no session bus at all, a running Velmora that
is stopped; and a second start, which hands over before it needs a display.
Every wait is bounded, every failure is said in one line on standard error,
the program's name on the bus is never taken before the display is up, and
nothing the start began is left running."""

import os
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest

sys.dont_write_bytecode = True  # keep the source tree clean when run by hand
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import desktop  # noqa: E402
import test_desktop_platform as platform  # noqa: E402
import test_second_start as second  # noqa: E402
import test_tray as tray  # noqa: E402

APP_ID = "example.velmora.Velmora"
# The main window of a start that runs, at the latest.
WINDOW_SECONDS = 5
# The display's deadline is 5 s; a start that meets a silent display ends
# within it and a little.
DISPLAY_DEADLINE_SECONDS = 5


class SilentSocket:
    """A Unix socket that takes connections and never reads or writes: a
    wedged server. The kernel completes the connections from its backlog."""

    def __init__(self, address):
        self.socket = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.socket.bind(address)
        self.socket.listen(64)

    def close(self):
        self.socket.close()


def bus_name_owned(name):
    """Whether the name has an owner on the desktop's session bus."""
    result = subprocess.run(
        ["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus",
         "--object-path", "/org/freedesktop/DBus", "--method",
         "org.freedesktop.DBus.NameHasOwner", name],
        capture_output=True, text=True, timeout=10)
    return result.stdout.strip() == "(true,)"


def bus_helpers():
    """Pids of the processes that launch or run a D-Bus daemon."""
    found = set()
    for entry in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{entry}/comm") as comm:
                if comm.read().strip() in ("dbus-daemon", "dbus-launch"):
                    found.add(int(entry))
        except OSError:
            continue
    return found


def velmora_lines(output):
    return [line for line in output.splitlines() if line.startswith("velmora:")]


class StartFaultsTest(unittest.TestCase):

    def setUp(self):
        self.assertFalse(bus_name_owned(APP_ID), "a Velmora of another test still runs")
        folder = tempfile.mkdtemp(prefix="velmora-faults-")
        self.addCleanup(subprocess.run, ["rm", "-rf", folder])
        self.folder = folder

    def run_until_shown(self, env=None):
        """Starts the program, in this whole environment if one is given, and
        waits for its main window: (the program, its window, seconds from
        start to the window viewable)."""
        started = time.monotonic()
        app = desktop.start_velmora(env=env, clean_env=env is not None)
        self.addCleanup(app.kill)
        window = desktop.find_window(name="^Velmora$", pid=app.pid, visible=True,
                                     timeout=WINDOW_SECONDS + 5)
        return app, window, time.monotonic() - started

    def test_brokenSession_boundedAndSaid(self):
        # (case, the environment's change, words of the one line). The
        # program runs on without what is broken: its window comes within
        # the bound, the tray is the X11 one, and it ends as usual.
        silent_bus = os.path.join(self.folder, "silent-bus")
        runtime = os.path.join(self.folder, "runtime")
        os.mkdir(runtime, 0o700)
        cases = [
            ("a session bus that never answers",
             {"DBUS_SESSION_BUS_ADDRESS": f"unix:path={silent_bus}"},
             ["running without a session bus", silent_bus, "did not answer within 2000 ms"]),
            # A runtime folder without a bus, so that libdbus finds none
            # there either; it would launch one and leave it running.
            ("no session bus", {"DBUS_SESSION_BUS_ADDRESS": None, "XDG_RUNTIME_DIR": runtime},
             ["running without a session bus", "DBUS_SESSION_BUS_ADDRESS is not set"]),
        ]
        listener = SilentSocket(silent_bus)
        self.addCleanup(listener.close)
        for case, change, words in cases:
            with self.subTest(case):
                env = {k: v for k, v in os.environ.items() if change.get(k, v) is not None}
                env.update({k: v for k, v in change.items() if v is not None})
                helpers_before = bus_helpers()
                app, window, seconds = self.run_until_shown(env)
                self.assertLess(seconds, WINDOW_SECONDS)
                tray.tray_icon(app.pid)
                self.assertTrue(app.running())
                desktop.close_window(window)
                self.assertEqual(app.wait(), 0, app.output())
                lines = app.output().splitlines()
                self.assertEqual(len(lines), 1, app.output())
                for word in words:
                    self.assertIn(word, lines[0])
                self.assertEqual(bus_helpers() - helpers_before, set(),
                                 "a bus daemon was launched and left running")

    def test_xServerThatNeverAnswers_endsWithOneLine_nameNeverTaken(self):
        display = platform.unused_x11_display()
        path = f"/tmp/.X11-unix/X{display[1:]}"
        listener = SilentSocket("\0" + path)
        self.addCleanup(listener.close)
        env = platform.environment(DISPLAY=display)
        started = time.monotonic()
        hung = desktop.start_velmora(env=env, clean_env=True)
        self.addCleanup(hung.kill)

        # A start made meanwhile on the desktop's own display is not kept
        # waiting by the one that cannot open its display: the name is free.
        app, window, seconds = self.run_until_shown()
        self.assertLess(seconds, WINDOW_SECONDS)
        self.assertTrue(hung.running(), "the display had not had its time yet")
        self.assertEqual(second.programs(), sorted([hung.pid, app.pid]))
        desktop.close_window(window)
        self.assertEqual(app.wait(), 0, app.output())

        while hung.running():
            self.assertFalse(bus_name_owned(APP_ID), "the name was taken without a display")
            time.sleep(0.1)
        elapsed = time.monotonic() - started
        self.assertEqual(hung.wait(), 1, hung.output())
        self.assertGreaterEqual(elapsed, DISPLAY_DEADLINE_SECONDS - 0.5)
        self.assertLess(elapsed, DISPLAY_DEADLINE_SECONDS + 3)
        self.assertEqual(velmora_lines(hung.output()),
                         [f'velmora: the X display "{display}" did not answer within '
                          f'{DISPLAY_DEADLINE_SECONDS} s'], hung.output())
        self.assertEqual(hung.output().count("\n"), 1, hung.output())

    def test_secondStart_handsOverBeforeItsDisplay(self):
        # A running Velmora takes the start before the new one opens its
        # display, so a display that would never answer does not hold it up.
        app, window, _ = self.run_until_shown()
        display = platform.unused_x11_display()
        listener = SilentSocket("\0" + f"/tmp/.X11-unix/X{display[1:]}")
        self.addCleanup(listener.close)
        started = time.monotonic()
        other = desktop.start_velmora(env=platform.environment(DISPLAY=display), clean_env=True)
        self.addCleanup(other.kill)
        self.assertEqual(other.wait(), 0, other.output())
        self.assertLess(time.monotonic() - started, 2)
        self.assertEqual(other.output(), "")
        self.assertEqual(second.programs(), [app.pid])
        desktop.close_window(window)
        self.assertEqual(app.wait(), 0, app.output())

    def test_stoppedRunningCopy_nextStartRunsOnItsOwn(self):
        stopped, stopped_window, _ = self.run_until_shown()
        stopped.send_signal(signal.SIGSTOP)
        self.addCleanup(stopped.send_signal, signal.SIGCONT)

        app, window, seconds = self.run_until_shown()
        self.assertLess(seconds, WINDOW_SECONDS)
        self.assertEqual(velmora_lines(app.output()),
                         ["velmora: the running Velmora did not answer within 2000 ms: "
                          "running another"])
        self.assertEqual(second.programs(), sorted([stopped.pid, app.pid]))

        # Woken again, the stopped one takes the start it was sent late and
        # runs on as before; both end as usual.
        stopped.send_signal(signal.SIGCONT)
        desktop.close_window(window)
        self.assertEqual(app.wait(), 0, app.output())
        desktop.wait_until(lambda: desktop.is_viewable(stopped_window), 5)
        desktop.close_window(stopped_window)
        self.assertEqual(stopped.wait(), 0, stopped.output())
        self.assertEqual(second.programs(), [])


def threads_three_seconds_in(pid, started_at):
    """The names of a process's threads but its main one, 3 s after it
    began."""
    time.sleep(max(0.0, started_at + 3 - time.time()))
    names = []
    for task in os.listdir(f"/proc/{pid}/task"):
        if int(task) == pid:
            continue
        with open(f"/proc/{pid}/task/{task}/comm") as comm:
            names.append(comm.read().strip())
    return sorted(names)


class ThreadsTest(unittest.TestCase):
    """The program runs on one thread of its own: 3 s after the start it has
    the threads a bare Qt window on this desktop has, which are Qt's (X
    events, the D-Bus connection), by name and number."""

    def test_threeSecondsAfterStart_onlyQtsOwnThreads(self):
        bare = subprocess.Popen([desktop.bare_label_program()],
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        bare_started = time.time()
        self.addCleanup(bare.wait, 10)
        self.addCleanup(bare.terminate)
        desktop.wait_until(lambda: desktop.find_windows(pid=bare.pid, visible=True), 15,
                           message="the bare Qt window")
        bare_threads = threads_three_seconds_in(bare.pid, bare_started)
        self.assertIn("QXcbEventQueue", bare_threads)  # a Qt on X11 at all

        app = desktop.start_velmora()
        self.addCleanup(app.kill)
        desktop.find_window(name="^Velmora$", pid=app.pid, visible=True, timeout=15)
        self.assertEqual(threads_three_seconds_in(app.pid, app.started_at), bare_threads)
        self.assertEqual(app.stop(), 0, app.output())


if __name__ == "__main__":
    unittest.main(verbosity=2)
