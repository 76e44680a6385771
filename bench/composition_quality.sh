#!/usr/bin/env bash
# Composition quality of the optimal composer beside TeX on a long public-domain text: the prose
# of Ambrose Bierce's "The Devil's Dictionary" (Debian's dict-devil package), 50,000 words, set
# in Latin Modern Roman 10/12, justified and hyphenated (US English), on one column of 345 pt and
# on a column of 229.5 pt (two columns of a 469 pt type area), by Pagora's composer and by
# pdflatex with TeX's defaults. Prints lines, lines ending in a hyphen, runs of two or more of
# them, the mean and worst adjustment ratio of justified lines, and lines looser than badness
# 1000 (which TeX reports as underfull). TeX runs twice: with its defaults, and with an em of
# emergency stretch.
# Needs a Release build with benchmarks (build/release) and the Debian packages dict-devil,
# texlive-latex-base, lmodern and fonts-lmodern.
# Usage: bench/composition_quality.sh [WORDS]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
tool="$root/build/release/bench/composition_quality"
text=/usr/share/dictd/devil.dict.dz
font=/usr/share/texmf/fonts/opentype/public/lm/lmroman10-regular.otf
words="${1:-50000}"
for need in "$tool" "$text" "$font" "$(command -v pdflatex)"; do
  [ -e "$need" ] || { echo "missing $need" >&2; exit 1; }
done
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
for measure in 345 229.5; do
  echo "== measure $measure pt"
  "$tool" pagora "$text" "$font" "$measure" "$work/set.tex" "$words"
  (cd "$work" && pdflatex -interaction=batchmode set.tex >/dev/null || true)
  "$tool" tex "$work/set.log"
  sed 's/\\hbadness=1000/\\hbadness=1000 \\emergencystretch=1em/' "$work/set.tex" >"$work/emergency.tex"
  (cd "$work" && pdflatex -interaction=batchmode emergency.tex >/dev/null || true)
  "$tool" tex "$work/emergency.log" "TeX+1em"
done
