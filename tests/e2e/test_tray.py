"""The tray icon, its menu and the taskbar entry, as a person uses them in a
desktop with tint2 as taskbar and tray."""

import datetime
import os
import shutil
import stat
import subprocess
import sys
import tempfile
import time
import unittest

sys.dont_write_bytecode = True  # keep the source tree clean when run by hand
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import desktop  # noqa: E402
from desktop import Role  # noqa: E402
from Xlib import Xatom, Xutil, display as xdisplay  # noqa: E402

MAIN = desktop.MAIN_WINDOW
CLIENT = desktop.CLIENT
POPUP = desktop.Geometry(830, 615, 200, 150)
TRAY_BUTTON = (CLIENT.x + 448 + 8 + 20, CLIENT.y + 144 + 8)
HOME_PAGE = desktop.build_setting("VELMORA_HOME_PAGE_URL")
MENU_ITEMS = 3
# A point on the bare desktop, clear of the main window and the pop-up.
AWAY = (1150, 100)

# Qt's double-click time here is 400 ms.
DOUBLE_CLICK_SECONDS = 0.5
# Longer than any double-click time, so a click has surely counted as single.
QUIET_SECONDS = 1.0


# --------------------------------------------------------------------------
# The panel and the icon in it

_x = None


def _xdpy():
    global _x
    if _x is None:
        _x = xdisplay.Display()
    return _x


def panels():
    """tint2's panel windows (managed windows of class tint2)."""
    return [w for w in desktop.client_list() if (desktop.wm_class(w) or ("", ""))[1] == "Tint2"]


def tray_icons(pid):
    """The process's viewable windows docked in a tray, a panel's or the
    window manager's own: its tray icons."""
    return [w for w in desktop.find_windows(pid=pid, visible=True) if desktop.docked(w)]


def tray_icon(pid, timeout=10.0):
    """Waits until the process has exactly one icon in the tray."""
    def one():
        icons = tray_icons(pid)
        return icons[0] if len(icons) == 1 else None
    return desktop.wait_until(one, timeout, message=f"one tray icon of pid {pid}")


def centre(wid):
    g = desktop.geometry(wid)
    return g.x + g.width // 2, g.y + g.height // 2


def tip_text(app, icon):
    """The tip shown while the pointer rests on the icon, as a screen reader
    reads it (the program runs with accessibility on)."""
    root = desktop.accessible_app(app.pid)
    # Away from every window of the program: over the main window the
    # pointer could rest on a control with a hint of its own.
    desktop.mouse_move(*AWAY)
    desktop.mouse_move(*centre(icon))
    tip = desktop.find_accessible(root, role=Role.TOOL_TIP, timeout=10)
    text = tip.name
    desktop.mouse_move(*AWAY)
    return text


def stacking():
    """Managed windows from bottom to top (_NET_CLIENT_LIST_STACKING)."""
    d = _xdpy()
    prop = d.screen().root.get_full_property(d.intern_atom("_NET_CLIENT_LIST_STACKING"),
                                             Xatom.WINDOW)
    return [int(w) for w in prop.value] if prop is not None else []


def above(upper, lower):
    order = stacking()
    return upper in order and lower in order and order.index(upper) > order.index(lower)


def is_minimised(wid):
    return "_NET_WM_STATE_HIDDEN" in desktop.net_wm_state(wid)


class Cover:
    """An ordinary window of another program, put over the main window."""

    def __init__(self, geometry=desktop.Geometry(300, 150, 640, 360)):
        self.d = xdisplay.Display()
        screen = self.d.screen()
        self.window = screen.root.create_window(
            geometry.x, geometry.y, geometry.width, geometry.height, 0, screen.root_depth,
            background_pixel=screen.white_pixel)
        self.window.set_wm_name("cover")
        self.window.set_wm_class("cover", "Cover")
        self.window.set_wm_normal_hints(flags=Xutil.USPosition | Xutil.USSize,
                                        x=geometry.x, y=geometry.y,
                                        width=geometry.width, height=geometry.height)
        self.window.map()
        self.d.flush()
        self.id = self.window.id

    def close(self):
        self.window.destroy()
        self.d.close()


