#!/usr/bin/env bash
# Whole-process figures of `pagora export X.pub X.pdf` for every Publisher file of the shared
# corpora that the importer accepts: the median over RUNS runs of wall time, CPU time (user and
# system, which a busy machine stretches less than wall time) and peak resident memory. Files the
# importer refuses (too old, damaged, not Publisher) are listed as refused.
# Needs a Release build (build/release) and /usr/bin/time.
# Usage: bench/pub_export.sh [RUNS]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
pagora="$root/build/release/app/pagora"
corpus="$root/../shared/corpora/pub"
runs="${1:-9}"
for need in "$pagora" /usr/bin/time "$corpus"; do
  [ -e "$need" ] || { echo "missing $need" >&2; exit 1; }
done
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

median() { sort -g | sed -n "$(((runs + 1) / 2))p"; }

printf '%-58s %8s %8s %8s\n' "file (median of $runs)" "wall ms" "cpu ms" "peak MiB"
all=()
while IFS= read -r -d '' file; do
  name="${file#"$corpus"/}"
  if ! "$pagora" export "$file" "$work/out.pdf" >/dev/null 2>&1; then
    printf '%-58s %8s\n' "$name" "refused"
    continue
  fi
  : >"$work/times"
  for _ in $(seq "$runs"); do
    /usr/bin/time -o "$work/time" -f '%e %U %S %M' "$pagora" export "$file" "$work/out.pdf" \
      >/dev/null 2>&1
    tail -1 "$work/time" >>"$work/times"
  done
  wall="$(awk '{ print $1 * 1000 }' "$work/times" | median)"
  cpu="$(awk '{ print ($2 + $3) * 1000 }' "$work/times" | median)"
  mem="$(awk '{ printf "%.1f\n", $4 / 1024 }' "$work/times" | median)"
  all+=("$wall")
  printf '%-58s %8.0f %8.0f %8s\n' "$name" "$wall" "$cpu" "$mem"
done < <(find "$corpus" -type f -iname '*.pub' -print0 | sort -z)
printf '%s\n' "${all[@]}" | sort -g | awk '{ v[NR] = $1 } END {
  if (NR) printf "accepted files: %d; wall ms: fastest %.0f, median %.0f, slowest %.0f\n",
    NR, v[1], v[int((NR + 1) / 2)], v[NR] }'
