#!/usr/bin/env bash
# Brings a Debian 12 machine to a working build: installs the Debian packages of the stack.
# Idempotent: when every package is already installed it asks no package server and returns at once.
set -euo pipefail

packages=(
  # toolchain and build
  build-essential cmake ninja-build ccache pkg-config clang libclang-rt-14-dev
  # fuzz targets (tools/fuzz.sh and the fuzz build check of tools/test.sh)
  clang-16 libclang-rt-16-dev
  # engine libraries
  libharfbuzz-dev libicu-dev zlib1g-dev nlohmann-json3-dev
  # libzip's CMake package refers to these three tools and fails without them
  libzip-dev zipcmp zipmerge ziptool
  # picture decoding
  libpng-dev libjpeg62-turbo-dev libgif-dev libtiff-dev libwebp-dev
  # interface
  qt6-base-dev qt6-svg-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # output checks and screenshots
  qpdf poppler-utils mupdf-tools xvfb xauth libxml2-utils
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "[setup] installing: ${missing[*]}"
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends \
    "${missing[@]}" >/dev/null
fi
echo "[setup] build dependencies present"

# Data that ships with the program (fonts, hyphenation patterns): each fetch script downloads its
# pinned packages once into a cache outside the work tree, checks them against its manifest and
# copies the files into data/. Nothing is downloaded when the cache already holds them.
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
for fetch in "$root"/tools/fetch-*.sh; do
  [ -e "$fetch" ] || continue
  bash "$fetch"
done
