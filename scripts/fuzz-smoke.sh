#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer and runs each briefly over its corpus.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -f fuzz/CMakeLists.txt ] || { echo "no fuzz targets"; exit 0; }
cmake -S fuzz -B build/fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/fuzz -j "$(nproc)"
for target in build/fuzz/*_fuzz; do
  [ -f "$target" ] && [ -x "$target" ] || continue  # the corpus copies live beside them
  name=$(basename "$target")
  work=build/fuzz/corpus-$name
  rm -rf "$work"; mkdir -p "$work"
  cp fuzz/corpus/"${name%_fuzz}"/* "$work"/ 2>/dev/null || true
  "$target" -max_total_time="${FUZZ_SECONDS:-15}" -max_len=4096 "$work" 2>&1 | tail -n 2
done
