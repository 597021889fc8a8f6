#!/usr/bin/env bash
# compare-lua-package.sh [PACKAGE [FOLDER]]: unpacks a Debian package of Lua code (prosody by
# default) without installing it and opens its Lua files (those under FOLDER of the package, or
# all of them) as one project: our errors next to luac5.1 -p and luacheck, our outline next to
# universal-ctags. Prints the figures; needs a build in build/.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
package="${1:-prosody}"
folder="${2:-}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
(cd "$work" && apt-get download "$package" >/dev/null)
dpkg -x "$work"/*.deb "$work/root"
DRAVIK_LUA_PACKAGE="$work/root/$folder" "$root/build/tests/dravik_analysis_manager_tests" \
  --gtest_filter=RealCodeBaseComparison.WholePackage
