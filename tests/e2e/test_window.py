"""The real program's window through WebKitWebDriver: the embedded page and its policy, the
bridge, pushed events, what the page may not do, the page's storage, and the ways the
program ends."""

import json
import os
import re
import subprocess
import time
import unittest

from harness import (PAGE_URL, Direct, Program, TrayHost, WindowTestCase, run_plain,
                     visible_windows, wait_for, web_processes, x_probe)

CSP = ("default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
       "img-src 'self' vorla: data:; connect-src 'self'")


NAV = "document.querySelector('[data-tour=\"nav-' + arguments[0] + '\"]').click(); return true;"
HEADING = "return document.querySelector('main h1')?.textContent"
STORED_PAGE = "return localStorage.getItem('vorla-macro-page')"
# A GL driver or the vendor part of GL's dispatch libraries, loaded into a process.
GL_DRIVER = re.compile(r"_dri\.so|libLLVM|libEGL_|libGLX_")


def mapped_files(pid):
    with open("/proc/%d/maps" % pid) as source:
        return {line.split()[-1] for line in source if "/" in line}


def environment_names(pid):
    with open("/proc/%d/environ" % pid, "rb") as source:
        return {entry.split(b"=", 1)[0].decode() for entry in source.read().split(b"\0") if entry}


class WindowTest(WindowTestCase):

    direct = None

    def tearDown(self):
        if self.direct is not None:
            self.direct.close()
        super().tearDown()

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

    def test_the_main_frame_keeps_the_page_against_blank_object_and_data_documents(self):
        program = self.start()
        program.script("window.__kept = 'this page';")
        # The page's own object URLs stay open to its downloads (the settings export), never
        # as the window's document.
        own_blob = "URL.createObjectURL(new Blob([arguments[1]], {type: arguments[2]}))"
        attempts = {
            "about:blank": "window.location.href = 'about:blank';",
            "about:srcdoc": "window.location.href = 'about:srcdoc';",
            "window.open _self": "window.open('about:blank', '_self');",
            "blob: html": "window.location.href = " + own_blob + ";",
            "blob: json": "window.location.replace(" + own_blob + ");",
            "data:": "window.location.href = 'data:text/html,' + arguments[1];",
            "data: form": "const form = document.createElement('form'); form.method = 'get';"
                          " form.action = 'data:text/html,' + arguments[1];"
                          " document.body.appendChild(form); form.submit();",
        }
        for kind, source in attempts.items():
            with self.subTest(kind=kind):
                media = "application/json" if "json" in kind else "text/html"
                program.script("(() => {" + source + "})();", None, "<p>other</p>", media)
                time.sleep(0.7)
                self.assertEqual(program.url(), PAGE_URL)
                self.assertEqual(program.script("return window.__kept"), "this page")
                self.assertTrue(program.invoke("get_state")["ok"])
        self.assertIsNone(program.exit_code(timeout=0))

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

    def test_release_to_tray_ends_every_web_process_and_keeps_the_storage(self):
        # The tray is the way back to a released window.
        tray = TrayHost()
        self.addCleanup(tray.stop)
        # Started as a user starts it; WebDriver attaches to each window the program makes.
        program = Direct(self.scratch)
        self.direct = program
        self.assertTrue(tray.registered(program.pid))
        page = program.attach()
        self.assertTrue(wait_for(lambda: web_processes(program.pid), timeout=5))
        # The page's own stored view state: the page it shows, stored once its start-up read
        # is done (a page chosen before that would give way to the stored one).
        self.assertTrue(wait_for(lambda: page.script(STORED_PAGE), timeout=10))
        page.script(NAV, "settings")
        self.assertTrue(wait_for(lambda: page.script(HEADING) == "Settings.", timeout=5))
        for key in ("minimizeToTray", "releaseUiInTray"):
            self.assertTrue(page.invoke("set_pref", {"key": key, "value": True})["ok"])
        # Written just before the window goes: the release must not lose it.
        page.script("localStorage.setItem('vorla-test', 'kept');")
        page.leave_page("win_minimize")
        self.assertTrue(wait_for(lambda: not visible_windows(program.pid), timeout=5))
        program.detach()
        # Neither the web process nor the network process stays.
        self.assertTrue(wait_for(lambda: not web_processes(program.pid), timeout=10),
                        "left: %s" % web_processes(program.pid))
        self.assertIsNone(program.process.poll())
        # A second start hands over to the first, which creates its window again.
        code, _ = run_plain(self.scratch)
        self.assertEqual(code, 0)
        self.assertTrue(wait_for(lambda: visible_windows(program.pid), timeout=10))
        page = program.attach()
        self.assertTrue(web_processes(program.pid))
        self.assertEqual(page.script("return localStorage.getItem('vorla-test')"), "kept")
        # The page is painted in software in the web process: no GL driver is loaded into the
        # program, in the tray or with the window made again. The web processes (which need
        # EGL) start with the environment the program was given.
        self.assertEqual([name for name in mapped_files(program.pid) if GL_DRIVER.search(name)],
                         [])
        for web in web_processes(program.pid):
            self.assertFalse({"GDK_GL", "__EGL_VENDOR_LIBRARY_FILENAMES"} &
                             environment_names(web))
        self.assertTrue(wait_for(lambda: page.script(HEADING) == "Settings.", timeout=5))
        # Again, now through the window's close by the system: the same release.
        x_probe("close", visible_windows(program.pid)[0])
        program.detach()
        self.assertTrue(wait_for(lambda: not web_processes(program.pid), timeout=10),
                        "left: %s" % web_processes(program.pid))
        code, _ = run_plain(self.scratch)
        self.assertEqual(code, 0)
        page = program.attach()
        self.assertEqual(page.script("return localStorage.getItem('vorla-test')"), "kept")
        page.leave_page("win_close")
        self.assertEqual(program.process.wait(timeout=10), 0)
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
