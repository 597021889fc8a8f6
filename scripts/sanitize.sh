#!/usr/bin/env bash
# Runs tests under a sanitizer; any report fails the run.
#   scripts/sanitize.sh [all] [ctest arguments]   the whole suite with AddressSanitizer and
#       UndefinedBehaviorSanitizer (-DDRAVIK_SANITIZE=ON) in build-asan/, through ctest under
#       xvfb-run as scripts/test.sh does; e.g. "scripts/sanitize.sh all -R LuauParser".
#   scripts/sanitize.sh address|thread test-target...   only those test programs, run directly;
#       "address" uses build-asan/ as above, "thread" ThreadSanitizer in build-thread/.
# Leaks are reported except the exit caches of fontconfig, glib and dbus (scripts/lsan.supp);
# ThreadSanitizer reports except those inside the toolkit's own start-up (scripts/tsan.supp).
# Tests that cannot run under a sanitizer (the real program's crash, stack depth) say so and skip.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
kind="${1:-all}"
[[ $# -gt 0 ]] && shift
jobs="${DRAVIK_JOBS:-$(nproc)}"
cd "$root"
case "$kind" in
  all|address)
    dir="$root/build-asan"
    [[ -f "$dir/build.ninja" ]] || cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDRAVIK_SANITIZE=ON ;;
  thread)
    dir="$root/build-thread"
    flags="-fsanitize=thread"
    [[ -f "$dir/build.ninja" ]] || cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDRAVIK_WERROR=OFF \
      -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" ;;
  *) echo "sanitize: unknown kind $kind (all, address or thread)" >&2; exit 2 ;;
esac
export ASAN_OPTIONS="detect_leaks=1:strict_string_checks=1:check_initialization_order=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
export TSAN_OPTIONS="halt_on_error=1:suppressions=$root/scripts/tsan.supp${TSAN_OPTIONS:+:$TSAN_OPTIONS}"
# The stress tests run longer than in the normal suite.
export DRAVIK_STRESS_ROUNDS="${DRAVIK_STRESS_ROUNDS:-400}"
if [[ "$kind" == all ]]; then
  cmake --build "$dir" -j "$jobs"
  cd "$dir"
  xvfb-run -a -s "-screen 0 1600x1000x24" ctest --output-on-failure -j "$jobs" --timeout 900 "$@"
else
  (($# > 0)) || { echo "sanitize: name the test programs to run" >&2; exit 2; }
  cmake --build "$dir" -j "$jobs" --target "$@"
  for target in "$@"; do
    echo "sanitize ($kind): $target"
    "$dir/tests/$target"
  done
fi
