#!/bin/bash
# Installs the build into a temporary prefix and checks the desktop integration (the program, the
# launcher entry and the publication file type, which shared-mime-info must accept) and that the
# installed program runs on its own data: with the source tree's data folder hidden, it exports a
# publication with its fonts embedded and its text present.
# Usage: install_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build="$1"
source="$2"
prefix="$(mktemp -d)"
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null

fail() { echo "FAIL: $*" >&2; exit 1; }

[ -x "$prefix/bin/pagora" ] || fail "bin/pagora not installed"
"$prefix/bin/pagora" --version | grep -q '^pagora ' || fail "installed pagora does not run"

desktop="$prefix/share/applications/pagora.desktop"
[ -f "$desktop" ] || fail "desktop entry not installed"
grep -qx 'Type=Application' "$desktop" || fail "desktop entry: Type"
grep -qx 'Exec=pagora %F' "$desktop" || fail "desktop entry: Exec"
grep -q '^MimeType=.*application/vnd.pagora.dtp;' "$desktop" || fail "desktop entry: MimeType"

mime="$prefix/share/mime/packages/pagora-dtp.xml"
[ -f "$mime" ] || fail "MIME type not installed"
xmllint --noout "$mime" || fail "MIME XML is not well-formed"
# The database built from the package must map the extension and the magic to the type.
update-mime-database "$prefix/share/mime" 2>&1 | { grep -v '^$' || true; }
grep -qx 'application/vnd.pagora.dtp:\*.pdtp' "$prefix/share/mime/globs" ||
    fail "extension .pdtp not mapped"
grep -q 'application/vnd.pagora.dtp' "$prefix/share/mime/magic" || fail "magic not registered"
# The data the program needs lies under share/pagora.
for f in fonts/FACES.tsv fonts/NotoSans-Regular.ttf hyphenation/de-1996.hyp messages/en.json; do
  [ -f "$prefix/share/pagora/$f" ] || fail "share/pagora/$f not installed"
done

# Export with the installed program while the source tree's data folder (and so the build tree's
# link to it) shows an empty folder, in a private mount namespace. Where namespaces are not
# allowed the export still runs, from the installed data alone.
empty="$prefix/empty"
mkdir -p "$empty"
export_cmd=(env -u PAGORA_DATA_DIR "$prefix/bin/pagora" export "$source/tests/app/data/export-sample.json"
  "$prefix/out.pdf")
if unshare -m true 2>/dev/null; then
  unshare -m bash -c 'mount --bind "$1" "$2/data" && shift 2 && exec "$@"' _ "$empty" "$source" \
    "${export_cmd[@]}" 2>"$prefix/err" || { cat "$prefix/err" >&2; fail "installed export failed"; }
else
  echo "note: no mount namespace; exporting without hiding the source tree"
  "${export_cmd[@]}" 2>"$prefix/err" || { cat "$prefix/err" >&2; fail "installed export failed"; }
fi
grep -q 'shipped font' "$prefix/err" && { cat "$prefix/err" >&2; fail "shipped fonts missing"; }
pdffonts "$prefix/out.pdf" >"$prefix/fonts.txt"
grep -q 'NotoSerif-Regular' "$prefix/fonts.txt" || { cat "$prefix/fonts.txt" >&2; fail "no Noto Serif in the PDF"; }
awk 'NR > 2 && $(NF-4) != "yes" { bad = 1 } END { exit bad }' "$prefix/fonts.txt" ||
  fail "a font is not embedded"
pdftotext "$prefix/out.pdf" - | grep -q '[A-Za-z]\{4\}' || fail "the PDF has no text"
echo "install ok: $prefix"
