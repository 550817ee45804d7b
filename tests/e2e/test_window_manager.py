"""The real window under a real window manager (openbox, with its focus-stealing prevention):
maximise and restore, the title bar's drag and double click, the minimum size, iconify and
restore, a hidden start's window until a tray host comes, and a second start bringing the
running window to the front.

The test command starts openbox on the virtual X server; run on its own, this module starts
one for itself when no window manager runs."""

import json
import os
import subprocess
import time
import unittest

from harness import (Program, TrayHost, WindowTestCase, run_plain, visible_windows, wait_for,
                     web_processes, x_probe)

ELEMENT = "element-6066-11e4-a52e-4f735466cecf"
SCREEN = (1280, 800)
_own_window_manager = None


def window_manager():
    return x_probe("wm").strip()


def setUpModule():
    global _own_window_manager
    if window_manager():
        return
    _own_window_manager = subprocess.Popen(["openbox", "--sm-disable"],
                                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if not wait_for(window_manager, timeout=10):
        tearDownModule()
        raise RuntimeError("openbox did not start on the display")


def tearDownModule():
    global _own_window_manager
    if _own_window_manager is not None:
        _own_window_manager.terminate()
        _own_window_manager.wait(timeout=10)
        _own_window_manager = None


def xdotool(*args):
    subprocess.run(["xdotool", *[str(arg) for arg in args]], check=True, timeout=30)


class WindowManagerTest(WindowTestCase):

    def setUp(self):
        super().setUp()
        self.assertEqual(window_manager(), "Openbox")

    def start(self, prefs=None, tray=False):
        if prefs is not None:
            os.makedirs(self.scratch.data, exist_ok=True)
            with open(os.path.join(self.scratch.data, "prefs.json"), "w") as out:
                json.dump(prefs, out)
        if tray:
            host = TrayHost()
            self.addCleanup(host.stop)
        self.program = Program(self.scratch)
        windows = wait_for(lambda: visible_windows(self.program.pid()), timeout=15)
        self.assertTrue(windows, "no window")
        self.window = windows[0]
        # Managed: framed, placed and shown by the window manager.
        self.assertTrue(wait_for(lambda: self.state()["wmState"] == 1, timeout=10), self.state())
        return self.program

    def state(self):
        return json.loads(x_probe("state", self.window))

    def desktop(self):
        return json.loads(x_probe("desktop"))

    def wait_state(self, predicate, timeout=10):
        found = wait_for(lambda: predicate(self.state()), timeout=timeout)
        self.assertTrue(found, self.state())

    def element(self, selector):
        return self.program.command("POST", "/element", {"using": "css selector",
                                                         "value": selector})[ELEMENT]

    def click_element(self, selector):
        """A real click of the mouse on the element. (WebDriver's own click waits for the page
        to paint again, which an iconified or hidden window never does.)"""
        x, y = self.screen_point(selector)
        xdotool("mousemove", x, y, "click", 1)

    def screen_point(self, selector, dx=None):
        """A point of the element on the screen: `dx` pixels from its left edge (its middle
        when None), halfway down."""
        rect = self.program.command("GET", "/element/%s/rect" % self.element(selector))
        state = self.state()
        x = rect["x"] + (rect["width"] / 2 if dx is None else dx)
        return int(state["x"] + x), int(state["y"] + rect["y"] + rect["height"] / 2)

    def title_bar_point(self):
        # The drag region: the title bar's text.
        return self.screen_point(".titlebar > span")

    def maximized(self, state):
        wanted = {"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"}
        return wanted <= set(state["netWmState"])

    def test_maximise_and_restore_by_the_button_and_a_title_bar_double_click(self):
        self.start()
        # Smaller than the screen first, so that restoring shows.
        x_probe("resize", self.window, 1000, 700)
        self.wait_state(lambda s: (s["width"], s["height"]) == (1000, 700))
        for how in ("button", "double click"):
            with self.subTest(how=how):
                def toggle():
                    if how == "button":
                        self.click_element('button[aria-label="Maximize"]')
                    else:
                        # Apart from the last clicks by more than the double-click time, or
                        # these two would count as the third and fourth of one click series.
                        time.sleep(0.6)
                        x, y = self.title_bar_point()
                        xdotool("mousemove", x, y, "click", "--repeat", 2, "--delay", 80, 1)
                toggle()
                self.wait_state(lambda s: self.maximized(s) and
                                (s["width"], s["height"]) == SCREEN)
                toggle()
                self.wait_state(lambda s: not self.maximized(s) and
                                (s["width"], s["height"]) == (1000, 700))
        self.assertIsNone(self.program.exit_code(timeout=0))

    def test_the_title_bar_drag_moves_the_window(self):
        self.start()
        x_probe("resize", self.window, 960, 680)
        self.wait_state(lambda s: (s["width"], s["height"]) == (960, 680))
        before = self.state()
        x, y = self.title_bar_point()
        self.program.script("window.__presses = 0; document.addEventListener('mousedown',"
                            " () => { window.__presses += 1; }, true);")
        xdotool("mousemove", x, y, "mousedown", 1)
        # The move starts when the page's press has reached the shell and the shell has
        # handed the move to the window manager; only then does the pointer go.
        self.assertTrue(wait_for(lambda: self.program.script("return window.__presses"),
                                 timeout=5))
        time.sleep(0.3)
        for step in range(1, 11):
            xdotool("mousemove", x + 15 * step, y + 8 * step)
            time.sleep(0.03)
        xdotool("mouseup", 1)
        self.wait_state(lambda s: (s["x"] - before["x"], s["y"] - before["y"]) == (150, 80))
        self.assertEqual((self.state()["width"], self.state()["height"]), (960, 680))
        self.assertFalse(self.maximized(self.state()))

    def test_a_resize_below_the_minimum_size_is_refused(self):
        self.start()
        x_probe("resize", self.window, 1000, 700)  # above the minimum: granted
        self.wait_state(lambda s: (s["width"], s["height"]) == (1000, 700))
        x_probe("resize", self.window, 600, 400)
        self.wait_state(lambda s: (s["width"], s["height"]) == (920, 650))
        time.sleep(0.5)
        self.assertEqual((self.state()["width"], self.state()["height"]), (920, 650))

    def test_minimise_iconifies_and_a_second_start_restores(self):
        # minimizeToTray off; and the defaults with no tray host to go to: both iconify.
        for prefs in ({"minimizeToTray": False, "startMinimized": False,
                       "launchOnStartup": False, "releaseUiInTray": True}, None):
            with self.subTest(prefs=prefs):
                try:
                    self.start(prefs)
                    self.click_element('button[aria-label="Minimize"]')
                    self.wait_state(lambda s: s["wmState"] == 3 and not s["viewable"] and
                                    "_NET_WM_STATE_HIDDEN" in s["netWmState"])
                    self.assertIsNone(self.program.exit_code(timeout=0.5))
                    self.assertEqual(run_plain(self.scratch)[0], 0)
                    self.wait_state(lambda s: s["wmState"] == 1 and s["viewable"] and
                                    "_NET_WM_STATE_HIDDEN" not in s["netWmState"])
                    self.assertTrue(wait_for(lambda: self.desktop()["active"] ==
                                             int(self.window), timeout=5), self.desktop())
                finally:
                    self.program.close()
                    self.program = None

    def managed_windows(self, pid):
        found = subprocess.run(["xdotool", "search", "--pid", str(pid), "--name",
                                "^Vorla Macro$"], capture_output=True, text=True)
        managed = []
        for window in found.stdout.split():
            try:  # GTK's short-lived windows of the same name may be gone already
                if json.loads(x_probe("state", window))["wmState"] != -1:
                    managed.append(window)
            except subprocess.CalledProcessError:
                pass
        return managed

    def test_a_hidden_start_without_a_tray_host_is_iconified_until_one_comes(self):
        with open(os.path.join(self.scratch.root, "stderr.log"), "w") as log:
            program = subprocess.Popen([os.environ["VORLA_PROGRAM"], "--start-minimized"],
                                       env=self.scratch.env(), stdout=subprocess.DEVNULL,
                                       stderr=log)
        try:
            windows = wait_for(lambda: self.managed_windows(program.pid), timeout=15)
            self.assertTrue(windows, self.scratch.log())
            self.window = windows[0]
            self.wait_state(lambda s: s["wmState"] == 3 and not s["viewable"])
            self.assertNotEqual(self.desktop()["active"], int(self.window))
            # A tray host comes and shows the icon: the untouched window goes to the tray
            # as the hidden start meant it to, released with its web processes.
            host = TrayHost()
            self.addCleanup(host.stop)
            self.assertTrue(host.registered(program.pid))
            self.assertTrue(wait_for(lambda: not self.managed_windows(program.pid) and
                                     not web_processes(program.pid), timeout=15),
                            self.scratch.log())
            self.assertIsNone(program.poll())
        finally:
            program.terminate()
            self.assertEqual(program.wait(timeout=10), 0, self.scratch.log())

    def test_a_window_made_again_comes_back_where_and_as_it_was_left(self):
        # The default preferences with a tray: minimise lets the window and its page go.
        self.start(tray=True)
        pid = self.program.pid()
        shown = self.state()
        x_probe("resize", self.window, 1000, 700)
        xdotool("windowmove", self.window, shown["x"] + 90, shown["y"] + 60)
        self.wait_state(lambda s: (s["width"], s["height"]) == (1000, 700) and
                        (s["x"], s["y"]) != (shown["x"], shown["y"]))
        left = self.state()

        def made_again(release):
            release()
            self.assertTrue(wait_for(lambda: not visible_windows(pid), timeout=10))
            self.assertEqual(run_plain(self.scratch)[0], 0)
            windows = wait_for(lambda: visible_windows(pid), timeout=15)
            self.assertTrue(windows, "the window was not made again")
            self.window = windows[0]

        def place(s):
            return (s["x"], s["y"], s["width"], s["height"])

        made_again(lambda: self.click_element('button[aria-label="Minimize"]'))
        self.wait_state(lambda s: s["viewable"] and place(s) == place(left) and
                        not self.maximized(s))
        # Maximised, it comes back maximised, and goes back to the same place from there.
        x_probe("maximize", self.window, "on")
        self.wait_state(lambda s: self.maximized(s) and (s["width"], s["height"]) == SCREEN)
        made_again(lambda: x_probe("close", self.window))
        self.wait_state(lambda s: s["viewable"] and self.maximized(s) and
                        (s["width"], s["height"]) == SCREEN)
        x_probe("maximize", self.window, "off")
        self.wait_state(lambda s: not self.maximized(s) and place(s) == place(left))
        self.assertIsNone(self.program.exit_code(timeout=0))

    def other_program_in_front(self):
        """Another program's window, started and clicked by the user: in front, focused."""
        other = subprocess.Popen([os.environ["VORLA_X_PROBE"], "window", "Other", "120"],
                                 stdout=subprocess.PIPE, text=True)
        self.addCleanup(lambda: (other.kill(), other.wait(), other.stdout.close()))
        window = int(other.stdout.readline())
        self.assertTrue(wait_for(lambda: self.desktop()["active"] == window, timeout=10),
                        self.desktop())
        place = json.loads(x_probe("state", str(window)))
        xdotool("mousemove", place["x"] + place["width"] // 2, place["y"] + place["height"] // 2,
                "click", 1)
        time.sleep(0.3)
        desktop = self.desktop()
        self.assertEqual((desktop["active"], desktop["stacking"][-1]), (window, window))
        return window

    def assert_in_front(self, since):
        mine = int(self.window)

        def in_front():
            desktop = self.desktop()
            return desktop["active"] == mine and desktop["stacking"][-1] == mine
        self.assertTrue(wait_for(in_front, timeout=10), (self.desktop(), self.state()))
        # The window carries the second start's time as its user time.
        self.assertGreaterEqual(self.state()["userTime"], since)

    def test_a_second_start_brings_the_window_to_the_front(self):
        # From behind another program's window, and from the tray after the user worked in
        # another program (the window's own user time is then older than that work).
        for hidden in (False, True):
            with self.subTest(hidden=hidden):
                try:
                    self.start({"minimizeToTray": True, "startMinimized": False,
                                "launchOnStartup": False, "releaseUiInTray": False}, tray=True)
                    xdotool("key", "shift")  # the user's last input in the window
                    if hidden:
                        self.click_element('button[aria-label="Minimize"]')
                        self.wait_state(lambda s: not s["viewable"])
                    self.other_program_in_front()
                    since = int(x_probe("time"))
                    self.assertEqual(run_plain(self.scratch)[0], 0)
                    self.wait_state(lambda s: s["viewable"])
                    self.assert_in_front(since)
                finally:
                    self.program.close()
                    self.program = None
                    self.doCleanups()


if __name__ == "__main__":
    unittest.main()
