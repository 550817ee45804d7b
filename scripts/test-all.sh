#!/usr/bin/env bash
# Sets everything up and runs every test: the native Linux build, the Windows build under
# Wine, and the display tests under a private session bus and a virtual X server.
#
#   test-all.sh           everything
#   test-all.sh windows   only the Windows build and its tests under Wine, run as above
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
# Ctrl+C ends the whole command, not only the step that is running. A hang-up ends what the
# command started as well, as SIGTERM does: the X servers take SIGHUP for a reset and the
# session buses for a reload, and would stay. (Sent to the command's own process group, which
# exists when the command leads one, as it does when started from a terminal.)
trap 'exit 130' INT
trap 'trap "" TERM; kill -TERM -- -$$ 2>/dev/null || true; exit 129' HUP

case "${1:-}" in
  "" | windows) only=${1:-} ;;
  *) echo "usage: $0 [windows]" >&2; exit 2 ;;
esac

bash scripts/install-deps.sh test

jobs=$(nproc)
werror=-DVORLA_WERROR=ON
tests=-DVORLA_BUILD_TESTS=ON

# Wine: a scratch prefix of our own, quiet, with no browser or .NET/Gecko installers, and no
# menu builder (it writes menus, desktop entries and MIME types into the home).
export WINEPREFIX="$root/build/wine-prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export WINEARCH=win64

# Nothing that the tests start writes into the home: XDG folders of this run's own, made anew,
# for GTK's list of recent files, the configuration and caches of the window managers, the
# session bus's services and Chromium, and the like; and GSettings in memory, or the bus's
# dconf-service writes ~/.config/dconf. ctest gives its tests the same, in folders of their
# build (tests/CMakeLists.txt).
scratch_home="$root/build/test-home"
rm -rf "$scratch_home"
export XDG_DATA_HOME="$scratch_home/data" XDG_CONFIG_HOME="$scratch_home/config"
export XDG_CACHE_HOME="$scratch_home/cache" XDG_STATE_HOME="$scratch_home/state"
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_STATE_HOME"
export GSETTINGS_BACKEND=memory

windows_build() {
  echo "== windows build"
  cmake -S . -B build/windows -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" $werror $tests >/dev/null
  cmake --build build/windows -j "$jobs"
}

windows_tests() {
  echo "== windows tests (Wine)"
  xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
    set -e
    # The server of this prefix ends however this block ends: at its end, on an error, and on
    # Ctrl+C, SIGTERM or a hang-up, whose traps exit so that the trap of the exit runs. The
    # server and its session run in sessions of their own, which no signal to this command
    # reaches; a second signal must not cut its end short.
    end_server() { trap "" INT TERM HUP; wineserver -k >/dev/null 2>&1 || true; }
    trap end_server EXIT
    trap "exit 130" INT
    trap "exit 143" TERM
    trap "exit 129" HUP
    # A server of this scratch prefix left from an earlier run ends first.
    wineserver -k 2>/dev/null || true
    # A new prefix is made in full, and the server that made it has ended, before any test.
    if [ ! -f "$WINEPREFIX/system.reg" ]; then wineboot -i >/dev/null 2>&1 || true; fi
    wineserver -w
    # Then one server for the whole group, its session (services, desktop) started here with
    # its output going nowhere and kept until the last test. A server that a test starts, or
    # starts again after it ended itself in an idle moment, boots its session from that test:
    # the processes of that session keep the Unix output of the test (the pipe that ctest
    # reads) for as long as the server lives, so ctest waits on a test that passed until it
    # times out. (No quote marks in this block: it is one quoted argument.)
    wineserver -p >/dev/null 2>&1
    wine reg add "HKCU\\Software\\Wine\\WineBrowser" /v Browsers /t REG_SZ /d true /f >/dev/null 2>&1 || true
    # The desktop program of Wine ends a few seconds after the last process that uses the
    # desktop, and a test that needs the desktop then starts a new one, which keeps the output
    # of that test (the pipe ctest reads) for as long as the desktop is in use: ctest then
    # waits on a test that passed until its time limit. So one hidden process, started here,
    # keeps the desktop in use from before the first test to the end of the server; the tests
    # start once it does.
    rm -f build/windows/desktop-kept
    wine build/windows/tests/vorla_desktop_keeper.exe build/windows/desktop-kept >/dev/null 2>&1 &
    for _ in $(seq 300); do [ -f build/windows/desktop-kept ] && break; sleep 0.1; done
    rc=0
    ctest --test-dir build/windows --output-on-failure -j 4 || rc=$?
    exit $rc'
}

echo "== page build"
(cd renderer && npm ci --no-audit --no-fund && npm run build)

if [ "$only" = windows ]; then
  windows_build
  windows_tests
  exit
fi

echo "== native build"
cmake -S . -B build/linux -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $werror $tests >/dev/null
cmake --build build/linux -j "$jobs"

windows_build

echo "== fuzz smoke run"
bash scripts/fuzz-smoke.sh

status=0
echo "== native tests"
# GTK in the tests' programs: no accessibility bus (it only slows every start down).
export NO_AT_BRIDGE=1
dbus-run-session -- xvfb-run -a -s "-screen 0 1280x800x24" \
  ctest --test-dir build/linux --output-on-failure -j "$jobs" -LE window_manager || status=1

echo "== window manager tests (openbox)"
# The window under a real window manager, started on the virtual X server like the server
# itself: the tests' display has openbox from before the first test to after the last.
dbus-run-session -- xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
  openbox --sm-disable >/dev/null 2>&1 &
  wm=$!
  for _ in $(seq 100); do
    [ -n "$(build/linux/tests/vorla_x_probe wm 2>/dev/null)" ] && break
    sleep 0.1
  done
  rc=0
  ctest --test-dir build/linux --output-on-failure -L window_manager || rc=$?
  kill $wm; wait $wm 2>/dev/null
  exit $rc' || status=1

windows_tests || status=1

echo "== page tests"
build/linux/tests/vorla_page_facts "$root/build/linux/page-facts.json" || status=1
(cd renderer && VORLA_PAGE_FACTS="$root/build/linux/page-facts.json" npm test) || status=1
(cd renderer && npm run test:browser) || status=1

exit $status
