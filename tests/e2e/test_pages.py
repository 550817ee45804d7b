"""The real program's pages through WebKitWebDriver: all five pages in the window, a
preference switch that survives a restart, the start-with-the-system switch and its autostart
entry, an export through the save dialog and its import, an import through the page's file
input, and a link card that reaches the system's opener (the test's own handler)."""

import json
import os
import stat
import subprocess
import time
import unittest

from harness import (Program, Scratch, WindowTestCase, end_process, visible_dialogs,
                     visible_windows, wait_for)


class PageScratch(Scratch):
    """Also keeps the autostart entry and the link handler inside the scratch folder."""

    def __init__(self):
        super().__init__()
        self.config = os.path.join(self.root, "config")
        self.share = os.path.join(self.root, "share")
        self.opened = os.path.join(self.root, "opened.txt")
        apps = os.path.join(self.share, "applications")
        os.makedirs(apps)
        os.makedirs(self.config)
        opener = os.path.join(self.root, "opener.sh")
        with open(opener, "w") as out:
            out.write('#!/bin/sh\nprintf "%%s\\n" "$1" >> "%s"\n' % self.opened)
        os.chmod(opener, 0o755)
        with open(os.path.join(apps, "vorla-test-opener.desktop"), "w") as out:
            out.write("[Desktop Entry]\nType=Application\nName=Test opener\n"
                      "Exec=%s %%u\nMimeType=x-scheme-handler/https;x-scheme-handler/mailto;\n"
                      "NoDisplay=true\n" % opener)
        with open(os.path.join(self.config, "mimeapps.list"), "w") as out:
            out.write("[Default Applications]\nx-scheme-handler/https=vorla-test-opener.desktop\n"
                      "x-scheme-handler/mailto=vorla-test-opener.desktop\n")

    def env(self, **extra):
        env = super().env(**extra)
        env["XDG_CONFIG_HOME"] = self.config
        env["XDG_DATA_HOME"] = self.share
        env["XDG_DATA_DIRS"] = self.share + ":" + env.get("XDG_DATA_DIRS", "/usr/share")
        return env


CLICK = "const el = [...document.querySelectorAll(arguments[0])].find((e) => e.textContent.includes(arguments[1])); if (!el) return false; el.click(); return true;"
NAV = "document.querySelector('[data-tour=\"nav-' + arguments[0] + '\"]').click(); return true;"
TO_THE_END = ("document.querySelectorAll('*').forEach((e) => {"
              " if (e.scrollHeight > e.clientHeight) e.scrollTop = e.scrollHeight; });")
CENTRE = ("const r = arguments[0].getBoundingClientRect();"
          " return [Math.round(r.x + r.width / 2), Math.round(r.y + r.height / 2)];")
SWITCH = ("const row = [...document.querySelectorAll('.toggle-row')].find((e) =>"
          " e.textContent.includes(arguments[0])); return row ? row.getAttribute('aria-checked') : null;")


