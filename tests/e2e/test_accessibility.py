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
from desktop import Role  # noqa: E402
from test_skin import CAPTION, MINIMISE_BUTTON, ROLL_UP_BUTTON, SYSTEM_MENU_BUTTON  # noqa: E402
from test_tray import Cover, open_menu, taskbar_button, tray_icon  # noqa: E402

# A zone far from UTC and off the full hour, so a clock that shows UTC, or
# gets the minutes of the offset wrong, cannot pass.
ZONE = "Asia/Kathmandu"
CLOCK_PATTERN = r"^\d\d:\d\d:\d\d$"
MESSAGE = "請輸入要提醒的相關內容..."
TIME_FORMAT_HINT = "時間格式為 hh:mm:ss"
# What a screen reader says of a long message: its first 200 characters.
SPOKEN_CHARACTERS = 200

# (what, role, name, how many) a screen reader must find.
CONTROLS = [
    ("slot labels", Role.LABEL, r"^提醒時間[1-5]:$", 5),
    ("start buttons", Role.PUSH_BUTTON, "^開始$", 5),
    ("tray button", Role.PUSH_BUTTON, "^托盤$", 1),
    ("clock caption", Role.LABEL, "^系統時間:$", 1),
    ("blog caption", Role.LABEL, "^Blog:$", 1),
    ("group 時間設置", Role.PANEL, "^時間設置$", None),
    ("group 提醒內容", Role.PANEL, "^提醒內容$", None),
    ("group 控制按鈕", Role.PANEL, "^控制按鈕$", None),
]


def centre_y(node):
    g = desktop.accessible_extents(node)
    return g.y + g.height / 2


NAME_CHANGE = "object:property-change:accessible-name"
# A screen reader listens for these; the name changes last, so that once one
# arrives the program has heard of all of them.
LISTENED_TO = ["object:state-changed", "window:activate",
               "object:property-change:accessible-description", NAME_CHANGE]


def is_announcement(event):
    """How a screen reader learns that the pop-up has something to say: the
    notification is activated, or, where it is not, shows itself."""
    return event.role == Role.NOTIFICATION and (
        event.type == "window:activate"
        or (event.type == "object:state-changed:showing" and event.detail1 == 1))


def runs_cover(runs, length):
    """Whether attribute runs cover a text of this length: each run begins
    where the last one ended, the first at 0, the last ending at the end."""
    return [start for start, _, _ in runs] + [length] == [0] + [end for _, end, _ in runs]


def rows(root, role, pattern):
    """Objects of role whose text matches pattern, top to bottom."""
    found = [n for n in desktop.find_accessibles(root, role=role)
             if re.search(pattern, desktop.accessible_text(n) or "")]
    return sorted(found, key=centre_y)



def start_accessible(test):
    """Starts the program with accessibility on, for the test's length; returns
    it and its accessible application."""
    app = desktop.start_velmora(accessibility=True)
    test.addCleanup(app.kill)
    desktop.find_window(name="^Velmora$", pid=app.pid, visible=True, timeout=15)
    return app, desktop.accessible_app(app.pid)


