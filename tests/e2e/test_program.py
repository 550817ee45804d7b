"""The real program started as a user starts it: one instance per user, its exit codes, and
what a signal during a held macro leaves behind."""

import fcntl
import json
import os
import shutil
import signal
import subprocess
import time
import unittest

from harness import PROGRAM, Scratch, TrayHost, run_plain, visible_windows, wait_for, x_probe

LOCK_NAME = "VorlaMacro.Native.2.lock"
SOCKET_NAME = "VorlaMacro.Native.2.sock"


class ProgramTest(unittest.TestCase):
    def setUp(self):
        self.scratch = Scratch()
        self.processes = []
        self.tray = None

    def tearDown(self):
        for process in self.processes:
            if process.poll() is None:
                process.kill()
                process.wait()
        if self.tray is not None:
            self.tray.stop()
        self.scratch.remove()

    def spawn(self, *args, env=None):
        # Standard error goes to the scratch folder's log (scratch.log()).
        with open(os.path.join(self.scratch.root, "stderr.log"), "a") as log:
            process = subprocess.Popen([PROGRAM, *args], env=env or self.scratch.env(),
                                       stdout=subprocess.DEVNULL, stderr=log)
        self.processes.append(process)
        return process

    def lock_path(self):
        return os.path.join(self.scratch.runtime, "vorla-macro", LOCK_NAME)

    def arm_and_hold_drag(self, program):
        """Arms the drag macro with the toggle key and holds its trigger "f" until the drag
        holds its button. The engine refuses the toggle key until it has marked itself ready,
        which on a loaded machine can take a while after the start: an attempt that starts
        nothing is made again, its trigger released first."""
        socket = os.path.join(self.scratch.runtime, "vorla-macro", SOCKET_NAME)
        if not wait_for(lambda: os.path.exists(socket) or program.poll() is not None, timeout=20):
            return False
        for _ in range(10):
            x_probe("key", "insert", "down")
            x_probe("key", "insert", "up")
            x_probe("key", "f", "down")
            if wait_for(lambda: json.loads(x_probe("held"))["buttons"] & 0x100, timeout=2):
                return True
            x_probe("key", "f", "up")
        return False

    def test_a_second_start_while_the_first_is_starting_exits_quietly(self):
        # The lock is held but nobody listens for the show request yet.
        os.makedirs(os.path.dirname(self.lock_path()), mode=0o700)
        before = set(visible_windows())
        with open(self.lock_path(), "w") as held:
            fcntl.flock(held, fcntl.LOCK_EX)
            code, _ = run_plain(self.scratch)
            self.assertEqual(code, 0)
            self.assertEqual(set(visible_windows()), before)

    def test_a_lock_file_that_cannot_be_opened_ends_with_one(self):
        os.makedirs(self.lock_path(), mode=0o700)  # a folder in its place
        before = set(visible_windows())
        code, errors = run_plain(self.scratch)
        self.assertEqual(code, 1)
        self.assertIn("lock file", errors)
        self.assertEqual(set(visible_windows()), before)

    def test_without_a_display_the_shell_cannot_start(self):
        env = self.scratch.env()
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
        code, errors = run_plain(self.scratch, env=env)
        self.assertEqual(code, 101)
        self.assertTrue(errors.startswith("Could not start Vorla Macro: "), errors)

    def test_a_failed_setup_ends_with_one(self):
        # A user the system does not know, with no home and no configuration folder: the data
        # folder cannot be found.
        uid = 54321
        shutil.chown(self.scratch.runtime, uid, uid)
        env = self.scratch.env()
        del env["VORLA_TEST_DATA_DIR"]
        env.pop("XDG_CONFIG_HOME", None)
        env["HOME"] = ""
        authority = env.get("XAUTHORITY")
        if authority:
            copy = os.path.join(self.scratch.root, "Xauthority")
            shutil.copy(authority, copy)
            shutil.chown(copy, uid, uid)
            env["XAUTHORITY"] = copy
        os.chmod(self.scratch.root, 0o755)
        done = subprocess.run(["setpriv", "--reuid=%d" % uid, "--regid=%d" % uid,
                               "--clear-groups", PROGRAM], env=env, capture_output=True,
                              text=True, timeout=60)
        self.assertEqual(done.returncode, 1, done.stderr)
        self.assertIn("Failed to setup app: ", done.stderr)

    def test_closing_the_window_leaves_the_program_in_the_tray(self):
        self.tray = TrayHost()
        program = self.spawn()
        windows = wait_for(lambda: visible_windows(program.pid), timeout=15)
        self.assertTrue(windows)
        geometry = subprocess.run(["xdotool", "getwindowgeometry", windows[0]],
                                  capture_output=True, text=True).stdout
        self.assertIn("Geometry: 1240x850", geometry)
        time.sleep(1.0)
        x_probe("close", windows[0])
        self.assertTrue(wait_for(lambda: not visible_windows(program.pid), timeout=5))
        time.sleep(0.5)
        self.assertIsNone(program.poll())
        # The next start hands over and the window is made again.
        code, _ = run_plain(self.scratch)
        self.assertEqual(code, 0)
        self.assertTrue(wait_for(lambda: visible_windows(program.pid), timeout=15))
        program.terminate()
        self.assertEqual(program.wait(timeout=10), 0)

    def test_without_a_tray_closing_the_window_ends_the_program_with_zero(self):
        program = self.spawn()
        windows = wait_for(lambda: visible_windows(program.pid), timeout=15)
        self.assertTrue(windows, (program.poll(), self.scratch.log()))
        time.sleep(1.0)
        x_probe("close", windows[0])
        self.assertEqual(program.wait(timeout=10), 0)
        # Nothing of it stays: the next start is a first instance again, with its window.
        second = self.spawn()
        self.assertTrue(wait_for(lambda: visible_windows(second.pid), timeout=15))
        second.terminate()
        self.assertEqual(second.wait(timeout=10), 0)

    def test_signals_end_with_zero_and_release_a_held_drag(self):
        self.tray = TrayHost()  # started hidden, the program has no window in front
        for stop in (signal.SIGTERM, signal.SIGINT):
            with self.subTest(signal=stop.name):
                # Another client stays connected, or the server would forget held input itself.
                keeper = subprocess.Popen([os.environ["VORLA_X_PROBE"], "stay", "60"])
                self.processes.append(keeper)
                program = self.spawn("--start-minimized")
                try:
                    self.assertTrue(self.arm_and_hold_drag(program), "the drag did not start")
                    program.send_signal(stop)
                    self.assertEqual(program.wait(timeout=10), 0)
                finally:
                    x_probe("key", "f", "up")
                time.sleep(0.3)
                state = json.loads(x_probe("held"))
                self.assertEqual(state["buttons"], 0, state)
                self.assertEqual(state["keys"], [], state)
                keeper.kill()
                keeper.wait()


if __name__ == "__main__":
    unittest.main()
