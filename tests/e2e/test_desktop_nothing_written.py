"""The program writes nothing: a whole session under strace, from start to
exit, creates, changes, renames and removes no file outside the platform's
caches (fontconfig's, the GL shader cache: whatever lives under
XDG_CACHE_HOME)."""

import collections
import datetime
import os
import re
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import desktop  # noqa: E402

MAIN = desktop.MAIN_WINDOW
CLIENT = desktop.CLIENT
TIME_EDIT_1 = (CLIENT.x + 81 + 40, CLIENT.y + 24 + 8)
START_BUTTON_1 = (CLIENT.x + 448 + 8 + 20, CLIENT.y + 24 + 8)
TRAY_BUTTON = (CLIENT.x + 448 + 8 + 20, CLIENT.y + 144 + 8)
POPUP_SIZE = (200, 150)
TRAY_MENU = ("設置", "主頁", "退出")

STRACE = ["strace", "-f", "-qq", "-y", "-s", "4096", "-e", "trace=%file"]

# Calls that change the file system whatever their arguments; open calls
# count when their flags ask for writing.
CHANGING_CALLS = {
    "creat", "mkdir", "mkdirat", "mknod", "mknodat", "rename", "renameat", "renameat2",
    "unlink", "unlinkat", "rmdir", "link", "linkat", "symlink", "symlinkat", "truncate",
    "chmod", "fchmodat", "chown", "lchown", "fchownat", "utime", "utimes", "utimensat",
    "futimesat", "setxattr", "lsetxattr", "removexattr", "lremovexattr",
}
OPEN_CALLS = {"open", "openat", "openat2"}
WRITE_FLAGS = re.compile(r"\bO_(WRONLY|RDWR|CREAT|TRUNC|APPEND|TMPFILE)\b")

Change = collections.namedtuple("Change", "pid call paths line")

_CALL = re.compile(r"^(?P<pid>\d+) +(?P<call>\w+)\((?P<args>.*)\) += (?P<result>-?\d+|\?)")
_UNFINISHED = re.compile(r"^(?P<pid>\d+) +(?P<head>.*) <unfinished \.\.\.>$")
_RESUMED = re.compile(r"^(?P<pid>\d+) +<\.\.\. \w+ resumed>(?P<tail>.*)$")
# A path argument with the directory descriptor before it, if any, as strace
# -y prints them: AT_FDCWD</home/u>, "file"
_PATH_ARGUMENT = re.compile(r'(?:(?:AT_FDCWD|\d+)<(?P<dir>[^>]*)>, )?"(?P<path>(?:[^"\\]|\\.)*)"')
# A descriptor that stands for the file itself: utimensat(3</home/u/f>, NULL, ...)
_DESCRIPTOR = re.compile(r"^\d+<(?P<path>[^>]*)>")


def calls(log_text):
    """(pid, call, args, result) of each traced call, with calls that strace
    split over two lines (another thread ran in between) joined again."""
    pending = {}
    for line in log_text.splitlines():
        unfinished = _UNFINISHED.match(line)
        if unfinished:
            pending[unfinished["pid"]] = unfinished["head"]
            continue
        resumed = _RESUMED.match(line)
        if resumed and resumed["pid"] in pending:
            line = f"{resumed['pid']} {pending.pop(resumed['pid'])}{resumed['tail']}"
        match = _CALL.match(line)
        if match:
            yield match["pid"], match["call"], match["args"], match["result"], line


def changes(log_text):
    """The calls in an strace log that changed the file system: successful
    ones that created, wrote, renamed, removed or re-stamped a file."""
    found = []
    for pid, call, args, result, line in calls(log_text):
        if result == "?" or result.startswith("-"):
            continue  # failed: nothing changed
        if call in OPEN_CALLS:
            if not WRITE_FLAGS.search(args):
                continue
        elif call not in CHANGING_CALLS:
            continue
        found.append(Change(pid, call, absolute_paths(args), line))
    return found


