"""Helpers for end-to-end tests that drive the real velmora binary in an X desktop.

Run the tests with /usr/bin/python3 inside scripts/desktop-session.sh, which
provides DISPLAY, a private session bus, the accessibility bus, openbox and
tint2. The binary comes from the environment variable VELMORA_BINARY.

Everything here looks at the program from the outside, as a person or a screen
reader would: X window properties, xdotool input, the clipboard, the AT-SPI
tree and screenshots.

    app = desktop.start_velmora()
    win = desktop.find_window(name="^Velmora$", pid=app.pid, visible=True)
    desktop.geometry(win)          # Geometry(x=353, y=190, width=523, height=266)
    desktop.close_window(win)      # as the window manager's close command does
    app.wait()                     # exit code
"""

import atexit
import collections
import os
import re
import select
import shutil
import signal
import subprocess
import tempfile
import threading
import time
import warnings

from Xlib import X, Xatom, display as xdisplay, error as xerror, protocol

__all__ = [
    "Geometry", "MAIN_WINDOW", "CLIENT", "Velmora", "MapWatcher", "WaitTimeout",
    "binary", "build_folder", "bare_label_program", "build_setting", "start_velmora", "wait_until",
    "find_windows", "find_window", "shown_windows", "geometry", "map_state", "is_viewable",
    "frame", "wm_name", "wm_class", "net_wm_state", "net_wm_icon_sizes", "client_list",
    "taskbar_windows", "work_area",
    "window_pid", "active_window", "activate_window", "close_window",
    "click", "double_click", "mouse_down", "mouse_up", "mouse_move",
    "type_text", "key", "paste_text", "set_clipboard", "clipboard",
    "Role", "accessible_app", "find_accessible", "find_accessibles", "accessible_text",
    "accessible_extents", "accessible_states", "accessible_relations", "accessible_actions",
    "do_accessible_action", "attribute_runs",
    "dump_accessible", "AccessibleEvent", "AccessibleEvents",
    "pixels", "pixel", "screenshot",
]

Geometry = collections.namedtuple("Geometry", "x y width height")

# The main window as designed: its outer box (the skin's frame included) at
# the design place, and the client area inside the frame that the layout's
# places are relative to.
MAIN_WINDOW = Geometry(353, 190, 523, 266)
CLIENT = Geometry(360, 217, 509, 232)

FAKETIME_LIBRARY = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1"


class WaitTimeout(AssertionError):
    """A condition was not met in time. An AssertionError, so unittest reports
    it as a failed check rather than as an error in the test code."""


def end_process(process, timeout=10.0):
    """Asks a subprocess.Popen to end (SIGTERM) and waits; kills it when it
    has not ended within timeout."""
    if process.poll() is None:
        process.send_signal(signal.SIGTERM)
    try:
        process.wait(timeout)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def wait_until(predicate, timeout=10.0, interval=0.05, message=None):
    """Calls predicate until it returns a true value and returns that value.

    Raises WaitTimeout (with message, or the predicate's name) when the
    timeout passes. Exceptions from the predicate count as "not yet" until the
    timeout, and the last one is named in the failure."""
    deadline = time.monotonic() + timeout
    last_error = None
    while True:
        try:
            value = predicate()
            if value:
                return value
            last_error = None
        except Exception as e:  # noqa: BLE001 - any failure means "not yet"
            last_error = e
        if time.monotonic() >= deadline:
            what = message or getattr(predicate, "__name__", "condition")
            detail = f" (last error: {last_error!r})" if last_error else ""
            raise WaitTimeout(f"timed out after {timeout:g} s waiting for {what}{detail}")
        time.sleep(interval)


# --------------------------------------------------------------------------
# The program


def binary():
    path = os.environ.get("VELMORA_BINARY")
    if not path:
        raise RuntimeError("VELMORA_BINARY is not set (run the test through ctest, "
                           "or export it to build-dir/app/velmora)")
    return path


def build_folder():
    """The build tree the binary comes from: the folder above it that holds
    a CMakeCache.txt."""
    folder = os.path.dirname(os.path.abspath(binary()))
    while not os.path.isfile(os.path.join(folder, "CMakeCache.txt")):
        parent = os.path.dirname(folder)
        if parent == folder:
            raise RuntimeError(f"{binary()} is not in a build tree (no CMakeCache.txt above it)")
        folder = parent
    return folder


