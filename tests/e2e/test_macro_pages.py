"""The real program's macro pages through WebKitWebDriver, driven through the page's own
controls (WebDriver clicks and typed keys): a timing change saved and read back from the engine
and the settings file, the dry check and its report as the page shows it, the drag macro armed
and disarmed with the engine card following the pushed state, and the settings exported through
the window's save dialog (a cancel, and a question before replacing a file) and imported back."""

import json
import os
import subprocess
import time
import unittest

from harness import Program, WindowTestCase, visible_dialogs, wait_for

NAV = "document.querySelector('[data-tour=\"nav-' + arguments[0] + '\"]').click(); return true;"
TEXT = "return document.querySelector(arguments[0])?.textContent ?? null;"
ENGINE_CARD = ("const card = document.querySelector('.sidebar-card');"
               " return [card.querySelector('strong').textContent,"
               " card.querySelector('small').textContent];")
FORM_STATS = ("return [...document.querySelectorAll('.stat-grid strong')]"
              ".map((e) => e.textContent);")
RUN_ROWS = ("return [...document.querySelectorAll('.run-results > div')]"
            ".map((row) => [row.querySelector('span').textContent,"
            " row.querySelector('strong').textContent, row.querySelector('strong').className]);")
SAVED_NOTE = "All macro settings saved"
SAVED_TOAST = "Settings saved. Macro is disarmed."
IMPORTED_TOAST = "Settings imported. Both macros are disarmed."


def figure(value, places):
    return "—" if value is None else "%.*f" % (places, value)


