#!/bin/bash
# `pagora export` end to end.
# Usage: export_test.sh PAGORA DATA_DIR (badArgs|pdf|substitutedFonts)
#   badArgs: usage errors and unreadable input end with a message and a non-zero status, and
#            leave no output file behind.
#   pdf:     data/export-sample.json (three A5 pages, facing, a link on page 1) exported as pages,
#            with bleed and crop marks, and as a booklet; each file passes qpdf --check without
#            warnings and gives its text back through pdftotext; with SOURCE_DATE_EPOCH two
#            exports are byte-identical and record that date.
#   images:  the sample's page 2 as SVG passes xmllint and holds its text as glyph outlines; all
#            pages as PNG at 72 dpi are three numbered files of the A5 page's size; one page is
#            OUT itself; usage errors name the options of the other format; a page too large at
#            the asked dpi fails at once with the pixel budget's message and leaves no file.
#   substitutedFonts: data/info-sample.json asks for "Missing Sans", which no face provides; the
#            export names it once, with the family used instead, and says nothing of Noto Serif.
set -uo pipefail
pagora="$1"
data="$2"
mode="$3"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
sample="$data/export-sample.json"

fail() { echo "FAIL: $*" >&2; exit 1; }

# expect_failure STATUS PATTERN ARGS...: the export fails with STATUS and PATTERN on stderr.
expect_failure() {
    local status="$1" pattern="$2"
    shift 2
    local err
    err="$("$pagora" export "$@" 2>&1 >/dev/null)"
    local got=$?
    [ "$got" -eq "$status" ] || fail "pagora export $* exited $got, expected $status: $err"
    grep -q -- "$pattern" <<<"$err" || fail "pagora export $*: no \"$pattern\" in: $err"
}

check_pdf() {
    local pdf="$1"
    local check
    check="$(qpdf --check "$pdf" 2>&1)" || fail "qpdf --check $pdf: $check"
    grep -q WARNING <<<"$check" && fail "qpdf warns about $pdf: $check"
    return 0
}

case "$mode" in
badArgs)
    expect_failure 2 "unknown option --frobnicate" --frobnicate "$sample" "$work/a.pdf"
    expect_failure 2 "IN and OUT are both needed" "$sample"
    expect_failure 2 "--spreads must be reader or printer" --spreads sideways "$sample" "$work/a.pdf"
    expect_failure 2 "--creep must be a number of points from 0 to 36" --booklet --creep 99 \
        "$sample" "$work/a.pdf"
    expect_failure 2 "--pages cannot be used with printer spreads" --booklet --pages 1 \
        "$sample" "$work/a.pdf"
    expect_failure 2 "--sheet needs --spreads or --booklet" --sheet iso-a4 "$sample" "$work/a.pdf"
    expect_failure 2 "unknown paper size" --booklet --sheet iso-z9 "$sample" "$work/a.pdf"
    expect_failure 2 "--pages: “x” is not a page number" --pages 1,x "$sample" "$work/a.pdf"
    expect_failure 2 "holds no page" --pages 7-9 "$sample" "$work/a.pdf"
    expect_failure 2 "OUT is the input file" "$sample" "$sample"
    expect_failure 1 "no such file" "$work/missing.pdtp" "$work/a.pdf"
    printf '{"format": "something else"' >"$work/broken.json"
    expect_failure 1 "neither a publication file nor a document.json" "$work/broken.json" \
        "$work/a.pdf"
    (
        export SOURCE_DATE_EPOCH=yesterday
        expect_failure 2 "SOURCE_DATE_EPOCH must be a whole number" "$sample" "$work/a.pdf"
    ) || exit 1
    [ -e "$work/a.pdf" ] && fail "a failed export left $work/a.pdf"
    ls -A "$work" | grep -q pagora- && fail "a temporary file was left behind"
    ;;
