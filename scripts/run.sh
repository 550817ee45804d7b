#!/usr/bin/env bash
# Sets up what building and running needs, builds the page and the native program where they
# changed and starts it (Linux, X11): the window with the page and the tray icon. Further
# arguments go to the program (for example --start-minimized).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh run
bash scripts/build-page.sh
# Configured once; after that Ninja runs CMake again itself when a build file changed. The
# tests are built only where GoogleTest is installed (scripts/test-all.sh asks for them).
if [ ! -f build/linux/build.ninja ]; then
  cmake -S . -B build/linux -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build build/linux --target vorla-macro
exec build/linux/vorla-macro "$@"
