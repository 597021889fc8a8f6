#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan + UBSan) in build-fuzz/ and runs each one for
# the given number of seconds (default 60). A crash, leak or sanitizer report fails the run.
# Seeds are read from fuzz/seeds/<name without "fuzz_">/, a dictionary from fuzz/dict/<name>.dict.
# Usage: scripts/fuzz.sh [seconds] [target-name-filter]
# With DRAVIK_FUZZ_RUNS=N each target runs at most N inputs from a fixed random seed (and at most
# the given seconds), so a brief pass explores the same inputs on every machine.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-60}"
filter="${2:-}"
cd "$root"
if [[ ! -f build-fuzz/build.ninja ]]; then
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDRAVIK_FUZZ=ON
fi
cmake --build build-fuzz -j "${DRAVIK_JOBS:-$(nproc)}" --target fuzz_all
shopt -s nullglob
targets=(build-fuzz/fuzz/fuzz_*)
if ((${#targets[@]} == 0)); then
  echo "fuzz: no fuzz targets yet"
  exit 0
fi
for t in "${targets[@]}"; do
  [[ -x "$t" && -f "$t" ]] || continue
  name="$(basename "$t")"
  [[ -n "$filter" && "$name" != *"$filter"* ]] && continue
  corpus="build-fuzz/corpus/$name"
  mkdir -p "$corpus"
  seeds=()
  [[ -d "fuzz/seeds/${name#fuzz_}" ]] && seeds=("fuzz/seeds/${name#fuzz_}")
  # A target's dictionary, and longer inputs for targets whose faults need deep nesting.
  options=()
  [[ -f "fuzz/dict/${name#fuzz_}.dict" ]] && options+=("-dict=fuzz/dict/${name#fuzz_}.dict" -max_len=65536 -len_control=0)
  if [[ -n "${DRAVIK_FUZZ_RUNS:-}" ]]; then
    options+=(-seed=1 -runs="$DRAVIK_FUZZ_RUNS")
    # A fresh corpus each time, so the inputs do not depend on earlier runs.
    rm -rf "$corpus" && mkdir -p "$corpus"
  fi
  echo "fuzz: $name for ${seconds}s"
  "$t" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 -print_final_stats=0 "${options[@]}" "$corpus" "${seeds[@]}" \
    > "build-fuzz/$name.log" 2>&1 || { tail -n 60 "build-fuzz/$name.log"; echo "fuzz: $name FAILED"; exit 1; }
done
echo "fuzz: all targets ran clean"
