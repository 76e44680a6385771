#!/usr/bin/env bash
# Puts the fonts that ship with the program, and their licence texts, into data/fonts/.
#
# Every file comes from a Debian package (apt-get download, unpacked with dpkg-deb, never installed)
# or an npm package (npm pack, unpacked with tar), at the exact version and with the SHA-256 that
# data/fonts/MANIFEST.tsv pins. Downloaded packages are kept in a cache outside the work tree, so a
# fresh clone on the same machine copies its fonts without touching the network.
#
# Steps:
#  1. Read and check the manifest.
#  2. Hash the files already in data/fonts; when all match, print one line and stop.
#  3. For each package that a missing or stale file needs: take its members from the cache, or
#     unpack them from the cached archive, or download the archive; verify each member against the
#     manifest and move it into place.
#
# Environment: XDG_CACHE_HOME (cache root, default ~/.cache); PAGORA_FONT_CACHE overrides the
# cache folder itself.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
dest="$root/data/fonts"
manifest="$dest/MANIFEST.tsv"
cache="${PAGORA_FONT_CACHE:-${XDG_CACHE_HOME:-${HOME:?HOME is not set}/.cache}/pagora/fonts}"

die() {
  printf '[fonts] error: %s\n' "$*" >&2
  exit 1
}

# 1. Read the manifest. Targets and member paths are checked so that a bad row can neither write
#    outside data/fonts nor name a member outside the package.
[ -f "$manifest" ] || die "missing $manifest"
targets=() kinds=() pkgs=() versions=() paths=() sums=() members_of=()
line=0
while IFS=$'\t' read -r target kind pkg version path sum extra || [ -n "$target" ]; do
  line=$((line + 1))
  [[ -z "$target" || "$target" == \#* ]] && continue
  where="MANIFEST.tsv line $line"
  [ -z "${extra:-}" ] || die "$where: more than six fields"
  [[ "$target" =~ ^(licenses/)?[A-Za-z0-9][A-Za-z0-9._-]*$ ]] || die "$where: bad target '$target'"
  [[ "$kind" == deb || "$kind" == npm ]] || die "$where: kind must be deb or npm, not '$kind'"
  [[ "$pkg" =~ ^(@[a-z0-9._-]+/)?[a-z0-9][a-z0-9.+_-]*$ ]] || die "$where: bad package '$pkg'"
  [[ "$version" =~ ^[A-Za-z0-9.+~_-]+$ ]] || die "$where: bad version '$version'"
  [[ -n "$path" && "$path" != /* && "/$path/" != */../* ]] || die "$where: bad path '$path'"
  [[ "$sum" =~ ^[0-9a-f]{64}$ ]] || die "$where: bad SHA-256 '$sum'"
  targets+=("$target") kinds+=("$kind") pkgs+=("$pkg") versions+=("$version")
  paths+=("$path") sums+=("$sum")
  # Debian archives name members ./usr/...; npm tarballs put everything below package/.
  if [ "$kind" = deb ]; then members_of+=("./$path"); else members_of+=("package/$path"); fi
done <"$manifest"
((${#targets[@]})) || die "$manifest lists no files"

# 2. Which targets are missing or differ from their pinned checksum? One sha256sum call hashes
#    every present file, which keeps the everyday run (nothing to do) well under a second.
declare -A have=()
present=()
for t in "${targets[@]}"; do
  if [ -f "$dest/$t" ]; then present+=("$t"); fi
done
if ((${#present[@]})); then
  while read -r sum name; do
    have[$name]="$sum"
  done < <(cd "$dest" && sha256sum -- "${present[@]}")
fi
stale=()
for i in "${!targets[@]}"; do
  if [ "${have[${targets[$i]}]:-}" != "${sums[$i]}" ]; then stale+=("$i"); fi
done
# The face index (FACES.tsv, kept in git) lets the program start without reading the fonts; it
# must describe exactly the font files of the manifest. Its contents are checked against the
# files themselves by the test suite (tests/text/FaceIndexTest.cpp, which can also rewrite it).
check_face_index() {
  local index="$dest/FACES.tsv" want have
  [ -f "$index" ] || die "missing $index"
  want="$(printf '%s\n' "${targets[@]}" | grep -v '^licenses/' | sort -u)"
  have="$(grep -v '^#' "$index" | cut -f1 | sort -u)"
  if [ "$want" != "$have" ]; then
    diff <(echo "$want") <(echo "$have") >&2 || true
    die "FACES.tsv does not list the manifest's font files (< manifest, > index)"
  fi
}
check_face_index

if ((${#stale[@]} == 0)); then
  echo "[fonts] ${#targets[@]} files present and verified"
  exit 0
fi

# 3. Fetch. One lock per cache serialises concurrent set-ups sharing it (several work trees on one
#    machine); the second waits and then finds the packages cached.
mkdir -p "$cache"
exec 9>"$cache/.lock"
flock 9
mkdir -p "$dest/licenses"
work="$(mktemp -d "${TMPDIR:-/tmp}/pagora-fonts.XXXXXX")"
trap 'rm -rf "$work"' EXIT
log="$work/log"

as_root=()
if [ "$(id -u)" -ne 0 ]; then as_root=(sudo); fi
updated=0

# The cached archive of a package; the file name carries kind, name and version, so a version
# bump in the manifest never picks up an old download.
archive_of() { # kind pkg version
  local name="${2#@}"
  name="${name//\//-}"
  name="${name//:/%3a}"
  if [ "$1" = deb ]; then echo "$cache/${name}_$3.deb"; else echo "$cache/${name}-$3.tgz"; fi
}

# Downloads one package into the cache. A failed apt-get download is retried once after
# apt-get update, since a fresh machine has no package lists or outdated ones.
download() { # kind pkg version archive
  local kind="$1" pkg="$2" version="$3" archive="$4" dl="$work/dl"
  rm -rf "$dl" && mkdir -p "$dl"
  if [ "$kind" = deb ]; then
    # apt drops to the _apt user for downloads; give it the folder so it need not fall back to root.
    if [ "$(id -u)" -eq 0 ] && id _apt >/dev/null 2>&1; then
      chmod 711 "$work"
      chown _apt "$dl"
    fi
    if ! (cd "$dl" && apt-get download -q "$pkg=$version") >>"$log" 2>&1; then
      if ((updated)); then
        cat "$log" >&2
        die "apt-get download $pkg=$version failed"
      fi
      "${as_root[@]}" apt-get update -qq >>"$log" 2>&1 || {
        cat "$log" >&2
        die "apt-get update failed"
      }
      updated=1
      (cd "$dl" && apt-get download -q "$pkg=$version") >>"$log" 2>&1 || {
        cat "$log" >&2
        die "apt-get download $pkg=$version failed (is that version still in the archive?)"
      }
    fi
  else
    command -v npm >/dev/null || die "npm is needed to fetch $pkg (Debian package npm)"
    (cd "$dl" && npm pack --silent --ignore-scripts --pack-destination "$dl" "$pkg@$version") \
      >>"$log" 2>&1 || {
      cat "$log" >&2
      die "npm pack $pkg@$version failed"
    }
  fi
  local files=("$dl"/*)
  if ((${#files[@]} != 1)) || [ ! -f "${files[0]}" ]; then
    die "download of $pkg $version left no single file"
  fi
  mv -f "${files[0]}" "$archive.part"
  mv -f "$archive.part" "$archive"
}

# Unpacks the given members of an archive into a folder.
unpack() { # kind archive outdir member...
  local kind="$1" archive="$2" out="$3"
  shift 3
  mkdir -p "$out"
  if [ "$kind" = deb ]; then
    dpkg-deb --fsys-tarfile "$archive" | tar -x -C "$out" --no-same-owner "$@"
  else
    tar -xzf "$archive" -C "$out" --no-same-owner "$@"
  fi
}

declare -A done_pkg=()
copied=0
downloaded=()
for i in "${stale[@]}"; do
  key="${kinds[$i]} ${pkgs[$i]} ${versions[$i]}"
  [ -z "${done_pkg[$key]:-}" ] || continue
  done_pkg[$key]=1
  kind="${kinds[$i]}" pkg="${pkgs[$i]}" version="${versions[$i]}"
  rows=() members=()
  for j in "${stale[@]}"; do
    if [ "${kinds[$j]} ${pkgs[$j]} ${versions[$j]}" = "$key" ]; then
      rows+=("$j")
      members+=("${members_of[$j]}")
    fi
  done
  archive="$(archive_of "$kind" "$pkg" "$version")"
  # The needed members stay unpacked beside the archive, so that a fresh clone copies them
  # without decompressing the large CJK tarballs again.
  out="${archive%.*}.files"
  : >"$log"

  # Checks the unpacked members of this package against the manifest, hashing them in one
  # sha256sum call; lists the faults in bad.
  verify_members() {
    bad=()
    local k j sum name present=()
    local -A have=()
    for k in "${!rows[@]}"; do
      if [ -f "$out/${members[$k]}" ]; then present+=("${members[$k]}"); fi
    done
    if ((${#present[@]})); then
      while read -r sum name; do
        have[$name]="$sum"
      done < <(cd "$out" && sha256sum -- "${present[@]}")
    fi
    for k in "${!rows[@]}"; do
      j="${rows[$k]}"
      sum="${have[${members[$k]}]:-}"
      if [ -z "$sum" ]; then
        bad+=("${targets[$j]}: ${members[$k]} missing from ${archive##*/}")
      elif [ "$sum" != "${sums[$j]}" ]; then
        bad+=("${targets[$j]}: expected ${sums[$j]}, got $sum")
      fi
    done
  }

  # A cached archive that is damaged or no longer matches is downloaded again once; a fresh
  # download that still does not match stops the set-up.
  verify_members
  fresh=0
  if ((${#bad[@]})) && [ ! -f "$archive" ]; then
    download "$kind" "$pkg" "$version" "$archive"
    downloaded+=("$pkg=$version")
    fresh=1
  fi
  while ((${#bad[@]})); do
    unpack "$kind" "$archive" "$out" "${members[@]}" >>"$log" 2>&1 || true
    verify_members
    ((${#bad[@]} == 0)) && break
    if ((fresh)); then
      cat "$log" >&2
      printf '[fonts]   %s\n' "${bad[@]}" >&2
      die "$pkg $version does not match MANIFEST.tsv"
    fi
    download "$kind" "$pkg" "$version" "$archive"
    downloaded+=("$pkg=$version")
    fresh=1
  done

  # Same-folder rename, so a reader never sees a half-written font.
  for k in "${!rows[@]}"; do
    target="$dest/${targets[${rows[$k]}]}"
    cp "$out/${members[$k]}" "$target.part"
    mv -f "$target.part" "$target"
    copied=$((copied + 1))
  done
done

if ((${#downloaded[@]})); then
  echo "[fonts] $copied/${#targets[@]} files copied; downloaded ${downloaded[*]}"
else
  echo "[fonts] $copied/${#targets[@]} files copied from $cache"
fi
