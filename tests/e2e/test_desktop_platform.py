"""Which display the real program runs on, and what it does without one.

Runs inside scripts/desktop-session.sh (an X server); the Wayland cases start
a headless Weston compositor of their own beside it."""

import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import desktop  # noqa: E402

DESIGN_GEOMETRY = desktop.MAIN_WINDOW
DISPLAY_VARIABLES = ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE")


def listening(address):
    """Whether something accepts connections at this Unix socket address."""
    with socket.socket(socket.AF_UNIX) as probe:
        try:
            probe.connect(address)
        except (ConnectionRefusedError, FileNotFoundError):
            return False
        except OSError:
            return True
    return True


def server_starting(n):
    """Whether the lock file of display n names a process that is alive."""
    try:
        with open(f"/tmp/.X{n}-lock") as lock:
            pid = int(lock.read().strip() or 0)
    except (OSError, ValueError):
        return False
    if pid <= 0:
        return False
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    except PermissionError:
        pass
    return True


def unused_x11_display():
    """A display where no X server listens or is starting. A socket file left
    behind by an X server that was killed outright does not count: a machine
    collects many of them, and a connection there is refused all the same."""
    for n in range(90, 200):
        path = f"/tmp/.X11-unix/X{n}"
        if not listening("\0" + path) and not listening(path) and not server_starting(n):
            return f":{n}"
    raise RuntimeError("no unused X display number")


def environment(**variables):
    """The session's environment without any display variable, plus these
    (a value of None leaves the variable unset)."""
    env = {k: v for k, v in os.environ.items() if k not in DISPLAY_VARIABLES}
    env.update({k: v for k, v in variables.items() if v is not None})
    return env


class Program:
    """The binary started with exactly the given environment."""

    def __init__(self, env):
        self.output_file = tempfile.TemporaryFile(prefix="velmora-platform-")
        self.process = subprocess.Popen([desktop.binary()], env=env, stdin=subprocess.DEVNULL,
                                        stdout=self.output_file, stderr=subprocess.STDOUT)
        self.pid = self.process.pid

    def output(self):
        self.output_file.seek(0)
        return self.output_file.read().decode("utf-8", "replace")

    def platform_plugins(self):
        """The Qt platform plugins that the process has loaded: mapped with
        their code executable. Qt also maps every plugin in the folder for a
        moment, read only, to read its metadata."""
        try:
            with open(f"/proc/{self.pid}/maps") as maps:
                return {os.path.basename(line.split()[-1]) for line in maps
                        if "/platforms/" in line and "x" in line.split()[1]}
        except OSError:
            return set()

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.output_file.close()


class Weston:
    """A headless Wayland compositor with a socket of its own."""

    def __init__(self):
        self.runtime_dir = os.environ["XDG_RUNTIME_DIR"]
        self.socket = f"velmora-test-{os.getpid()}"
        self.log = tempfile.TemporaryFile(prefix="velmora-weston-")
        # No X server for it to use: the headless back end needs none.
        env = environment(XDG_RUNTIME_DIR=self.runtime_dir)
        self.process = subprocess.Popen(
            ["weston", "--backend=headless-backend.so", "--shell=kiosk-shell.so",
             "--no-config", "--idle-time=0", f"--socket={self.socket}"],
            env=env, stdin=subprocess.DEVNULL, stdout=self.log, stderr=subprocess.STDOUT)
        path = os.path.join(self.runtime_dir, self.socket)
        desktop.wait_until(lambda: self.process.poll() is None and os.path.exists(path), 20,
                           message="Weston's socket")

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.log.close()


