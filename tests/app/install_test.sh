#!/bin/bash
# Installs the build into a temporary prefix and checks the desktop integration: the program, the
# launcher entry and the publication file type, which shared-mime-info must accept.
# Usage: install_test.sh BUILD_DIR
set -euo pipefail
build="$1"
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
echo "install ok: $prefix"
