#!/bin/bash
# Without any usable font `pagora export` must fail cleanly: exit 1, a message saying why, and no
# output file (a PDF without its text would be a failure reported as success). The missing
# hyphenation and message data of the empty data folder stay warnings.
# Usage: no_fonts_test.sh PAGORA FIXTURE.json
set -uo pipefail
pagora="$1"
fixture="$2"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*" >&2; cat "$dir/err" >&2; exit 1; }

PAGORA_DATA_DIR="$dir" "$pagora" export "$fixture" "$dir/out.pdf" 2>"$dir/err"
rc=$?
[ "$rc" -eq 1 ] || fail "exit code $rc, expected 1"
[ ! -e "$dir/out.pdf" ] || fail "an output file was written"
ls "$dir" | grep -q '\.pdf' && fail "a temporary PDF was left behind"
grep -q '^pagora export: no usable font: no shipped font was found in .*/fonts' "$dir/err" ||
  fail "no clear message"
grep -q '^warning: shipped font NotoSans-Regular.ttf is not available' "$dir/err" ||
  fail "missing shipped files are not listed as warnings"
echo "no fonts: exit 1, no file"
