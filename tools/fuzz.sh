#!/usr/bin/env bash
# Fuzzes the readers of foreign bytes with libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer.
#
#   tools/fuzz.sh [TARGET|all] [SECONDS]     (all targets, 600 seconds each, by default)
#
# 1. Installs what is missing (tools/setup.sh carries clang 16 and its runtime) and builds the
#    fuzz targets into build/fuzz, only the ones asked for.
# 2. Runs each target in turn for SECONDS at the lowest priority, seeded from fuzz/corpus/TARGET
#    and the matching files of ../shared/corpora (skipped when that folder is absent). An input
#    that takes more than one second of CPU time or a process above 2 GiB counts as a finding.
# 3. Merges the new inputs of at most 2 KiB into fuzz/corpus/TARGET, keeping a small set of those
#    that add coverage, so the saved corpus stays at kilobytes.
# 4. Moves every crash, leak, slow input and out-of-memory input into
#    fuzz/corpus/TARGET/regressions, which the ordinary test run replays.
# Each run appends a line to build/fuzz/stats.tsv: target, CPU seconds, executions, coverage
# edges, features, findings. With SECONDS 0 the targets are only built and run once over their
# saved corpus: the check the test script makes, so that the fuzz build cannot break unnoticed.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"

# name, longest input in bytes, and the shared corpus files that seed it (folder:pattern).
targets=(
  "publication_json_fuzz 4096"
  "publication_file_fuzz 8192"
  "publication_export_fuzz 16384"
  "cfb_fuzz 16384 pub:*.pub"
  "pub_contents_fuzz 4096"
  "pub_import_fuzz 131072 pub:*.pub"
  "font_sniff_fuzz 8192"
  "sfnt_reader_fuzz 8192"
  "hyphenation_patterns_fuzz 2048"
  "image_decode_fuzz 8192 png:*.png jpeg:*.jpg gif:*.gif bmp:*.bmp tiff:*.tif tiff:*.tiff"
  "picture_store_fuzz 16384"
  "text_decode_fuzz 4096"
  "markdown_fuzz 8192 commonmark:spec.txt"
  "html_fuzz 8192 svg:*.svg"
  "docx_fuzz 65536 docx:*.docx docx:*.docm"
  "markup_fuzz 8192 svg:*.svg"
  "svg_import_fuzz 16384 svg:*.svg"
  "emf_fuzz 65536 emf:*.emf"
  "wmf_fuzz 65536 wmf:*.wmf"
)

usage() {
  echo "usage: tools/fuzz.sh [TARGET|all] [SECONDS]" >&2
  echo "targets:" >&2
  for t in "${targets[@]}"; do echo "  ${t%% *}" >&2; done
  exit 2
}

want="${1:-all}"
seconds="${2:-600}"
[[ "$seconds" =~ ^[0-9]+$ ]] || usage
selected=()
for t in "${targets[@]}"; do
  if [ "$want" = all ] || [ "$want" = "${t%% *}" ]; then selected+=("$t"); fi