pdf)
    # Pages with bleed and crop marks; warnings (if any) are printed as "warning: ...".
    "$pagora" export --bleed --crop-marks "$sample" "$work/pages.pdf" 2>"$work/pages.err" ||
        fail "export failed: $(cat "$work/pages.err")"
    grep -v '^warning: ' "$work/pages.err" | grep -q . && fail "unexpected output: $(cat "$work/pages.err")"
    check_pdf "$work/pages.pdf"
    info="$(pdfinfo -box -f 1 -l 1 "$work/pages.pdf")" || fail "pdfinfo failed"
    grep -q '^Pages: *3$' <<<"$info" || fail "expected 3 pages: $info"
    grep -q '^Title: *Export sample$' <<<"$info" || fail "title missing: $info"
    # A5 (420 × 595) with 36 pt of marks margin on each side.
    grep -q '^Page    1 MediaBox: *0.00 *0.00 *492.00 *667.00$' <<<"$info" || fail "MediaBox: $info"
    grep -q '^Page    1 TrimBox: *36.00 *36.00 *456.00 *631.00$' <<<"$info" || fail "TrimBox: $info"
    text="$(pdftotext -enc UTF-8 "$work/pages.pdf" -)" || fail "pdftotext failed"
    grep -q "Exported by the command line" <<<"$text" || fail "page 1 text missing: $text"
    grep -q "The second page of the sample" <<<"$text" || fail "page 2 text missing: $text"
    grep -q "/URI (https://example.org/pagora)" "$work/pages.pdf" || fail "link annotation missing"

    # A page range in the dialog's syntax.
    "$pagora" export --pages "3–2" "$sample" "$work/range.pdf" || fail "range export failed"
    pdfinfo "$work/range.pdf" | grep -q '^Pages: *2$' || fail "range: expected 2 pages"

    # A booklet: three pages padded to one sheet, front and back, on landscape A4.
    "$pagora" export --booklet --sheet iso-a4 --creep 1 --crop-marks --fold-marks --scale-to-fit \
        "$sample" "$work/booklet.pdf" || fail "booklet export failed"
    check_pdf "$work/booklet.pdf"
    booklet="$(pdfinfo -box -f 1 -l 1 "$work/booklet.pdf")"
    grep -q '^Pages: *2$' <<<"$booklet" || fail "booklet: expected 2 sheet sides: $booklet"
    grep -q '^Page    1 MediaBox: *0.00 *0.00 *841.89 *595.28$' <<<"$booklet" ||
        fail "booklet: sheet not landscape A4: $booklet"
    pdftotext "$work/booklet.pdf" - | grep -q "Third page" || fail "booklet text missing"

    # Reproducible output: the same bytes twice, dated from SOURCE_DATE_EPOCH.
    SOURCE_DATE_EPOCH=1700000000 "$pagora" export "$sample" "$work/one.pdf" || fail "export 1"
    sleep 1
    SOURCE_DATE_EPOCH=1700000000 "$pagora" export "$sample" "$work/two.pdf" || fail "export 2"
    cmp -s "$work/one.pdf" "$work/two.pdf" || fail "SOURCE_DATE_EPOCH exports differ"
    grep -q "/CreationDate (D:20231114221320Z)/ModDate (D:20231114221320Z)" "$work/one.pdf" ||
        fail "dates do not come from SOURCE_DATE_EPOCH"
    # Replacing an existing file works and leaves no temporary file.
    SOURCE_DATE_EPOCH=1700000000 "$pagora" export "$sample" "$work/one.pdf" || fail "overwrite"
    cmp -s "$work/one.pdf" "$work/two.pdf" || fail "overwritten export differs"
    ls -A "$work" | grep -q pagora- && fail "a temporary file was left behind"
    ;;
images)
    "$pagora" export --page 2 "$sample" "$work/page.svg" 2>"$work/svg.err" ||
        fail "SVG export failed: $(cat "$work/svg.err")"
    xmllint --noout "$work/page.svg" || fail "xmllint rejects the SVG"
    grep -q '<svg xmlns="http://www.w3.org/2000/svg"' "$work/page.svg" || fail "no SVG root"
    grep -q '<use xlink:href="#g1"' "$work/page.svg" || fail "no glyph uses in the SVG"
    "$pagora" export --pages 1-3 --dpi 72 "$sample" "$work/page.png" 2>"$work/png.err" ||
        fail "PNG export failed: $(cat "$work/png.err")"
    for n in 1 2 3; do
        file "$work/page-$n.png" | grep -q "PNG image data, 420 x 595" ||
            fail "page-$n.png: $(file "$work/page-$n.png")"
    done
    [ -e "$work/page.png" ] && fail "several pages also wrote page.png"
    "$pagora" export --pages 2 "$sample" "$work/one.png" || fail "one PNG page"
    file "$work/one.png" | grep -q "PNG image data, 875 x 1240" || fail "150 dpi: $(file "$work/one.png")"
    expect_failure 2 "an SVG holds one page" --pages 1-2 "$sample" "$work/a.svg"
    expect_failure 2 "PNG pages are chosen with --pages" --page 1 "$sample" "$work/a.png"
    expect_failure 2 "only --page, --pages and --dpi apply to SVG and PNG" --bleed "$sample" \
        "$work/a.png"
    expect_failure 2 "--dpi must be a number from 1 to 2400" --dpi 0 "$sample" "$work/a.png"
    expect_failure 2 "--dpi applies to SVG and PNG only" --dpi 300 "$sample" "$work/a.pdf"
    expect_failure 2 "--page: No page of the range exists" --page 9 "$sample" "$work/a.svg"
    start=$(date +%s%N)
    expect_failure 1 "more than the limit of 100 million pixels" --dpi 2400 "$sample" "$work/a.png"
    [ $(( ($(date +%s%N) - start) / 1000000 )) -lt 5000 ] || fail "the pixel budget was slow"
    [ -e "$work/a.png" ] && fail "a failed export left $work/a.png"
    ;;
substitutedFonts)
    "$pagora" export "$data/info-sample.json" "$work/info.pdf" 2>"$work/info.err" ||
        fail "export failed: $(cat "$work/info.err")"
    notice='warning: font “Missing Sans” is not available; using “Noto Sans”'
    [ "$(grep -cxF "$notice" "$work/info.err")" -eq 1 ] ||
        fail "expected the notice once: $(cat "$work/info.err")"
    grep -q "Noto Serif" "$work/info.err" && fail "an available family was reported"
    pdffonts "$work/info.pdf" | grep -q "NotoSans-Regular" || fail "Noto Sans not used in the PDF"
    ;;
*)
    fail "unknown mode $mode"
    ;;
esac
echo "ok"