def absolute_paths(args):
    """The paths that a call names, made absolute with the directory that
    strace -y shows for a directory descriptor. A relative path without one
    stays relative (and so counts as outside the caches)."""
    paths = []
    for match in _PATH_ARGUMENT.finditer(args):
        path = unescape(match["path"])
        if match["dir"] and not path.startswith("/"):
            directory = unescape(match["dir"])
            path = os.path.join(directory, path) if path else directory
        paths.append(os.path.normpath(path))
    if not paths:
        descriptor = _DESCRIPTOR.match(args)
        if descriptor:
            paths.append(descriptor["path"])
    return paths


def unescape(text):
    """strace's C-style escapes (\\ooo, \\xNN for bytes that are not
    printable ASCII) back to the UTF-8 text."""
    return text.encode("latin-1", "backslashreplace").decode("unicode_escape").encode(
        "latin-1").decode("utf-8", "replace")


def outside_caches(found, cache_dir):
    """The changes that touch anything but the caches and device nodes."""
    cache_dir = os.path.realpath(cache_dir)

    def allowed(path):
        if path.startswith("/dev/") and not path.startswith("/dev/shm/"):
            return True  # a device opened for reading and writing, not a file
        return path == cache_dir or path.startswith(cache_dir + "/")
    return [c for c in found if not c.paths or not all(allowed(p) for p in c.paths)]


class StraceLogTest(unittest.TestCase):
    """The log reader sees what a program that does write does, as Debian's
    strace prints it here; otherwise the session test could not fail."""

    def test_writingProgram_allItsChangesAreSeen(self):
        with tempfile.TemporaryDirectory(prefix="velmora-strace-") as work:
            cache = os.path.join(work, "cache")
            os.mkdir(cache)
            log = os.path.join(work, "log")
            script = (
                "cd $1 && cat /etc/hostname >/dev/null && echo a > new && mv new moved && "
                "mkdir dir && ln -s moved link && touch -d 2001-01-01 moved && rm link && "
                "rmdir dir && echo b >> moved && rm moved && echo c > cache/ok")
            subprocess.run([*STRACE, "-o", log, "--", "sh", "-c", script, "sh", work],
                           check=True, timeout=60)
            with open(log) as f:
                found = changes(f.read())

        def name(path):
            return os.path.relpath(path, work) if path.startswith(work) else path
        seen = {(c.call, name(c.paths[-1])) for c in found}
        # As the shell and coreutils of Debian 12 make them; a relative path
        # (mkdir, rmdir) stays as it was given.
        expected = {("openat", "new"), ("renameat2", "moved"), ("mkdir", "dir"),
                    ("symlinkat", "link"), ("utimensat", "moved"), ("unlinkat", "link"),
                    ("rmdir", "dir"), ("openat", "moved"), ("unlinkat", "moved"),
                    ("openat", "cache/ok"), ("openat", "/dev/null")}
        self.assertEqual(seen, expected)
        self.assertEqual(len([c for c in found if c.paths == [os.path.join(work, "moved")]
                              and c.call == "openat"]), 2, "written twice: created, appended")

        outside = {name(c.paths[-1]) for c in outside_caches(found, os.path.join(work, "cache"))}
        self.assertEqual(outside, {"new", "moved", "dir", "link"})