def enter(edit, text, timeout=5):
    """Clicks into the edit and types (ASCII) or pastes the text over what it
    held, as a person would, until a screen reader reads it back."""
    g = desktop.accessible_extents(edit)
    desktop.click(g.x + g.width // 2, g.y + g.height // 2)
    desktop.wait_until(lambda: "focused" in desktop.accessible_states(edit), 5,
                       message=f"{edit.name} to take the focus")
    if text.isascii():
        desktop.key("ctrl+a")
        desktop.type_text(text)
    else:
        desktop.paste_text(text)
    desktop.wait_until(lambda: desktop.accessible_text(edit) == text, timeout,
                       message=f"{edit.name} to read back what was entered")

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
        caption = desktop.find_accessible(self.root, role=Role.LABEL, name="^系統時間:$")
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
            if node.getRole() in (Role.LABEL, Role.LINK, Role.PUSH_BUTTON, Role.TEXT, Role.PANEL) \
                    and "showing" in desktop.accessible_states(node):
                if not (desktop.accessible_text(node) or "").strip():
                    silent.append(f"[{node.getRoleName()}] at {desktop.accessible_extents(node)}")
        self.assertEqual(silent, [], self.tree())
        status = [n for n in desktop.find_accessibles(self.root)
                  if n.getRole() in (Role.LABEL, Role.LINK)
                  and centre_y(n) > desktop.CLIENT.y + 211]
        self.assertEqual(len(status), 5, f"the status bar's four panels and the blog link:\n"
                                         f"{self.tree()}")

    def test_slotEdits_readTheirTexts_rowByRow(self):
        times = rows(self.root, Role.TEXT, CLOCK_PATTERN)
        messages = rows(self.root, Role.TEXT, "^" + re.escape(MESSAGE) + "$")
        labels = sorted(desktop.find_accessibles(self.root, role=Role.LABEL, name="^提醒時間"),
                        key=centre_y)
        buttons = sorted(
            desktop.find_accessibles(self.root, role=Role.PUSH_BUTTON, name="^開始$"),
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

    def test_clockPanel_onScreen_showsEachSecondItsOwnPicture(self):
        # What the X server shows of the panel, read between two readings of
        # its text that agree: one second's picture never shows under
        # another's text (a picture left from the second before, or one
        # drawn ahead for the next), and the same text always looks the same.
        panel = self.clock_panel()
        g = desktop.accessible_extents(panel)
        shown = {}
        deadline = time.monotonic() + 4.5
        while time.monotonic() < deadline:
            before = desktop.accessible_text(panel)
            pixels = desktop.pixels(g.x, g.y, g.width, g.height)
            if desktop.accessible_text(panel) != before:
                continue
            picture = tuple(map(tuple, pixels))
            self.assertEqual(shown.setdefault(before, picture), picture,
                             f"{before} looked different a moment later")
            time.sleep(0.1)
        self.assertGreaterEqual(len(shown), 3, f"the clock did not move: {sorted(shown)}")
        pictures = list(shown.values())
        self.assertEqual(len(set(pictures)), len(pictures),
                         f"two seconds looked the same: {sorted(shown)}")

    def test_slotControls_sayWhichSlotTheyBelongTo(self):
        labels = sorted(desktop.find_accessibles(self.root, role=Role.LABEL, name="^提醒時間"),
                        key=centre_y)
        times = rows(self.root, Role.TEXT, CLOCK_PATTERN)
        messages = rows(self.root, Role.TEXT, "^" + re.escape(MESSAGE) + "$")
        buttons = sorted(
            desktop.find_accessibles(self.root, role=Role.PUSH_BUTTON, name="^開始$"),
            key=centre_y)
        self.assertEqual([len(labels), len(times), len(messages), len(buttons)], [5] * 4,
                         self.tree())
        for row, (label, time_edit, message_edit, button) in enumerate(
                zip(labels, times, messages, buttons), start=1):
            with self.subTest(row=row):
                # The label beside a time edit names it, first among the
                # objects that label it (a screen reader takes the first),
                # and the edit tells the format the tips box shows.
                self.assertEqual(time_edit.name, f"提醒時間{row}:")
                self.assertEqual(time_edit.description, TIME_FORMAT_HINT)
                labelled_by = desktop.accessible_relations(time_edit, "labelled-by")
                self.assertTrue(labelled_by)
                self.assertEqual(labelled_by[0].path, label.path)
                self.assertIn(time_edit.path,
                              [t.path for t in desktop.accessible_relations(label, "label-for")])
                self.assertEqual(message_edit.name, f"提醒內容{row}:")
                # A button's name is its caption, which changes; the slot is
                # in its description.
                self.assertEqual(button.name, "開始")
                self.assertEqual(button.description, f"提醒{row}")

    def test_windows_haveTheRolesScreenReadersLookFor(self):
        # The title-bar command reads the frame around the focus, the
        # status-bar command the status bar in that frame.
        top = [self.root.getChildAtIndex(i) for i in range(self.root.childCount)]
        frames = [w for w in top if w.getRole() == Role.FRAME]
        self.assertEqual([w.name for w in frames], ["Velmora"], self.tree())
        self.assertIn("showing", desktop.accessible_states(frames[0]))
        status_bars = desktop.find_accessibles(frames[0], role=Role.STATUS_BAR)
        self.assertEqual(len(status_bars), 1, self.tree())
        shown = [desktop.accessible_text(status_bars[0].getChildAtIndex(i))
                 for i in range(status_bars[0].childCount)]
        self.assertEqual(shown[0], "系統時間:")
        self.assertRegex(shown[1], CLOCK_PATTERN)
        # The pop-up is a notification with a name of its own; its text box
        # is named too.
        notifications = [w for w in top if w.getRole() == Role.NOTIFICATION]
        self.assertEqual([w.name for w in notifications], ["提醒"], self.tree())
        self.assertEqual(
            [n.name for n in desktop.find_accessibles(notifications[0], role=Role.TEXT)],
            ["提醒內容"])
        self.assertEqual(len(top), 2, self.tree())

    def test_textAttributeRuns_coverEveryText(self):
        # A screen reader speaks a text run by run; a run that ends where it
        # begins loses the character after it.
        texts = [n for n in desktop.find_accessibles(self.root)
                 if "Text" in (n.get_interfaces() or [])
                 and "showing" in desktop.accessible_states(n)]
        self.assertGreaterEqual(len(texts), 11, self.tree())
        for node in texts:
            text = desktop.accessible_text(node)
            with self.subTest(name=node.name, text=text):
                runs = desktop.attribute_runs(node)
                self.assertTrue(runs_cover(runs, len(text)), f"runs {runs}")


class EventsTest(unittest.TestCase):
    """The events a screen reader hears while the program runs."""

    def start(self):
        app, root = start_accessible(self)
        events = desktop.AccessibleEvents(app.pid, LISTENED_TO)
        self.addCleanup(events.close)
        clock = desktop.find_accessible(root, role=Role.LABEL, name=CLOCK_PATTERN)
        # The clock's next second tells that the program heard of the listener.
        events.wait_for(lambda e: e.type == NAME_CHANGE and e.path == clock.path, 10,
                        message="the clock's name to change")
        return app, root, clock, events

    def slot(self, root, n):
        button = desktop.wait_until(
            lambda: next((b for b in desktop.find_accessibles(root, role=Role.PUSH_BUTTON)
                          if b.description == f"提醒{n}"), None),
            5, message=f"the button of slot {n}")
        return (desktop.find_accessible(root, role=Role.TEXT, name=f"^提醒時間{n}:$"),
                desktop.find_accessible(root, role=Role.TEXT, name=f"^提醒內容{n}:$"), button)

    def test_clockNameChanges_carryTheNewTime(self):
        app, root, clock, events = self.start()
        events.wait_for(lambda e: len([t for t in events.events if t.path == clock.path]) >= 3,
                        10, message="three ticks of the clock")
        ticks = [e.any_data for e in events.events if e.path == clock.path]
        for tick in ticks:
            self.assertIsInstance(tick, str, f"the event carries {tick!r}, not the new name")
            self.assertRegex(tick, CLOCK_PATTERN)
        seconds = [datetime.datetime.strptime(t, "%H:%M:%S") for t in ticks]
        for before, after in zip(seconds, seconds[1:]):
            self.assertEqual((after - before).seconds, 1, ticks)
        self.assertEqual(app.stop(), 0, app.output())

    def test_armingAndFiring_areAnnouncedOnce_withTheirTexts(self):
        app, root, clock, events = self.start()
        first = self.slot(root, 2)
        second = self.slot(root, 3)
        message = "開會：三樓會議室"
        # A message of about a megabyte, with a character outside the basic
        # plane where the spoken part ends.
        long_message = "一" * (SPOKEN_CHARACTERS - 1) + "\U0001F600" + "二" * 1_000_000
        enter(first[1], message)
        enter(second[1], long_message, timeout=30)
        now = datetime.datetime.strptime(desktop.accessible_text(clock), "%H:%M:%S")
        due = now + datetime.timedelta(seconds=6)
        enter(first[0], due.strftime("%H:%M:%S"))
        enter(second[0], (due + datetime.timedelta(seconds=4)).strftime("%H:%M:%S"))

        def name_change(button, name):
            return lambda e: e.type == NAME_CHANGE and e.path == button.path and e.any_data == name

        def enabled(edit, value):
            return lambda e: (e.type == "object:state-changed:enabled" and e.path == edit.path
                              and e.detail1 == value)

        for time_edit, message_edit, button in (first, second):
            g = desktop.accessible_extents(button)
            desktop.click(g.x + g.width // 2, g.y + g.height // 2)
            # Arming: the button's new caption, and both edits disabled.
            events.wait_for(name_change(button, "停止"), 5, message="停止 on the button")
            events.wait_for(enabled(time_edit, 0), 5, message="the time edit disabled")
            events.wait_for(enabled(message_edit, 0), 5, message="the message edit disabled")
        self.assertLess(datetime.datetime.strptime(desktop.accessible_text(clock), "%H:%M:%S"),
                        due, "armed too late to see the first slot fire")

        # Firing: the caption back, both edits enabled, and the pop-up
        # announced once with its message.
        events.wait_for(name_change(first[2], "開始"), 20, message="開始 on the first button")
        events.wait_for(enabled(first[0], 1), 5, message="the time edit enabled")
        events.wait_for(enabled(first[1], 1), 5, message="the message edit enabled")
        announced = events.wait_for(is_announcement, 10, message="the pop-up's announcement")
        self.assertEqual(announced.name, "提醒")
        self.assertEqual(announced.description, message)
        popup_text = desktop.find_accessible(root, role=Role.TEXT, name="^提醒內容$")
        self.assertEqual(desktop.accessible_text(popup_text), message + "\n")
        self.assertTrue(runs_cover(desktop.attribute_runs(popup_text), len(message) + 1))

        # The second fires while the pop-up still shows the first: announced
        # too, its long message cut for speaking and whole in the text box.
        fired = events.wait_for(name_change(second[2], "開始"), 20,
                                message="開始 on the second button")

        def both():
            found = events.matching(is_announcement)
            return found if len(found) >= 2 else None
        announcements = desktop.wait_until(both, 10, message="the second announcement")
        self.assertEqual([e.time < fired.time for e in announcements], [True, False],
                         f"one announcement for each reminder: {announcements}")
        self.assertEqual(announcements[1].description, long_message[:SPOKEN_CHARACTERS] + "…")
        self.assertEqual(desktop.accessible_text(popup_text), long_message + "\n")
        self.assertEqual(len(events.matching(is_announcement)), 2)
        self.assertEqual(app.stop(), 0, app.output())


FOCUSED = "object:state-changed:focused"
SHOWING = "object:state-changed:showing"
WINDOW_EVENTS = ["window:activate", "window:deactivate", "object:state-changed:active"]


def focused(role, name=None, path=None):
    return lambda e: (e.type == FOCUSED and e.detail1 == 1 and e.role == role
                      and (name is None or e.name == name) and (path is None or e.path == path))


def wait_after(events, mark, predicate, timeout, message):
    """Waits for an event after the first mark events that satisfies predicate."""
    return desktop.wait_until(
        lambda: next((e for e in events.matching(lambda e: True)[mark:] if predicate(e)), None),
        timeout, message=message)


def on_screen_in(root, frame):
    """Names of the objects a review of the screen reads inside the window:
    showing, holding no others, with some of their area inside it."""
    box = desktop.accessible_extents(frame)
    found = []
    for node in desktop.find_accessibles(root):
        if node.childCount or "showing" not in desktop.accessible_states(node):
            continue
        g = desktop.accessible_extents(node)
        if g.width > 0 and g.height > 0 and g.x < box.x + box.width and box.x < g.x + g.width \
                and g.y < box.y + box.height and box.y < g.y + g.height:
            found.append(node.name)
    return found


def levels_read(node, frame):
    """The containers between an object and its window that a screen reader
    speaks as the focus enters them: all but the nameless fillers, which it
    passes over as mere layout."""
    found = []
    parent = node.get_parent()
    while parent is not None and parent.path != frame.path:
        if parent.name or parent.get_role() != Role.FILLER:
            found.append((parent.get_role(), parent.name))
        parent = parent.get_parent()
    return found


class SkinnedWindowTest(unittest.TestCase):
    """The window's own frame, caption buttons and menus, as a screen reader
    hears them."""

    def start(self, types):
        app, root = start_accessible(self)
        events = desktop.AccessibleEvents(app.pid, types + [NAME_CHANGE])
        self.addCleanup(events.close)
        clock = desktop.find_accessible(root, role=Role.LABEL, name=CLOCK_PATTERN)
        # The clock's next second tells that the program heard of the listener.
        events.wait_for(lambda e: e.type == NAME_CHANGE and e.path == clock.path, 10,
                        message="the clock's name to change")
        window = desktop.find_window(name="^Velmora$", pid=app.pid, visible=True)
        desktop.wait_until(lambda: desktop.active_window() == window, 10,
                           message="the main window to be active")
        return app, root, desktop.find_accessible(root, role=Role.FRAME, name="^Velmora$"), events

    def test_rollUp_renamesItsButton_andLeavesOnlyTheCaptionStripOnScreen(self):
        app, root, frame, events = self.start([])
        buttons = {"系統選單", "卷起", "最小化", "關閉"}
        self.assertLessEqual(buttons, {b.name for b in desktop.find_accessibles(
            frame, role=Role.PUSH_BUTTON)}, desktop.dump_accessible(root))
        self.assertLessEqual(buttons, set(on_screen_in(root, frame)))
        roll_up = desktop.find_accessible(frame, role=Role.PUSH_BUTTON, name="^卷起$")

        def renamed(name):
            return lambda e: (e.type == NAME_CHANGE and e.path == roll_up.path
                              and e.any_data == name)

        desktop.click(*ROLL_UP_BUTTON)
        events.wait_for(renamed("恢復"), 5, message="the roll-up button renamed 恢復")
        desktop.wait_until(lambda: desktop.accessible_extents(frame).height == 34, 5,
                           message="the window rolled up")
        # Below the caption strip all is out of sight, the status bar too.
        self.assertEqual(sorted(on_screen_in(root, frame)),
                         sorted(buttons - {"卷起"} | {"恢復"}), desktop.dump_accessible(root))
        self.assertEqual(frame.name, "Velmora")

        # A screen reader's own press on the button, as its review of the
        # screen makes when it cannot click, unrolls the window.
        self.assertTrue(desktop.press_accessible(roll_up))
        events.wait_for(renamed("卷起"), 5, message="the roll-up button renamed 卷起 again")
        desktop.wait_until(lambda: desktop.accessible_extents(frame).height == 266, 5,
                           message="the window unrolled")
        shown = on_screen_in(root, frame)
        self.assertIn("系統時間:", shown)
        self.assertEqual(len([n for n in shown if re.search(CLOCK_PATTERN, n or "")]), 1, shown)
        # The frame adds no level of its own that the focus would be
        # announced through: a caption button sits right in the window, a
        # slot's control in its group alone.
        for role, name, levels in [
                (Role.PUSH_BUTTON, "^(系統選單|卷起|最小化|關閉)$", []),
                (Role.TEXT, "^提醒時間[1-5]:$", [(Role.PANEL, "時間設置")]),
                (Role.TEXT, "^提醒內容[1-5]:$", [(Role.PANEL, "提醒內容")]),
                (Role.PUSH_BUTTON, "^(開始|托盤)$", [(Role.PANEL, "控制按鈕")])]:
            nodes = desktop.find_accessibles(frame, role=role, name=name)
            self.assertTrue(nodes, name)
            for node in nodes:
                with self.subTest(control=node.name):
                    self.assertEqual(levels_read(node, frame), levels)
        self.assertEqual(app.stop(), 0, app.output())

    def test_menus_speakTheirItems_withoutTheWindowAnnouncedAgain(self):
        item, separator = Role.MENU_ITEM, Role.SEPARATOR
        # (menu, how it opens, its items: role, name, whether it can be chosen)
        cases = [
            ("context menu", lambda app: desktop.key("shift+F10"),
             [(item, "撤销", False), (separator, "", False), (item, "剪切", True),
              (item, "复制", True), (item, "粘贴", True), (item, "删除", True),
              (separator, "", False), (item, "全部选择", False)]),
            ("system menu", lambda app: desktop.click(*SYSTEM_MENU_BUTTON),
             [(item, "最小化(N)", True), (item, "最大化(X)", True), (item, "卷起(L)", True),
              (separator, "", False), (item, "关闭(C)\tAlt+F4", True)]),
            ("tray menu", lambda app: open_menu(app, tray_icon(app.pid)),
             [(item, "設置", True), (item, "主頁", True), (item, "退出", True)]),
        ]
        app, root, frame, events = self.start([FOCUSED, SHOWING] + WINDOW_EVENTS)
        # The first time edit has the focus, its whole text selected by the
        # key that reached it; the clipboard holds text to paste.
        edit = desktop.find_accessible(root, role=Role.TEXT, name="^提醒時間1:$")
        desktop.key("Tab", "shift+Tab")
        events.wait_for(focused(Role.TEXT, path=edit.path), 5, message="the time edit focused")
        desktop.set_clipboard("08:30:00")
        for what, open_it, items in cases:
            with self.subTest(menu=what):
                mark = len(events.matching(lambda e: True))

                def highlighted():
                    return [e for e in events.matching(lambda e: True)[mark:]
                            if focused(Role.MENU_ITEM)(e)]

                # The menu opens on its first item that can be chosen, and
                # each Down moves to the next, passing over the others; a
                # screen reader hears each as the highlight reaches it.
                choosable = [name for role, name, enabled in items if role == item and enabled]
                open_it(app)
                for n, name in enumerate(choosable):
                    if n:
                        desktop.key("Down")
                    desktop.wait_until(lambda: len(highlighted()) > n, 5,
                                       message=f"{name} highlighted in the {what}")
                self.assertEqual([e.name for e in highlighted()], choosable)
                menu = highlighted()[0].source.get_parent()
                self.assertEqual(menu.get_role(), Role.POPUP_MENU)
                found = []
                for i in range(menu.get_child_count()):
                    child = menu.get_child_at_index(i)
                    found.append((child.get_role(), child.name,
                                  {"enabled", "sensitive"} <= desktop.accessible_states(child)))
                self.assertEqual(found, items)
                desktop.key("Escape")
                wait_after(events, mark, lambda e: (e.type == SHOWING and e.detail1 == 0
                                                    and e.role == Role.POPUP_MENU), 5,
                           f"Esc to close the {what}")
                wait_after(events, mark, focused(Role.TEXT, path=edit.path), 5,
                           "the focus back on the edit")
                self.assertEqual([e.type for e in events.events[mark:] if e.type in WINDOW_EVENTS],
                                 [], f"the window announced anew with its {what}")
        self.assertEqual(app.stop(), 0, app.output())

    def test_window_announcedActiveOrInactive_asItChanges(self):
        app, root, frame, events = self.start(WINDOW_EVENTS + [FOCUSED])

        def window_events():
            return [(e.type, e.detail1, e.name) for e in events.matching(
                lambda e: e.path == frame.path and e.type in WINDOW_EVENTS)]

        def announced(kind):
            def last():
                found = [e[0] for e in window_events() if e[0].startswith("window:")]
                return found and found[-1] == kind
            return last

        edit = desktop.find_accessible(root, role=Role.TEXT, name="^提醒時間1:$")
        cover = Cover(desktop.Geometry(700, 600, 300, 200))
        self.addCleanup(cover.close)
        desktop.click(850, 700)  # on the other window
        desktop.wait_until(announced("window:deactivate"), 5,
                           message="the window deactivated")
        desktop.click(*CAPTION)
        desktop.wait_until(announced("window:activate"), 5,
                           message="the window activated")
        desktop.click(*MINIMISE_BUTTON)
        desktop.wait_until(announced("window:deactivate"), 5,
                           message="the window minimised")
        # Minimised, it is still the frame a title-bar command reads.
        top = [root.get_child_at_index(i) for i in range(root.get_child_count())]
        self.assertIn((Role.FRAME, "Velmora"), [(w.get_role(), w.name) for w in top])
        mark = len(events.matching(lambda e: True))
        desktop.click(*taskbar_button(0))
        desktop.wait_until(announced("window:activate"), 5,
                           message="the window restored")
        # Back where it was: the screen reader hears the edit again.
        wait_after(events, mark, focused(Role.TEXT, path=edit.path), 5,
                   "the focus back on the edit")
        # Each change once, and the window named as ever, minimised or not.
        self.assertEqual(window_events(), [
            ("window:deactivate", 0, "Velmora"), ("object:state-changed:active", 0, "Velmora"),
            ("window:activate", 0, "Velmora"), ("object:state-changed:active", 1, "Velmora")] * 2)
        self.assertEqual(app.stop(), 0, app.output())


class EntryTest(unittest.TestCase):
    def test_slotEdits_readWhatWasEntered(self):
        app, root = start_accessible(self)
        time_edit = rows(root, Role.TEXT, CLOCK_PATTERN)[1]
        message_edit = rows(root, Role.TEXT, "^" + re.escape(MESSAGE) + "$")[1]
        enter(time_edit, "12:34:56")
        enter(message_edit, "開會：三樓會議室")
        self.assertEqual(app.stop(), 0, app.output())


class AfternoonClockTest(unittest.TestCase):
    def test_clockPanel_afternoon_readsTwentyFourHourTime(self):
        app = desktop.start_velmora(accessibility=True, faketime="2024-03-01 13:15:00",
                                    env={"TZ": "UTC"})
        self.addCleanup(app.kill)
        root = desktop.accessible_app(app.pid)
        panel = desktop.find_accessible(root, role=Role.LABEL, name=r"^13:15:0\d$", timeout=10)
        self.assertRegex(desktop.accessible_text(panel), r"^13:15:0\d$")
        self.assertEqual(app.stop(), 0, app.output())


if __name__ == "__main__":
    unittest.main(verbosity=2)
