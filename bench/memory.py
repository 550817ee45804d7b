#!/usr/bin/env python3
"""Resident memory of the real program and its web processes: with the window shown, and after
the page's minimise in the released mode (the window and its web view destroyed), under Xvfb.

    python3 bench/memory.py build/linux/vorla-macro

Prints `STATE program_kib=.. web_kib=.. total_kib=..` for "shown" and "released" and the drop.
The window is driven through WebKitWebDriver (the program's automation switch is set)."""

import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
os.environ["VORLA_PROGRAM"] = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else ""

import harness  # noqa: E402

harness.PROGRAM = os.environ["VORLA_PROGRAM"]


def rss_kib(pid):
    try:
        with open("/proc/%d/status" % pid) as source:
            for line in source:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def descendants(root):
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
        pid = todo.pop()
        for child in children.get(pid, []):
            found.append(child)
            todo.append(child)
    return found


def measure(pid, label):
    own = rss_kib(pid)
    web = sum(rss_kib(child) for child in descendants(pid))
    print("%s program_kib=%d web_kib=%d total_kib=%d" % (label, own, web, own + web))
    return own + web


def main():
    if not harness.PROGRAM:
        print(__doc__)
        return 2
    scratch = harness.Scratch()
    program = harness.Program(scratch)
    try:
        program.invoke("get_state")
        time.sleep(3)
        pid = program.pid()
        shown = measure(pid, "shown")
        program.leave_page("win_minimize")
        time.sleep(5)
        released = measure(pid, "released")
        print("drop_kib=%d (%.0f%%)" % (shown - released, 100.0 * (shown - released) / shown))
    finally:
        program.close()
        scratch.remove()
    return 0


if __name__ == "__main__":
    sys.exit(main())
