"""The tray as the desktop's tray host sees it on the private session bus: registration, the
tooltip, the three menu items, the left click and the menu's handlers; and the program where no
tray host shows its icon: it keeps its window, until a tray host comes; and a tray host that
answers late."""

import json
import os
import re
import subprocess
import time
import unittest

from harness import (PROGRAM, Program, Scratch, TrayHost, WindowTestCase, gdbus,
                     visible_windows, wait_for, x_probe)


class TrayTest(unittest.TestCase):
    def setUp(self):
        self.scratch = Scratch()
        self.host = TrayHost()
        self.program = subprocess.Popen([PROGRAM, "--start-minimized"], env=self.scratch.env(),
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # Only this program's item: another program on the same bus registers as well.
        self.item = self.host.registered(self.program.pid)

    def tearDown(self):
        if self.program.poll() is None:
            self.program.kill()
        self.program.wait()
        self.host.stop()
        self.scratch.remove()

    def item_property(self, name):
        return gdbus("--dest", self.item, "--object-path", "/StatusNotifierItem", "--method",
                     "org.freedesktop.DBus.Properties.Get", "org.kde.StatusNotifierItem", name)

    def menu_click(self, item_id):
        gdbus("--dest", self.item, "--object-path", "/MenuBar", "--method",
              "com.canonical.dbusmenu.Event", str(item_id), "clicked", "<0>", "0")

    def test_the_item_shows_its_tooltip_icon_and_menu(self):
        self.assertTrue(self.item.startswith("org.kde.StatusNotifierItem-"), self.item)
        self.assertIn("Vorla Macro \u00b7 ", self.item_property("ToolTip"))
        self.assertIn("/MenuBar", self.item_property("Menu"))
        self.assertIn("false", self.item_property("ItemIsMenu"))
        layout = gdbus("--dest", self.item, "--object-path", "/MenuBar", "--method",
                       "com.canonical.dbusmenu.GetLayout", "--", "0", "-1", "@as []")
        self.assertEqual(re.findall(r"'label': <'([^']*)'>", layout),
                         ["Show Vorla Macro", "Stop all macros", "Quit"])

    def test_left_click_shows_and_quit_ends_with_zero(self):
        self.assertEqual(visible_windows(self.program.pid), [])  # started hidden
        gdbus("--dest", self.item, "--object-path", "/StatusNotifierItem", "--method",
              "org.kde.StatusNotifierItem.Activate", "0", "0")
        self.assertTrue(wait_for(lambda: visible_windows(self.program.pid), timeout=10))
        self.menu_click(2)  # Stop all macros: the program runs on
        time.sleep(0.3)
        self.assertIsNone(self.program.poll())
        self.menu_click(3)  # Quit
        self.assertEqual(self.program.wait(timeout=10), 0)

    def test_menu_show_creates_the_window(self):
        self.menu_click(1)
        self.assertTrue(wait_for(lambda: visible_windows(self.program.pid), timeout=10))
        self.program.terminate()
        self.assertEqual(self.program.wait(timeout=10), 0)


class WithoutATrayHostTest(WindowTestCase):
    """No tray host on the session bus: the window is the way back to the program."""

    def window_state(self, pid):
        windows = wait_for(lambda: visible_windows(pid), timeout=15)
        self.assertTrue(windows, "the program shows no window")
        return json.loads(x_probe("state", windows[0]))

    def test_a_hidden_start_shows_the_window_minimised(self):
        with open(os.path.join(self.scratch.root, "stderr.log"), "w") as log:
            program = subprocess.Popen([PROGRAM, "--start-minimized"], env=self.scratch.env(),
                                       stdout=subprocess.DEVNULL, stderr=log)
        try:
            state = self.window_state(program.pid)
            self.assertTrue(state["initiallyIconic"], state)
        finally:
            program.terminate()
            self.assertEqual(program.wait(timeout=10), 0, self.scratch.log())

    def test_minimise_keeps_the_window_until_a_tray_host_comes_and_after_it_goes(self):
        self.program = Program(self.scratch)
        pid = self.program.pid()
        prefs = self.program.invoke("get_prefs")["value"]
        self.assertTrue(prefs["minimizeToTray"] and prefs["releaseUiInTray"], prefs)
        self.program.leave_page("win_minimize")
        time.sleep(0.5)
        self.assertTrue(visible_windows(pid), "the window went with no tray to come back from")
        self.assertEqual(self.program.url(), "vorla://localhost/index.html")
        self.assertIsNone(self.program.exit_code(timeout=0))
        # A tray host comes: the icon is registered with it, and minimise goes to the tray.
        host = TrayHost()
        self.addCleanup(host.stop)
        self.assertTrue(host.registered(pid))

        def released():
            self.program.leave_page("win_minimize")
            return wait_for(lambda: not visible_windows(pid), timeout=0.5)
        self.assertTrue(wait_for(released, timeout=10))
        self.assertIsNone(self.program.exit_code(timeout=0.5))
        # The tray host goes while the window is released in it: the window comes back,
        # minimised, rather than leaving the program with neither window nor icon.
        host.stop()
        state = self.window_state(pid)
        self.assertTrue(state["initiallyIconic"], state)
        self.assertIsNone(self.program.exit_code(timeout=0))


class LateTrayHostTest(WindowTestCase):
    """A tray host that answers the registration only after the start's wait is over."""

    def test_the_late_answer_gives_the_program_its_icon(self):
        host = TrayHost("--delay", "3000")
        self.addCleanup(host.stop)
        self.program = Program(self.scratch)
        pid = self.program.pid()
        self.assertTrue(host.registered(pid, timeout=30))

        # The icon is the way back now: minimise releases the window into the tray.
        def released():
            self.program.leave_page("win_minimize")
            return wait_for(lambda: not visible_windows(pid), timeout=0.5)
        self.assertTrue(wait_for(released, timeout=10))
        self.assertIsNone(self.program.exit_code(timeout=0.5))


if __name__ == "__main__":
    unittest.main()
