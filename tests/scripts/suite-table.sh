#!/usr/bin/env bash
# scripts/suite-table: counts from ctest's JUnit (with the Vitest run inside it), from a plain
# closing line, and from an exit code alone; the total adds up the suites, not the inner row.
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

esc='[NON-XML-CHAR-0x1B]'
cat >"$dir/ctest.xml" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<testsuite name="(empty)" tests="5" failures="1" disabled="1" skipped="0" time="9">
  <testcase name="a" status="run"/>
  <testcase name="b" status="fail"/>
  <testcase name="c" status="disabled"/>
  <testcase name="d" status="run"/>
  <testcase name="page.unit" status="run"><system-out>
 ${esc}[2m Test Files ${esc}[22m ${esc}[1m${esc}[32m21 passed${esc}[39m${esc}[22m
 ${esc}[2m      Tests ${esc}[22m ${esc}[1m${esc}[31m2 failed${esc}[39m${esc}[22m | ${esc}[1m${esc}[32m238 passed${esc}[39m${esc}[22m${esc}[90m (240)${esc}[39m
</system-out></testcase>
</testsuite>
XML
printf 'checking\n12 passed, 1 failed, 3 skipped\n' >"$dir/plain.log"
printf 'some output\n' >"$dir/quiet.log"
{
  printf 'ctest, normal build\t8\t125\t%s\t%s\n' "$dir/none.log" "$dir/ctest.xml"
  printf 'e2e\t1\t7\t%s\t\n' "$dir/plain.log"
  printf 'demo check\t0\t40\t%s\t\n' "$dir/quiet.log"
  printf 'crashed\t134\t3\t%s\t\n' "$dir/quiet.log"
} >"$dir/records"

table=$(python3 "$repo/scripts/suite-table" "$dir/records")
echo "$table"
expect() {
  grep -Eq "$1" <<<"$table" || { echo "FAIL: no line like: $1"; exit 1; }
}
expect '^suite +passed +failed +skipped +time$'
expect '^ctest, normal build +3 +1 +1 +2m05s$'
expect '^  Vitest, in page.unit +238 +2 +0 *$'
expect '^e2e +12 +1 +3 +7s$'
expect '^demo check +1 +0 +0 +40s$'
expect '^crashed +0 +1 +0 +3s$'
[ "$(tail -n1 <<<"$table")" = "total: 16 passed, 3 failed, 4 skipped" ] ||
  { echo "FAIL: total line: $(tail -n1 <<<"$table")"; exit 1; }
echo "ok: the table reads JUnit, plain lines and exit codes"
