"""Reminders from end to end: a person types a time and a message, arms the
slot, and sees the pop-up at the due second."""

import datetime
import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import desktop  # noqa: E402
from desktop import Role  # noqa: E402
from test_tray import tray_icon  # noqa: E402

MAIN = desktop.MAIN_WINDOW
CLIENT = desktop.CLIENT
POPUP = desktop.Geometry(830, 615, 200, 150)


def time_edit(slot):
    """Screen point inside slot n's time edit."""
    y = (24, 48, 73, 97, 121)[slot - 1]
    return CLIENT.x + 81 + 40, CLIENT.y + y + 8


def message_edit(slot):
    return CLIENT.x + 208 + 8 + 100, CLIENT.y + 24 * slot + 8


def slot_button(slot):
    return CLIENT.x + 448 + 8 + 20, CLIENT.y + 24 * slot + 8


TRAY_BUTTON = (CLIENT.x + 448 + 8 + 20, CLIENT.y + 144 + 8)


class RemindersTest(unittest.TestCase):
    def start(self, **kwargs):
        app = desktop.start_velmora(**kwargs)
        self.addCleanup(app.kill)
        window = desktop.find_window(name="^Velmora$", pid=app.pid, visible=True, timeout=15)
        desktop.wait_until(lambda: desktop.geometry(window) == MAIN, 5)
        # Let the hidden pop-up finish its slide to its resting place.
        time.sleep(3)
        return app, window

    def enter(self, point, text):
        desktop.click(*point)
        time.sleep(0.15)
        if text.isascii():
            desktop.key("ctrl+a")
            desktop.type_text(text)
        else:
            desktop.paste_text(text)

    def popup_windows(self, app):
        return [w for w in app.windows(visible=True)
                if (desktop.geometry(w).width, desktop.geometry(w).height) == (200, 150)]

    def arm_and_catch(self, app, slot, seconds_ahead, message):
        """Arms the slot for a time a few seconds ahead and returns (due, map
        event, pop-up window)."""
        due = datetime.datetime.now().replace(microsecond=0) + datetime.timedelta(
            seconds=seconds_ahead)
        self.enter(time_edit(slot), due.strftime("%H:%M:%S"))
        self.enter(message_edit(slot), message)
        with desktop.MapWatcher() as watcher:
            desktop.click(*slot_button(slot))
            event = watcher.wait_for(
                lambda e: desktop.window_pid(e.client) == app.pid
                and desktop.geometry(e.client) is not None
                and (desktop.geometry(e.client).width, desktop.geometry(e.client).height)
                == (200, 150),
                timeout=seconds_ahead + 10)
        return due, event, event.client

    def read_popup_text(self, popup):
        desktop.wait_until(lambda: desktop.active_window() == popup, 5,
                           message="the pop-up to be active")
        desktop.key("ctrl+a", "ctrl+c")
        return desktop.wait_until(desktop.clipboard, 5, message="the copied text")

    def check_fired(self, due, event, popup, message):
        lag = event.time - due.timestamp()
        self.assertGreaterEqual(lag, 0.0, f"the pop-up came {-lag:.3f} s before its second")
        self.assertLess(lag, 1.0, f"the pop-up came {lag:.3f} s after its second began")
        self.assertEqual(desktop.geometry(popup), POPUP)
        self.assertEqual(self.read_popup_text(popup), message + "\n")

    def test_armedSlot_showsMessageInPopupWithinDueSecond_andClickHidesIt(self):
        app, window = self.start()
        message = "開會 <b>meeting</b> \U0001F600"
        due, event, popup = self.arm_and_catch(app, 2, 3, message)
        self.check_fired(due, event, popup, message)

        desktop.click(POPUP.x + 100, POPUP.y + 75)
        desktop.wait_until(lambda: not desktop.is_viewable(popup), 5,
                           message="the pop-up to hide on a click")
        self.assertTrue(desktop.is_viewable(window))
        self.assertTrue(app.running())

    def test_hiddenMainWindow_stillFires_andStaysHidden(self):
        app, window = self.start()
        # Hidden into the tray, which takes the icon first.
        tray_icon(app.pid)
        due = datetime.datetime.now().replace(microsecond=0) + datetime.timedelta(seconds=5)
        self.enter(time_edit(4), due.strftime("%H:%M:%S"))
        self.enter(message_edit(4), "hidden window")
        desktop.click(*slot_button(4))
        desktop.click(*TRAY_BUTTON)
        desktop.wait_until(lambda: not desktop.is_viewable(window), 5,
                           message="the main window to hide")
        with desktop.MapWatcher() as watcher:
            event = watcher.wait_for(lambda e: desktop.window_pid(e.client) == app.pid,
                                     timeout=15)
        self.check_fired(due, event, event.client, "hidden window")
        self.assertFalse(desktop.is_viewable(window))

    def test_longMessage_opensOnItsFirstLine_caretAfterIt_restBelow(self):
        app, window = self.start(accessibility=True)
        root = desktop.accessible_app(app.pid)
        # Not ASCII, so pasted rather than typed key by key.
        message = " ".join(f"第{i}句: sentence {i} of a reminder longer than the pop-up holds."
                           for i in range(1, 9))
        self.assertGreater(len(message), 400)
        _due, _event, popup = self.arm_and_catch(app, 2, 3, message)
        text = desktop.wait_until(
            lambda: next((n for n in desktop.find_accessibles(root, role=Role.TEXT)
                          if desktop.accessible_text(n) == message + "\n"), None),
            10, message="the pop-up's message in the accessible tree")
        shots = os.environ.get("VELMORA_SCREENSHOTS")
        if shots:
            desktop.screenshot(os.path.join(shots, "popup-long-message.png"), window=popup)

        def in_view(offset):
            c = desktop.character_extents(text, offset)
            return (POPUP.x <= c.x < POPUP.x + POPUP.width
                    and POPUP.y <= c.y and c.y + c.height <= POPUP.y + POPUP.height)

        # The message's first line on the pop-up's first line, its last out
        # of view below, the caret after the message.
        first = desktop.character_extents(text, 0)
        self.assertTrue(in_view(0), first)
        self.assertLess(first.y - POPUP.y, first.height, first)
        last = desktop.character_extents(text, len(message) - 1)
        self.assertGreaterEqual(last.y, POPUP.y + POPUP.height, last)
        self.assertEqual(desktop.caret_offset(text), len(message) + 1)

        # Moving the caret down scrolls the rest into view; back to the start,
        # the first line shows as it did. Read from the screen: Qt 6.4 tells
        # a scrolled plain text box's character places off by the scroll (it
        # takes the scroll bar's lines for pixels). The band leaves out the
        # caret's column at the left.
        def first_line():
            return desktop.pixels(POPUP.x + 10, POPUP.y + 3, POPUP.width - 14, first.height)
        opened = first_line()
        desktop.wait_until(lambda: desktop.active_window() == popup, 5,
                           message="the pop-up to be active")
        desktop.key("Down")
        desktop.wait_until(lambda: first_line() != opened, 5,
                           message="the view to move down")
        if shots:
            desktop.screenshot(os.path.join(shots, "popup-long-message-end.png"), window=popup)
        desktop.key("ctrl+Home")
        desktop.wait_until(lambda: first_line() == opened, 5,
                           message="the first line back on top")
        self.assertEqual(desktop.accessible_text(text), message + "\n")

    def test_defaultTexts_fireAtMidnight(self):
        app, window = self.start(faketime="2026-12-11 23:59:50")
        with desktop.MapWatcher() as watcher:
            desktop.click(*slot_button(1))
            event = watcher.wait_for(
                lambda e: desktop.window_pid(e.client) == app.pid
                and (desktop.geometry(e.client).width, desktop.geometry(e.client).height)
                == (200, 150),
                timeout=20)
        started = app.started_at
        # Ten seconds after start by the program's clock, give or take the start.
        self.assertGreater(event.time - started, 6)
        self.assertEqual(desktop.geometry(event.client), POPUP)
        self.assertEqual(self.read_popup_text(event.client), "請輸入要提醒的相關內容...\n")

    def test_screenReader_readsSlotStateAndPopupMessage(self):
        app, window = self.start(accessibility=True)
        root = desktop.accessible_app(app.pid)
        due = datetime.datetime.now().replace(microsecond=0) + datetime.timedelta(seconds=4)
        self.enter(time_edit(3), due.strftime("%H:%M:%S"))
        self.enter(message_edit(3), "讀給我聽")
        desktop.click(*slot_button(3))
        desktop.find_accessible(root, role=Role.PUSH_BUTTON, name="^停止$", timeout=5)

        message = desktop.wait_until(
            lambda: next((n for n in desktop.find_accessibles(root, role=Role.TEXT)
                          if desktop.accessible_text(n) == "讀給我聽\n"), None),
            15, message="the pop-up's message in the accessible tree")
        self.assertEqual(desktop.accessible_extents(message).width, POPUP.width)
        desktop.wait_until(
            lambda: not desktop.find_accessibles(root, role=Role.PUSH_BUTTON, name="^停止$"), 5,
            message="the slot to read as disarmed")
        starts = desktop.find_accessibles(root, role=Role.PUSH_BUTTON, name="^開始$")
        self.assertEqual(len(starts), 5)


if __name__ == "__main__":
    unittest.main()