class PagesTest(WindowTestCase):
    scratch_type = PageScratch

    def start(self):
        self.program = Program(self.scratch)
        # The start-up read is done (state and preferences) once the engine card has left
        # "Starting…".
        self.assertTrue(wait_for(lambda: self.program.script(
            "return document.querySelector('.sidebar-card strong')?.textContent") ==
            "Standing by", timeout=15))
        return self.program

    def toast(self):
        return self.program.script("return document.querySelector('.toast span')?.textContent")

    def restart(self):
        self.program.close()
        return self.start()

    def test_a_preference_survives_a_restart(self):
        # "Minimize to tray" (on by default): a switch whose change leaves the next start
        # showing its window, where the page can read it.
        program = self.start()
        program.script(NAV, "settings")
        label = "Minimize to tray"
        self.assertEqual(wait_for(lambda: program.script(SWITCH, label)), "true")
        self.assertTrue(program.script(CLICK, ".toggle-row", label))
        self.assertTrue(wait_for(lambda: program.script(SWITCH, label) == "false"))
        with open(os.path.join(self.scratch.data, "prefs.json")) as source:
            self.assertIs(json.load(source)["minimizeToTray"], False)
        program = self.restart()
        program.script(NAV, "settings")
        self.assertTrue(wait_for(lambda: program.script(SWITCH, label) == "false"))

    def test_launch_with_the_system_writes_and_removes_the_autostart_entry(self):
        program = self.start()
        program.script(NAV, "settings")
        label = "Launch with Linux"
        self.assertEqual(wait_for(lambda: program.script(SWITCH, label)), "false")
        entry_folder = os.path.join(self.scratch.config, "autostart")
        program.script(CLICK, ".toggle-row", label)
        self.assertTrue(wait_for(lambda: program.script(SWITCH, label) == "true"), self.toast())
        entries = os.listdir(entry_folder)
        self.assertEqual(len(entries), 1, entries)
        program.script(CLICK, ".toggle-row", label)
        self.assertTrue(wait_for(lambda: program.script(SWITCH, label) == "false"))
        self.assertEqual(os.listdir(entry_folder), [])

    def test_a_link_card_reaches_the_system_opener(self):
        program = self.start()
        program.script(NAV, "home")
        self.assertTrue(program.script(CLICK, ".home-social-links a", "Website"))
        opened = wait_for(lambda: os.path.exists(self.scratch.opened) and
                          open(self.scratch.opened).read(), timeout=10)
        self.assertEqual(opened.strip(), "https://vorla.example.com/")
        # The page itself stayed where it was.
        time.sleep(0.3)
        self.assertEqual(program.url(), "vorla://localhost/index.html")


    def test_import_through_the_file_input_saves_and_applies(self):
        program = self.start()
        program.script(NAV, "settings")
        state = program.invoke("get_state")["value"]
        config = dict(state["config"], toggleKey="f9")
        backup = os.path.join(self.scratch.root, "backup.json")
        with open(backup, "w") as out:
            json.dump({"format": "vorla-macro", "version": 2, "config": config,
                       "appearance": {"themeKey": "red", "compact": True}}, out)
        element = program.command("POST", "/element",
                                  {"using": "css selector", "value": "input[type=file]"})
        program.command("POST", "/element/%s/value" % list(element.values())[0],
                        {"text": backup})
        toast = wait_for(lambda: program.script(
            "return document.querySelector('.toast span')?.textContent"), timeout=10)
        self.assertEqual(toast, "Settings imported. Both macros are disarmed.")
        self.assertEqual(program.invoke("get_state")["value"]["config"]["toggleKey"], "f9")
        with open(os.path.join(self.scratch.data, "macro-config.json")) as source:
            self.assertEqual(json.load(source)["toggleKey"], "f9")
        self.assertTrue(program.script(
            "return document.querySelector('.app-shell').classList.contains('compact')"))
        # A file the native side refuses changes nothing.
        with open(backup, "w") as out:
            json.dump({"format": "vorla-macro", "version": 2,
                       "config": dict(config, toggleKey="escape")}, out)
        program.script("document.querySelector('.toast button')?.click()")
        program.command("POST", "/element/%s/value" % list(element.values())[0],
                        {"text": backup})
        refused = wait_for(lambda: program.script(
            "return document.querySelector('.toast span')?.textContent"), timeout=10)
        self.assertTrue(refused)
        self.assertNotEqual(refused, "Settings imported. Both macros are disarmed.")
        self.assertEqual(program.invoke("get_state")["value"]["config"]["toggleKey"], "f9")

    def test_an_import_of_a_file_that_can_no_longer_be_read(self):
        # The page's read of the picked file is held until the file has been spoiled; the read
        # and its failure are then the web view's own.
        program = self.start()
        program.script(NAV, "settings")
        program.script(
            "const read = Blob.prototype.text;"
            "Blob.prototype.text = function () {"
            "  return new Promise((release) => { window.__readWaiting = release; })"
            "    .then(() => read.call(this)); };")
        element = program.command("POST", "/element",
                                  {"using": "css selector", "value": "input[type=file]"})
        before = program.invoke("get_state")["value"]["config"]

        def change(path):
            with open(path, "a") as out:
                out.write("  ")

        def replace_by_folder(path):
            os.remove(path)
            os.mkdir(path)

        spoilers = [("removed", os.remove), ("changed", change),
                    ("replaced by a folder", replace_by_folder)]
        for number, (name, spoil) in enumerate(spoilers):
            with self.subTest(name):
                program.script("document.querySelector('.toast button')?.click()")
                backup = os.path.join(self.scratch.root, "backup-%d.json" % number)
                with open(backup, "w") as out:
                    json.dump({"format": "vorla-macro", "version": 2,
                               "config": dict(before, toggleKey="f9")}, out)
                program.command("POST", "/element/%s/value" % list(element.values())[0],
                                {"text": backup})
                self.assertTrue(wait_for(lambda: program.script(
                    "return Boolean(window.__readWaiting)"), timeout=10))
                # Through WebDriver a change shows once the modification time's second has moved.
                time.sleep(1.1)
                spoil(backup)
                program.script("const release = window.__readWaiting;"
                               " window.__readWaiting = undefined; release();")
                toast = wait_for(lambda: program.script(
                    "return document.querySelector('.toast span')?.textContent"), timeout=10)
                self.assertEqual(toast, "The chosen file could not be read.")
        self.assertEqual(program.invoke("get_state")["value"]["config"], before)

    def test_export_through_the_save_dialog_then_import_it(self):
        program = self.start()
        program.script(NAV, "settings")
        target = os.path.join(self.scratch.root, "saved", "backup.json")
        os.makedirs(os.path.dirname(target))
        # Save a toggle key of the page's own first, so the file carries something to find.
        state = program.invoke("get_state")["value"]
        program.script(
            "const select = document.querySelector('select[aria-label=\"Toggle macro key\"]');"
            "Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value')"
            ".set.call(select, 'f8');"
            "select.dispatchEvent(new Event('change', {bubbles: true}));")
        self.assertTrue(program.script(CLICK, ".panel-footer button", "Save controls"))
        self.assertTrue(wait_for(lambda: program.script(
            "return document.querySelector('.panel-footer span').textContent") ==
            "Controls saved"))
        self.assertEqual(program.invoke("get_state")["value"]["config"]["toggleKey"], "f8")
        self.assertTrue(program.script(CLICK, ".button-row button", "Export settings"))
        self.answer_save_dialog(target)
        self.assertTrue(wait_for(lambda: os.path.exists(target) and os.path.getsize(target) > 0,
                                 timeout=10))
        with open(target) as source:
            saved = json.load(source)
        self.assertEqual(list(saved), ["format", "version", "config", "appearance"])
        self.assertEqual(saved["config"]["toggleKey"], "f8")
        # Back through the page's file input: the saved settings come back as they were.
        self.assertTrue(program.invoke("apply_config", {"config": state["config"]})["ok"])
        element = program.command("POST", "/element",
                                  {"using": "css selector", "value": "input[type=file]"})
        program.command("POST", "/element/%s/value" % list(element.values())[0],
                        {"text": target})
        self.assertTrue(wait_for(lambda: self.toast() ==
                                 "Settings imported. Both macros are disarmed.", timeout=10),
                        self.toast())
        self.assertEqual(program.invoke("get_state")["value"]["config"]["toggleKey"], "f8")

    def test_a_failed_export_is_told(self):
        program = self.start()
        program.script(NAV, "settings")
        pipe = os.path.join(self.scratch.root, "pipe.json")
        os.mkfifo(pipe)
        cases = [("a folder no file can be made in", "/proc/vorla-backup.json"),
                 # refused at once, with no question whether to replace it first
                 ("a named pipe", pipe)]
        for name, target in cases:
            with self.subTest(name):
                self.assertTrue(program.script(CLICK, ".button-row button", "Export settings"))
                self.answer_save_dialog(target)
                failure = self.visible_window("^Save failed$")
                self.assertTrue(failure, "the failed save was not told")
                self.assertEqual(visible_dialogs(), [failure])
                subprocess.run(["xdotool", "windowfocus", "--sync", failure, "key", "Escape"],
                               check=True)
                self.assertTrue(wait_for(lambda: not visible_dialogs()))
        self.assertTrue(stat.S_ISFIFO(os.lstat(pipe).st_mode))

    def visible_window(self, name):
        found = wait_for(lambda: subprocess.run(
            ["xdotool", "search", "--onlyvisible", "--name", name], capture_output=True,
            text=True).stdout.split(), timeout=10)
        return found[0] if found else None

    def answer_save_dialog(self, target):
        window = self.visible_window("^Save$")
        self.assertTrue(window, "no save dialog")
        # No window manager here: give the dialog the input focus, then type as a user would.
        subprocess.run(["xdotool", "windowfocus", "--sync", window], check=True)
        time.sleep(0.3)
        subprocess.run(["xdotool", "key", "ctrl+a"], check=True)
        subprocess.run(["xdotool", "type", "--delay", "5", target], check=True)
        time.sleep(0.5)  # the name field offers completions for a file that is there first
        subprocess.run(["xdotool", "key", "Return"], check=True)

    def plain_start_at_the_import_button(self):
        """The program of a plain start, showing the settings page at its end, and where on the
        screen its "Import settings" button is. The chooser of a window under automation never
        shows (WebDriver answers for it), so the chooser is used in the window of a plain start,
        by mouse and keyboard, at the place where an automated start of the same page found the
        button."""
        program = self.start()
        program.script(NAV, "settings")
        self.assertTrue(wait_for(lambda: program.script(
            "return document.querySelector('main h1')?.textContent") == "Settings."))
        program.script(TO_THE_END)
        left, top = self.origin(program.pid())
        button = program.command("POST", "/element", {
            "using": "xpath", "value": "//button[contains(., 'Import settings')]"})
        x, y = [a + b for a, b in zip((left, top), program.script(CENTRE, button))]
        main = program.command("POST", "/element", {"using": "css selector", "value": "main"})
        wheel_x, wheel_y = [a + b for a, b in zip((left, top), program.script(CENTRE, main))]
        program.async_script("requestAnimationFrame(() => requestAnimationFrame(() => done(1)));")
        time.sleep(0.2)  # (as the harness's own picture of the window waits for the screen)
        reference = self.grab(x, y, "reference")
        program.leave_page("win_close")  # the stored page (settings) is written on the way out
        self.assertIsNotNone(program.exit_code())
        # Its WebDriver too, which outlives the program it started.
        program.close()
        self.program = None
        log_path = os.path.join(self.scratch.root, "plain.log")
        with open(log_path, "w") as log:
            plain = subprocess.Popen([os.environ["VORLA_PROGRAM"]], env=self.scratch.env(),
                                     stdout=subprocess.DEVNULL, stderr=log)
        self.addCleanup(end_process, plain)
        self.assertTrue(wait_for(lambda: visible_windows(plain.pid), timeout=15))
        self.assertEqual(self.origin(plain.pid), (left, top))

        def at_the_end():
            subprocess.run(["xdotool", "mousemove", str(wheel_x), str(wheel_y), "click",
                            "--repeat", "10", "--delay", "10", "5"], check=True)
            return self.same(self.grab(x, y, "now"), reference)
        self.assertTrue(wait_for(at_the_end, timeout=20, step=0.3), "the page did not show")
        return plain, log_path, (x, y)

    def open_chooser(self, button):
        """Clicks the import button; the chooser, with the input focus."""
        subprocess.run(["xdotool", "mousemove", str(button[0]), str(button[1]), "click", "1"],
                       check=True)
        chooser = self.visible_window("^Select File$")
        self.assertTrue(chooser, "no file chooser: the page did not take the click")
        subprocess.run(["xdotool", "windowfocus", "--sync", chooser], check=True)
        time.sleep(0.3)
        return chooser

    def type_into_chooser(self, path):
        # The name field that Ctrl+L opens, with the key's release right after its press.
        subprocess.run(["xdotool", "key", "--delay", "0", "ctrl+l"], check=True)
        subprocess.run(["xdotool", "type", "--delay", "5", path], check=True)
        time.sleep(0.5)  # the name field offers completions first
        subprocess.run(["xdotool", "key", "Return"], check=True)

    def test_an_import_confirmed_with_enter_in_the_file_chooser(self):
        plain, log_path, button = self.plain_start_at_the_import_button()
        backup = os.path.join(self.scratch.root, "backup.json")
        with open(backup, "w") as out:
            json.dump({"format": "vorla-macro", "version": 2,
                       "config": {"toggleKey": "f9"}}, out)
        self.open_chooser(button)
        self.type_into_chooser(backup)
        settings = os.path.join(self.scratch.data, "macro-config.json")

        def imported():
            try:
                with open(settings) as source:
                    return json.load(source)["toggleKey"] == "f9"
            except (OSError, ValueError, KeyError):
                return False
        self.assertTrue(wait_for(imported, timeout=10), "the file was not imported")
        end_process(plain)
        with open(log_path) as source:
            self.assertNotIn("Gtk-CRITICAL", source.read())

    def test_an_import_of_a_pipe_is_refused_and_the_page_stays_usable(self):
        # A named pipe picked in the chooser, directly or through a link, is never handed to
        # the page: the web view would wait in its open until something writes into the pipe,
        # and the page would take no click meanwhile.
        plain, _, button = self.plain_start_at_the_import_button()
        pipe = os.path.join(self.scratch.root, "pipe.json")
        os.mkfifo(pipe)
        link = os.path.join(self.scratch.root, "pipe-link.json")
        os.symlink(pipe, link)

        def writer_finds_a_reader():
            # Also lets a reader that waits in its open go, so that nothing hangs on the pipe.
            try:
                os.close(os.open(pipe, os.O_WRONLY | os.O_NONBLOCK))
                return True
            except OSError:
                return False
        self.addCleanup(writer_finds_a_reader)
        self.open_chooser(button)
        for name, path in [("a named pipe", pipe), ("a link to a named pipe", link)]:
            with self.subTest(name):
                self.type_into_chooser(path)
                failure = self.visible_window("^Open failed$")
                self.assertTrue(failure, "the refusal was not told")
                self.assertFalse(writer_finds_a_reader(), "the pipe was opened")
                subprocess.run(["xdotool", "windowfocus", "--sync", failure, "key", "Escape"],
                               check=True)
                self.assertTrue(wait_for(lambda: not subprocess.run(
                    ["xdotool", "search", "--onlyvisible", "--name", "^Open failed$"],
                    capture_output=True, text=True).stdout.split()))
                # The page takes the next click at once: the chooser comes again.
                self.open_chooser(button)
        subprocess.run(["xdotool", "key", "Escape"], check=True)
        self.assertIsNone(plain.poll())

    def origin(self, pid):
        """Where the program's window is on the screen."""
        geometry = dict(line.split("=", 1) for line in subprocess.run(
            ["xdotool", "getwindowgeometry", "--shell", visible_windows(pid)[0]], check=True,
            capture_output=True, text=True).stdout.split())
        return int(geometry["X"]), int(geometry["Y"])

    def grab(self, x, y, name):
        """The screen's picture around a point, in a file."""
        path = os.path.join(self.scratch.root, name + ".png")
        subprocess.run(["import", "-silent", "-window", "root", "-crop",
                        "160x40+%d+%d" % (x - 80, y - 20), "+repage", path], check=True,
                       timeout=30)
        return path

    def same(self, one, other):
        """Whether two pictures show the same (a few pixels of the text's smoothing aside)."""
        differing = subprocess.run(["compare", "-fuzz", "10%", "-metric", "AE", one, other,
                                    "null:"], capture_output=True, text=True).stderr
        try:
            return float(differing.split()[0]) <= 20
        except (IndexError, ValueError):
            return False

    def test_the_window_shows_all_five_pages(self):
        program = self.start()
        shots = os.environ.get("VORLA_SCREENSHOTS", "")
        headings = {"home": "Welcome to VorlaMacro", "drag": "Drag macro.",
                    "double": "Double edit.", "appearance": "Make it yours.",
                    "settings": "Settings."}
        for name, heading in headings.items():
            program.script(NAV, name)
            self.assertTrue(wait_for(lambda: program.script(
                "return document.querySelector('main h1')?.textContent") == heading), name)
            self.assertEqual(program.script(
                "return document.querySelector('.sidebar nav [aria-current=\"page\"]')"
                ".getAttribute('data-tour')"), "nav-" + name)
            if shots:
                os.makedirs(shots, exist_ok=True)
                program.save_window_png(os.path.join(shots, "window-%s.png" % name))


if __name__ == "__main__":
    unittest.main()
