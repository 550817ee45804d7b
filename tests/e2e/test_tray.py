"""The tray as the desktop's tray host sees it on the private session bus: registration, the
tooltip, the three menu items, the left click and the menu's handlers."""

import os
import re
import subprocess
import time
import unittest

from harness import PROGRAM, Scratch, visible_windows, wait_for


def gdbus(*args):
    return subprocess.run(["gdbus", "call", "--session", *args], check=True,
                          capture_output=True, text=True, timeout=10).stdout


class TrayTest(unittest.TestCase):
    def setUp(self):
        self.scratch = Scratch()
        self.host = subprocess.Popen([os.environ["VORLA_TRAY_HOST"]], stdout=subprocess.PIPE,
                                     text=True)
        self.assertEqual(self.host.stdout.readline().strip(), "ready")
        self.program = subprocess.Popen([PROGRAM, "--start-minimized"], env=self.scratch.env(),
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # Only this program's item: another program on the same bus registers as well.
        wanted = "org.kde.StatusNotifierItem-%d-" % self.program.pid
        self.item = ""
        while not self.item.startswith(wanted):
            line = self.host.stdout.readline()
            if not line:
                break
            self.item = line.strip()

    def tearDown(self):
        for process in (self.program, self.host):
            if process.poll() is None:
                process.kill()
            process.wait()
        self.host.stdout.close()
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


if __name__ == "__main__":
    unittest.main()
