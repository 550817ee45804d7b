"""End-to-end helpers: the real program under WebKitWebDriver, in a scratch data folder and
runtime folder of its own, on the display and session bus that the test command provides."""

import json
import os
import shutil
import signal
import socket
import subprocess
import tempfile
import threading
import time
import urllib.error
import unittest
import urllib.request

PROGRAM = os.environ.get("VORLA_PROGRAM", "")
TOOLS = os.environ.get("VORLA_TEST_TOOLS", "")
PAGE_URL = "vorla://localhost/index.html"
PAGE_RENDERED = ("return document.readyState === 'complete'"
                 " && document.querySelector('.app-shell') !== null")


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def end_process(process, timeout=5):
    """Asks a child process to end, kills it when it has not within `timeout`, and reaps it."""
    process.terminate()
    try:
        process.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def wait_for(predicate, timeout=10.0, step=0.05):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(step)
    return predicate()


class Scratch:
    """A data folder and a private runtime folder for one program instance."""

    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="vorla-e2e-")
        self.data = os.path.join(self.root, "data")
        self.runtime = os.path.join(self.root, "run")
        os.makedirs(self.runtime, mode=0o700)

    def env(self, **extra):
        env = dict(os.environ)
        env["VORLA_TEST_DATA_DIR"] = self.data
        env["XDG_RUNTIME_DIR"] = self.runtime
        env["VORLA_TEST_LOG"] = os.path.join(self.root, "stderr.log")
        env.pop("VORLA_WEBDRIVER_AUTOMATION", None)
        env.update(extra)
        return env

    def log(self):
        try:
            with open(os.path.join(self.root, "stderr.log")) as source:
                return source.read()
        except OSError:
            return ""

    def remove(self):
        if os.environ.get("VORLA_E2E_KEEP"):
            return
        shutil.rmtree(self.root, ignore_errors=True)


