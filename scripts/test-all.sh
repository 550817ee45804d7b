#!/usr/bin/env bash
# Sets everything up and runs every test: the native Linux build, the Windows build under
# Wine, and the display tests under a private session bus and a virtual X server.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

bash scripts/install-deps.sh test

jobs=$(nproc)
werror=-DVORLA_WERROR=ON
tests=-DVORLA_BUILD_TESTS=ON

echo "== page build"
(cd renderer && npm ci --no-audit --no-fund && npm run build)

echo "== native build"
cmake -S . -B build/linux -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $werror $tests >/dev/null
cmake --build build/linux -j "$jobs"

echo "== windows build"
cmake -S . -B build/windows -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" $werror $tests >/dev/null
cmake --build build/windows -j "$jobs"

echo "== fuzz smoke run"
bash scripts/fuzz-smoke.sh

# Wine: a scratch prefix of our own, quiet, with no browser or .NET/Gecko installers.
export WINEPREFIX="$root/build/wine-prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win64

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

echo "== windows tests (Wine)"
xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
  set -e
  if [ ! -f "$WINEPREFIX/system.reg" ]; then wineboot -i >/dev/null 2>&1 || true; fi
  wine reg add "HKCU\\Software\\Wine\\WineBrowser" /v Browsers /t REG_SZ /d true /f >/dev/null 2>&1 || true
  rc=0
  ctest --test-dir build/windows --output-on-failure -j 4 || rc=$?
  wineserver -k || true
  exit $rc' || status=1

echo "== page tests"
build/linux/tests/vorla_page_facts "$root/build/linux/page-facts.json" || status=1
(cd renderer && VORLA_PAGE_FACTS="$root/build/linux/page-facts.json" npm test) || status=1
(cd renderer && npm run test:browser) || status=1

exit $status
