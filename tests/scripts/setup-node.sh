#!/usr/bin/env bash
# scripts/setup-node on a machine whose node is Debian 12's 18: it installs a Node.js of at least
# 20.19 with npm from the npm registry into the prefix, and that node then runs the page's
# tools. The old node is a stand-in that reports 18 and otherwise runs the real one, so npm works
# as Debian's would. A node that is already suitable is left alone.
set -uo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

real=$(command -v node) || fail "no node to stand in for the old one"
mkdir -p "$scratch/old" "$scratch/prefix/bin"
cat >"$scratch/old/node" <<SH
#!/bin/sh
[ "\$1" = --version ] && { echo v18.20.4; exit 0; }
exec "$real" "\$@"
SH
chmod +x "$scratch/old/node"
export PATH="$scratch/prefix/bin:$scratch/old:$PATH"
[ "$(node --version)" = v18.20.4 ] || fail "the stand-in is not found first"

bash "$repo/scripts/setup-node" --prefix "$scratch/prefix" >"$scratch/log" 2>&1 ||
  fail "setup-node failed: $(cat "$scratch/log")"
hash -r
[ "$(command -v node)" = "$scratch/prefix/bin/node" ] || fail "node on PATH is $(command -v node)"
version=$(node --version)
[[ $version =~ ^v([0-9]+)\.([0-9]+)\. ]] &&
  { ((BASH_REMATCH[1] > 20)) || { ((BASH_REMATCH[1] == 20)) && ((BASH_REMATCH[2] >= 19)); }; } ||
  fail "installed node is $version"
[ "$(command -v npm)" = "$scratch/prefix/bin/npm" ] || fail "npm on PATH is $(command -v npm)"
npm --version >/dev/null || fail "the installed npm does not run"
(cd "$repo/frontend" && node node_modules/vite/bin/vite.js --version) >/dev/null ||
  fail "the installed node does not run the page's toolchain"
echo "ok: node $version and npm $(npm --version) from the npm registry"

before=$(stat -c %Y "$scratch/prefix/bin/node")
bash "$repo/scripts/setup-node" --prefix "$scratch/prefix" >"$scratch/log" 2>&1 || fail "second run failed"
[ ! -s "$scratch/log" ] && [ "$(stat -c %Y "$scratch/prefix/bin/node")" = "$before" ] ||
  fail "a suitable node was installed again: $(cat "$scratch/log")"
echo "ok: a suitable node is left alone"
echo "2 passed, 0 failed"
