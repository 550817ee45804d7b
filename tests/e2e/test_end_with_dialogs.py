"""Every end of the program ends it while a dialog of the settings export is open: the tray's
"Quit" and a stop signal, with the save dialog, the question before replacing a file, the save
dialog's own message or the told failure on screen. Each time a drag macro holds its output: the program ends with 0, no
input stays held, the instance lock is free again and none of its processes is left."""

import fcntl
import json
import os
import signal
import subprocess
import time
import unittest

from harness import (Program, TrayHost, WindowTestCase, descendants, gdbus,
                     visible_dialogs, wait_for, x_probe)

LOCK_NAME = "VorlaMacro.Native.2.lock"
NAV = "document.querySelector('[data-tour=\"nav-' + arguments[0] + '\"]').click(); return true;"
CLICK = ("const found = [...document.querySelectorAll(arguments[0])]"
         ".find((e) => e.textContent.includes(arguments[1]));"
         " if (found) found.click(); return Boolean(found);")
QUIT_ITEM = 3  # the tray menu's third item


def visible(name):
    return subprocess.run(["xdotool", "search", "--onlyvisible", "--name", name],
                          capture_output=True, text=True).stdout.split()


def alive(pid):
    try:
        with open("/proc/%d/stat" % pid) as source:
            return source.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


class EndWithDialogsTest(WindowTestCase):

    def setUp(self):
        super().setUp()
        self.host = TrayHost()
        # Another client stays connected, or the X server would forget held input itself.
        self.keeper = subprocess.Popen([os.environ["VORLA_X_PROBE"], "stay", "120"])
        self.folder = os.path.join(self.scratch.root, "saved")
        os.makedirs(self.folder)

    def tearDown(self):
        super().tearDown()
        self.host.stop()
        self.keeper.kill()
        self.keeper.wait()

    # --- the dialogs -----------------------------------------------------------------------

    def export(self):
        self.assertTrue(self.program.script(CLICK, ".button-row button", "Export settings"))
        found = wait_for(lambda: visible("^Save$"), timeout=10)
        self.assertTrue(found, "no save dialog")
        # No window manager here: give the dialog the input focus, as a user's click would.
        subprocess.run(["xdotool", "windowfocus", "--sync", found[0]], check=True)
        time.sleep(0.3)
        return found[0]

    def type_target(self, target):
        subprocess.run(["xdotool", "key", "ctrl+a"], check=True)
        subprocess.run(["xdotool", "type", "--delay", "5", target], check=True)
        time.sleep(0.5)  # the name field offers completions first
        subprocess.run(["xdotool", "key", "Return"], check=True)

    def save_dialog(self):
        self.export()

    def replace_question(self):
        target = os.path.join(self.folder, "backup.json")
        with open(target, "w") as out:
            out.write("kept")
        self.export()
        self.type_target(target)
        # The question is a second dialog above the save dialog.
        self.assertTrue(wait_for(lambda: len(visible_dialogs()) == 2, timeout=10),
                        "no question before replacing")
        return target

    def chooser_message(self):
        # The save dialog's own message about a folder that does not exist.
        self.export()
        self.type_target(os.path.join(self.folder, "no-such-folder", "backup.json"))
        self.assertTrue(wait_for(lambda: len(visible_dialogs()) == 2, timeout=10),
                        "no message from the save dialog")

    def told_failure(self):
        self.export()
        self.type_target("/proc/vorla-backup.json")
        told = wait_for(lambda: visible("^Save failed$"), timeout=10)
        self.assertTrue(told, "the failed save was not told")
        subprocess.run(["xdotool", "windowfocus", "--sync", told[0]], check=True)

    # --- the ends --------------------------------------------------------------------------

    def tray_quit(self, pid):
        item = self.host.registered(pid)
        self.assertTrue(item, "the program's tray item did not register")
        gdbus("--dest", item, "--object-path", "/MenuBar", "--method",
              "com.canonical.dbusmenu.Event", str(QUIT_ITEM), "clicked", "<0>", "0")

    def sigterm(self, pid):
        os.kill(pid, signal.SIGTERM)

    # --- the test --------------------------------------------------------------------------

    def test_every_end_ends_the_program_with_a_dialog_open(self):
        cases = [
            (self.tray_quit, self.save_dialog),
            (self.sigterm, self.save_dialog),
            (self.sigterm, self.replace_question),
            (self.tray_quit, self.chooser_message),
            (self.tray_quit, self.told_failure),
        ]
        for end, dialog in cases:
            with self.subTest(end=end.__name__, dialog=dialog.__name__):
                try:
                    self.end_with(end, dialog)
                finally:
                    x_probe("key", "f", "up")
                    if self.program is not None:
                        self.program.close()
                        self.program = None

    def end_with(self, end, open_dialog):
        program = self.program = Program(self.scratch)
        pid = program.pid()
        self.assertTrue(self.host.registered(pid), "the program's tray item did not register")
        armed = program.invoke("toggle_macro", {"mode": "drag"})
        self.assertTrue(armed["ok"], armed)
        program.script(NAV, "settings")
        kept = open_dialog()
        # With the dialog in front, the drag macro's trigger holds its output.
        x_probe("key", "f", "down")
        self.assertTrue(wait_for(lambda: json.loads(x_probe("held"))["buttons"] & 0x100,
                                 timeout=5), "the drag did not start")
        helpers = descendants(pid)
        self.assertTrue(helpers, "no web processes seen")
        self.assertTrue(visible_dialogs(), "no dialog open at the end")

        end(pid)
        self.assertEqual(program.exit_code(timeout=10), 0)
        x_probe("key", "f", "up")
        time.sleep(0.3)
        state = json.loads(x_probe("held"))
        self.assertEqual(state, {"keys": [], "buttons": 0})
        self.assertTrue(wait_for(lambda: not any(alive(p) for p in [pid, *helpers]), timeout=10),
                        [p for p in [pid, *helpers] if alive(p)])
        self.assertEqual(visible_dialogs(), [])
        lock = os.path.join(self.scratch.runtime, "vorla-macro", LOCK_NAME)
        with open(lock, "a") as held:
            fcntl.flock(held, fcntl.LOCK_EX | fcntl.LOCK_NB)  # free again: no error
        if kept is not None:
            with open(kept) as source:
                self.assertEqual(source.read(), "kept")


if __name__ == "__main__":
    unittest.main()
