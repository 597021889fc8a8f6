#!/usr/bin/env bash
# Builds test programs with a sanitizer in build-<kind>/ and runs them.
# Usage: scripts/sanitize.sh address|thread test-target...   (e.g. dravik_symbols_tests)
# "address" also turns on UndefinedBehaviorSanitizer; any report fails the run.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
kind="${1:?address or thread}"
shift
case "$kind" in
  address) flags="-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined" ;;
  thread) flags="-fsanitize=thread" ;;
  *) echo "sanitize: unknown kind $kind" >&2; exit 2 ;;
esac
dir="$root/build-$kind"
cd "$root"
if [[ ! -f "$dir/build.ninja" ]]; then
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDRAVIK_WERROR=OFF \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags"
fi
cmake --build "$dir" -j "${DRAVIK_JOBS:-$(nproc)}" --target "$@"
for target in "$@"; do
  echo "sanitize ($kind): $target"
  TSAN_OPTIONS="halt_on_error=1" ASAN_OPTIONS="detect_leaks=1" "$dir/tests/$target"
done
