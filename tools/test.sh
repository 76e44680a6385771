#!/usr/bin/env bash
# Installs what is missing, builds everything with AddressSanitizer and UndefinedBehaviorSanitizer,
# builds one fuzz target with clang and libFuzzer, and runs every test. The last lines are ctest's
# summary.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
"$root/tools/setup.sh"
build="$root/build/asan"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPAGORA_SANITIZE=ON \
  -DPAGORA_BUILD_TESTS=ON -DPAGORA_BUILD_BENCH=ON "${launcher[@]}" >/dev/null
cmake --build "$build" -j "$jobs"
# The fuzz build (clang, libFuzzer) of the target with the fewest sources, run over its saved
# corpus once, so that the fuzz configuration cannot break unnoticed.
"$root/tools/fuzz.sh" publication_json_fuzz 0
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export LSAN_OPTIONS="suppressions=$root/tools/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
cd "$build"
ctest --output-on-failure -j "$jobs" --timeout 600
