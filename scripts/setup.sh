#!/usr/bin/env bash
# Installs the Debian packages the build needs (only those missing), then configures and
# builds everything in build/. Safe to run again: it only does what is left to do.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

missing=()
while read -r pkg; do
  [[ -z "$pkg" || "$pkg" == \#* ]] && continue
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
done < scripts/packages.txt

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=()
  [[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Third-party sources that are not Debian packages (fetched into the build cache, never committed).
for fetch in scripts/fetch-*.sh; do
  [[ -e "$fetch" ]] && bash "$fetch"
done

jobs="${DRAVIK_JOBS:-$(nproc)}"
if [[ ! -f build/build.ninja ]]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE="${DRAVIK_BUILD_TYPE:-RelWithDebInfo}"
fi
cmake --build build -j "$jobs"
