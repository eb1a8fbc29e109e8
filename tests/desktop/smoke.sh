#!/usr/bin/env bash
# The real launcher in its desktop shell, driven by the check page in tests/desktop/page.
#   smoke.sh window LAUNCHER OUT_DIR      (under an X server: xvfb-run)
#   smoke.sh no-display LAUNCHER OUT_DIR
set -uo pipefail
mode=$1 exe=$2 out=$3
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$out"
dir=$(mktemp -d)
trap 'kill -KILL "$pid" 2>/dev/null; rm -rf "$dir"' EXIT
pid=""
cp "$exe" "$dir/vellmarch-launcher"
mkdir -m 700 "$dir/run"
# A stand-in for the desktop's opener that records what it was asked to open.
mkdir "$dir/bin"
printf '#!/bin/sh\necho "$1" >> "%s/opened.txt"\n' "$dir" >"$dir/bin/xdg-open"
chmod +x "$dir/bin/xdg-open"
fail() { echo "FAIL: $*"; echo "--- launcher log"; tail -n 40 "$dir/stderr.txt"; exit 1; }

start() {
  (cd "$dir" && exec env "$@" XDG_RUNTIME_DIR="$dir/run" VELLMARCH_WAKE_PORT=0 VELLMARCH_SHELL=desktop \
    PATH="$dir/bin:$PATH" \
    VELLMARCH_PAGE_DIR="$here/page" WEBKIT_DISABLE_COMPOSITING_MODE=1 \
    ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}" ./vellmarch-launcher 2>"$dir/stderr.txt") &
  pid=$!
}

if [ "$mode" = no-display ]; then
  start -u DISPLAY -u WAYLAND_DISPLAY
  wait "$pid"; rc=$?
  [ "$rc" = 1 ] || fail "exit code $rc without a display, expected 1"
  grep -q "cannot open the display" "$dir/stderr.txt" || fail "no log line about the display"
  [ ! -e "$dir/preference.json" ] || fail "preference.json written although the shell never ran"
  echo "ok: no display gives exit code 1 and a log line"
  exit 0
fi

start
# The window stays unmapped until the page asks to show it.
win=""
for _ in $(seq 120); do
  win=$(xdotool search --onlyvisible --name '^Vellmarch' 2>/dev/null | head -n1)
  [ -n "$win" ] && break
  kill -0 "$pid" 2>/dev/null || fail "launcher ended before showing its window"
  sleep 0.5
done
[ -n "$win" ] || fail "no visible window"

# The page moves the window to 11,13 once all its checks are done.
for _ in $(seq 120); do
  info=$(xwininfo -id "$win")
  grep -q "Absolute upper-left X:  11$" <<<"$info" && grep -q "Absolute upper-left Y:  13$" <<<"$info" && break
  sleep 0.5
done
grep -q "Absolute upper-left X:  11$" <<<"$info" || fail "the page did not finish its checks"
grep -q "Width: 1300$" <<<"$info" || fail "width: $(grep Width <<<"$info")"
grep -q "Height: 778$" <<<"$info" || fail "height: $(grep Height <<<"$info")"
# Motif hints with the decorations flag (0x2) and no decorations: no title bar, no border.
hints=$(xprop -id "$win" _MOTIF_WM_HINTS)
grep -Eq "= 0x2, 0x0, 0x0" <<<"$hints" || fail "window is decorated: $hints"
# Not resizable by the player: the size hints pin it.
sizes=$(xprop -id "$win" WM_NORMAL_HINTS)
grep -q "minimum size: 1300 by 778" <<<"$sizes" && grep -q "maximum size: 1300 by 778" <<<"$sizes" ||
  fail "window can be resized: $sizes"
import -window "$win" "$out/desktop-smoke.png" || fail "no screenshot"

# A press on the page's drag region and a pointer move carry the window along.
xdotool mousemove --window "$win" 300 12 mousedown 1
sleep 0.3
for step in 1 2 3 4 5; do xdotool mousemove --window "$win" $((300 + 20 * step)) $((12 + 10 * step)); sleep 0.05; done
xdotool mouseup 1
sleep 0.3
info=$(xwininfo -id "$win")
x=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info")
y=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")
[ "$x" -gt 50 ] && [ "$y" -gt 30 ] || fail "drag did not move the window (at $x,$y)"
echo "ok: dragged from 11,13 to $x,$y"

# Links to other sites open in the system browser; the window keeps the launcher's page.
xdotool mousemove --window "$win" 500 80 click 1
xdotool mousemove --window "$win" 800 80 click 1
for _ in $(seq 40); do
  [ "$(wc -l <"$dir/opened.txt" 2>/dev/null)" = 2 ] && break
  sleep 0.1
done
opened=$(sort "$dir/opened.txt" 2>/dev/null | tr '\n' ' ')
[ "$opened" = "https://example.invalid/new-window https://example.invalid/same-window " ] ||
  fail "system browser was asked for: '$opened'"
for _ in $(seq 40); do
  xwininfo -id "$win" | grep -q "Absolute upper-left X:  21$" && break
  sleep 0.1
done
xwininfo -id "$win" | grep -q "Absolute upper-left X:  21$" || fail "the page was navigated away"

kill -TERM "$pid"
wait "$pid"; rc=$?
[ "$rc" = 0 ] || fail "exit code $rc after SIGTERM, expected 0"
[ -f "$dir/preference.json" ] || fail "no preference.json after the close"
lang=$(grep -o '"lang":"[^"]*"' "$dir/preference.json")
echo "page reported: $lang"
for want in "shell=desktop" "pos=150,61" "version=" "refused=7/7" "resized=1216x700" "video=playing"; do
  grep -q "$want" <<<"$lang" || fail "page check missing: $want"
done
# The run's session (scripts/desktop-session) gives the shell a bus and a silent audio output:
# its start says nothing about either.
noise=$(grep -E "D-Bus|dbus-launch|ALSA lib|AL lib" "$dir/stderr.txt")
[ -z "$noise" ] || fail "the start is not quiet: $noise"
echo "ok: window, bridge, movie and close behave; screenshot in $out/desktop-smoke.png"