class NothingWrittenTest(unittest.TestCase):
    maxDiff = None

    def test_wholeSession_writesNoFile(self):
        cache = os.environ.get("XDG_CACHE_HOME") or os.path.expanduser("~/.cache")
        with tempfile.TemporaryDirectory(prefix="velmora-strace-") as work:
            log = os.path.join(work, "strace.log")
            tracer = subprocess.Popen([*STRACE, "-o", log, "--", desktop.binary()],
                                      stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                      stderr=subprocess.DEVNULL)
            self.addCleanup(self.stop, tracer)
            pid = desktop.wait_until(lambda: traced_program(tracer.pid, desktop.binary()), 10,
                                     message="the traced program to start")
            self.walk_through_a_session(pid)
            self.assertEqual(tracer.wait(20), 0, "the program ends with exit code 0")
            with open(log) as f:
                text = f.read()

        # The log is the program's: it did load its libraries.
        self.assertRegex(text, r'openat\([^)]*libQt6Widgets\.so\.6')
        outside = outside_caches(changes(text), cache)
        self.assertEqual([c.line for c in outside], [],
                         "files written, created, renamed or removed by the program")

    def walk_through_a_session(self, pid):
        """Start, arm, fire, dismiss, hide, show and exit, as a person would."""
        main = desktop.wait_until(lambda: main_window(pid), 30, message="the main window")
        icon = desktop.wait_until(lambda: tray_icon(pid), 15, message="the tray icon")
        desktop.wait_until(lambda: desktop.active_window() == main, 10,
                           message="the main window to be active")

        # Arm slot 1 a few seconds ahead and wait for the pop-up.
        due = datetime.datetime.now().replace(microsecond=0) + datetime.timedelta(seconds=4)
        desktop.click(*TIME_EDIT_1)
        time.sleep(0.15)
        desktop.key("ctrl+a")
        desktop.type_text(due.strftime("%H:%M:%S"))
        desktop.click(*START_BUTTON_1)
        popup = desktop.wait_until(lambda: popup_window(pid), 20, message="the pop-up")
        g = desktop.geometry(popup)
        desktop.click(g.x + g.width // 2, g.y + g.height // 2)
        desktop.wait_until(lambda: not desktop.is_viewable(popup), 5,
                           message="the pop-up to close")

        desktop.click(*TRAY_BUTTON)
        desktop.wait_until(lambda: not desktop.is_viewable(main), 5,
                           message="the main window to hide")

        choose_from_tray_menu(pid, icon, "設置")
        desktop.wait_until(lambda: desktop.is_viewable(main), 5,
                           message="the main window to show again")

        choose_from_tray_menu(pid, icon, "退出")

    @staticmethod
    def stop(process):
        if process.poll() is None:
            process.kill()
            process.wait()


def traced_program(pid, binary):
    """The child of the tracer pid that runs binary. strace may start a
    short-lived child of its own first, to probe the kernel, so the first
    child is not always the program."""
    try:
        with open(f"/proc/{pid}/task/{pid}/children") as f:
            children = f.read().split()
    except OSError:
        return None
    for child in children:
        try:
            with open(f"/proc/{child}/cmdline", "rb") as f:
                program = f.read().split(b"\0")[0].decode()
        except OSError:
            continue  # gone already
        if program == binary:
            return int(child)
    return None


def main_window(pid):
    return next((w for w in desktop.client_list()
                 if desktop.window_pid(w) == pid and desktop.geometry(w) == MAIN), None)


def popup_window(pid):
    return next((w for w in desktop.find_windows(pid=pid, visible=True)
                 if (desktop.geometry(w) or MAIN)[2:] == POPUP_SIZE), None)


def parent(window):
    info = subprocess.run(["xwininfo", "-children", "-id", str(window)], capture_output=True,
                          text=True, timeout=10).stdout
    match = re.search(r"Parent window id: (0x[0-9a-f]+)", info)
    root = re.search(r"Root window id: (0x[0-9a-f]+)", info)
    if match is None or root is None or match.group(1) == root.group(1):
        return None
    return int(match.group(1), 16)


def tray_icon(pid):
    """The program's window that the panel's tray holds: one of its
    ancestors is a window of another program (a window manager's frame has
    no WM_CLASS, the panel's window has)."""
    for w in desktop.find_windows(pid=pid, visible=True):
        ancestor = parent(w)
        while ancestor is not None:
            if desktop.wm_class(ancestor) is not None and desktop.window_pid(ancestor) != pid:
                return w
            ancestor = parent(ancestor)
    return None


def choose_from_tray_menu(pid, icon, item):
    """Opens the tray menu with the right button and clicks the item."""
    before = set(desktop.find_windows(pid=pid, visible=True))
    g = desktop.geometry(icon)
    desktop.mouse_down(g.x + g.width // 2, g.y + g.height // 2, 3)
    desktop.mouse_up(3)

    def menu():
        new = [w for w in desktop.find_windows(pid=pid, visible=True)
               if w not in before and desktop.frame(w) == w]
        return new[0] if new else None
    # Under strace the program is slow to answer; give it time.
    m = desktop.geometry(desktop.wait_until(menu, 10, message="the tray menu"))
    # Three items of equal height, no separator.
    row = TRAY_MENU.index(item)
    desktop.click(m.x + m.width // 2, int(m.y + (row + 0.5) * m.height / len(TRAY_MENU)))


if __name__ == "__main__":
    unittest.main(verbosity=2)
