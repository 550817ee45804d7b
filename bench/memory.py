#!/usr/bin/env python3
"""Memory of the real program and its web processes beside its floor, a bare web view of the
same page (bare_view), started in turns in one run under Xvfb:

    python3 bench/memory.py build/linux/vorla-macro [ROUNDS] [--floor BARE_VIEW]

(the floor defaults to bench/bare_view in the program's build folder; the stand-in tray host
that the window is released into, to tests/vorla_tray_host there, or VORLA_TRAY_HOST.)

Memory is the proportional set size (the `Pss` of /proc/PID/smaps_rollup) summed over the
process and every process below it: a shared library counts once over the whole tree, not
once per process as in the resident size. Each round measures

- the floor, SETTLE seconds after its page is ready (load finished and a frame drawn);
- the program started directly, SETTLE seconds after its page's first get_state answered
  ("shown"); then, driven through WebKitWebDriver attached to its inspector server, the
  low-memory tray mode is switched on and the page's minimise destroys the window: SETTLE
  seconds later again ("released").

Prints, as the median over the rounds (default 2),
`bare_view_shown total_pss_kib=.. processes=..`, `shown program_pss_kib=.. web_pss_kib=..
total_pss_kib=.. web_processes=..`, the same for `released`, and
`ratio_pss_shown=.. ratio_pss_released=..` (the program's totals over the floor's shown)."""

import os
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))

import harness  # noqa: E402

SETTLE = 5.0


def pss_kib(pid):
    try:
        with open("/proc/%d/smaps_rollup" % pid) as source:
            for line in source:
                if line.startswith("Pss:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def tree(pid):
    """The process's own figure, its web processes' and the count of those."""
    web = harness.web_processes(pid)
    others = [child for child in harness.descendants(pid) if child not in web]
    own = pss_kib(pid) + sum(pss_kib(child) for child in others)
    return {"program_pss_kib": own, "web_pss_kib": sum(pss_kib(child) for child in web),
            "web_processes": len(web)}


def wait_line(path, text, timeout=60.0):
    def seen():
        try:
            with open(path, errors="replace") as source:
                return text in source.read()
        except OSError:
            return False
    return harness.wait_for(seen, timeout=timeout, step=0.05)


def floor_round(floor):
    scratch = harness.Scratch()
    log = os.path.join(scratch.root, "stderr.log")
    env = scratch.env(XDG_DATA_HOME=os.path.join(scratch.root, "share"),
                      XDG_CACHE_HOME=os.path.join(scratch.root, "cache"))
    with open(log, "wb") as errors:
        process = subprocess.Popen([floor], env=env, stdout=subprocess.DEVNULL, stderr=errors)
    try:
        if not wait_line(log, "bare-view: page ready"):
            raise RuntimeError("the bare view never got ready")
        time.sleep(SETTLE)
        figures = tree(process.pid)
        return {"total_pss_kib": figures["program_pss_kib"] + figures["web_pss_kib"],
                "processes": figures["web_processes"]}
    finally:
        process.terminate()
        process.wait(timeout=10)
        scratch.remove()


def program_round():
    scratch = harness.Scratch()
    # The desktop's tray host, which the window is released into (without one the program
    # keeps its window and minimises it instead).
    tray = harness.TrayHost()
    program = harness.Direct(scratch, env={"VORLA_STARTUP_TRACE": "1"})
    try:
        if not tray.registered(program.pid):
            raise RuntimeError("the program's tray icon never registered")
        if not wait_line(os.path.join(scratch.root, "stderr.log"),
                         "vorla-startup: get_state answered"):
            raise RuntimeError("the program's page never asked for its state")
        time.sleep(SETTLE)
        shown = tree(program.pid)
        page = program.attach()
        for key in ("minimizeToTray", "releaseUiInTray"):
            if not page.invoke("set_pref", {"key": key, "value": True})["ok"]:
                raise RuntimeError("set_pref %s failed" % key)
        page.leave_page("win_minimize")
        if not harness.wait_for(lambda: not harness.visible_windows(program.pid), timeout=10):
            raise RuntimeError("the window was not released")
        program.detach()
        time.sleep(SETTLE)
        released = tree(program.pid)
        return shown, released
    finally:
        program.close()
        tray.stop()
        scratch.remove()


def total(figures):
    return figures["program_pss_kib"] + figures["web_pss_kib"]


def median_of(rows, key):
    return int(statistics.median(row[key] for row in rows))


def main(argv):
    floor = None
    if "--floor" in argv[:-1]:
        floor = argv[argv.index("--floor") + 1]
    plain = [arg for arg in argv[1:] if not arg.startswith("--") and arg != floor]
    if not plain:
        print(__doc__)
        return 2
    if floor is None:
        floor = os.path.join(os.path.dirname(os.path.abspath(plain[0])), "bench", "bare_view")
    harness.PROGRAM = os.path.abspath(plain[0])
    os.environ.setdefault("VORLA_TRAY_HOST", os.path.join(
        os.path.dirname(harness.PROGRAM), "tests", "vorla_tray_host"))
    rounds = int(plain[1]) if len(plain) > 1 else 2
    floors, shown, released = [], [], []
    for _ in range(rounds):
        floors.append(floor_round(floor))
        one_shown, one_released = program_round()
        shown.append(one_shown)
        released.append(one_released)
    floor_total = median_of(floors, "total_pss_kib")
    print("bare_view_shown total_pss_kib=%d processes=%d" %
          (floor_total, median_of(floors, "processes")))
    totals = {}
    for label, rows in (("shown", shown), ("released", released)):
        for row in rows:
            row["total_pss_kib"] = total(row)
        totals[label] = median_of(rows, "total_pss_kib")
        print("%s program_pss_kib=%d web_pss_kib=%d total_pss_kib=%d web_processes=%d" %
              (label, median_of(rows, "program_pss_kib"), median_of(rows, "web_pss_kib"),
               totals[label], median_of(rows, "web_processes")))
    print("ratio_pss_shown=%.2f ratio_pss_released=%.2f" %
          (totals["shown"] / floor_total, totals["released"] / floor_total))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