done
((${#selected[@]})) || usage

"$root/tools/setup.sh"

build="$root/build/fuzz"
shared="$root/../shared/corpora"
# Light optimisation and line tables only: quicker to build, and enough for stack traces.
flags="-O1 -gline-tables-only"
names=()
for t in "${selected[@]}"; do names+=("${t%% *}"); done
CC=clang-16 CXX=clang++-16 cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=None -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DPAGORA_SANITIZE=ON -DPAGORA_BUILD_FUZZ=ON \
  -DPAGORA_BUILD_TESTS=OFF "${launcher[@]}" >/dev/null
cmake --build "$build" -j "$jobs" --target "${names[@]}"
echo "[fuzz] built ${names[*]}"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

if ((seconds == 0)); then
  for name in "${names[@]}"; do
    status=0
    "$build/fuzz/$name" -runs=0 -rss_limit_mb=2048 -timeout=20 "$root/fuzz/corpus/$name" \
      >"$build/check-$name.log" 2>&1 || status=$?
    if ((status != 0)); then
      tail -40 "$build/check-$name.log"
      exit 1
    fi
    echo "[fuzz] $name: $(grep -o 'INITED.*' "$build/check-$name.log")"
  done
  exit 0
fi

stats="$build/stats.tsv"
[ -e "$stats" ] || printf 'date\ttarget\tcpu_s\texecs\tedges\tfeatures\tfindings\n' >"$stats"

# The CPU seconds one run of an input takes in a process that has run it before: the first run
# also pays for what a process loads once (a language's hyphenation patterns, a font's tables).
cpu_seconds() {
  local runs
  for runs in 1 3; do
    /usr/bin/time -f 'cpu %U %S' -o "$build/time-$name-$runs.txt" \
      nice -n 19 "$1" -runs="$runs" "$2" >/dev/null 2>&1 || true
  done
  local once thrice
  once=$(awk '/^cpu/ { print $2 + $3 }' "$build/time-$name-1.txt")
  thrice=$(awk '/^cpu/ { print $2 + $3 }' "$build/time-$name-3.txt")
  awk -v a="$once" -v b="$thrice" 'BEGIN { printf "%.2f", (b - a) / 2 }'
}

for t in "${selected[@]}"; do
  read -r name max_len seeds_from <<<"$t"
  saved="$root/fuzz/corpus/$name"
  work="$build/work/$name"
  artifacts="$build/artifacts/$name"
  seeds="$build/seeds/$name"
  log="$build/logs/$name.log"
  mkdir -p "$saved" "$work" "$artifacts" "$seeds" "$(dirname "$log")"

  # The shared files are linked into one folder, as libFuzzer takes folders.
  for spec in $seeds_from; do
    folder="$shared/${spec%%:*}"
    [ -d "$folder" ] || continue
    find "$folder" -type f -name "${spec#*:}" -print0 |
      while IFS= read -r -d '' file; do
        ln -sf "$file" "$seeds/$(echo "$file" | sha1sum | cut -c1-16)-$(basename "$file")"
      done
  done

  # Fork mode keeps fuzzing after a crash, leak, slow input or out-of-memory input, which
  # become artifacts, and adds each job's new inputs to the first folder. libFuzzer measures time
  # on the wall clock, which a busy machine stretches many times over at the lowest priority: it
  # reports every input slower than one second as a candidate and stops only a true hang, and
  # each candidate is then timed in CPU seconds.
  status=0
  /usr/bin/time -f 'cpu %U %S' -o "$build/time-$name.txt" \
    nice -n 19 "$build/fuzz/$name" -fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
    -max_total_time="$seconds" -rss_limit_mb=2048 -report_slow_units=1 -timeout=20 \
    -max_len="$max_len" -artifact_prefix="$artifacts/" -print_final_stats=1 \
    "$work" "$saved" "$seeds" >"$log" 2>&1 || status=$?
  cpu=$(awk '/^cpu/ { printf "%d", $2 + $3 }' "$build/time-$name.txt")
  ((status == 0)) || echo "[fuzz] $name: libFuzzer ended with status $status, see $log"
  findings=()
  for path in "$artifacts"/*; do
    [ -e "$path" ] || continue
    artifact="$(basename "$path")"
    if [[ "$artifact" == timeout-* || "$artifact" == slow-unit-* ]]; then
      took=$(cpu_seconds "$build/fuzz/$name" "$artifacts/$artifact")
      if awk -v t="$took" 'BEGIN { exit !(t < 1) }'; then
        echo "[fuzz] $name: $artifact takes ${took}s of CPU; not a finding" >>"$log"
        rm "$artifacts/$artifact"
        continue
      fi
    fi
    findings+=("$artifact")
    # A fault found again and again is kept a few times, not hundreds.
    if ((${#findings[@]} <= 10)); then
      mkdir -p "$saved/regressions"
      mv "$artifacts/$artifact" "$saved/regressions/"
      echo "[fuzz] $name: $artifact saved to fuzz/corpus/$name/regressions"
    fi
  done

  # The fork mode's status lines: "#EXECS: cov: EDGES ft: FEATURES corp: …".
  last=$(grep -E '^#[0-9]+: cov: ' "$log" | tail -1)
  execs=$(echo "$last" | sed -nE 's/^#([0-9]+):.*/\1/p')
  edges=$(echo "$last" | sed -nE 's/.* cov: ([0-9]+).*/\1/p')
  features=$(echo "$last" | sed -nE 's/.* ft: ([0-9]+).*/\1/p')
  printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$(date -u +%FT%TZ)" "$name" "$cpu" "$execs" \
    "${edges:-0}" "${features:-0}" "${#findings[@]}" >>"$stats"

  # Only inputs of at most 2 KiB that add coverage join the saved corpus, chosen as a small set
  # that covers what they add.
  small="$build/small/$name"
  rm -rf "$small"
  mkdir -p "$small"
  find "$work" -type f -size -2049c -exec cp {} "$small/" \;
  nice -n 19 "$build/fuzz/$name" -set_cover_merge=1 -rss_limit_mb=2048 -timeout=20 \
    "$saved" "$small" >>"$log" 2>&1 || echo "[fuzz] $name: merge failed, see $log"
  echo "[fuzz] $name: ${cpu}s CPU, ${execs:-0} runs, ${edges:-0} edges, ${#findings[@]} findings;" \
    "saved corpus $(du -sk "$saved" | cut -f1) KiB"
done
