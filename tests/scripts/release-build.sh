#!/usr/bin/env bash
# A Release build's executable, as cmake/split_debug.cmake makes it on a small program: stripped,
# with its debug information in NAME.debug beside it, which its .gnu_debuglink names and which
# turns an address of the program into its source line, as for a crash log. The same for the
# Windows build where mingw-w64 is installed (run under wine where wine is).
set -uo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
scratch=$(mktemp -d)
trap '[ -d "$scratch/wine" ] && WINEPREFIX="$scratch/wine" wineserver -k 2>/dev/null; rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

cat >"$scratch/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.22)
project(release_build CXX)
include("$repo/cmake/split_debug.cmake")
add_executable(hello hello.cpp)
launcher_split_debug_info(hello)
CMAKE
printf '#include <cstdio>\nint main() {\n  std::puts("hello");\n  return 0;\n}\n' >"$scratch/hello.cpp"

# check BUILD EXE PREFIX: the executable and its .debug file as a release wants them.
check() {
  local build=$1 exe=$2 tools=$3
  local out="$build/$exe"
  [ -f "$out.debug" ] || fail "$exe: no $exe.debug beside it"
  local sections; sections=$("${tools}objdump" -h "$out") || fail "$exe: objdump failed"
  ! grep -qE ' \.debug_' <<<"$sections" || fail "$exe still carries debug information"
  [ -z "$("${tools}nm" "$out" 2>/dev/null)" ] || fail "$exe still carries symbols"
  grep -q "$exe.debu" <<<"$("${tools}objdump" -s -j .gnu_debuglink "$out")" ||
    fail "$exe does not name $exe.debug"
  grep -qE ' \.debug_line ' <<<"$("${tools}objdump" -h "$out.debug")" ||
    fail "$exe.debug has no line table"
  local main; main=$("${tools}nm" "$out.debug" | awk '$3 == "main" { print $1 }')
  [ -n "$main" ] || fail "$exe.debug has no symbol for main"
  [ "$("${tools}addr2line" -e "$out.debug" "0x$main")" = "$scratch/hello.cpp:2" ] ||
    fail "$exe.debug does not lead main's address to its line"
}

cmake -S "$scratch" -B "$scratch/linux" -G Ninja -DCMAKE_BUILD_TYPE=Release >"$scratch/log" 2>&1 &&
  ninja -C "$scratch/linux" >>"$scratch/log" 2>&1 || fail "the Release build failed: $(cat "$scratch/log")"
[ "$("$scratch/linux/hello")" = hello ] || fail "the stripped program does not run"
check "$scratch/linux" hello ""
echo "ok: a Release build is stripped, its debug information beside it"

# Other build types keep it in the executable, for the debugger and the sanitizers.
cmake -S "$scratch" -B "$scratch/dev" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$scratch/log" 2>&1 &&
  ninja -C "$scratch/dev" >>"$scratch/log" 2>&1 || fail "the RelWithDebInfo build failed: $(cat "$scratch/log")"
[ ! -e "$scratch/dev/hello.debug" ] && grep -q ' \.debug_info ' <<<"$(objdump -h "$scratch/dev/hello")" ||
  fail "a RelWithDebInfo build lost its debug information"
echo "ok: other build types keep their debug information"

if command -v x86_64-w64-mingw32-g++-posix >/dev/null; then
  cmake -S "$scratch" -B "$scratch/windows" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/mingw-w64-x86_64.cmake" >"$scratch/log" 2>&1 &&
    ninja -C "$scratch/windows" >>"$scratch/log" 2>&1 ||
    fail "the Windows Release build failed: $(cat "$scratch/log")"
  check "$scratch/windows" hello.exe x86_64-w64-mingw32-
  if command -v wine >/dev/null; then
    said=$(WINEPREFIX="$scratch/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" \
      wine "$scratch/windows/hello.exe" 2>/dev/null | tr -d '\r')
    [ "$said" = hello ] || fail "the stripped Windows program does not run under wine: $said"
  fi
  echo "ok: the same for the Windows build"
fi
