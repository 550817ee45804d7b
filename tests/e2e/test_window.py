"""The real program's window through WebKitWebDriver: the embedded page and its policy, the
bridge, pushed events, what the page may not do, the page's storage, and the ways the
program ends."""

import json
import os
import signal
import subprocess
import time
import unittest

from harness import (PAGE_URL, Program, TrayHost, WindowTestCase, run_plain, visible_windows,
                     wait_for, x_probe)

CSP = ("default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
       "img-src 'self' vorla: data:; connect-src 'self'")


class WindowTest(WindowTestCase):

    def start(self, *args):
        self.program = Program(self.scratch, args)
        return self.program

    def test_page_comes_from_the_embedded_files_under_its_policy(self):
        program = self.start()
        self.assertEqual(program.url(), PAGE_URL)
        probe = program.async_script(
            "Promise.all([fetch('/index.html'), fetch('/no-such-file.js')]).then(([page, missing])"
            " => done({csp: page.headers.get('Content-Security-Policy'), type:"
            " page.headers.get('Content-Type'), status: page.status, missing: missing.status}),"
            " (failure) => done({failure: String(failure)}));")
        self.assertEqual(probe, {"csp": CSP, "type": "text/html; charset=utf-8", "status": 200,
                                 "missing": 404})
        # The policy holds: an inline script of the page does not run.
        ran = program.async_script(
            "window.__inlineRan = false; const s = document.createElement('script');"
            "s.textContent = 'window.__inlineRan = true'; document.body.appendChild(s);"
            "setTimeout(() => done(window.__inlineRan), 200);")
        self.assertFalse(ran)
        self.assertEqual(program.script("return window.__VORLA_SHELL__.marker"), "vorla-shell-1")

    def test_commands_answer_through_the_bridge(self):
        program = self.start()
        state = program.invoke("get_state")
        self.assertTrue(state["ok"], state)
        self.assertEqual(list(state["value"].keys()),
                         ["config", "armed", "running", "ready", "error", "warning", "lastRun",
                          "focused"])
        self.assertEqual(list(state["value"]["config"].keys()),
                         ["version", "selectedMode", "toggleKey", "drag", "double"])
        unknown = program.invoke("get_State")
        self.assertFalse(unknown["ok"])
        self.assertIn("get_State", unknown["error"])
        bad = program.invoke("toggle_macro", {"mode": "Drag"})
        self.assertFalse(bad["ok"])
        self.assertIsInstance(bad["error"], str)

    def test_status_push_follows_toggle_macro(self):
        program = self.start()
        program.script(
            "window.__pushes = []; window.__VORLA_SHELL__.listen('macro-status',"
            " (state) => window.__pushes.push(state)).then((stop) => { window.__stop = stop; });")
        answer = program.invoke("toggle_macro", {"mode": "drag"})
        self.assertTrue(answer["ok"], answer)
        self.assertEqual(answer["value"]["armed"], "drag")
        pushes = wait_for(lambda: program.script(
            "return window.__pushes.filter((s) => s.armed === 'drag').length"), timeout=5)
        self.assertGreaterEqual(pushes, 1)
        # After unlistening, nothing more arrives.
        program.script("window.__stop(); window.__pushes = [];")
        program.invoke("stop_macro")
        time.sleep(0.3)
        self.assertEqual(program.script("return window.__pushes.length"), 0)
        refused = program.async_script(
            "window.__VORLA_SHELL__.listen('other-event', () => {}).then(() => done('listened'),"
            " (error) => done(typeof error));")
        self.assertEqual(refused, "string")

    def test_navigation_away_is_refused(self):
        program = self.start()
        for address in ("file:///etc/hostname", "http://127.0.0.1:9/", "vorla://elsewhere/x"):
            program.script("window.location.href = arguments[0];", address)
            time.sleep(0.5)
            self.assertEqual(program.url(), PAGE_URL, address)
            self.assertEqual(program.script("return window.__VORLA_SHELL__.marker"),
                             "vorla-shell-1")

    def test_a_frame_of_another_origin_cannot_call_commands(self):
        program = self.start()
        program.script(
            "const frame = document.createElement('iframe'); frame.id = 'other';"
            "frame.setAttribute('sandbox', 'allow-scripts'); frame.srcdoc = '<p>other</p>';"
            "document.body.appendChild(frame);")
        time.sleep(0.5)
        program.command("POST", "/frame", {"id": {
            "element-6066-11e4-a52e-4f735466cecf": program.command(
                "POST", "/element", {"using": "css selector", "value": "#other"})[
                    "element-6066-11e4-a52e-4f735466cecf"]}})
        inside = program.async_script(
            "const handlers = window.webkit && window.webkit.messageHandlers;"
            "const shell = typeof window.__VORLA_SHELL__;"
            "if (!handlers || !handlers.vorla) { done({shell, reached: false}); return; }"
            "handlers.vorla.postMessage({token: 'guess', cmd: 'win_close', args: '{}'}).then("
            "(reply) => done({shell, reply: JSON.parse(reply)}),"
            "(error) => done({shell, error: String(error)}));")
        self.assertEqual(inside["shell"], "undefined")
        self.assertFalse(inside["reply"]["ok"])
        program.command("POST", "/frame/parent", {})
        # The program still runs and answers its own page.
        self.assertTrue(program.invoke("get_state")["ok"])
        self.assertIsNone(program.exit_code(timeout=0))

    def test_pushes_from_the_listener_thread_arrive_in_order(self):
        program = self.start()
        program.script(
            "window.__pushes = []; window.__VORLA_SHELL__.listen('macro-status',"
            " (state) => window.__pushes.push(JSON.stringify(state)));")
        # Away from the program's window the toggle key arms and disarms, on the listener
        # thread, while the page's own commands change the state on the main thread.
        x_probe("unfocus")
        self.assertTrue(wait_for(lambda: not program.invoke("get_state")["value"]["focused"],
                                 timeout=5))
        burst = subprocess.Popen([os.environ["VORLA_X_PROBE"], "taps", "insert", "41", "2"])
        for _ in range(20):
            program.invoke("get_state")
        burst.wait(timeout=30)
        final = program.invoke("get_state")["value"]
        self.assertEqual(final["armed"], "drag")  # 41 presses: armed at the end

        def settled():
            pushes = program.script("return window.__pushes")
            return pushes and json.loads(pushes[-1]) == final and pushes
        pushes = wait_for(settled, timeout=5)
        self.assertTrue(pushes, "the page's last state differs from the engine's")
        self.assertGreaterEqual(len(pushes), 10)

    def test_storage_survives_release_to_tray_and_restart(self):
        tray = TrayHost()
        self.addCleanup(tray.stop)
        program = self.start()
        program.script("localStorage.setItem('vorla-test', 'kept');")
        self.assertTrue(program.invoke("set_pref", {"key": "minimizeToTray", "value": True})["ok"])
        self.assertTrue(program.invoke("set_pref", {"key": "releaseUiInTray", "value": True})["ok"])
        program.leave_page("win_minimize")
        self.assertTrue(wait_for(lambda: not visible_windows(program.pid()), timeout=5))
        self.assertIsNone(program.exit_code(timeout=0.5))
        # A second start hands over to the first, which creates its window again.
        code, _ = run_plain(self.scratch)
        self.assertEqual(code, 0)
        self.assertTrue(wait_for(lambda: visible_windows(program.pid()), timeout=10))
        handles = wait_for(lambda: program.command("GET", "/window/handles"), timeout=10)
        program.command("POST", "/window", {"handle": handles[-1]})
        self.assertTrue(wait_for(lambda: program.url() == PAGE_URL, timeout=10))
        self.assertEqual(wait_for(lambda: program.script(
            "return localStorage.getItem('vorla-test')"), timeout=5), "kept")
        program.leave_page("win_close")
        self.assertEqual(program.exit_code(timeout=10), 0)
        program.close()
        # And a new process finds it too.
        self.program = Program(self.scratch)
        self.assertEqual(self.program.script("return localStorage.getItem('vorla-test')"), "kept")

    def test_side_buttons_reach_the_page_as_mouse_events(self):
        program = self.start()
        program.script(
            "window.__buttons = []; for (const type of ['mousedown', 'mouseup'])"
            " document.addEventListener(type, (e) => window.__buttons.push([type, e.button,"
            " e.clientX > 0 && e.clientY > 0]));")
        for button in ("8", "9"):
            subprocess.run(["xdotool", "mousemove", "600", "400", "click", button], check=True)
        seen = wait_for(lambda: len(program.script("return window.__buttons")) >= 4 and
                        program.script("return window.__buttons"), timeout=5)
        self.assertEqual(seen, [["mousedown", 3, True], ["mouseup", 3, True],
                                ["mousedown", 4, True], ["mouseup", 4, True]])
        self.assertEqual(program.url(), PAGE_URL)

    def test_win_close_ends_with_zero(self):
        program = self.start()
        program.leave_page("win_close")
        self.assertEqual(program.exit_code(timeout=10), 0)


if __name__ == "__main__":
    unittest.main()
