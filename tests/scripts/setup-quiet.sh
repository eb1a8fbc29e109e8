#!/usr/bin/env bash
# scripts/setup on a machine that lacks packages, with apt-get standing in: one line says what it
# installs and apt's progress stays out of the output; when apt-get fails, its words are shown.
set -uo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

# A copy of the script in a tree of its own: no Node or npm step runs.
mkdir -p "$scratch/tree/scripts" "$scratch/bin"
cp "$repo/scripts/setup" "$scratch/tree/scripts/setup"
printf '#!/bin/sh\nexit 0\n' >"$scratch/tree/scripts/setup-node"
cat >"$scratch/bin/dpkg-query" <<'STUB'
#!/bin/sh
case "$3" in nsis|jq) exit 1 ;; esac
printf 'install ok installed'
STUB
cat >"$scratch/bin/apt-get" <<'STUB'
#!/bin/sh
echo "$*" >>"$APT_CALLS"
echo "Get:1 http://deb.invalid bookworm InRelease [151 kB]"
echo "Selecting previously unselected package nsis."
echo "Unpacking nsis (3.08-3) ..."
[ -z "$APT_FAILS" ] || { echo "E: Unable to locate package nsis" >&2; exit 100; }
STUB
printf '#!/bin/sh\nexec "$@"\n' >"$scratch/bin/sudo"
chmod +x "$scratch/bin/"* "$scratch/tree/scripts/setup-node"

run() { PATH="$scratch/bin:$PATH" APT_CALLS="$scratch/calls" APT_FAILS="$1" \
  bash "$scratch/tree/scripts/setup" 2>&1; }

out=$(run "") || fail "setup failed: $out"
[ "$out" = "setup: installing jq nsis" ] || fail "setup printed: $out"
grep -q "install .*--no-install-recommends jq nsis" "$scratch/calls" ||
  fail "apt-get was asked: $(cat "$scratch/calls")"
echo "ok: setup installs what is missing in one quiet line"

out=$(run 1) && fail "setup succeeded when apt-get failed"
grep -q "E: Unable to locate package nsis" <<<"$out" || fail "apt's error was not shown: $out"
echo "ok: apt's words are shown when it fails"
