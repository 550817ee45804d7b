#!/usr/bin/env bash
# Installs the Debian packages that are missing, in two sets:
#   run   what building and running the program needs (scripts/run.sh)
#   test  the run set and what the tests add: the Windows build under Wine, the fuzzers, the
#         virtual X server and the tools the display tests drive it with (scripts/test-all.sh)
#
#   install-deps.sh [run|test]      install what is missing (default: test)
#   install-deps.sh --print SET     print one package a line and install nothing; SET is
#                                   "run", "test" or "test-only" (what only the tests bring:
#                                   neither in the run set nor among its dependencies)
#
# Quiet when nothing is missing; asks the package index only when something is.
set -euo pipefail

# Building and running: compiler and build tools, the libraries the Linux build links
# (X11/XInput2/XTest, GLib's GIO, GTK 3, WebKitGTK 4.1, Brotli), the header-only JSON library,
# and the fonts the page names (Inter; DejaVu for sans-serif and monospace).
run_packages=(
  build-essential cmake ninja-build pkg-config
  libx11-dev libxi-dev libxtst-dev libglib2.0-dev libgtk-3-dev libwebkit2gtk-4.1-dev
  libbrotli-dev nlohmann-json3-dev
  fonts-inter fonts-dejavu-core
)
# Node.js builds the page. It comes with the machine; Debian's own is the fallback.
command -v node >/dev/null 2>&1 || run_packages+=(nodejs npm)

# What the tests add: GoogleTest, clang with its fuzzing runtime, the MinGW-w64 cross
# compiler and Wine, the virtual X server (xauth for xvfb-run) and its tools, the window
# managers and the compositor the window's tests run under, WebKitWebDriver, Debian's Chromium for the page's browser tests, and ImageMagick for
# screenshots.
test_only_packages=(
  googletest clang libclang-rt-14-dev
  g++-mingw-w64-x86-64 wine64 wine
  xvfb xauth xdotool x11-utils openbox xfwm4 xcompmgr webkit2gtk-driver
  chromium imagemagick
)
# The tests also call these directly (Python for the end-to-end tests, a private session bus,
# gdbus); the run set's GLib and GTK packages depend on them, so they come with it anyway.
test_tools_of_run_set=(python3 dbus libglib2.0-bin)

if [ "${1:-}" = --print ]; then
  case "${2:-}" in
    run) printf '%s\n' "${run_packages[@]}" ;;
    test-only) printf '%s\n' "${test_only_packages[@]}" ;;
    test) printf '%s\n' "${run_packages[@]}" "${test_only_packages[@]}" "${test_tools_of_run_set[@]}" ;;
    *) echo "usage: $0 --print run|test-only|test" >&2; exit 2 ;;
  esac
  exit 0
fi

case "${1:-test}" in
  run) packages=("${run_packages[@]}") ;;
  test) packages=("${run_packages[@]}" "${test_only_packages[@]}" "${test_tools_of_run_set[@]}") ;;
  *) echo "usage: $0 [run|test] | --print run|test-only|test" >&2; exit 2 ;;
esac

# One question to dpkg for all of them (it fails when it has never heard of one of them).
installed=" $({ dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null || true; } |
  awk '$NF == "installed" && $(NF-1) == "ok" { printf "%s ", $1 }')"
missing=()
for p in "${packages[@]}"; do
  [[ $installed == *" $p "* ]] || missing+=("$p")
done

if ((${#missing[@]})); then
  sudo_cmd=()
  [ "$(id -u)" = 0 ] || sudo_cmd=(sudo)
  echo "Installing: ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update -q
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q \
    --no-install-recommends "${missing[@]}"
fi

# The page's build tools (Vite and its plugin) need Node.js 20.19 or newer.
node_version=$(node -e 'process.stdout.write(process.versions.node)')
IFS=. read -r node_major node_minor _ <<<"$node_version"
if ((node_major < 20 || (node_major == 20 && node_minor < 19))); then
  echo "Node.js $node_version is too old to build the page: it needs 20.19 or newer." >&2
  exit 1
fi