# --------------------------------------------------------------------------
# The program


def start(test, **kwargs):
    app = desktop.start_velmora(**kwargs)
    test.addCleanup(app.kill)
    main = desktop.find_window(name="^Velmora$", pid=app.pid, visible=True, timeout=15)
    desktop.wait_until(lambda: desktop.geometry(main) == MAIN, 5,
                       message="the main window at its place")
    return app, main


def hide_to_tray(main):
    """托盤, with the icon on show in a tray: the window is hidden, not
    minimised."""
    desktop.click(*TRAY_BUTTON)
    desktop.wait_until(lambda: not desktop.is_viewable(main), 5,
                       message="the main window to hide")
    if is_minimised(main):
        raise AssertionError("托盤 minimised the window: the program saw no tray showing its icon")


def minimise_to_taskbar(app, main):
    """托盤 with no tray showing the icon: the window goes to its taskbar
    entry, the program's only one, named Velmora, as a taskbar reads them."""
    desktop.click(*TRAY_BUTTON)
    desktop.wait_until(lambda: is_minimised(main) and not desktop.is_viewable(main), 5,
                       message="the main window minimised")
    desktop.wait_until(lambda: desktop.taskbar_windows(app.pid) == [main], 5,
                       message="one taskbar entry, the main window's")
    if desktop.wm_name(main) != "Velmora":
        raise AssertionError(f"the taskbar entry reads {desktop.wm_name(main)!r}")


def back_from_taskbar_entry(main):
    """Activates the window as a taskbar does when its entry is clicked."""
    desktop.activate_window(main)
    desktop.wait_until(lambda: desktop.shown_and_active(main) and not is_minimised(main)
                       and desktop.geometry(main) == MAIN, 5,
                       message="the main window back, active, at its place")


_last_right_press = 0.0


def open_menu(app, icon):
    """Opens the tray menu with the right button and returns the menu window.
    The menu must be there while the button is still down."""
    global _last_right_press
    # Two right presses closer together than the double-click time make a
    # right double-click, which opens nothing; a person's are further apart.
    time.sleep(max(0.0, _last_right_press + DOUBLE_CLICK_SECONDS - time.monotonic()))
    before = set(desktop.shown_windows(app.pid))
    x, y = centre(icon)
    desktop.mouse_down(x, y, 3)
    _last_right_press = time.monotonic()
    try:
        menu = desktop.wait_until(
            lambda: next(iter(set(desktop.shown_windows(app.pid)) - before), None), 5,
            message="the menu to open on the right button's press")
    finally:
        desktop.mouse_up(3)
    return menu


def item_point(menu, index):
    """Screen point in the middle of the menu's item (0-based)."""
    g = desktop.geometry(menu)
    return g.x + g.width // 2, g.y + g.height * (2 * index + 1) // (2 * MENU_ITEMS)


def choose(app, icon, index):
    menu = open_menu(app, icon)
    desktop.click(*item_point(menu, index))
    desktop.wait_until(lambda: not desktop.is_viewable(menu), 5,
                       message="the menu to close on a choice")


def arm(slot, due, message):
    """Types a time and a message into slot n and presses its button."""
    time_edit = (CLIENT.x + 121, CLIENT.y + (24, 48, 73, 97, 121)[slot - 1] + 8)
    message_edit = (CLIENT.x + 316, CLIENT.y + 24 * slot + 8)
    button = (CLIENT.x + 476, CLIENT.y + 24 * slot + 8)
    for point, text in ((time_edit, due.strftime("%H:%M:%S")), (message_edit, message)):
        desktop.click(*point)
        time.sleep(0.15)  # let the focus move before the keys
        desktop.key("ctrl+a")
        desktop.type_text(text)
    desktop.click(*button)


def popup_of(app):
    def shown():
        return next((w for w in desktop.shown_windows(app.pid)
                     if desktop.geometry(w) == POPUP), None)
    return shown


