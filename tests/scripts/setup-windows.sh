#!/usr/bin/env bash
# scripts/setup-windows --offline in a clone that fetched nothing before: it fails naming every
# missing source and removes nothing of build/windows-deps that is not its own. With one library
# fetched before and the others not, it still builds nothing.
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# A scratch clone of the script, and a package query that finds the toolchain installed, so
# nothing reaches apt.
mkdir -p "$dir/clone/scripts" "$dir/clone/cmake" "$dir/bin"
cp "$repo/scripts/setup-windows" "$dir/clone/scripts/"
printf '#!/bin/sh\nprintf "install ok installed"\n' >"$dir/bin/dpkg-query"
chmod +x "$dir/bin/dpkg-query"
deps="$dir/clone/build/windows-deps"
mkdir -p "$deps/libother_1.0" "$deps/sources"
touch "$deps/libother_1.0/.built" "$deps/keep-me"

run() { PATH="$dir/bin:$PATH" bash "$dir/clone/scripts/setup-windows" --offline >"$dir/out" 2>&1; }

for stage in "nothing fetched" "libdeflate fetched"; do
  if run; then
    fail "$stage: --offline succeeded without the sources"
  fi
  for name in simdjson curl cpp-httplib; do
    grep -q "$name" "$dir/out" || fail "$stage: the message does not name $name: $(cat "$dir/out")"
  done
  [ -f "$deps/keep-me" ] && [ -f "$deps/libother_1.0/.built" ] ||
    fail "$stage: files that were not the script's own were removed"
  ls "$deps" | grep -q '^libdeflate_' && fail "$stage: a library was built before the failure"
  # The second round has libdeflate's source as if fetched before.
  touch "$deps/sources/libdeflate_1.14-1.dsc"
done

[ "$failures" -eq 0 ] && echo "setup-windows offline: all passed"
exit "$failures"