def bare_label_program():
    """The benchmarks' floor built beside the binary: a bare Qt window that
    repaints one label once a second."""
    return os.path.join(build_folder(), "bench", "bench-bare-label")


def build_setting(name):
    """A setting of the build the binary comes from, as that build's
    CMakeCache.txt holds it (say VELMORA_HOME_PAGE_URL, the home-page address
    the program opens)."""
    folder = build_folder()
    with open(os.path.join(folder, "CMakeCache.txt"), encoding="utf-8") as cache:
        for line in cache:
            match = re.match(rf"{re.escape(name)}(:[A-Z]+)?=(.*)$", line.rstrip("\n"))
            if match:
                return match.group(2)
    raise KeyError(f"{name} is not in {folder}/CMakeCache.txt")


_started = []


class Velmora:
    """A running velmora process. Use start_velmora() to make one."""

    def __init__(self, args=(), env=None, faketime=None, accessibility=False, cwd=None,
                 wrapper=(), clean_env=False, program=None):
        program = program or binary()
        environment = dict(env) if clean_env else dict(os.environ)
        environment.pop("QT_QPA_PLATFORM", None)
        if accessibility:
            environment["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
        clock = {}
        if faketime:
            # The library instead of the faketime command: that command forks
            # and waits, so its pid would not be the program's, and signals
            # and exit codes would pass through a middleman.
            setting = faketime
            if re.match(r"^\d{4}-\d\d-\d\d", setting):
                setting = "@" + setting  # like the faketime command: start there and run on
            preload = environment.get("LD_PRELOAD")
            clock["LD_PRELOAD"] = FAKETIME_LIBRARY + (":" + preload if preload else "")
            clock["FAKETIME"] = setting
            clock["FAKETIME_DONT_FAKE_MONOTONIC"] = environment.get(
                "FAKETIME_DONT_FAKE_MONOTONIC", "0")
            clock["FAKETIME_NO_CACHE"] = environment.get("FAKETIME_NO_CACHE", "1")
        if wrapper and clock:
            # Into the program alone: loaded into a wrapper that changes the
            # user (setpriv), the library would share its clock with the
            # program through memory that the new user may not open.
            self.args = [*wrapper, "env", *(f"{k}={v}" for k, v in clock.items()), program,
                         *args]
        else:
            environment.update(clock)
            self.args = [*wrapper, program, *args]
        if env and not clean_env:
            environment.update(env)
        self._log = tempfile.TemporaryFile(prefix="velmora-e2e-")
        self._output = ""
        self.started_at = time.time()
        self.process = subprocess.Popen(self.args, env=environment, cwd=cwd,
                                        stdin=subprocess.DEVNULL,
                                        stdout=self._log, stderr=subprocess.STDOUT)
        self.pid = self.process.pid
        _started.append(self)

    def running(self):
        return self.process.poll() is None

    def wait(self, timeout=10.0):
        """Waits for the process to end by itself and returns its exit code
        (negative: killed by that signal). Kills it and raises WaitTimeout
        when it does not end in time."""
        try:
            code = self.process.wait(timeout=timeout)
            self._close_log()
            return code
        except subprocess.TimeoutExpired:
            self.kill()
            raise WaitTimeout(f"velmora (pid {self.pid}) did not end within {timeout:g} s; "
                               f"killed. Output:\n{self.output()}") from None

    def send_signal(self, signum):
        if self.running():
            self.process.send_signal(signum)

    def stop(self, signum=signal.SIGTERM, timeout=10.0):
        """Sends signum (SIGTERM by default) and returns the exit code."""
        self.send_signal(signum)
        return self.wait(timeout)

    def kill(self):
        if self.running():
            self.process.kill()
            self.process.wait()
        self._close_log()

    def output(self):
        """What the program wrote to stdout and stderr so far."""
        if self._log is None:
            return self._output
        self._log.flush()
        self._log.seek(0)
        return self._log.read().decode("utf-8", "replace")

    def _close_log(self):
        if self._log is not None and not self.running():
            self._output = self.output()
            self._log.close()
            self._log = None

    def windows(self, **criteria):
        return find_windows(pid=self.pid, **criteria)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.kill()
        return False


def start_velmora(args=(), env=None, faketime=None, accessibility=False, cwd=None, wrapper=(),
                  clean_env=False, program=None):
    """Starts the binary from VELMORA_BINARY, or program (a copy installed
    elsewhere).

    args: command-line arguments; env: extra environment variables (with
    clean_env, the whole environment); wrapper: a command that runs the binary
    in its own process (setpriv, which keeps the pid);
    faketime: a libfaketime time setting, e.g. "2024-01-01 23:59:58" (start the
    clock there and let it run, like the faketime command), or
    "@2024-01-01 08:59:57 x10" (ten times faster);
    accessibility: expose the accessible tree (QT_LINUX_ACCESSIBILITY_ALWAYS_ON).
    The process is killed when the test process ends, should a test forget."""
    return Velmora(args=args, env=env, faketime=faketime, accessibility=accessibility, cwd=cwd,
                   wrapper=wrapper, clean_env=clean_env, program=program)


@atexit.register
def _kill_leftovers():
    for app in _started:
        app.kill()
    _stop_clipboard_owner()
    global _display
    if _display is not None:
        _display.close()
        _display = None


# --------------------------------------------------------------------------
# Windows and their properties (python3-xlib)

_display = None


def _dpy():
    global _display
    if _display is None:
        _display = xdisplay.Display()
    return _display


def _window(wid):
    return _dpy().create_resource_object("window", int(wid))


def _atom(name):
    return _dpy().intern_atom(name)


def _atom_name(atom):
    return _dpy().get_atom_name(atom)


def _property(wid, name, type_=X.AnyPropertyType):
    try:
        prop = _window(wid).get_full_property(_atom(name), type_)
    except xerror.BadWindow:
        return None
    return prop.value if prop is not None else None


def _text(value):
    if value is None:
        return None
    if isinstance(value, bytes):
        return value.decode("utf-8", "replace")
    return value


def wm_name(wid):
    """The window's title: _NET_WM_NAME (UTF-8), else WM_NAME."""
    name = _property(wid, "_NET_WM_NAME", _atom("UTF8_STRING"))
    if name is None:
        name = _property(wid, "WM_NAME")
    return _text(name)


def wm_class(wid):
    """(instance, class) from WM_CLASS, or None."""
    value = _property(wid, "WM_CLASS", Xatom.STRING)
    if value is None:
        return None
    parts = _text(value).split("\0")
    return (parts[0], parts[1] if len(parts) > 1 else "")


def window_pid(wid):
    value = _property(wid, "_NET_WM_PID", Xatom.CARDINAL)
    return int(value[0]) if value is not None and len(value) else None


def net_wm_state(wid):
    """The set of atom names in _NET_WM_STATE, e.g. {"_NET_WM_STATE_SKIP_TASKBAR"}."""
    value = _property(wid, "_NET_WM_STATE", Xatom.ATOM)
    return {_atom_name(a) for a in value} if value is not None else set()


def net_wm_icon_sizes(wid):
    """The (width, height) of each image in the window's _NET_WM_ICON, as a
    window manager or taskbar reads them."""
    value = _property(wid, "_NET_WM_ICON", Xatom.CARDINAL)
    sizes, i = [], 0
    while value is not None and i + 2 <= len(value):
        width, height = int(value[i]), int(value[i + 1])
        sizes.append((width, height))
        i += 2 + width * height
    return sizes


def client_list():
    """The root's _NET_CLIENT_LIST: the windows the window manager manages."""
    value = _property(_dpy().screen().root.id, "_NET_CLIENT_LIST", Xatom.WINDOW)
    return [int(w) for w in value] if value is not None else []


def taskbar_windows(pid=None):
    """The managed windows that a taskbar shows (no _NET_WM_STATE_SKIP_TASKBAR),
    optionally only those of one process."""
    return [w for w in client_list()
            if "_NET_WM_STATE_SKIP_TASKBAR" not in net_wm_state(w)
            and (pid is None or window_pid(w) == pid)]


def work_area():
    """The desktop's work area as the window manager publishes it
    (_NET_WORKAREA of the first desktop)."""
    value = _property(_dpy().screen().root.id, "_NET_WORKAREA", Xatom.CARDINAL)
    return Geometry(*[int(v) for v in value[:4]]) if value is not None else None


def active_window():
    value = _property(_dpy().screen().root.id, "_NET_ACTIVE_WINDOW", Xatom.WINDOW)
    return int(value[0]) if value is not None and len(value) and value[0] else None


def shown_and_active(wid):
    """The window is on screen and the active one. The window manager may go
    on naming a window active for a moment after it was hidden, and a hidden
    window's place reads as the top-left corner: the active window alone does
    not say that a hidden window is back."""
    return is_viewable(wid) and active_window() == wid


def _all_windows():
    root = _dpy().screen().root
    stack = [root]
    while stack:
        w = stack.pop()
        try:
            children = w.query_tree().children
        except xerror.BadWindow:
            continue
        for child in children:
            yield child.id
            stack.append(child)


def map_state(wid):
    """"IsViewable", "IsUnviewable" or "IsUnMapped" (as xwininfo says), or None
    when the window no longer exists."""
    try:
        state = _window(wid).get_attributes().map_state
    except xerror.BadWindow:
        return None
    return {X.IsViewable: "IsViewable", X.IsUnviewable: "IsUnviewable",
            X.IsUnmapped: "IsUnMapped"}[state]


def is_viewable(wid):
    return map_state(wid) == "IsViewable"


def find_windows(name=None, class_=None, pid=None, visible=None):
    """Ids of the windows whose title matches the regular expression name and
    whose WM_CLASS instance or class matches class_ (case-insensitive), of
    process pid, and (visible True/False) viewable or not. None means any."""
    result = []
    for wid in _all_windows():
        if name is not None:
            title = wm_name(wid)
            if title is None or not re.search(name, title):
                continue
        if class_ is not None:
            cls = wm_class(wid)
            if cls is None or not any(re.search(class_, c, re.I) for c in cls):
                continue
        if pid is not None and window_pid(wid) != pid:
            continue
        if visible is not None and is_viewable(wid) != visible:
            continue
        result.append(wid)
    return result


def shown_windows(pid):
    """The process's windows that a person sees on the screen as windows of
    their own: viewable, and not embedded in another program's window (as a
    tray icon is in the panel's)."""
    result = []
    for wid in find_windows(pid=pid, visible=True):
        outer = frame(wid)
        if outer is not None and (outer == wid or window_pid(outer) in (None, pid)) \
                and not docked(wid):
            result.append(wid)
    return result


def docked(wid):
    """Whether the window sits inside another program's window, as a tray
    icon sits in the panel's. The window manager marks each window it
    manages with WM_STATE; a tray never does, whether it is a managed panel's
    or drawn by the window manager itself (IceWM's), which no client list
    names."""
    root = _dpy().screen().root.id
    clients = set(client_list())
    w = _window(wid)
    try:
        managed = w.get_full_property(_atom("WM_STATE"), X.AnyPropertyType) is not None
    except xerror.XError:
        return False  # the window is gone
    while True:
        try:
            parent = w.query_tree().parent
        except xerror.XError:
            return False
        if parent is None or parent.id == root:
            return False
        if parent.id in clients or not managed:
            return True
        w = parent


def find_window(name=None, class_=None, pid=None, visible=None, timeout=10.0):
    """Waits until exactly one window matches (see find_windows) and returns it.
    A window docked in another program's (a tray icon) does not count."""
    def one():
        found = [w for w in find_windows(name=name, class_=class_, pid=pid, visible=visible)
                 if not docked(w)]
        return found[0] if len(found) == 1 else None
    return wait_until(one, timeout,
                      message=f"one window with name={name!r} class={class_!r} "
                              f"pid={pid} visible={visible}")


def geometry(wid):
    """Absolute place and size of the window's own area (the client, without
    the window manager's frame), like xwininfo's "Absolute upper-left".
    None when the window no longer exists."""
    w = _window(wid)
    try:
        g = w.get_geometry()
        origin = _dpy().screen().root.translate_coords(w, 0, 0)
    except xerror.XError:
        return None  # the window is gone
    return Geometry(int(origin.x), int(origin.y), int(g.width), int(g.height))


def frame(wid):
    """The window manager's frame around the window: its ancestor that is a
    child of the root (the window itself when it has no frame). None when
    the window is gone."""
    d = _dpy()
    root = d.screen().root.id
    w = _window(wid)
    while True:
        try:
            parent = w.query_tree().parent
        except xerror.XError:
            return None  # the window is gone
        if parent is None or parent.id == root:
            return w.id
        w = parent


def close_window(wid):
    """Asks the window manager to close the window (_NET_CLOSE_WINDOW), as its
    close button, Alt+F4 or a taskbar's close command do."""
    d = _dpy()
    root = d.screen().root
    event = protocol.event.ClientMessage(
        window=_window(wid), client_type=_atom("_NET_CLOSE_WINDOW"),
        data=(32, [X.CurrentTime, 2, 0, 0, 0]))
    root.send_event(event, event_mask=X.SubstructureRedirectMask | X.SubstructureNotifyMask)
    d.flush()


def activate_window(wid):
    """Asks the window manager to activate the window (_NET_ACTIVE_WINDOW from
    a pager or taskbar), as a click on its taskbar entry does; a minimised
    window is restored."""
    d = _dpy()
    root = d.screen().root
    event = protocol.event.ClientMessage(
        window=_window(wid), client_type=_atom("_NET_ACTIVE_WINDOW"),
        data=(32, [2, X.CurrentTime, 0, 0, 0]))
    root.send_event(event, event_mask=X.SubstructureRedirectMask | X.SubstructureNotifyMask)
    d.flush()


# --------------------------------------------------------------------------
# Acting as a person (xdotool, xclip)


def _xdotool(*args):
    subprocess.run(["xdotool", *map(str, args)], check=True, timeout=30)


def mouse_move(x, y):
    _xdotool("mousemove", x, y)


def click(x, y, button=1):
    """Moves the pointer to the screen point (x, y) and clicks."""
    _xdotool("mousemove", x, y, "click", button)


def double_click(x, y, button=1, delay_ms=80):
    _xdotool("mousemove", x, y, "click", "--repeat", 2, "--delay", delay_ms, button)


def mouse_down(x, y, button=1):
    _xdotool("mousemove", x, y, "mousedown", button)


def mouse_up(button=1):
    _xdotool("mouseup", button)


def type_text(text, delay_ms=20):
    """Types ASCII text into the focused window. (xdotool loses or misplaces
    non-ASCII characters: use paste_text for those.)"""
    if not text.isascii():
        raise ValueError("type_text types ASCII only; use paste_text")
    _xdotool("type", "--clearmodifiers", "--delay", delay_ms, "--", text)


def key(*keys):
    """Presses keys one after the other, e.g. key("ctrl+a", "Tab", "Return")."""
    _xdotool("key", "--clearmodifiers", *keys)


_clipboard_owner = None


def _stop_clipboard_owner():
    global _clipboard_owner
    if _clipboard_owner is not None:
        _clipboard_owner.terminate()
        try:
            _clipboard_owner.wait(timeout=5)
        except subprocess.TimeoutExpired:
            _clipboard_owner.kill()
        _clipboard_owner = None


def set_clipboard(text):
    """Puts text on the CLIPBOARD selection. xclip serves it in the
    foreground, so it is stopped again by the next call or at exit instead of
    lingering as a daemon."""
    global _clipboard_owner
    _stop_clipboard_owner()
    owner = subprocess.Popen(["xclip", "-quiet", "-selection", "clipboard", "-i"],
                             stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
    owner.stdin.write(text.encode("utf-8"))
    owner.stdin.close()
    _clipboard_owner = owner
    wait_until(lambda: clipboard() == text, 5, message="the clipboard to hold the text")


def clipboard():
    """The CLIPBOARD selection's text, or None when nothing owns it."""
    result = subprocess.run(["xclip", "-selection", "clipboard", "-o"],
                            capture_output=True, timeout=10)
    if result.returncode != 0:
        return None
    return result.stdout.decode("utf-8", "replace")


def paste_text(text, replace=True):
    """Pastes text into the focused control (select all first when replace)."""
    set_clipboard(text)
    if replace:
        key("ctrl+a", "ctrl+v")
    else:
        key("ctrl+v")


# --------------------------------------------------------------------------
# Watching windows appear


MapEvent = collections.namedtuple("MapEvent", "window client time")


class MapWatcher:
    """Records every window mapped on the screen with the wall-clock time
    (time.time()) of its MapNotify. Start it before the action:

        with desktop.MapWatcher() as watcher:
            desktop.click(x, y)
            event = watcher.wait_for(lambda e: e.client == popup)

    A window manager maps the frame it made for a client, so each event also
    names the client window inside (or the window itself when it has no
    frame, as with menus and pop-ups that bypass the window manager)."""

    def __init__(self):
        self.events = []
        self._lock = threading.Lock()
        self._stop = threading.Event()
        self._thread = None
        self._display = None

    def start(self):
        self._display = xdisplay.Display()
        self._display.screen().root.change_attributes(event_mask=X.SubstructureNotifyMask)
        # Once the server answered, the subscription is in force.
        self._display.sync()
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._thread.start()
        return self

    def stop(self):
        self._stop.set()
        if self._thread:
            self._thread.join(5)
        if self._display:
            self._display.close()
            self._display = None

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()
        return False

    def _client_of(self, window):
        wm_state = self._display.intern_atom("WM_STATE")
        stack = [window]
        while stack:
            w = stack.pop(0)
            try:
                if w.get_full_property(wm_state, X.AnyPropertyType) is not None:
                    return w.id
                stack.extend(w.query_tree().children)
            except xerror.XError:
                continue
        return window.id

    def _run(self):
        d = self._display
        fd = d.fileno()
        while not self._stop.is_set():
            if not d.pending_events():
                select.select([fd], [], [], 0.05)
                if not d.pending_events():
                    continue
            event = d.next_event()
            if event.type != X.MapNotify:
                continue
            stamp = time.time()
            client = self._client_of(event.window)
            with self._lock:
                self.events.append(MapEvent(event.window.id, client, stamp))

    def snapshot(self):
        with self._lock:
            return list(self.events)

    def wait_for(self, predicate, timeout=10.0):
        """Waits for an event that satisfies predicate(event) and returns it.
        An event whose predicate raises (say, its window is gone) does not
        match."""
        def matches(event):
            try:
                return predicate(event)
            except Exception:  # noqa: BLE001
                return False

        def found():
            return next((e for e in self.snapshot() if matches(e)), None)
        return wait_until(found, timeout, message="a matching MapNotify")


# --------------------------------------------------------------------------
# The accessible tree (python3-pyatspi)


def _atspi():
    # Imported late: only accessibility tests need the bus. GObject
    # introspection's importer warns under Python 3.11; nothing to act on.
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", ImportWarning)
        import pyatspi
    return pyatspi


def accessible_app(pid, timeout=15.0):
    """The AT-SPI application object of process pid. The program must run with
    accessibility on (start_velmora(accessibility=True))."""
    pyatspi = _atspi()
    from gi.repository import Atspi

    def lookup():
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            try:
                ours = app is not None and app.get_process_id() == pid
            except Exception:  # noqa: BLE001 - an application that has ended
                ours = False
            if ours:
                # Nothing here listens to change events, so cached names and
                # states would go stale: always ask the program.
                app.set_cache_mask(Atspi.Cache.NONE)
                return app
        return None
    return wait_until(lookup, timeout, message=f"the accessible application of pid {pid}")


def _walk(root):
    stack = [root]
    while stack:
        node = stack.pop(0)
        yield node
        try:
            count = node.childCount
        except Exception:  # noqa: BLE001 - an object that went away
            continue
        for i in range(count):
            child = node.getChildAtIndex(i)
            if child is not None:
                stack.append(child)


class _Roles:
    """The AT-SPI roles by their constant's name: Role.PUSH_BUTTON is
    pyatspi.ROLE_PUSH_BUTTON. A role's display name is no way to find it: it
    is worded anew now and then (at-spi2-core 2.56 calls a push button
    "button")."""

    def __getattr__(self, name):
        return getattr(_atspi(), "ROLE_" + name)


Role = _Roles()


def _role_matches(node, role):
    if role is None:
        return True
    return node.getRole() == role


def find_accessibles(root, role=None, name=None):
    """All accessible objects under root (root included) with the role (a
    Role.* value, None: any) and whose name matches the regular expression
    name (None: any)."""
    if isinstance(role, str):
        raise TypeError(f"a role is a Role.* value, not a display name such as {role!r}")
    found = []
    for node in _walk(root):
        try:
            if not _role_matches(node, role):
                continue
            if name is not None and not re.search(name, node.name or ""):
                continue
        except Exception:  # noqa: BLE001
            continue
        found.append(node)
    return found


def find_accessible(root, role=None, name=None, timeout=10.0):
    """Waits until an accessible object under root matches and returns the first."""
    def first():
        matches = find_accessibles(root, role=role, name=name)
        return matches[0] if matches else None
    return wait_until(first, timeout, message=f"an accessible with role={role!r} name={name!r}")


def accessible_text(node):
    """The text a screen reader reads: the Text interface's content when the
    object has one, else its name."""
    _atspi()
    from gi.repository import Atspi
    if "Text" not in (node.get_interfaces() or []):
        return node.name
    return Atspi.Text.get_text(node, 0, Atspi.Text.get_character_count(node))


def accessible_extents(node):
    """Geometry of the object in screen coordinates."""
    _atspi()
    from gi.repository import Atspi
    e = Atspi.Component.get_extents(node, Atspi.CoordType.SCREEN)
    return Geometry(e.x, e.y, e.width, e.height)


def character_extents(node, offset):
    """Where the object draws the character at offset, in screen
    coordinates, whether or not that is in view."""
    _atspi()
    from gi.repository import Atspi
    e = Atspi.Text.get_character_extents(node, offset, Atspi.CoordType.SCREEN)
    return Geometry(e.x, e.y, e.width, e.height)


def caret_offset(node):
    _atspi()
    from gi.repository import Atspi
    return Atspi.Text.get_caret_offset(node)


def accessible_states(node):
    """The set of state names, e.g. {"enabled", "showing", "focused"}."""
    pyatspi = _atspi()
    states = node.getState()
    return {pyatspi.stateToString(s) if hasattr(pyatspi, "stateToString") else str(s)
            for s in states.getStates()}


def accessible_relations(node, relation):
    """The targets of the node's relations of one kind ("labelled-by",
    "label-for"), in the order the program gives them."""
    pyatspi = _atspi()
    wanted = getattr(pyatspi, "RELATION_" + relation.upper().replace("-", "_"))
    targets = []
    for r in node.getRelationSet():
        if r.getRelationType() == wanted:
            targets.extend(r.getTarget(i) for i in range(r.getNTargets()))
    return targets


def press_accessible(node):
    """Does the object's first action (a button's press) as a screen reader
    does it, through the accessibility bus; whether the program accepted it."""
    _atspi()
    from gi.repository import Atspi
    return Atspi.Action.do_action(node, 0)


def accessible_actions(node):
    """The names of the object's actions, in their order."""
    _atspi()
    from gi.repository import Atspi
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", DeprecationWarning)
        return [Atspi.Action.get_action_name(node, i)
                for i in range(Atspi.Action.get_n_actions(node))]


def do_accessible_action(node, name):
    """Does the object's action of that name, as a screen reader would."""
    _atspi()
    from gi.repository import Atspi
    return Atspi.Action.do_action(node, accessible_actions(node).index(name))


def attribute_runs(node):
    """The text's attribute runs as a screen reader walks them: from offset 0,
    each run asked for at the offset after the last one ended (or one further,
    when a run ends where it was asked for). [(start, end, attributes)]."""
    _atspi()
    from gi.repository import Atspi
    count = Atspi.Text.get_character_count(node)
    runs = []
    offset = 0
    while offset < count:
        run = Atspi.Text.get_attribute_run(node, offset, False)
        runs.append((run.start_offset, run.end_offset, dict(run[0] or {})))
        offset = max(run.end_offset, offset + 1)
    return runs


AccessibleEvent = collections.namedtuple(
    "AccessibleEvent",
    "type path role name description detail1 detail2 any_data time source")


class AccessibleEvents:
    """Records the AT-SPI events of one program that a screen reader listens
    to, as the screen reader receives them: each with its type, its source
    (path, and role, name and description when it arrived), details and
    content, and the source itself (to read objects that are in no tree, such
    as the items of an open menu). Listening makes the program send them; a
    program learns of a new listener a moment later.

        with desktop.AccessibleEvents(app.pid, ["object:state-changed"]) as events:
            ...
            event = events.wait_for(lambda e: e.type == "object:state-changed:enabled")
    """

    def __init__(self, pid, types):
        _atspi()
        from gi.repository import Atspi, GLib
        self.pid = pid
        self.events = []
        self._context = GLib.MainContext.default()
        self._listener = Atspi.EventListener.new(self._record)
        self._types = list(types)
        for event_type in self._types:
            self._listener.register(event_type)

    def _record(self, event):
        try:
            source = event.source
            if source is None or source.get_process_id() != self.pid:
                return
            self.events.append(AccessibleEvent(
                event.type, source.path, source.get_role(), source.get_name(),
                source.get_description(), event.detail1, event.detail2, event.any_data,
                time.time(), source))
        except Exception:  # noqa: BLE001 - a source that went away is no event of ours
            pass

    def pump(self):
        """Takes in the events that arrived so far."""
        while self._context.iteration(False):
            pass

    def matching(self, predicate):
        self.pump()
        return [e for e in self.events if predicate(e)]

    def wait_for(self, predicate, timeout=10.0, message=None):
        """Waits for an event that satisfies predicate and returns the first."""
        def found():
            return next(iter(self.matching(predicate)), None)
        return wait_until(found, timeout, message=message or "a matching accessibility event")

    def close(self):
        for event_type in self._types:
            self._listener.deregister(event_type)
        self.pump()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False


def dump_accessible(root, depth=0):
    """The tree under root as text: role, name and text, one object a line."""
    lines = []

    def visit(node, level):
        try:
            text = accessible_text(node)
        except Exception:  # noqa: BLE001
            text = "?"
        lines.append(f"{'  ' * level}[{node.getRoleName()}] name={node.name!r} text={text!r}")
        for i in range(node.childCount):
            child = node.getChildAtIndex(i)
            if child is not None:
                visit(child, level + 1)
    visit(root, depth)
    return "\n".join(lines)


# --------------------------------------------------------------------------
# Screenshots


def pixels(x, y, width, height):
    """The colours on the screen in the rectangle, as rows of "#RRGGBB"
    strings, read from the X server as a person's eye would see them."""
    root = _dpy().screen().root
    image = root.get_image(x, y, width, height, X.ZPixmap, 0xFFFFFFFF)
    data = image.data
    stride = len(data) // height
    rows = []
    for row in range(height):
        line = data[row * stride:(row + 1) * stride]
        # 32 bits a pixel, blue first, on the little-endian servers here.
        rows.append([f"#{line[4 * i + 2]:02X}{line[4 * i + 1]:02X}{line[4 * i]:02X}"
                     for i in range(width)])
    return rows


def pixel(x, y):
    """The colour of one pixel of the screen, "#RRGGBB"."""
    return pixels(x, y, 1, 1)[0][0]


def screenshot(path, window=None):
    """Saves a PNG of the whole screen, or of the window's area as it appears
    on the screen (cropped from the root, so whatever covers it shows). Pass
    frame(window) to include the window manager's frame."""
    with tempfile.TemporaryDirectory(prefix="velmora-shot-") as tmp:
        full = os.path.join(tmp, "root.png")
        subprocess.run(["import", "-window", "root", full], check=True, timeout=60,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if window is None:
            shutil.copyfile(full, path)
        else:
            g = geometry(window)
            subprocess.run(["convert", full, "-crop", f"{g.width}x{g.height}+{g.x}+{g.y}",
                            "+repage", path], check=True, timeout=60)
    return path