def fake_browser(test, behaviour):
    """A folder to use as PATH, holding an xdg-open that records the address it
    is given and exits 0 ("records"), that fails ("fails"), or none ("missing").
    Returns (folder, log file)."""
    folder = tempfile.mkdtemp(prefix="velmora-browser-")
    test.addCleanup(shutil.rmtree, folder, True)
    log = os.path.join(folder, "opened")
    if behaviour != "missing":
        script = os.path.join(folder, "xdg-open")
        body = (f'printf "%s\\n" "$@" >> "{log}"\n' if behaviour == "records"
                else "exit 3\n")
        with open(script, "w") as f:
            f.write("#!/bin/sh\n" + body)
        os.chmod(script, stat.S_IRWXU)
    return folder, log


# --------------------------------------------------------------------------


class TrayTest(unittest.TestCase):
    def test_icon_isInTrayWithTip(self):
        app, main = start(self, accessibility=True)
        icon = tray_icon(app.pid)
        panel = desktop.geometry(panels()[0])
        g = desktop.geometry(icon)
        self.assertEqual((g.width, g.height), (22, 22))
        self.assertTrue(panel.y <= g.y and g.y + g.height <= panel.y + panel.height,
                        f"icon {g} inside the panel {panel}")
        # The icon is no window of its own: the main window alone shows.
        self.assertEqual(desktop.shown_windows(app.pid), [main])
        self.assertEqual(tip_text(app, icon), "Velmora")

    def test_doubleClick_showsHiddenWindowOnce_andOnlyRaisesVisibleOne(self):
        app, main = start(self)
        icon = tray_icon(app.pid)

        # Hidden: shown once, at its place, in front and active.
        hide_to_tray(main)
        with desktop.MapWatcher() as watcher:
            desktop.double_click(*centre(icon))
            desktop.wait_until(lambda: desktop.shown_and_active(main), 5,
                               message="the main window back and active")
            time.sleep(QUIET_SECONDS)  # room for a second, wrong showing
            maps = [e for e in watcher.snapshot() if e.client == main]
        self.assertEqual(len(maps), 1, maps)
        self.assertEqual(desktop.geometry(main), MAIN)

        # Visible under another window: raised above it, not shown again.
        cover = Cover()
        self.addCleanup(cover.close)
        desktop.wait_until(lambda: above(cover.id, main) and desktop.active_window() == cover.id,
                           5, message="the cover over the window, active")
        with desktop.MapWatcher() as watcher:
            desktop.double_click(*centre(icon))
            desktop.wait_until(lambda: above(main, cover.id), 5,
                               message="the main window raised over the cover")
            self.assertEqual([e for e in watcher.snapshot() if e.client == main], [])
        # Only raised: the window the person works in keeps the focus.
        self.assertEqual(desktop.active_window(), cover.id)
        self.assertEqual(desktop.geometry(main), MAIN)

    def test_singleClick_doesNothing(self):
        app, main = start(self)
        icon = tray_icon(app.pid)

        hide_to_tray(main)
        with desktop.MapWatcher() as watcher:
            desktop.click(*centre(icon))
            time.sleep(QUIET_SECONDS)  # past the double-click time: nothing may come
            self.assertEqual([e for e in watcher.snapshot()
                              if desktop.window_pid(e.client) == app.pid], [])
        self.assertFalse(desktop.is_viewable(main))

        desktop.double_click(*centre(icon))
        desktop.wait_until(lambda: desktop.is_viewable(main), 5, message="the main window back")
        cover = Cover()
        self.addCleanup(cover.close)
        desktop.wait_until(lambda: above(cover.id, main), 5, message="the cover over the window")
        desktop.click(*centre(icon))
        time.sleep(QUIET_SECONDS)
        self.assertTrue(above(cover.id, main), "a single click raised the main window")

    def test_rightPress_opensMenu_firstItemHighlighted_keysChoose(self):
        folder, log = fake_browser(self, "records")
        app, main = start(self, env={"PATH": folder, "BROWSER": ""})
        icon = tray_icon(app.pid)
        hide_to_tray(main)

        menu = open_menu(app, icon)
        # Releasing the right button (done) chose nothing; the menu stays.
        self.assertTrue(desktop.is_viewable(menu))
        # Three rows; the first has the highlight, the other two look alike.
        folder_shot = tempfile.mkdtemp(prefix="velmora-menu-")
        self.addCleanup(shutil.rmtree, folder_shot, True)
        shot = os.path.join(folder_shot, "menu.png")
        desktop.screenshot(shot, window=menu)
        colours = [pixel(shot, 4, desktop.geometry(menu).height * (2 * i + 1) // 6)
                   for i in range(MENU_ITEMS)]
        self.assertNotEqual(colours[0], colours[1], colours)
        self.assertEqual(colours[1], colours[2], colours)

        # Releasing the right button over an item does not choose it.
        desktop.mouse_down(*item_point(menu, 1), 3)
        desktop.mouse_up(3)
        time.sleep(QUIET_SECONDS)
        self.assertTrue(desktop.is_viewable(menu))
        self.assertFalse(os.path.exists(log))

        # Esc closes it; nothing is chosen.
        desktop.key("Escape")
        desktop.wait_until(lambda: not desktop.is_viewable(menu), 5, message="Esc to close")
        self.assertFalse(desktop.is_viewable(main))

        # Down, Enter: the second item opens the home page.
        menu = open_menu(app, icon)
        desktop.key("Down", "Return")
        desktop.wait_until(lambda: os.path.exists(log), 5, message="the browser to be asked")
        with open(log) as f:
            self.assertEqual(f.read().split(), [HOME_PAGE])
        self.assertFalse(desktop.is_viewable(menu))
        self.assertFalse(desktop.is_viewable(main))

        # Down three times comes round to the first item, which shows the window.
        open_menu(app, icon)
        desktop.key("Down", "Down", "Down", "Return")
        desktop.wait_until(lambda: desktop.shown_and_active(main), 5,
                           message="the main window back and active")
        self.assertTrue(app.running())

    def test_homePage_browserRecordsMissingOrFailing_windowKeepsItsState(self):
        for behaviour in ("records", "missing", "fails"):
            for hidden in (False, True):
                with self.subTest(browser=behaviour, hidden=hidden):
                    folder, log = fake_browser(self, behaviour)
                    app, main = start(self, env={"PATH": folder, "BROWSER": ""})
                    icon = tray_icon(app.pid)
                    if hidden:
                        hide_to_tray(main)
                    before = desktop.shown_windows(app.pid)
                    choose(app, icon, 1)
                    if behaviour == "records":
                        desktop.wait_until(lambda: os.path.exists(log), 5,
                                           message="the browser to be asked")
                        with open(log) as f:
                            self.assertEqual(f.read().split(), [HOME_PAGE])
                    else:
                        time.sleep(QUIET_SECONDS)  # whatever would be reported shows by now
                    self.assertEqual(desktop.shown_windows(app.pid), before)
                    self.assertEqual(desktop.is_viewable(main), not hidden)
                    self.assertEqual(desktop.geometry(main), MAIN)
                    self.assertTrue(app.running())
                    self.assertEqual(app.stop(), 0)
                    self.assertEqual(app.output(), "", "the program wrote something")

    def test_exitWhileHidden_endsWithCodeZero_iconLeaves(self):
        app, main = start(self)
        icon = tray_icon(app.pid)
        hide_to_tray(main)
        choose(app, icon, 2)
        self.assertEqual(app.wait(timeout=10), 0, app.output())
        self.assertEqual(tray_icons(app.pid), [])

    def test_trayButton_hides_armedSlotStillFires_taskbarEntryFollows(self):
        app, main = start(self)
        icon = tray_icon(app.pid)
        self.assertEqual(desktop.taskbar_windows(app.pid), [main])

        due = datetime.datetime.now().replace(microsecond=0) + datetime.timedelta(seconds=4)
        arm(1, due, "tray")
        hide_to_tray(main)
        desktop.wait_until(lambda: desktop.taskbar_windows(app.pid) == [], 5,
                           message="no taskbar entry while no window shows")

        popup = desktop.wait_until(popup_of(app), 15, message="the pop-up at the due second")
        self.assertFalse(desktop.is_viewable(main))
        desktop.wait_until(lambda: desktop.taskbar_windows(app.pid) == [popup], 5,
                           message="the pop-up's taskbar entry")
        self.assertEqual(desktop.wm_name(popup), "Velmora")

        # The main window back: the entry is its own again, the pop-up's goes.
        desktop.double_click(*centre(icon))
        desktop.wait_until(lambda: desktop.taskbar_windows(app.pid) == [main], 5,
                           message="the main window's entry alone")
        self.assertTrue(desktop.is_viewable(popup))

        # Hidden again while the pop-up shows: the entry stays until it closes.
        hide_to_tray(main)
        desktop.wait_until(lambda: desktop.taskbar_windows(app.pid) == [popup], 5,
                           message="the pop-up's taskbar entry")
        desktop.click(POPUP.x + 100, POPUP.y + 75)
        desktop.wait_until(lambda: not desktop.is_viewable(popup), 5, message="the pop-up gone")
        desktop.wait_until(lambda: desktop.taskbar_windows(app.pid) == [], 5,
                           message="no taskbar entry")
        self.assertEqual(tray_icons(app.pid), [icon])
        self.assertTrue(app.running())

    def test_minimised_staysMinimised_restoredFromTaskbarEntry(self):
        app, main = start(self)
        icon = tray_icon(app.pid)
        desktop.wait_until(lambda: desktop.shown_and_active(main), 5)
        minimise(main)
        desktop.wait_until(lambda: is_minimised(main), 5, message="the window minimised")

        desktop.double_click(*centre(icon))
        choose(app, icon, 0)
        time.sleep(QUIET_SECONDS)
        self.assertTrue(is_minimised(main), "the double-click or 設置 restored the window")
        self.assertEqual(desktop.taskbar_windows(app.pid), [main])

        restore_from_taskbar(main)

    def test_popupRestoredFromTaskbarEntry_bringsMainWindowBack(self):
        app, main = start(self)
        tray_icon(app.pid)
        due = datetime.datetime.now().replace(microsecond=0) + datetime.timedelta(seconds=4)
        arm(2, due, "restore")
        hide_to_tray(main)
        popup = desktop.wait_until(popup_of(app), 15, message="the pop-up at the due second")
        desktop.wait_until(lambda: desktop.taskbar_windows(app.pid) == [popup], 5)

        minimise(popup)
        desktop.wait_until(lambda: is_minimised(popup), 5, message="the pop-up minimised")
        desktop.click(*taskbar_button(0))
        desktop.wait_until(lambda: desktop.is_viewable(main), 5,
                           message="the main window back with the program")
        desktop.wait_until(lambda: desktop.taskbar_windows(app.pid) == [main], 5)
        desktop.wait_until(lambda: desktop.geometry(main) == MAIN, 5,
                           message="the main window at its place")


def minimise(wid):
    """Minimises a window as its minimise button does."""
    subprocess.run(["xdotool", "windowminimize", str(wid)], check=True, timeout=30)


def taskbar_button(index):
    """Screen point on the index-th task button of the panel's taskbar."""
    panel = desktop.geometry(panels()[0])
    return panel.x + 80 + 160 * index, panel.y + panel.height // 2


def restore_from_taskbar(window):
    """Clicks the program's only task button and waits for the minimised
    window to be back at its place; the window manager may animate the
    restoring."""
    desktop.click(*taskbar_button(0))
    desktop.wait_until(lambda: desktop.is_viewable(window) and not is_minimised(window)
                       and desktop.geometry(window) == MAIN, 5,
                       message="the window restored at its place from its taskbar entry")


def pixel(path, x, y):
    """The colour of one pixel of a picture, as ImageMagick names it."""
    out = subprocess.run(["convert", path, "-format", f"%[pixel:p{{{x},{y}}}]", "info:-"],
                         capture_output=True, text=True, check=True, timeout=30).stdout
    return out.strip()


if __name__ == "__main__":
    unittest.main(verbosity=2)