class Driven:
    """The WebDriver calls on one session of a driver at `self.port`."""

    port = 0
    session = None

    def wait_rendered(self, timeout=15):
        """Until the page's frame has rendered: React renders it a little after the document's
        load, and on a loaded machine a test's first look could find no frame at all."""
        return wait_for(lambda: self.url() == PAGE_URL and self.script(PAGE_RENDERED),
                        timeout=timeout)

    def _status_ok(self):
        try:
            self.request("GET", "/status", timeout=1)
            return True
        except Exception:
            return False

    def request(self, method, path, body=None, timeout=30):
        data = None if body is None else json.dumps(body).encode()
        req = urllib.request.Request("http://127.0.0.1:%d%s" % (self.port, path), data=data,
                                     method=method,
                                     headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(req, timeout=timeout) as reply:
                return json.loads(reply.read().decode() or "null")
        except urllib.error.HTTPError as failure:
            raise RuntimeError("%s %s: %s" % (method, path, failure.read().decode()))

    def command(self, method, path, body=None, timeout=30):
        return self.request(method, "/session/%s%s" % (self.session, path), body,
                            timeout)["value"]

    def url(self):
        try:
            return self.command("GET", "/url", timeout=5)
        except Exception:
            return None

    def script(self, source, *args):
        return self.command("POST", "/execute/sync", {"script": source, "args": list(args)})

    def async_script(self, source, *args):
        """`source` ends by calling `done(value)` (the last argument)."""
        body = "const done = arguments[arguments.length - 1];\n" + source
        return self.command("POST", "/execute/async", {"script": body, "args": list(args)})

    def invoke(self, command, args=None):
        """One command through the page's bridge: {"ok": .., "value"/"error": ..}."""
        # As JSON text: WebDriver's own transfer of objects does not keep the key order.
        return json.loads(self.async_script(
            "window.__VORLA_SHELL__.invoke(arguments[0], arguments[1]).then("
            "(value) => done(JSON.stringify({ok: true, value})),"
            " (error) => done(JSON.stringify({ok: false, error})));",
            command, args if args is not None else {}))

    def save_window_png(self, path):
        """The window as the X server shows it, as a user sees it, in a PNG file. (WebDriver's
        own screenshot waits for the page's next repaint, which a page that is painted in
        software and has nothing to change never makes.)"""
        # Two frames of the page, so that its last change is on the screen.
        self.async_script("requestAnimationFrame(() => requestAnimationFrame(() => done(true)));")
        time.sleep(0.2)
        windows = visible_windows()
        if not windows:
            raise RuntimeError("no visible window to take a picture of")
        # From the screen: the window's own image misses what the web view draws.
        geometry = dict(line.split("=", 1) for line in subprocess.run(
            ["xdotool", "getwindowgeometry", "--shell", windows[0]], check=True,
            capture_output=True, text=True).stdout.split())
        area = "%sx%s+%s+%s" % (geometry["WIDTH"], geometry["HEIGHT"], geometry["X"],
                                geometry["Y"])
        subprocess.run(["import", "-silent", "-window", "root", "-crop", area, "+repage", path],
                       check=True, timeout=30)

    def leave_page(self, command):
        """A command after which the page may be gone before WebDriver hears back."""
        try:
            self.script("window.__VORLA_SHELL__.invoke(arguments[0]).catch(() => {});", command)
        except RuntimeError:
            pass


class Program(Driven):
    """The program as WebKitWebDriver starts it, behind a small wrapper that records its
    process id and exit code."""

    def __init__(self, scratch, args=()):
        self.scratch = scratch
        self.pid_file = os.path.join(scratch.root, "pid")
        self.code_file = os.path.join(scratch.root, "code")
        for name in (self.pid_file, self.code_file):
            if os.path.exists(name):
                os.remove(name)
        self.wrapper = os.path.join(scratch.root, "start.sh")
        with open(self.wrapper, "w") as out:
            out.write('#!/bin/sh\n"%s" "$@" 2>>"$VORLA_TEST_LOG" &\nchild=$!\necho $child > "%s"\nwait $child\n'
                      'echo $? > "%s"\n' % (PROGRAM, self.pid_file, self.code_file))
        os.chmod(self.wrapper, 0o755)
        self.port = free_port()
        self.driver = subprocess.Popen(
            ["WebKitWebDriver", "--port=%d" % self.port],
            env=scratch.env(VORLA_WEBDRIVER_AUTOMATION="1"),
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.session = None
        try:
            wait_for(lambda: self._status_ok(), timeout=10)
            caps = {"capabilities": {"alwaysMatch": {"webkitgtk:browserOptions": {
                "binary": self.wrapper, "args": list(args)}}}}
            answer = self.request("POST", "/session", caps, timeout=60)
            self.session = answer["value"]["sessionId"]
        except Exception:
            # Nothing of a failed start may live on into the next test.
            self.close()
            raise
        self.wait_rendered()

    def pid(self):
        try:
            with open(self.pid_file) as source:
                return int(source.read().strip())
        except (OSError, ValueError):
            return None

    def exit_code(self, timeout=10.0):
        def read():
            try:
                with open(self.code_file) as source:
                    text = source.read().strip()
                    return text if text else None
            except OSError:
                return None
        text = wait_for(read, timeout=timeout)
        return None if text is None else int(text)

    def close(self):
        pid = self.pid()
        if self.session is not None and self.exit_code(timeout=0) is None:
            try:
                self.request("DELETE", "/session/%s" % self.session, timeout=10)
            except Exception:
                pass
        if pid is not None and self.exit_code(timeout=0) is None:
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            # Gone before the next start, which would otherwise find it still holding the
            # single-instance lock and hand over to it.
            self.exit_code(timeout=10)
        end_process(self.driver)


def web_processes(pid):
    """The process ids of the web processes (WebKit's helpers) under `pid`."""
    found = []
    for child in descendants(pid):
        try:
            with open("/proc/%d/comm" % child) as source:
                if source.read().startswith("WebKit"):
                    found.append(child)
        except OSError:
            continue
    return found


def descendants(root):
    """Every process below `root`, children first."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as source:
                fields = source.read().rsplit(")", 1)[1].split()
            children.setdefault(int(fields[1]), []).append(int(entry))
        except (OSError, IndexError, ValueError):
            continue
    found, todo = [], [root]
    while todo:
        pid = todo.pop(0)
        for child in children.get(pid, []):
            found.append(child)
            todo.append(child)
    return found


class Direct:
    """The program started directly, as a user starts it, with its web context open to
    automation through WebKit's inspector server; `attach()` drives its window with a
    WebDriver session, as often as the window is created anew."""

    def __init__(self, scratch, args=(), env=None):
        self.scratch = scratch
        self.inspector = free_port()
        extra = {"VORLA_WEBDRIVER_AUTOMATION": "1",
                 "WEBKIT_INSPECTOR_SERVER": "127.0.0.1:%d" % self.inspector}
        extra.update(env or {})
        self.log = open(os.path.join(scratch.root, "stderr.log"), "ab")
        self.process = subprocess.Popen([PROGRAM, *args], env=scratch.env(**extra),
                                        stdout=subprocess.DEVNULL, stderr=self.log)
        self.pid = self.process.pid
        self.driver = None

    def attach(self, timeout=15):
        """A WebDriver session on the window that is shown now."""
        self.detach()
        driver = Attached(self.inspector)
        self.driver = driver
        driver.start(timeout)
        return driver

    def detach(self):
        if self.driver is not None:
            self.driver.close()
            self.driver = None

    def close(self):
        self.detach()
        if self.process.poll() is None:
            end_process(self.process, timeout=10)
        self.log.close()


class Attached(Driven):
    """A WebDriver session on a running program, through its inspector server."""

    def __init__(self, inspector):
        self.port = free_port()
        self.driver = subprocess.Popen(
            ["WebKitWebDriver", "--port=%d" % self.port, "--target=127.0.0.1:%d" % inspector],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.session = None

    def start(self, timeout):
        try:
            wait_for(lambda: self._status_ok(), timeout=10)
            self.session = wait_for(lambda: self._new_session(), timeout=timeout, step=0.2)
            if self.session is None:
                raise RuntimeError("no WebDriver session on the running program")
        except Exception:
            self.close()
            raise
        self.wait_rendered()

    def _new_session(self):
        try:
            caps = {"capabilities": {"alwaysMatch": {"webkitgtk:browserOptions": {}}}}
            return self.request("POST", "/session", caps, timeout=20)["value"]["sessionId"]
        except Exception:
            return None

    def close(self):
        if self.session is not None:
            try:
                self.request("DELETE", "/session/%s" % self.session, timeout=5)
            except Exception:
                pass
            self.session = None
        end_process(self.driver)


class WindowTestCase(unittest.TestCase):
    """A test of the real window: a scratch folder of its own, the program closed after it."""

    scratch_type = Scratch

    def setUp(self):
        self.scratch = self.scratch_type()
        self.program = None

    def tearDown(self):
        if self.program is not None:
            self.program.close()
        self.scratch.remove()


class TrayHost:
    """The stand-in for the desktop's tray host on the session bus, from start to stop(); it
    collects the bus names of the items that register with it. `options` are its own (see
    tray_host.cpp: "--delay", MS answers each registration late)."""

    def __init__(self, *options):
        self.process = subprocess.Popen([os.environ["VORLA_TRAY_HOST"], *options],
                                        stdout=subprocess.PIPE, text=True)
        if self.process.stdout.readline().strip() != "ready":
            self.stop()
            raise RuntimeError("the stand-in tray host did not start")
        self.items = []
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            self.items.append(line.strip())

    def registered(self, pid, timeout=10):
        """The bus name of the item of the program with this process id, once its registration
        was answered; "" when it was not in time."""
        wanted = "org.kde.StatusNotifierItem-%d-" % pid
        return wait_for(lambda: next((i for i in self.items if i.startswith(wanted)), ""),
                        timeout=timeout)

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()


def run_plain(scratch, args=(), env=None, timeout=30):
    """The program started directly (no automation): its exit code and standard error."""
    done = subprocess.run([PROGRAM, *args], env=env or scratch.env(), capture_output=True,
                          text=True, timeout=timeout)
    return done.returncode, done.stderr


def x_probe(*args):
    return subprocess.run([os.environ["VORLA_X_PROBE"], *map(str, args)], check=True,
                          capture_output=True,
                          text=True, timeout=60).stdout


def gdbus(*args):
    """A method call on the session bus; its answer as gdbus prints it."""
    return subprocess.run(["gdbus", "call", "--session", *args], check=True,
                          capture_output=True, text=True, timeout=10).stdout


def visible_dialogs():
    """The visible dialog windows of the display (the save dialog, its questions)."""
    shown = subprocess.run(["xdotool", "search", "--onlyvisible", "--class", "."],
                           capture_output=True, text=True).stdout.split()
    return [window for window in shown if "_NET_WM_WINDOW_TYPE_DIALOG" in subprocess.run(
        ["xprop", "-id", window, "_NET_WM_WINDOW_TYPE"], capture_output=True,
        text=True).stdout]


def visible_windows(pid=None, title="Vorla Macro"):
    """The program's visible windows; with `pid`, only those of that process."""
    owner = ["--pid", str(pid)] if pid is not None else []
    found = subprocess.run(["xdotool", "search", "--onlyvisible", *owner, "--name",
                            "^%s$" % title], capture_output=True, text=True)
    return [line for line in found.stdout.split() if line]