@unittest.skipUnless(shutil.which("weston"), "weston is not installed")
class PlatformTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.weston = Weston()
        cls.x11 = os.environ["DISPLAY"]

    @classmethod
    def tearDownClass(cls):
        cls.weston.stop()

    def start(self, **variables):
        program = Program(environment(**variables))
        self.addCleanup(program.kill)
        return program

    def wait_for_plugin(self, program):
        return desktop.wait_until(program.platform_plugins, 15,
                                  message="a platform plugin to be loaded")

    def assert_runs_quietly_and_ends_cleanly(self, program):
        # Running a while after the platform came up: it did connect.
        time.sleep(1)
        self.assertIsNone(program.process.poll(), program.output())
        program.process.send_signal(signal.SIGTERM)
        self.assertEqual(program.process.wait(10), 0, program.output())
        ours = [line for line in program.output().splitlines() if line.startswith("velmora")]
        self.assertEqual(ours, [], "no message of the program's own")

    def test_x11AndWaylandBoth_runsOnX11_atTheDesignPlace(self):
        # A Wayland session says so in XDG_SESSION_TYPE, which by itself
        # would take Qt to Wayland. Also for an X11 session alone.
        sessions = [("wayland", self.weston.socket), ("x11", None)]
        for session, wayland in sessions:
            with self.subTest(session=session):
                program = self.start(DISPLAY=self.x11, WAYLAND_DISPLAY=wayland,
                                     XDG_SESSION_TYPE=session)
                self.assertEqual(self.wait_for_plugin(program), {"libqxcb.so"})

                def main_window():
                    return next((w for w in desktop.client_list()
                                 if desktop.window_pid(w) == program.pid
                                 and desktop.geometry(w) == DESIGN_GEOMETRY), None)
                desktop.wait_until(main_window, 15, message="the main window at its place")
                self.assert_runs_quietly_and_ends_cleanly(program)

    def test_waylandAlone_runsOnWayland(self):
        for session in ("wayland", None):
            with self.subTest(XDG_SESSION_TYPE=session):
                program = self.start(WAYLAND_DISPLAY=self.weston.socket, XDG_SESSION_TYPE=session)
                self.assertEqual(self.wait_for_plugin(program), {"libqwayland-generic.so"})
                self.assert_runs_quietly_and_ends_cleanly(program)

    def test_waylandAlone_startedAgain_handsOverToTheRunningProgram(self):
        running = self.start(WAYLAND_DISPLAY=self.weston.socket)
        self.assertEqual(self.wait_for_plugin(running), {"libqwayland-generic.so"})
        again = self.start(WAYLAND_DISPLAY=self.weston.socket,
                           XDG_ACTIVATION_TOKEN="velmora-test-token")
        self.assertEqual(again.process.wait(20), 0, again.output())
        self.assertEqual(again.output(), "")
        self.assert_runs_quietly_and_ends_cleanly(running)

    def test_staleDisplayBesideWayland_runsOnWayland(self):
        program = self.start(DISPLAY=unused_x11_display(), WAYLAND_DISPLAY=self.weston.socket)
        self.assertEqual(self.wait_for_plugin(program), {"libqwayland-generic.so"})
        self.assert_runs_quietly_and_ends_cleanly(program)

    def test_usersPlatform_wins(self):
        cases = [("wayland", "libqwayland-generic.so"), ("offscreen", "libqoffscreen.so")]
        for platform, plugin in cases:
            with self.subTest(QT_QPA_PLATFORM=platform):
                program = self.start(DISPLAY=self.x11, WAYLAND_DISPLAY=self.weston.socket,
                                     QT_QPA_PLATFORM=platform)
                self.assertEqual(self.wait_for_plugin(program), {plugin})
                self.assert_runs_quietly_and_ends_cleanly(program)


class NoDisplayTest(unittest.TestCase):
    """Without a display the program says so in one line and ends at once
    with a non-zero code: no crash, no core dump, no hang."""

    CASES = [
        # (case, variables, words the line must hold)
        ("no display variable at all", {}, ["DISPLAY", "WAYLAND_DISPLAY"]),
        ("empty display variables", {"DISPLAY": "", "WAYLAND_DISPLAY": ""}, ["DISPLAY"]),
        ("X server not there", {"DISPLAY": "@unused"}, ["X display", "@unused"]),
        ("compositor not there", {"WAYLAND_DISPLAY": "velmora-no-such-compositor"},
         ["Wayland display", "velmora-no-such-compositor"]),
        ("user's xcb without DISPLAY", {"QT_QPA_PLATFORM": "xcb"}, ["DISPLAY is not set"]),
        ("user's xcb, X server not there", {"QT_QPA_PLATFORM": "xcb", "DISPLAY": "@unused"},
         ["@unused"]),
        ("user's wayland, compositor not there",
         {"QT_QPA_PLATFORM": "wayland", "WAYLAND_DISPLAY": "velmora-no-such-compositor"},
         ["velmora-no-such-compositor"]),
        ("user's platform that Qt cannot start", {"QT_QPA_PLATFORM": "velmora-no-such-platform"},
         ["velmora-no-such-platform"]),
    ]

    def test_noDisplay_oneLineOnStandardError_nonZeroExit(self):
        unused = unused_x11_display()
        for case, variables, words in self.CASES:
            variables = {k: v.replace("@unused", unused) for k, v in variables.items()}
            words = [w.replace("@unused", unused) for w in words]
            with self.subTest(case=case):
                started = time.monotonic()
                result = subprocess.run([desktop.binary()], env=environment(**variables),
                                        stdin=subprocess.DEVNULL, capture_output=True,
                                        timeout=20)
                elapsed = time.monotonic() - started
                stderr = result.stderr.decode("utf-8", "replace")
                # A negative code is a signal (abort() gives -6): a crash.
                self.assertGreater(result.returncode, 0, stderr)
                self.assertLess(elapsed, 5, "ends at once")
                self.assertEqual(result.stdout, b"")
                ours = [line for line in stderr.splitlines() if line.startswith("velmora:")]
                self.assertEqual(len(ours), 1, stderr)
                for word in words:
                    self.assertIn(word, ours[0])
                if case != "user's platform that Qt cannot start":
                    # Only a platform that Qt itself failed to start has Qt's
                    # own words before ours.
                    self.assertEqual(stderr, ours[0] + "\n")


if __name__ == "__main__":
    unittest.main(verbosity=2)
