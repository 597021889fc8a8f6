#!/usr/bin/env bash
# Sets up, builds and runs every test: each fuzz target for a bounded time, then the unit and
# GUI tests through ctest (GUI tests need a display, so ctest runs under xvfb-run).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/setup.sh"
cd "$root/build"
jobs="${DRAVIK_JOBS:-$(nproc)}"
if [[ "${DRAVIK_SKIP_FUZZ:-0}" != 1 ]]; then
  # The brief pass is reproducible: a fixed seed and a bounded number of inputs per target.
  DRAVIK_FUZZ_RUNS="${DRAVIK_FUZZ_RUNS:-3000}" bash "$root/scripts/fuzz.sh" "${DRAVIK_FUZZ_SECONDS:-15}"
fi
# ctest last, so that its summary closes the output.
xvfb-run -a -s "-screen 0 1600x1000x24" ctest --output-on-failure -j "$jobs" --timeout 600
