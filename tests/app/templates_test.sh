#!/bin/bash
# Every template through the real program, in a US and a British locale: `pagora new --template`
# writes it, `pagora info --json` and the file's document.json give its pages, size, threads,
# page-number fields, fonts and overset text, and `pagora export` makes a PDF whose page count
# and page boxes pdfinfo confirms, and a PNG of its first page.
# Usage: templates_test.sh PAGORA
set -uo pipefail
pagora="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

# Usage errors of the option.
"$pagora" new --template nope "$work/x.pdtp" 2>"$work/err" && fail "unknown template accepted"
grep -q 'pagora new: --template: unknown template "nope" (one of flyer, brochure, newsletter, businessCards, greetingCard, poster)' "$work/err" ||
    fail "unknown template message: $(cat "$work/err")"
"$pagora" new --template flyer --pages 3 "$work/x.pdtp" 2>"$work/err"
[ $? -eq 2 ] || fail "--pages with --template should be a usage error"
grep -q -- "--pages cannot be used with --template" "$work/err" || fail "$(cat "$work/err")"
[ ! -e "$work/x.pdtp" ] || fail "a refused command left a file"

# id locale pages width height (points, PDF media box) threads (frame counts) page-number fields
while read -r id locale pages width height threads fields; do
    [ -z "$id" ] && continue
    out="$work/$id-$locale"
    "$pagora" new --template "$id" --locale "$locale" "$out.pdtp" || fail "$id $locale: new failed"
    "$pagora" info --json "$out.pdtp" >"$out.json" 2>"$out.err" || fail "$id $locale: info failed"
    unzip -p "$out.pdtp" document.json >"$out.doc.json" || fail "$id $locale: no document.json"
    python3 - "$out.json" "$out.doc.json" "$pages" "$width" "$height" "$threads" "$fields" "$locale" <<'PY' || fail "$id $locale: info"
import json, sys
info = json.load(open(sys.argv[1]))
doc = json.load(open(sys.argv[2]))
pages, width, height = int(sys.argv[3]), float(sys.argv[4]), float(sys.argv[5])
threads = [] if sys.argv[6] == "-" else [int(n) for n in sys.argv[6].split(",")]
fields, locale = int(sys.argv[7]), sys.argv[8]
def check(what, got, want):
    if got != want:
        sys.exit(f"{what}: {got!r}, expected {want!r}")
check("pages", len(info["pages"]), pages)
for side, want in (("width", width), ("height", height)):
    got = info["pageSize"][side]["points"]
    if abs(got - want) > 0.06:
        sys.exit(f"{side}: {got}, expected {want}")
check("language", info["lang"], locale)
check("substituted fonts", info["fonts"]["substituted"], [])
check("overset text", info["overset"], [])
got = sorted(len(s["frameIds"]) for s in doc["stories"].values() if len(s["frameIds"]) > 1)
check("threads", got, threads)
count = sum(1 for s in doc["stories"].values() for p in s["paragraphs"] for r in p["runs"]
            if r.get("field") == "pageNumber")
check("page-number fields", count, fields)
PY
    "$pagora" export "$out.pdtp" "$out.pdf" 2>"$out.export.err" || fail "$id $locale: export failed"
    grep -q "warning" "$out.export.err" && fail "$id $locale: export warned: $(cat "$out.export.err")"
    got_pages="$(pdfinfo "$out.pdf" | awk '/^Pages:/ {print $2}')"
    [ "$got_pages" = "$pages" ] || fail "$id $locale: PDF has $got_pages pages, expected $pages"
    box="$(pdfinfo -box "$out.pdf" | awk '/^MediaBox:/ {printf "%.1f %.1f", $4 - $2, $5 - $3}')"
    [ "$box" = "$width $height" ] || fail "$id $locale: media box $box, expected $width $height"
    "$pagora" export --dpi 40 "$out.pdtp" "$out.png" 2>/dev/null || fail "$id $locale: PNG failed"
    ls "$out"*.png >/dev/null 2>&1 || fail "$id $locale: no PNG written"
    if [ -n "${PAGORA_KEEP_TEMPLATE_PNGS:-}" ]; then
        mkdir -p "$PAGORA_KEEP_TEMPLATE_PNGS"
        cp "$out"*.png "$PAGORA_KEEP_TEMPLATE_PNGS/"
    fi
done <<'TABLE'
flyer en-US 1 612.0 792.0 - 0
flyer en-GB 1 595.3 841.9 - 0
brochure en-US 2 792.0 612.0 3 0
brochure en-GB 2 841.9 595.3 3 0
newsletter en-US 2 612.0 792.0 4 1
newsletter en-GB 2 595.3 841.9 4 1
businessCards en-US 1 612.0 792.0 - 0
businessCards en-GB 1 595.3 841.9 - 0
greetingCard en-US 2 792.0 612.0 - 0
greetingCard en-GB 2 841.9 595.3 - 0
poster en-US 1 792.0 1224.0 - 0
poster en-GB 1 841.9 1190.5 - 0
TABLE
echo "all templates passed"
