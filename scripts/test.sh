#!/usr/bin/env bash
# Sets up, builds and runs every test: unit and GUI tests through ctest (GUI tests need a
# display, so the whole run goes under xvfb-run), then each fuzz target for a bounded time.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/setup.sh"
cd "$root/build"
jobs="${DRAVIK_JOBS:-$(nproc)}"
xvfb-run -a -s "-screen 0 1600x1000x24" ctest --output-on-failure -j "$jobs" --timeout 600
if [[ "${DRAVIK_SKIP_FUZZ:-0}" != 1 ]]; then
  bash "$root/scripts/fuzz.sh" "${DRAVIK_FUZZ_SECONDS:-15}"
fi
