"""What a screen reader reads of the main window, through a real AT-SPI client."""

import datetime
import os
import re
import sys
import time
import unittest
import zoneinfo

sys.dont_write_bytecode = True  # keep the source tree clean when run by hand
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import desktop  # noqa: E402

# A zone far from UTC and off the full hour, so a clock that shows UTC, or
# gets the minutes of the offset wrong, cannot pass.
ZONE = "Asia/Kathmandu"
CLOCK_PATTERN = r"^\d\d:\d\d:\d\d$"
MESSAGE = "請輸入要提醒的相關內容..."

# (what, role, name, how many) a screen reader must find.
CONTROLS = [
    ("slot labels", "label", r"^提醒時間[1-5]:$", 5),
    ("start buttons", "push button", "^開始$", 5),
    ("tray button", "push button", "^托盤$", 1),
    ("clock caption", "label", "^系統時間:$", 1),
    ("blog caption", "label", "^Blog:$", 1),
    ("group 時間設置", None, "^時間設置$", None),
    ("group 提醒內容", None, "^提醒內容$", None),
    ("group 控制按鈕", None, "^控制按鈕$", None),
]


def centre_y(node):
    g = desktop.accessible_extents(node)
    return g.y + g.height / 2


def rows(root, role, pattern):
    """Objects of role whose text matches pattern, top to bottom."""
    found = [n for n in desktop.find_accessibles(root, role=role)
             if re.search(pattern, desktop.accessible_text(n) or "")]
    return sorted(found, key=centre_y)


class AccessibilityTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.app = desktop.start_velmora(accessibility=True, env={"TZ": ZONE})
        cls.window = desktop.find_window(name="^Velmora$", pid=cls.app.pid, visible=True,
                                         timeout=15)
        cls.root = desktop.accessible_app(cls.app.pid)

    @classmethod
    def tearDownClass(cls):
        code = cls.app.stop()
        if code != 0:
            raise AssertionError(f"velmora ended with {code}:\n{cls.app.output()}")

    def tree(self):
        return desktop.dump_accessible(self.root)

    def clock_panel(self):
        # The panel right after the caption "系統時間:" in the status bar.
        caption = desktop.find_accessible(self.root, role="label", name="^系統時間:$")
        parent = caption.get_parent()
        return parent.get_child_at_index(caption.get_index_in_parent() + 1)

    def test_controls_areNamedAsShown(self):
        for what, role, name, count in CONTROLS:
            with self.subTest(what=what):
                found = desktop.find_accessibles(self.root, role=role, name=name)
                if count is None:
                    self.assertTrue(found, f"no {what} in:\n{self.tree()}")
                else:
                    self.assertEqual(len(found), count, f"{what} in:\n{self.tree()}")
                for node in found:
                    self.assertIn("showing", desktop.accessible_states(node))

    def test_noControlIsSilent(self):
        # Whatever the window shows as text, a screen reader can read: every
        # label, button, edit and group on screen has a text to speak. (The
        # hidden pop-up is in the tree too, with its empty text box, but not
        # showing.)
        silent = []
        for node in desktop.find_accessibles(self.root):
            if node.getRoleName() in ("label", "link", "push button", "text", "panel") \
                    and "showing" in desktop.accessible_states(node):
                if not (desktop.accessible_text(node) or "").strip():
                    silent.append(f"[{node.getRoleName()}] at {desktop.accessible_extents(node)}")
        self.assertEqual(silent, [], self.tree())
        status = [n for n in desktop.find_accessibles(self.root)
                  if n.getRoleName() in ("label", "link")
                  and centre_y(n) > desktop.CLIENT.y + 211]
        self.assertEqual(len(status), 5, f"the status bar's four panels and the blog link:\n"
                                         f"{self.tree()}")

    def test_slotEdits_readTheirTexts_rowByRow(self):
        times = rows(self.root, "text", CLOCK_PATTERN)
        messages = rows(self.root, "text", "^" + re.escape(MESSAGE) + "$")
        labels = sorted(desktop.find_accessibles(self.root, role="label", name="^提醒時間"),
                        key=centre_y)
        buttons = sorted(desktop.find_accessibles(self.root, role="push button", name="^開始$"),
                         key=centre_y)
        self.assertEqual(len(times), 5, self.tree())
        self.assertEqual(len(messages), 5, self.tree())
        for row, parts in enumerate(zip(labels, times, messages, buttons), start=1):
            with self.subTest(row=row):
                label, time_edit, message_edit, button = parts
                self.assertEqual(label.name, f"提醒時間{row}:")
                self.assertEqual(desktop.accessible_text(time_edit), "00:00:00")
                self.assertEqual(desktop.accessible_text(message_edit), MESSAGE)
                # One slot is one row: its parts lie on one line.
                ys = [centre_y(n) for n in parts]
                self.assertLess(max(ys) - min(ys), 6, f"row {row} centres {ys}")
                for edit in (time_edit, message_edit):
                    self.assertIn("editable", desktop.accessible_states(edit))

    def test_clockPanel_readsTheLocalTime_live(self):
        panel = self.clock_panel()
        zone = zoneinfo.ZoneInfo(ZONE)

        def local(t):
            return datetime.datetime.fromtimestamp(t, zone).strftime("%H:%M:%S")

        seen = set()
        deadline = time.monotonic() + 3.5
        while time.monotonic() < deadline:
            before = time.time()
            text = desktop.accessible_text(panel)
            after = time.time()
            # A refresh may lag a moment behind the wall clock, never run ahead.
            allowed = {local(before - 0.25), local(before), local(after)}
            self.assertIn(text, allowed, f"clock panel read {text!r} between "
                                         f"{local(before)} and {local(after)} ({ZONE})")
            seen.add(text)
            time.sleep(0.2)
        self.assertGreaterEqual(len(seen), 3, f"the clock did not move: {sorted(seen)}")