class MacroPagesTest(WindowTestCase):

    # --- driving the page as a user would ---------------------------------------------------

    def start(self):
        self.program = Program(self.scratch)
        self.assertTrue(wait_for(lambda: self.engine_card()[0] == "Standing by", timeout=15),
                        self.engine_card())
        return self.program

    def engine_card(self):
        return self.program.script(ENGINE_CARD)

    def toast(self):
        return self.program.script(TEXT, ".toast span")

    def dismiss_toast(self):
        self.program.script("document.querySelector('.toast button')?.click()")
        wait_for(lambda: self.toast() is None, timeout=5)

    def find(self, xpath):
        """WebDriver's reference to the element, and its id."""
        found = self.program.command("POST", "/element", {"using": "xpath", "value": xpath})
        return found, list(found.values())[0]

    def click(self, xpath):
        reference, element = self.find(xpath)
        # As a user would: bring it to the middle, clear of the page's sticky bars.
        self.program.script("arguments[0].scrollIntoView({block: 'center'});", reference)
        self.program.command("POST", "/element/%s/click" % element, {})

    def button(self, text, within="//main"):
        return "%s//button[contains(., '%s')]" % (within, text)

    def type_into(self, label, text):
        """Empties the field with that accessible label and types the text into it."""
        element = self.find("//input[@aria-label='%s']" % label)[1]
        self.program.command("POST", "/element/%s/clear" % element, {})
        self.program.command("POST", "/element/%s/value" % element, {"text": text})

    def field(self, label):
        return self.program.script(
            "return document.querySelector('input[aria-label=\"' + arguments[0] + '\"]').value;",
            label)

    def go(self, page, heading):
        self.program.script(NAV, page)
        self.assertTrue(wait_for(lambda: self.program.script(TEXT, "main h1") == heading))

    def save_from_the_page(self):
        self.click(self.button("Save settings", "//div[@class='save-bar']"))
        self.assertTrue(wait_for(lambda: self.toast() == SAVED_TOAST, timeout=10), self.toast())
        self.assertEqual(self.program.script(TEXT, ".save-bar > div"), SAVED_NOTE)
        self.dismiss_toast()

    @staticmethod
    def read(path):
        with open(path) as source:
            return source.read()

    def saved_file(self):
        with open(os.path.join(self.scratch.data, "macro-config.json")) as source:
            return json.load(source)

    def screenshot(self, name):
        folder = os.environ.get("VORLA_SCREENSHOTS", "")
        if folder:
            os.makedirs(folder, exist_ok=True)
            self.program.save_window_png(os.path.join(folder, name))

    def save_dialog(self):
        found = wait_for(lambda: subprocess.run(
            ["xdotool", "search", "--onlyvisible", "--name", "^Save$"], capture_output=True,
            text=True).stdout.split(), timeout=10)
        self.assertTrue(found, "no save dialog")
        # No window manager here: give the dialog the input focus before typing into it.
        subprocess.run(["xdotool", "windowfocus", "--sync", found[0]], check=True)
        time.sleep(0.3)
        return found[0]

    def answer_save_dialog(self, path):
        self.save_dialog()
        subprocess.run(["xdotool", "key", "ctrl+a"], check=True)
        subprocess.run(["xdotool", "type", "--delay", "5", path], check=True)
        # Let the name field settle (it offers completions of existing names) before Return.
        time.sleep(0.5)
        subprocess.run(["xdotool", "key", "Return"], check=True)

    def dialog_gone(self):
        return wait_for(lambda: not subprocess.run(
            ["xdotool", "search", "--onlyvisible", "--name", "^Save$"], capture_output=True,
            text=True).stdout.split(), timeout=10)

    # --- the tests ---------------------------------------------------------------------------

    def test_a_timing_change_is_saved_and_the_dry_check_shows_its_report(self):
        program = self.start()
        self.go("double", "Double edit.")
        before = program.invoke("get_state")["value"]["config"]["double"]
        self.assertEqual(self.field("Key hold milliseconds"), str(before["keyHoldMs"]))
        # Unsaved: the figures follow the form, while saving and the dry check wait for it.
        self.type_into("Key hold milliseconds", "37")
        self.type_into("Between edits milliseconds", "64")
        length = 2 * (37 + before["editDelayMs"] + before["selectHoldMs"] +
                      before["confirmDelayMs"] +
                      (37 if before["confirmMode"] == "key" else 0)) + 64
        self.assertTrue(wait_for(lambda: program.script(FORM_STATS)[:2] ==
                                 ["%dms" % length, "64ms"]), program.script(FORM_STATS))
        self.assertEqual(program.script(TEXT, ".save-bar > div"), "You have unsaved changes")
        self.assertTrue(program.script(
            "return [...document.querySelectorAll('main button')].find((b) =>"
            " b.textContent.includes('Run dry check')).disabled"))
        self.assertEqual(program.invoke("get_state")["value"]["config"]["double"], before)

        self.save_from_the_page()
        saved = program.invoke("get_state")["value"]["config"]
        self.assertEqual(saved["double"], dict(before, keyHoldMs=37, betweenEditsMs=64))
        self.assertEqual(self.saved_file(), saved)

        # The dry check plays the saved timings; its report arrives with a pushed state.
        self.assertIsNone(program.script(TEXT, ".run-results"))
        self.click(self.button("Run dry check"))
        rows = wait_for(lambda: program.script(RUN_ROWS), timeout=15)
        self.screenshot("macro-double-dry-check.png")
        report = program.invoke("get_state")["value"]["lastRun"]
        self.assertIs(report["dry"], True)
        shown = {"complete": ("Completed", "success-text"),
                 "late": ("Timing stopped", "warning-text")}.get(
                     report["status"], ("Cancelled", "warning-text"))
        self.assertEqual(rows, [
            ["Dry check", shown[0], shown[1]],
            ["Measured duration", figure(report.get("durationMs"), 1) + " ms", ""],
            ["Maximum lateness", figure(report.get("maxLatenessMs"), 2) + " ms", ""],
        ])
        # A dry check sends nothing and arms nothing.
        self.assertEqual(self.engine_card()[0], "Standing by")

    def test_arming_the_drag_macro_from_its_page_follows_the_engine(self):
        program = self.start()
        self.go("drag", "Drag macro.")
        self.assertEqual(program.script(TEXT, ".status-pill"), "Disarmed")
        self.click(self.button("Arm macro", "//section[contains(@class, 'hero-card')]"))
        self.assertTrue(wait_for(lambda: self.engine_card() ==
                                 ["Armed & ready", "Drag macro selected"], timeout=10),
                        self.engine_card())
        self.assertEqual(program.invoke("get_state")["value"]["armed"], "drag")
        self.assertEqual(program.script(TEXT, ".status-pill"), "Armed")
        self.assertTrue(program.script(
            "return document.querySelector('.hero-card').classList.contains('armed')"))
        self.screenshot("macro-drag-armed.png")
        # The double-edit page shows the drag macro's arming as not its own.
        self.go("double", "Double edit.")
        self.assertEqual(program.script(TEXT, ".status-pill"), "Disarmed")
        self.go("drag", "Drag macro.")

        self.click(self.button("Disarm macro", "//section[contains(@class, 'hero-card')]"))
        self.assertTrue(wait_for(lambda: self.engine_card() ==
                                 ["Standing by", "Choose a macro to get started"], timeout=10),
                        self.engine_card())
        self.assertIsNone(program.invoke("get_state")["value"]["armed"])
        self.assertEqual(program.script(TEXT, ".status-pill"), "Disarmed")

        # A disarm the page did not ask for (the native stop) reaches the card as well.
        self.click(self.button("Arm macro", "//section[contains(@class, 'hero-card')]"))
        self.assertTrue(wait_for(lambda: self.engine_card()[0] == "Armed & ready", timeout=10))
        self.assertTrue(program.invoke("stop_macro")["ok"])
        self.assertTrue(wait_for(lambda: self.engine_card()[0] == "Standing by", timeout=10),
                        self.engine_card())
        self.assertEqual(program.script(TEXT, ".status-pill"), "Disarmed")

    def test_export_through_the_save_dialog_then_import_it_back(self):
        program = self.start()
        self.go("double", "Double edit.")
        self.type_into("Edit to selection milliseconds", "123")
        self.save_from_the_page()
        saved = program.invoke("get_state")["value"]["config"]
        self.assertEqual(saved["double"]["editDelayMs"], 123)

        self.go("settings", "Settings.")
        folder = os.path.join(self.scratch.root, "backups")
        os.makedirs(folder)
        target = os.path.join(folder, "vorla-macro-settings.json")

        # Cancelling the dialog writes nothing and leaves the page as it was.
        self.click(self.button("Export settings"))
        self.save_dialog()
        subprocess.run(["xdotool", "key", "Escape"], check=True)
        self.assertTrue(self.dialog_gone())
        time.sleep(0.5)
        self.assertEqual(os.listdir(folder), [])
        self.assertIsNone(self.toast())
        self.assertEqual(visible_dialogs(), [], "a cancel is no failure to tell")

        self.click(self.button("Export settings"))
        self.answer_save_dialog(target)
        self.assertTrue(self.dialog_gone())
        written = wait_for(lambda: os.path.exists(target) and self.read(target), timeout=10)
        self.assertTrue(written, "nothing written")
        # Exactly the saved settings and the page's appearance, as two-space indented JSON.
        appearance = json.loads(program.script(
            "return window.localStorage.getItem('vorla-macro-appearance-v2');"))
        expected = {"format": "vorla-macro", "version": 2, "config": saved,
                    "appearance": appearance}
        self.assertEqual(written, json.dumps(expected, indent=2, ensure_ascii=False))
        self.assertEqual(json.loads(written)["config"], self.saved_file())
        # The export itself shows nothing; no failure came back from the window either.
        time.sleep(0.3)
        self.assertIsNone(self.toast())
        self.assertEqual(os.listdir(folder), ["vorla-macro-settings.json"])

        # An existing file is replaced only when the user says so.
        with open(target, "w") as out:
            out.write("kept")
        for answer, content in (("Escape", "kept"), ("Return", written)):
            self.click(self.button("Export settings"))
            self.answer_save_dialog(target)
            self.assertTrue(wait_for(lambda: len(visible_dialogs()) == 2, timeout=10),
                            "no question before replacing")
            subprocess.run(["xdotool", "key", answer], check=True)
            if answer == "Escape":
                self.assertTrue(wait_for(lambda: len(visible_dialogs()) == 1, timeout=10))
                subprocess.run(["xdotool", "key", "Escape"], check=True)
            self.assertTrue(self.dialog_gone())
            self.assertTrue(wait_for(lambda: self.read(target) == content, timeout=10),
                            self.read(target))
            self.assertEqual(visible_dialogs(), [])
            self.assertIsNone(self.toast())

        # Change the saved settings, then bring the exported file back through the page.
        self.go("double", "Double edit.")
        self.type_into("Edit to selection milliseconds", "321")
        self.save_from_the_page()
        self.assertEqual(self.saved_file()["double"]["editDelayMs"], 321)
        self.go("settings", "Settings.")
        chooser = program.command("POST", "/element",
                                  {"using": "css selector", "value": "input[type=file]"})
        program.command("POST", "/element/%s/value" % list(chooser.values())[0],
                        {"text": target})
        self.assertTrue(wait_for(lambda: self.toast() == IMPORTED_TOAST, timeout=10),
                        self.toast())
        self.assertEqual(program.invoke("get_state")["value"]["config"], saved)
        self.assertEqual(self.saved_file(), saved)
        self.go("double", "Double edit.")
        self.assertEqual(self.field("Edit to selection milliseconds"), "123")
        self.assertEqual(program.script(TEXT, ".save-bar > div"), SAVED_NOTE)


if __name__ == "__main__":
    unittest.main()
