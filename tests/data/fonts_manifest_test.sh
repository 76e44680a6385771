#!/usr/bin/env bash
# Checks that the shipped font data is complete: every file that data/fonts/MANIFEST.tsv lists is
# present and has the pinned SHA-256, and the manifest names each target once.
# Usage: fonts_manifest_test.sh <source root>
set -euo pipefail

root="${1:?usage: fonts_manifest_test.sh <source root>}"
dir="$root/data/fonts"
manifest="$dir/MANIFEST.tsv"
[ -f "$manifest" ] || {
  echo "missing $manifest"
  exit 1
}

passed=0 failed=0
declare -A seen=()
while IFS=$'\t' read -r target _kind pkg version path sum extra || [ -n "$target" ]; do
  [[ -z "$target" || "$target" == \#* ]] && continue
  problem=""
  if [ -n "${seen[$target]:-}" ]; then
    problem="listed twice"
  elif [[ -z "$sum" || -n "${extra:-}" ]]; then
    problem="row does not have six fields"
  elif [ ! -f "$dir/$target" ]; then
    problem="missing (run tools/fetch-fonts.sh)"
  else
    got="$(sha256sum "$dir/$target" | cut -d' ' -f1)"
    [ "$got" = "$sum" ] || problem="SHA-256 $got, manifest pins $sum ($pkg $version $path)"
  fi
  seen[$target]=1
  if [ -n "$problem" ]; then
    echo "FAIL $target: $problem"
    failed=$((failed + 1))
  else
    passed=$((passed + 1))
  fi
done <"$manifest"

if ((passed + failed == 0)); then
  echo "MANIFEST.tsv lists no files"
  exit 1
fi
echo "fonts: $passed passed, $failed failed"
((failed == 0))
