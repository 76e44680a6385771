#!/usr/bin/env bash
# Installs what is missing, builds the program (release) and starts it with the given arguments.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
"$root/tools/setup.sh"
cmake -S "$root" -B "$root/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DPAGORA_BUILD_TESTS=OFF "${launcher[@]}" >/dev/null
cmake --build "$root/build/release" --target pagora -j "$jobs"
exec "$root/build/release/app/pagora" "$@"
