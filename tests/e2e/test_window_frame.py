"""The window's frame on X servers of its own: on a plain display, and under a compositor
without a window manager that takes a client's shadow, the window is exactly its page
(1240x850, no frame of its own); under a compositing window manager that takes it, the window
gains the system's shadow around the same 1240x850 page, resizes from the shadow, and keeps
its minimum size, the title bar's move and its double-click maximise."""

import os
import shutil
import subprocess
import time
import unittest

from harness import Program, Scratch, WindowTestCase, end_process, wait_for

INNER = "return [window.innerWidth, window.innerHeight];"


class DisplayScratch(Scratch):
    """Runs the program on an X server of the test's own."""

    display = None

    def env(self, **extra):
        env = super().env(**extra)
        env["DISPLAY"] = self.display
        return env


def x_env(display):
    env = dict(os.environ)
    env["DISPLAY"] = display
    return env


class WindowFrameTest(WindowTestCase):
    scratch_type = DisplayScratch

    def setUp(self):
        super().setUp()
        self.helpers = []
        self.server = subprocess.Popen(
            ["Xvfb", "-displayfd", "1", "-screen", "0", "1280x800x24", "-nolisten", "tcp"],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.display = ":" + self.server.stdout.readline().strip()
        self.scratch.display = self.display

    def tearDown(self):
        super().tearDown()
        for helper in self.helpers:
            end_process(helper)
        self.server.terminate()
        self.server.wait()
        self.server.stdout.close()

    def x(self, *command):
        return subprocess.run(command, env=x_env(self.display), capture_output=True,
                              text=True).stdout

    def start_helper(self, *command):
        self.helpers.append(subprocess.Popen(command, env=x_env(self.display),
                                             stdout=subprocess.DEVNULL,
                                             stderr=subprocess.DEVNULL))

    def window(self):
        found = wait_for(lambda: self.x("xdotool", "search", "--onlyvisible", "--pid",
                                        str(self.program.pid()), "--name",
                                        "^Vorla Macro$").split(), timeout=15)
        self.assertTrue(found, "no window")
        return found[0]

    def size(self, window):
        values = dict(line.split("=", 1) for line in self.x(
            "xdotool", "getwindowgeometry", "--shell", window).split())
        return int(values["WIDTH"]), int(values["HEIGHT"])

    def frame_extents(self, window):
        """left, right, top, bottom of the shadow, or None."""
        text = self.x("xprop", "-id", window, "_GTK_FRAME_EXTENTS")
        if "=" not in text:
            return None
        return [int(part) for part in text.split("=", 1)[1].split(",")]

    def start_without_frame(self):
        """Starts the program and checks that its window is exactly the page: no frame."""
        self.program = Program(self.scratch)
        window = self.window()
        self.assertEqual(self.size(window), (1240, 850))
        self.assertIsNone(self.frame_extents(window))
        self.assertEqual(self.program.script(INNER), [1240, 850])

    def test_a_plain_display_shows_exactly_the_page(self):
        self.start_without_frame()

    @unittest.skipUnless(shutil.which("xcompmgr"), "xcompmgr is not installed")
    def test_a_compositor_alone_adds_no_frame(self):
        # GTK would draw a solid frame where no window manager takes the shadow.
        self.start_helper("xcompmgr", "-n")
        time.sleep(1.0)  # it claims the screen's compositing selection as it starts
        self.start_without_frame()

    @unittest.skipUnless(shutil.which("xfwm4"), "xfwm4 is not installed")
    def test_a_compositing_window_manager_gives_the_shadow_around_the_same_page(self):
        self.start_helper("xfwm4", "--compositor=on")
        self.assertTrue(wait_for(lambda: "_NET_SUPPORTING_WM_CHECK" in self.x("xprop", "-root"),
                                 timeout=10), "the window manager did not start")
        self.program = Program(self.scratch)
        window = self.window()
        extents = wait_for(lambda: self.frame_extents(window), timeout=5)
        self.assertTrue(extents and min(extents) > 0, extents)
        left, right, top, bottom = extents
        self.assertEqual(self.size(window), (1240 + left + right, 850 + top + bottom))
        self.assertEqual(self.program.script(INNER), [1240, 850])
        # The page's title bar moves the window.
        x, y = self.position(window)
        self.press_and_move(x + left + 300, y + top + 15, 100, 80)
        self.assertTrue(wait_for(lambda: self.position(window) == (x + 100, y + 80), timeout=5),
                        self.position(window))
        # The shadow beside the left edge resizes it.
        x, y = self.position(window)
        self.press_and_move(x + left - 3, y + 300, 60, 0)
        self.assertTrue(wait_for(lambda: self.program.script(INNER) == [1180, 850], timeout=5),
                        self.program.script(INNER))
        # Made as small as the window manager allows: the page keeps its minimum size.
        self.x("xdotool", "windowsize", "--sync", window, "400", "300")
        self.assertTrue(wait_for(lambda: self.program.script(INNER) == [920, 650], timeout=5),
                        self.program.script(INNER))
        # A double click on the title bar maximises: the page fills the screen, no shadow.
        x, y = self.position(window)
        self.x("xdotool", "mousemove", "--sync", str(x + left + 300), str(y + top + 15),
               "click", "--repeat", "2", "--delay", "80", "1")
        self.assertTrue(wait_for(lambda: self.program.script(INNER) == [1280, 800], timeout=5),
                        self.program.script(INNER))
        self.assertEqual(self.frame_extents(window), [0, 0, 0, 0])

    def position(self, window):
        values = dict(line.split("=", 1) for line in self.x(
            "xdotool", "getwindowgeometry", "--shell", window).split())
        return int(values["X"]), int(values["Y"])

    def press_and_move(self, x, y, dx, dy):
        self.x("xdotool", "mousemove", "--sync", str(x), str(y))
        self.x("xdotool", "mousedown", "1")
        time.sleep(0.2)  # the window manager takes over the pointer
        self.x("xdotool", "mousemove", "--sync", str(x + dx), str(y + dy))
        time.sleep(0.2)
        self.x("xdotool", "mouseup", "1")


if __name__ == "__main__":
    unittest.main()
