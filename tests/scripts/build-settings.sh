#!/usr/bin/env bash
# The build settings follow LAUNCHER_CONFIG at every configure of one build folder, in either
# order, and a configuration without debug overrides refuses a publisher root whose private key
# is in the source tree.
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
config="$repo/launcher/config"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

configure() {  # configure CONFIG: the scratch build folder, configured with CONFIG
  cmake -S "$repo" -B "$dir/build" -G Ninja -DLAUNCHER_CONFIG="$1" >"$dir/configure.log" 2>&1
}
# A root is compiled in when its certificate's body is in the generated table.
has_root() { grep -qF "$(sed -n 2p "$1")" "$dir/build/launcher/publisher_roots.cpp"; }
has_setting() { grep -qF "$1" "$dir/build/launcher/builtin_config.cpp"; }

test_root="$repo/tests/fixtures/signing/root.pem"
product_root="$config/publisher-root.pem"

for order in "test product" "product test"; do
  set -- $order
  configure "$config/$1.json" || fail "configure with $1.json: $(tail -5 "$dir/configure.log")"
  configure "$config/$2.json" || fail "configure with $2.json: $(tail -5 "$dir/configure.log")"
  if [ "$2" = product ]; then
    has_root "$product_root" || fail "$order: the product root is not compiled in"
    has_root "$test_root" && fail "$order: the test root is compiled into the product build"
    has_setting "bi-global.vellmarch.example" || fail "$order: not the product's settings"
  else
    has_root "$test_root" || fail "$order: the test root is not compiled in"
    has_root "$product_root" && fail "$order: the product root is compiled into the test build"
    has_setting "127.0.0.1:9" || fail "$order: not the test's settings"
  fi
  rm -rf "$dir/build"
done

# A release configuration (enableDebug false) naming the test root: the configure stops and
# names the key. The same with enableDebug true configures.
for debug in false true; do
  sed "s/\"enableDebug\":[a-z]*/\"enableDebug\":$debug/" "$config/test.json" >"$dir/release.json"
  sed "s|tests/fixtures/signing/root.pem|$test_root|" "$config/test.settings.json" \
    >"$dir/release.settings.json"
  if configure "$dir/release.json"; then
    [ "$debug" = true ] || fail "a release configuration trusting the test root configured"
  elif [ "$debug" = true ]; then
    fail "a debug configuration with the test root did not configure: $(tail -5 "$dir/configure.log")"
  elif ! grep -q "root-key.pem in the source tree" "$dir/configure.log"; then
    fail "the refusal does not name the key: $(grep -A4 'CMake Error' "$dir/configure.log")"
  fi
  rm -rf "$dir/build"
done

[ "$failures" -eq 0 ] && echo "build settings: all passed"
exit "$failures"
