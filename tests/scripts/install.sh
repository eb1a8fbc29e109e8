#!/usr/bin/env bash
# scripts/install and scripts/uninstall in a scratch home, and cmake --install with a prefix:
# the launcher in a folder of its own with a valid menu entry and its icon; the installed
# launcher writes its preference.json beside itself; a second install keeps the player's files;
# uninstall leaves them unless --purge.
#   install.sh BUILD_DIR      (a build folder with a built launcher)
set -uo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:?usage: install.sh BUILD_DIR}" && pwd)
scratch=$(mktemp -d)
pid=""
trap '[ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null; rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

export HOME="$scratch/home"
unset XDG_DATA_HOME
mkdir -p "$HOME"
data="$HOME/.local/share"
folder="$data/vellmarch-launcher"
entry="$data/applications/vellmarch-launcher.desktop"
icon="$data/icons/hicolor/64x64/apps/vellmarch-launcher.png"

bash "$repo/scripts/install" --build "$build" >"$scratch/install.log" 2>&1 ||
  fail "install failed: $(cat "$scratch/install.log")"
[ -x "$folder/vellmarch-launcher" ] || fail "no executable in $folder"
cmp -s "$folder/vellmarch-launcher" "$build/vellmarch-launcher" || fail "the installed launcher differs"
[ -f "$icon" ] && [ "$(head -c 8 "$icon" | od -An -tx1 | tr -d ' ')" = 89504e470d0a1a0a ] ||
  fail "no PNG icon at $icon"
[ -f "$entry" ] || fail "no menu entry at $entry"
if command -v desktop-file-validate >/dev/null; then
  report=$(desktop-file-validate "$entry" 2>&1) || fail "invalid entry: $report"
fi
grep -qx "Exec=\"$folder/vellmarch-launcher\"" "$entry" || fail "Exec: $(grep ^Exec "$entry")"
grep -qx "Path=$folder" "$entry" || fail "Path: $(grep ^Path "$entry")"
grep -qx "Icon=vellmarch-launcher" "$entry" || fail "Icon: $(grep ^Icon "$entry")"
echo "ok: installed with its menu entry and icon"

# The installed launcher, started as the menu starts it (in its folder), writes beside itself.
mkdir -m 0700 "$scratch/run"
(cd "$folder" && exec env VELLMARCH_SHELL=browser VELLMARCH_BROWSER_URL_FILE="$scratch/url" \
  VELLMARCH_WAKE_PORT=0 XDG_RUNTIME_DIR="$scratch/run" ./vellmarch-launcher 2>"$scratch/launcher.log") &
pid=$!
for _ in $(seq 200); do [ -s "$scratch/url" ] && break; kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
url=$(head -n1 "$scratch/url" 2>/dev/null) || fail "the installed launcher did not start: $(cat "$scratch/launcher.log")"
curl -s -H "X-Bridge-Token: ${url##*token=}" -d '{"id":1,"method":"Shell.Quit","args":[]}' \
  "${url%%/#*}/_bridge/call" >/dev/null
wait "$pid"; code=$?; pid=""
[ "$code" = 0 ] || fail "the installed launcher ended with $code: $(tail -5 "$scratch/launcher.log")"
[ -f "$folder/preference.json" ] || fail "no preference.json beside the installed launcher"
echo "ok: the installed launcher keeps its preference.json in its folder"

# A second install replaces the program and keeps the player's files.
mkdir -p "$folder/data/game"
echo kept >"$folder/data/game/file"
cp "$folder/preference.json" "$scratch/preference.before"
bash "$repo/scripts/install" --build "$build" >>"$scratch/install.log" 2>&1 || fail "second install failed"
cmp -s "$folder/preference.json" "$scratch/preference.before" && [ -f "$folder/data/game/file" ] ||
  fail "a second install touched the player's files"
echo "ok: installing again keeps the player's files"

bash "$repo/scripts/uninstall" >"$scratch/uninstall.log" 2>&1 || fail "uninstall failed"
[ ! -e "$folder/vellmarch-launcher" ] && [ ! -e "$entry" ] && [ ! -e "$icon" ] ||
  fail "uninstall left the program, its entry or its icon"
[ -f "$folder/preference.json" ] && [ -f "$folder/data/game/file" ] ||
  fail "uninstall removed the player's files"
echo "ok: uninstall leaves the player's files"

# --purge also removes a data folder that preference.json names elsewhere, as far as the
# launcher filled it.
mkdir -p "$scratch/elsewhere/game" "$scratch/elsewhere/mine"
echo '{}' >"$scratch/elsewhere/manifest.json"
jq --arg p "$scratch/elsewhere" '.dataPath = $p' "$scratch/preference.before" >"$folder/preference.json"
bash "$repo/scripts/uninstall" --purge >>"$scratch/uninstall.log" 2>&1 || fail "uninstall --purge failed"
[ ! -e "$folder" ] || fail "--purge left $folder"
[ ! -e "$scratch/elsewhere/game" ] && [ ! -e "$scratch/elsewhere/manifest.json" ] &&
  [ -d "$scratch/elsewhere/mine" ] || fail "--purge did not remove just the game data elsewhere"
echo "ok: uninstall --purge removes the player's files"

# The menu icon is the build's edition's, read from the configuration the executable embeds
# however that was spaced; without one, the default edition's.
images="$repo/frontend/public/assets/images"
for c in '"sdk":"quillet"|quillet' '"sdk" : "orvane"|orvane' '"sdk":	"orvane"|orvane' \
  '{"appVersion": "1"}|tamblin'; do
  text=${c%|*}; edition=${c##*|}
  fake="$scratch/fake-build"; home="$scratch/fake-home"
  rm -rf "$fake" "$home"; mkdir -p "$fake"
  printf '#!/bin/sh\n# {"enableDebug": false, %b}\n' "$text" >"$fake/vellmarch-launcher"
  chmod +x "$fake/vellmarch-launcher"
  out=$(bash "$repo/scripts/install" --build "$fake" --data-home "$home" 2>&1) ||
    fail "install with $text: $out"
  cmp -s "$home/icons/hicolor/64x64/apps/vellmarch-launcher.png" "$images/app-icon-$edition.png" ||
    fail "with $text the icon is not the $edition one"
done
echo "ok: the menu icon follows the embedded edition however it is spaced"

# cmake --install with a prefix puts the same under PREFIX/share.
cmake --install "$build" --prefix "$scratch/prefix" >"$scratch/cmake-install.log" 2>&1 ||
  fail "cmake --install failed: $(cat "$scratch/cmake-install.log")"
[ -x "$scratch/prefix/share/vellmarch-launcher/vellmarch-launcher" ] &&
  [ -f "$scratch/prefix/share/applications/vellmarch-launcher.desktop" ] ||
  fail "cmake --install did not install under the prefix"
echo "ok: cmake --install --prefix installs below PREFIX/share"
echo "7 passed, 0 failed"
