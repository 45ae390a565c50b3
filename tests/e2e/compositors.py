"""Headless Wayland compositors for end-to-end tests: sway (with or without
its X server, Xwayland) and weston (likewise), each in private folders with
sockets and display numbers of its own, stopped with everything started for
it.

sway refuses to run as root: when the tests run as root, the whole sway
session (its bus, sway, the panel, the program and the screenshots) runs as
the unprivileged user "nobody", with the program installed into the
session's folder, which that user can read. Its headless seat has no
pointer: a virtual pointer (virtual_pointer.py) moves and clicks. weston's headless seat has
none either and offers no way to make one; there the program is driven
through the accessibility bus of the X desktop the tests run in.

    with SwaySession(xwayland=True) as sway:
        app = sway.start_velmora()
        sway.wait_for_windows(app, 1)
        sway.pointer.glide(400, 300)
"""

import glob
import json
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time

import desktop
from virtual_pointer import VirtualPointer

Geometry = desktop.Geometry

WIDTH, HEIGHT = 1280, 1024
UNPRIVILEGED = 65534  # "nobody", whose uid and gid Debian fixes

# Variables of the desktop the tests run in that must not reach a program in
# another session, where they would name that desktop's displays and folders.
SESSION_VARIABLES = ("DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR", "XDG_SESSION_TYPE",
                     "QT_QPA_PLATFORM", "DBUS_SESSION_BUS_ADDRESS", "XDG_CACHE_HOME",
                     "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "HOME", "XAUTHORITY")


def _stop(process, timeout=10):
    if process is None or process.poll() is not None:
        return
    process.terminate()
    try:
        process.wait(timeout)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def _kill_pid(pid, timeout=5):
    try:
        os.kill(pid, signal.SIGTERM)
    except ProcessLookupError:
        return
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        try:
            os.kill(pid, 0)
        except ProcessLookupError:
            return
        time.sleep(0.05)
    try:
        os.kill(pid, signal.SIGKILL)
    except ProcessLookupError:
        pass


def _ppm(path):
    """(width, height, RGB bytes) of a picture file."""
    data = subprocess.run(["convert", path, "-depth", "8", "ppm:-"], check=True,
                          capture_output=True, timeout=60).stdout
    match = re.match(rb"P6\s+(\d+)\s+(\d+)\s+255\s", data)
    width, height = int(match.group(1)), int(match.group(2))
    return width, height, data[match.end():]


def outlined_boxes(path, width, height, inside=b"\xff\xff\xff"):
    """The places in a screenshot where a box of exactly width x height shows
    whole: an outline of one colour on all four sides, with the colour
    `inside` (white: a text box's background) just within its top-left
    corner. A box that something covers, even in part, is not found."""
    image_width, image_height, rgb = _ppm(path)
    stride = 3 * image_width

    def pixel(x, y):
        at = y * stride + 3 * x
        return rgb[at:at + 3]

    found = []
    for y in range(image_height - height + 1):
        x = 0
        while x <= image_width - width:
            colour = pixel(x, y)
            end = x + 1
            while end < image_width and pixel(end, y) == colour:
                end += 1
            if end - x == width and colour != inside and pixel(x + 1, y + 1) == inside:
                bottom = y + height - 1
                if (rgb[bottom * stride + 3 * x:bottom * stride + 3 * end] == colour * width
                        and all(pixel(x, row) == colour and pixel(end - 1, row) == colour
                                for row in range(y, y + height))):
                    found.append(Geometry(x, y, width, height))
            x = end
    return found


class SwaySession:
    """sway with its headless back end and one 1280 x 1024 output, with or
    without Xwayland, optionally with waybar as its panel and tray."""

    def __init__(self, xwayland, panel=False):
        self.xwayland = xwayland
        self.folder = tempfile.mkdtemp(prefix="velmora-sway-")
        os.chmod(self.folder, 0o755)
        self.home = os.path.join(self.folder, "home")
        self.runtime_dir = os.path.join(self.folder, "runtime")
        self.sway = self.panel = self.pointer = None
        self.bus_pid = None
        self.display = None
        self.program = None
        try:
            if self.as_root():
                self.program = self._install_program()
            self._start(panel)
        except BaseException:
            self.stop()
            raise

    # -- the session's user

    @staticmethod
    def as_root():
        return os.geteuid() == 0

    def as_user(self, args):
        """The command run as the session's user."""
        if not self.as_root():
            return list(args)
        return ["setpriv", f"--reuid={UNPRIVILEGED}", f"--regid={UNPRIVILEGED}",
                "--clear-groups", *args]

    def _install_program(self):
        """The program installed into the session's folder, which its user
        can read: the build tree may lie in a folder that only its owner may
        enter (a clone made in a mktemp -d folder, say), where the session's
        user could not even start it."""
        prefix = os.path.join(self.folder, "program")
        result = subprocess.run(["cmake", "--install", desktop.build_folder(), "--prefix", prefix],
                                capture_output=True, text=True, timeout=120)
        if result.returncode != 0:
            raise RuntimeError(f"installing the program for the sway session's user failed:\n"
                               f"{result.stdout}{result.stderr}")
        program = os.path.join(prefix, "bin", os.path.basename(desktop.binary()))
        check = subprocess.run(self.as_user(["test", "-x", program]), timeout=10)
        if check.returncode != 0:
            raise RuntimeError(f"the sway session's user (uid {UNPRIVILEGED}) cannot run "
                               f"{program}: a folder above it is closed to that user")
        return program

    def _own(self, path):
        if self.as_root():
            os.chown(path, UNPRIVILEGED, UNPRIVILEGED)

    def environment(self):
        """What a program of the session sees: its folders, its bus, its
        compositor and, with Xwayland, its X display; nothing of the desktop
        the tests run in."""
        env = {k: v for k, v in os.environ.items() if k not in SESSION_VARIABLES}
        env.update({
            "HOME": self.home,
            "XDG_RUNTIME_DIR": self.runtime_dir,
            "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
            "XDG_CACHE_HOME": os.path.join(self.home, ".cache"),
            "XDG_DATA_HOME": os.path.join(self.home, ".local", "share"),
            "XDG_STATE_HOME": os.path.join(self.home, ".local", "state"),
            "XDG_SESSION_TYPE": "wayland",
        })
        if self.bus_address:
            env["DBUS_SESSION_BUS_ADDRESS"] = self.bus_address
        if self.socket:
            env["WAYLAND_DISPLAY"] = os.path.basename(self.socket)
        if self.display:
            env["DISPLAY"] = self.display
        return env

    # -- start and stop

    def _start(self, panel):
        self.bus_address = self.socket = None
        for folder in (self.home, self.runtime_dir):
            os.mkdir(folder, 0o700)
            self._own(folder)
        config = os.path.join(self.folder, "config")
        display_file = os.path.join(self.home, "display")
        with open(config, "w") as f:
            f.write(f"output HEADLESS-1 resolution {WIDTH}x{HEIGHT} position 0 0\n")
            if self.xwayland:
                # sway picks the X display number itself and tells only the
                # programs it starts.
                f.write("xwayland enable\n")
                f.write(f"exec printenv DISPLAY > {display_file}\n")
            else:
                f.write("xwayland disable\n")
        os.chmod(config, 0o644)

        # The session's own bus: the tray's and the program's.
        bus = subprocess.run(
            self.as_user(["dbus-daemon", "--session", "--fork", "--print-address=1",
                          "--print-pid=1"]),
            env=self.environment(), capture_output=True, text=True, timeout=30, check=True)
        for line in bus.stdout.split():
            if line.isdigit():
                self.bus_pid = int(line)
            else:
                self.bus_address = line

        env = self.environment()
        env.update(WLR_BACKENDS="headless", WLR_LIBINPUT_NO_DEVICES="1", WLR_RENDERER="pixman")
        self.log = open(os.path.join(self.folder, "sway.log"), "w+")
        self.sway = subprocess.Popen(self.as_user(["sway", "-c", config]), env=env,
                                     stdin=subprocess.DEVNULL, stdout=self.log,
                                     stderr=subprocess.STDOUT, cwd=self.home)

        def ready():
            if self.sway.poll() is not None:
                raise RuntimeError(f"sway ended: {self.sway_log()}")
            sockets = [p for p in glob.glob(os.path.join(self.runtime_dir, "wayland-*"))
                       if not p.endswith(".lock")]
            ipc = glob.glob(os.path.join(self.runtime_dir, "sway-ipc.*.sock"))
            if self.xwayland and not (os.path.exists(display_file)
                                      and os.path.getsize(display_file) > 0):
                return None
            return sockets and ipc and (sockets[0], ipc[0])
        self.socket, self.ipc = desktop.wait_until(ready, 30, message="sway to start")
        if self.xwayland:
            with open(display_file) as f:
                self.display = f.read().strip()
        self.pointer = VirtualPointer(self.socket, WIDTH, HEIGHT)
        if panel:
            self._start_panel()

    def _start_panel(self):
        config = os.path.join(self.folder, "waybar.json")
        with open(config, "w") as f:
            json.dump({"layer": "top", "position": "top", "height": 26,
                       "modules-left": [], "modules-center": [], "modules-right": ["tray"]}, f)
        os.chmod(config, 0o644)
        self.panel_log = open(os.path.join(self.folder, "waybar.log"), "w+")
        self.panel = subprocess.Popen(self.as_user(["waybar", "-c", config]),
                                      env=self.environment(), stdin=subprocess.DEVNULL,
                                      stdout=self.panel_log, stderr=subprocess.STDOUT,
                                      cwd=self.home)
        # The tray is there once its watcher has taken its name.
        desktop.wait_until(lambda: self.bus_name_owned("org.kde.StatusNotifierWatcher"), 30,
                           message="waybar's tray")

    def bus_name_owned(self, name):
        # The bus lets in its own user only.
        result = subprocess.run(self.as_user(
            ["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
             "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner", f"string:{name}"]),
            env=self.environment(), capture_output=True, text=True, timeout=10)
        return "boolean true" in result.stdout

    def tray_items(self):
        """The StatusNotifierItems that the panel's watcher has registered."""
        result = subprocess.run(self.as_user(
            ["dbus-send", "--session", "--print-reply", "--dest=org.kde.StatusNotifierWatcher",
             "/StatusNotifierWatcher", "org.freedesktop.DBus.Properties.Get",
             "string:org.kde.StatusNotifierWatcher",
             "string:RegisteredStatusNotifierItems"]),
            env=self.environment(), capture_output=True, text=True, timeout=10)
        return re.findall(r'string "([^"]+)"', result.stdout)

    def sway_log(self):
        self.log.flush()
        self.log.seek(0)
        return self.log.read()[-3000:]

    def stop(self):
        if self.pointer:
            self.pointer.close()
        _stop(self.panel)
        # sway stops the X server it started.
        _stop(self.sway)
        if self.bus_pid:
            _kill_pid(self.bus_pid)
        for log in (getattr(self, "log", None), getattr(self, "panel_log", None)):
            if log:
                log.close()
        shutil.rmtree(self.folder, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()
        return False

    # -- programs and windows

    def start_velmora(self, **kwargs):
        """The program as the session's user, in the session only."""
        return desktop.start_velmora(env=self.environment(), clean_env=True,
                                     wrapper=self.as_user([]), program=self.program, **kwargs)

    def tree(self):
        result = subprocess.run(["swaymsg", "-s", self.ipc, "-r", "-t", "get_tree"],
                                capture_output=True, text=True, timeout=10, check=True)
        return json.loads(result.stdout)

    def windows(self, pid):
        """The process's windows as sway holds them, bottom to top: each a
        dict of sway's with "floating" added."""
        found = []

        def walk(node, floating):
            if node.get("pid") == pid and node.get("type") in ("con", "floating_con"):
                found.append(dict(node, floating=floating))
            for child in node.get("nodes", []):
                walk(child, floating)
            for child in node.get("floating_nodes", []):
                walk(child, True)
        walk(self.tree(), False)
        return found

    def wait_for_windows(self, app, count, timeout=20):
        """The program's windows once there are count of them; fails at once
        when the program has ended, with what it said."""
        ended = object()

        def windows():
            if not app.running():
                return ended
            found = self.windows(app.pid)
            return found if len(found) == count else None
        found = desktop.wait_until(windows, timeout,
                                   message=f"{count} window(s) of pid {app.pid} in sway")
        if found is ended:
            raise desktop.WaitTimeout(f"velmora (pid {app.pid}) ended with exit code "
                                      f"{app.process.returncode} before {count} window(s) "
                                      f"showed in sway; its output:\n{app.output()}")
        return found

    def screenshot(self, path):
        """A PNG of the output, as the session's user takes it."""
        shot = os.path.join(self.home, "shot.png")
        subprocess.run(self.as_user(["grim", shot]), env=self.environment(), check=True,
                       timeout=60, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        shutil.copyfile(shot, path)
        return path


def rect(window):
    r = window["rect"]
    return Geometry(r["x"], r["y"], r["width"], r["height"])


class WestonSession:
    """weston with its headless back end, drawing with pixman so that
    screenshots can be taken, with or without Xwayland."""

    def __init__(self, xwayland):
        self.folder = tempfile.mkdtemp(prefix="velmora-weston-")
        self.runtime_dir = os.path.join(self.folder, "runtime")
        os.mkdir(self.runtime_dir, 0o700)
        self.socket_name = "velmora-weston"
        self.display = None
        env = {k: v for k, v in os.environ.items() if k not in SESSION_VARIABLES}
        env.update(XDG_RUNTIME_DIR=self.runtime_dir, HOME=self.folder)
        self.log = open(os.path.join(self.folder, "weston.log"), "w+")
        # --debug offers the screenshot protocol.
        args = ["weston", "--backend=headless-backend.so", "--use-pixman",
                f"--width={WIDTH}", f"--height={HEIGHT}", f"--socket={self.socket_name}",
                "--idle-time=0", "--no-config", "--debug"]
        if xwayland:
            args.append("--xwayland")
        self.process = subprocess.Popen(args, env=env, stdin=subprocess.DEVNULL, stdout=self.log,
                                        stderr=subprocess.STDOUT, cwd=self.folder)
        try:
            desktop.wait_until(lambda: self._alive() and os.path.exists(
                os.path.join(self.runtime_dir, self.socket_name)), 30, message="weston's socket")
            if xwayland:
                self.display = desktop.wait_until(self._x_display, 30,
                                                  message="weston's X display")
        except BaseException:
            self.stop()
            raise

    def _alive(self):
        if self.process.poll() is not None:
            raise RuntimeError(f"weston ended: {self.weston_log()}")
        return True

    def _x_display(self):
        self._alive()
        match = re.search(r"xserver listening on display (:\d+)", self.weston_log())
        return match and match.group(1)

    def weston_log(self):
        self.log.flush()
        self.log.seek(0)
        return self.log.read()

    def environment(self):
        """The tests' desktop (its buses: the accessibility bus drives the
        program here) with weston's displays in place of its own."""
        env = {k: v for k, v in os.environ.items()
               if k not in ("DISPLAY", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE", "QT_QPA_PLATFORM")}
        env.update(XDG_RUNTIME_DIR=self.runtime_dir, WAYLAND_DISPLAY=self.socket_name,
                   XDG_SESSION_TYPE="wayland")
        if self.display:
            env["DISPLAY"] = self.display
        return env

    def start_velmora(self, **kwargs):
        return desktop.start_velmora(env=self.environment(), clean_env=True, **kwargs)

    def screenshot(self, path):
        shots = os.path.join(self.folder, "shots")
        os.makedirs(shots, exist_ok=True)
        for old in glob.glob(os.path.join(shots, "*.png")):
            os.remove(old)
        subprocess.run(["weston-screenshooter"], env=self.environment(), cwd=shots, check=True,
                       timeout=60, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        shutil.copyfile(glob.glob(os.path.join(shots, "*.png"))[0], path)
        return path

    def stop(self):
        _stop(self.process)
        self.log.close()
        shutil.rmtree(self.folder, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()
        return False
