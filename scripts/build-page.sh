#!/usr/bin/env bash
# Builds the page (renderer/dist) only when something it is built from changed:
# - its packages are installed again (npm ci) only when package.json or the lockfile differ
#   from those of the last install, or node_modules is gone;
# - the page is built again only when a file of renderer/ (sources, tests, which the type
#   check reads, and configuration; not node_modules or dist) or the built page itself differs
#   from the last build.
# The stamps hold SHA-256 sums: the packages' in node_modules, the page's under build/.
set -euo pipefail
cd "$(dirname "$0")/.."

lock_stamp=renderer/node_modules/.vorla-lock.sha256
page_stamp=build/page.sha256

lock_sum=$(cat renderer/package.json renderer/package-lock.json | sha256sum | cut -d' ' -f1)
if [ ! -d renderer/node_modules ] || [ "$(cat "$lock_stamp" 2>/dev/null)" != "$lock_sum" ]; then
  (cd renderer && npm ci --no-audit --no-fund)
  echo "$lock_sum" >"$lock_stamp"
fi

# One sum over the names and contents of the files in a folder, in a stable order.
tree_sum() {
  (cd "$1" && find . \( -name node_modules -o -name dist \) -prune -o -type f -print0 |
    LC_ALL=C sort -z | xargs -0 -r sha256sum | sha256sum | cut -d' ' -f1)
}

source_sum=$(tree_sum renderer)
if [ -f renderer/dist/index.html ] &&
   [ "$(cat "$page_stamp" 2>/dev/null)" = "$source_sum $(tree_sum renderer/dist)" ]; then
  exit 0
fi
(cd renderer && npm run build)
mkdir -p "$(dirname "$page_stamp")"
echo "$source_sum $(tree_sum renderer/dist)" >"$page_stamp"
