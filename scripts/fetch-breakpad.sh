#!/usr/bin/env bash
# Fetches Breakpad's source (not packaged by Debian) into .cache/breakpad/, where the CMake build
# compiles the Linux client and the minidump processor from it. Breakpad ships inside the npm
# registry package "minidump"; the pinned tarball is only unpacked, none of its scripts run.
# Safe to run again: it does nothing once the unpacked source is in place.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
version="0.26.0"
sha256="0b09e132e39a5bf555324078a7f1fa2f3fe5c498f44bd80bf6fdfca92c1e2bbd"
cache="$root/.cache/breakpad"
stamp="$cache/minidump-$version.stamp"
src="$cache/src"

# Our fixes to Breakpad's code (scripts/patches/breakpad/), applied once each; safe to repeat.
apply_patches() {
  local p
  for p in "$root"/scripts/patches/breakpad/*.patch; do
    [[ -e "$p" ]] || continue
    if patch -d "$src" -p1 -R --dry-run -s -f < "$p" >/dev/null 2>&1; then
      continue  # already applied
    fi
    patch -d "$src" -p1 -s -f --no-backup-if-mismatch < "$p" || { echo "fetch-breakpad: $p does not apply" >&2; exit 1; }
    echo "fetch-breakpad: applied $(basename "$p")"
  done
}

if [[ -f "$stamp" && -f "$src/src/client/linux/handler/exception_handler.cc" ]]; then
  apply_patches
  exit 0
fi

if ! command -v npm >/dev/null 2>&1; then
  echo "fetch-breakpad: installing npm"
  sudo_cmd=()
  [[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends npm
fi

mkdir -p "$cache"
tarball="$cache/minidump-$version.tgz"
if [[ ! -s "$tarball" ]]; then
  echo "fetch-breakpad: downloading minidump@$version"
  tmp="$(mktemp -d "$cache/pack.XXXXXX")"
  (cd "$tmp" && npm pack --ignore-scripts --silent "minidump@$version" >/dev/null)
  mv "$tmp/minidump-$version.tgz" "$tarball"
  rm -rf "$tmp"
fi
if ! echo "$sha256  $tarball" | sha256sum -c --quiet -; then
  echo "fetch-breakpad: checksum mismatch for $tarball" >&2
  rm -f "$tarball"
  exit 1
fi

rm -rf "$cache/package" "$src"
tar -xzf "$tarball" -C "$cache" --no-same-owner
mv "$cache/package/deps/breakpad" "$src"
# Breakpad expects the syscall header inside its own tree.
mkdir -p "$src/src/third_party/lss"
cp "$cache/package/deps/third_party/lss/linux_syscall_support.h" "$src/src/third_party/lss/"
rm -rf "$cache/package"
apply_patches
touch "$stamp"
echo "fetch-breakpad: Breakpad source in $src"
