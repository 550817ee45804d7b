#!/usr/bin/env bash
# The package sets of scripts/install-deps.sh: the run command asks for the run set only,
# which neither holds nor depends on any test-only package, and holds every library the
# program's build links.
#   check_install_sets.sh SOURCE_DIR
set -uo pipefail
src=${1:?source folder}
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

mapfile -t run_set < <(bash "$src/scripts/install-deps.sh" --print run)
mapfile -t test_only < <(bash "$src/scripts/install-deps.sh" --print test-only)
((${#run_set[@]})) || fail "the run set is empty"
((${#test_only[@]})) || fail "the test-only set is empty"

in_run_set() {
  local p
  for p in "${run_set[@]}"; do [ "$p" = "$1" ] && return 0; done
  return 1
}

# No test-only package in the run set.
for p in "${test_only[@]}"; do
  in_run_set "$p" && fail "test-only package $p is in the run set"
done

# Nor among what the run set depends on, as far as this machine's package index tells (an
# alternative "a | b" counts both). Without an index (apt-get update never ran) this is skipped.
if apt-cache show "${run_set[0]}" >/dev/null 2>&1; then
  closure=" $(apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts \
    --no-breaks --no-replaces --no-enhances "${run_set[@]}" 2>/dev/null | grep -v '^ ' |
    sort -u | tr '\n' ' ')"
  for p in "${test_only[@]}"; do
    [[ $closure == *" $p "* ]] && fail "test-only package $p comes with the run set's dependencies"
  done
  for p in "${run_set[@]}"; do
    [[ $closure == *" $p "* ]] || fail "the package index has no $p"
  done
else
  echo "no package index: the run set's dependencies were not checked"
fi

# The run command asks for the run set, and nothing else installs packages there.
install_calls=$(grep -E 'install-deps\.sh|apt-get|apt |npm (ci|install)' "$src/scripts/run.sh")
[ "$install_calls" = "bash scripts/install-deps.sh run" ] ||
  fail "scripts/run.sh installs more than the run set: $install_calls"
grep -qx 'bash scripts/install-deps.sh test' "$src/scripts/test-all.sh" ||
  fail "scripts/test-all.sh does not ask for the test set"

# Every pkg-config module that the program's build checks for (the program, its build tools and
# the benchmarks, which the same configure step reads) comes from a package of the run set.
modules=$(sed -n 's/.*pkg_check_modules([A-Z0-9_]* REQUIRED IMPORTED_TARGET \([^)]*\)).*/\1/p' \
  "$src/CMakeLists.txt" "$src/bench/CMakeLists.txt")
[ -n "$modules" ] || fail "found no pkg_check_modules in CMakeLists.txt"
files=(/usr/include/nlohmann/json.hpp)
for module in $modules; do
  dir=$(pkg-config --variable=pcfiledir "$module" 2>/dev/null) ||
    { fail "pkg-config does not know $module"; continue; }
  files+=("$dir/$module.pc")
done
# One question to dpkg: "package[:arch]: file" a line.
owners=$(dpkg-query -S "${files[@]}" 2>/dev/null)
for file in "${files[@]}"; do
  owner=$(awk -v f="$file" '$2 == f { sub(/:.*/, "", $1); print $1 }' <<<"$owners")
  in_run_set "$owner" || fail "$file comes from ${owner:-no package}, not from the run set"
done

if ((failures)); then
  echo "$failures failed"
  exit 1
fi
echo "run set: ${run_set[*]}"
echo "test-only set: ${test_only[*]}"
