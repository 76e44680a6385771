#!/usr/bin/env bash
# Whole-process figures of `pagora export` beside pdflatex, measured side by side in one run on
# the same machine: wall time and peak resident memory, median of RUNS runs each, and the ratio.
#  1. a one-page publication (tests/app/data/one-page.json);
#  2. a book of about 50,000 words in Latin Modern Roman 10/12 on a 345 pt measure (bench/make_book
#     writes it as a publication with the font embedded, and as LaTeX with the same words).
# Needs a Release build with benchmarks (build/release) and the Debian packages texlive-latex-base,
# lmodern, fonts-lmodern and time.
# Usage: bench/whole_process.sh [RUNS]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build/release"
runs="${1:-5}"
pagora="$build/app/pagora"
font=/usr/share/texmf/fonts/opentype/public/lm/lmroman10-regular.otf
for need in "$pagora" "$build/bench/make_book" "$font" /usr/bin/time "$(command -v pdflatex)"; do
  [ -e "$need" ] || { echo "missing $need" >&2; exit 1; }
done
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Runs a command RUNS times; prints the median wall time (s) and the median peak RSS (MiB).
measure() {
  local times=() mems=() line
  for _ in $(seq "$runs"); do
    /usr/bin/time -o "$work/time" -f '%e %M' "$@" >/dev/null 2>"$work/cmd.err" ||
      { cat "$work/cmd.err" >&2; echo "failed: $*" >&2; exit 1; }
    line="$(tail -1 "$work/time")"
    times+=("${line% *}")
    mems+=("${line#* }")
  done
  local t m
  t="$(printf '%s\n' "${times[@]}" | sort -g | sed -n "$(((runs + 1) / 2))p")"
  m="$(printf '%s\n' "${mems[@]}" | sort -g | sed -n "$(((runs + 1) / 2))p")"
  echo "$t $(awk -v k="$m" 'BEGIN { printf "%.1f", k / 1024 }')"
}

cp "$root/tests/app/data/one-page.json" "$work/one.json"
printf '%s\n' '\documentclass{article}\usepackage[T1]{fontenc}\usepackage{lmodern}' \
  '\begin{document}\section*{Spring fair}The spring fair opens on Saturday at ten.' \
  'Bring a friend and a basket.\end{document}' >"$work/one.tex"
"$build/bench/make_book" "$font" "$work/book.pdtp" "$work/book.tex"
cd "$work"
pdflatex -interaction=batchmode one.tex >/dev/null
pdflatex -interaction=batchmode book.tex >/dev/null

read -r p1t p1m < <(measure "$pagora" export one.json one-pagora.pdf)
read -r t1t t1m < <(measure pdflatex -interaction=batchmode one.tex)
read -r p2t p2m < <(measure "$pagora" export book.pdtp book-pagora.pdf)
read -r t2t t2m < <(measure pdflatex -interaction=batchmode book.tex)
pages="$(pdfinfo book-pagora.pdf | awk '/^Pages:/ { print $2 }')"
texpages="$(pdfinfo book.pdf | awk '/^Pages:/ { print $2 }')"
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }
printf '%-28s %10s %10s\n' "median of $runs" "seconds" "peak MiB"
printf '%-28s %10s %10s\n' "pagora export, one page" "$p1t" "$p1m"
printf '%-28s %10s %10s\n' "pdflatex, one page" "$t1t" "$t1m"
printf '%-28s %10s %10s\n' "pagora export, book" "$p2t" "$p2m"
printf '%-28s %10s %10s\n' "pdflatex, book" "$t2t" "$t2m"
echo "book: $pages pages from pagora, $texpages from pdflatex; time ratio pagora/pdflatex $(ratio "$p2t" "$t2t")," \
  "one page $(ratio "$p1t" "$t1t")"
