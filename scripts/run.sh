#!/usr/bin/env bash
# Sets up, builds and starts dravik (under a virtual display when there is none). Without
# arguments it opens the sample project of the stand-in game, whose per-user data (a breakpoint
# in the main loop) is written for this computer and user the first time.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/setup.sh"
exe="$root/build/bin/dravik"
if [[ $# -eq 0 ]]; then
  sample="$root/tools/gamestub/sample"
  "$root/build/bin/sample_userdata" "$sample/sample.dvp" "$sample/main.lua" 21 endless >/dev/null
  set -- "$sample/sample.dvp"
fi
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  exec xvfb-run -a -s "-screen 0 1600x1000x24" "$exe" "$@"
fi
exec "$exe" "$@"
