#!/usr/bin/env bash
# Sets everything up, builds the page and the native program and starts it (Linux, X11): the
# window with the page and the tray icon. Further arguments go to the program (for example
# --start-minimized).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
(cd renderer && npm ci --no-audit --no-fund && npm run build)
cmake -S . -B build/linux -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/linux --target vorla-macro
exec build/linux/vorla-macro "$@"