class EntryTest(unittest.TestCase):
    def test_slotEdits_readWhatWasEntered(self):
        app = desktop.start_velmora(accessibility=True)
        self.addCleanup(app.kill)
        desktop.find_window(name="^Velmora$", pid=app.pid, visible=True, timeout=15)
        root = desktop.accessible_app(app.pid)
        time_edit = rows(root, "text", CLOCK_PATTERN)[1]
        message_edit = rows(root, "text", "^" + re.escape(MESSAGE) + "$")[1]

        g = desktop.accessible_extents(time_edit)
        desktop.click(g.x + g.width // 2, g.y + g.height // 2)
        desktop.wait_until(lambda: "focused" in desktop.accessible_states(time_edit), 5,
                           message="the time edit to take the focus")
        desktop.key("ctrl+a")
        desktop.type_text("12:34:56")
        desktop.wait_until(lambda: desktop.accessible_text(time_edit) == "12:34:56", 5,
                           message="the typed time to be read back")

        g = desktop.accessible_extents(message_edit)
        desktop.click(g.x + g.width // 2, g.y + g.height // 2)
        desktop.wait_until(lambda: "focused" in desktop.accessible_states(message_edit), 5,
                           message="the message edit to take the focus")
        desktop.paste_text("開會：三樓會議室")
        desktop.wait_until(lambda: desktop.accessible_text(message_edit) == "開會：三樓會議室", 5,
                           message="the pasted message to be read back")

        self.assertEqual(app.stop(), 0, app.output())


class AfternoonClockTest(unittest.TestCase):
    def test_clockPanel_afternoon_readsTwentyFourHourTime(self):
        app = desktop.start_velmora(accessibility=True, faketime="2024-03-01 13:15:00",
                                    env={"TZ": "UTC"})
        self.addCleanup(app.kill)
        root = desktop.accessible_app(app.pid)
        panel = desktop.find_accessible(root, role="label", name=r"^13:15:0\d$", timeout=10)
        self.assertRegex(desktop.accessible_text(panel), r"^13:15:0\d$")
        self.assertEqual(app.stop(), 0, app.output())


if __name__ == "__main__":
    unittest.main(verbosity=2)
