#!/bin/bash
# Every Publisher file of ../shared/corpora/pub through the real program.
# Usage: pub_corpus_test.sh PAGORA CORPORA_DIR (table|text)
#   table: each file is exported to PDF. Publisher 2003-and-later files convert to .pdtp and
#          export with exit 0; the PDF passes qpdf --check without warnings and has the page
#          count and page size that `pagora inspect` reads from the file's structure. Every other
#          file exits 1 with the message of its kind: Publisher 2000 and earlier (the compound
#          files under libmspub-test/2.0 to 9.0, and apache-poi/Sample98.pub and Sample2000.pub),
#          not a Publisher file (the Publisher 1.0 files, which are no compound files, and the POI
#          fuzz case without a text stream).
#   text:  every line of apache-poi/Sample*.txt (POI's expected text) appears in pdftotext of
#          the export, in order; the files saved by two Publisher versions (Sample/Sample_2010,
#          Sample3/Sample3_2010, Sample4/Sample4_2010, REG-TXT1 12.0/14.0, tables 10.0/11.0)
#          give the same text.
set -uo pipefail
pagora="$1"
corpora="$2/pub"
mode="$3"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

too_old="was saved by Publisher 2000 or earlier (Publisher 97–2000 files are not supported). Open it in Publisher 2003 or later and save it again."
not_pub="isn't a Microsoft Publisher file."

# The expected outcome of each file: "ok", "tooOld" or "notPub".
expected() {
    case "$1" in
    apache-poi/Sample98.pub | apache-poi/Sample2000.pub) echo tooOld ;;
    apache-poi/clusterfuzz-*) echo notPub ;;
    libmspub-test/1.0/*) echo notPub ;;
    libmspub-test/[2389].*/*) echo tooOld ;;
    *) echo ok ;;
    esac
}

table() {
    local count=0 path rel name out err status structure want info pages size check
    while IFS= read -r path; do
        rel="${path#"$corpora"/}"
        name="$(basename "$path")"
        out="$work/$count.pdf"
        count=$((count + 1))
        err="$("$pagora" export "$path" "$out" 2>&1 >/dev/null)"
        status=$?
        case "$(expected "$rel")" in
        ok)
            [ "$status" -eq 0 ] || fail "$rel: export exited $status: $err"
            check="$(qpdf --check "$out" 2>&1)" || fail "$rel: qpdf --check: $check"
            grep -qi "warning" <<<"$check" && fail "$rel: qpdf warns: $check"
            structure="$("$pagora" inspect "$path")" || fail "$rel: inspect failed"
            want="$(python3 -c '
import json, sys
p = json.load(sys.stdin)["publisher"]
print(p["pageCount"], round(p["pageSize"]["width"]), round(p["pageSize"]["height"]))' <<<"$structure")"
            info="$(pdfinfo "$out")"
            pages="$(awk '/^Pages:/ {print $2}' <<<"$info")"
            size="$(awk '/^Page size:/ {printf "%d %d", $3 + 0.5, $5 + 0.5}' <<<"$info")"
            [ "$pages $size" = "$want" ] ||
                fail "$rel: PDF has $pages pages of $size, structure says $want"
            "$pagora" convert "$path" "$work/out.pdtp" 2>/dev/null || fail "$rel: convert failed"
            unzip -p "$work/out.pdtp" document.json | python3 -c 'import json,sys; json.load(sys.stdin)' ||
                fail "$rel: the converted file holds no readable document.json"
            ;;
        tooOld)
            [ "$status" -eq 1 ] || fail "$rel: exited $status, expected 1"
            grep -qF "“$name” $too_old" <<<"$err" || fail "$rel: wrong message: $err"
            [ -e "$out" ] && fail "$rel: a PDF was left behind"
            ;;
        notPub)
            [ "$status" -eq 1 ] || fail "$rel: exited $status, expected 1"
            grep -qF "“$name” $not_pub" <<<"$err" || fail "$rel: wrong message: $err"
            [ -e "$out" ] && fail "$rel: a PDF was left behind"
            ;;
        esac
    done < <(find "$corpora" -type f -iname '*.pub' | sort)
    [ "$count" -ge 40 ] || fail "only $count Publisher files found under $corpora"
    echo "checked $count files"
}

# text_of FILE: the export's text, pages separated by form feeds.
text_of() {
    local pdf="$work/$(basename "$1").pdf"
    "$pagora" export "$1" "$pdf" 2>/dev/null || fail "export of $1 failed"
    pdftotext -layout "$pdf" - || fail "pdftotext $pdf"
}

# The lines of an expected-text file must appear in order; runs of white space count as one, and
# a table row (one line in POI's text) may span the cells of one PDF line.
in_order='
import re, sys
expected = [re.sub(r"\s+", " ", l).strip() for l in open(sys.argv[1], encoding="utf-8")]
got = sys.stdin.read()
at = 0
for line in expected:
    if not line:
        continue
    pattern = r"\s+".join(re.escape(part) for part in line.split(" "))
    m = re.compile(pattern).search(got, at)
    if not m:
        print("missing line:", repr(line), file=sys.stderr)
        sys.exit(1)
    at = m.end()
'

text() {
    local sample pair a b
    for sample in Sample Sample2 Sample3 Sample4; do
        text_of "$corpora/apache-poi/$sample.pub" >"$work/$sample.txt"
        python3 -c "$in_order" "$corpora/apache-poi/$sample.txt" <"$work/$sample.txt" ||
            fail "$sample.pub: text differs"
    done
    for pair in "apache-poi/Sample.pub apache-poi/Sample_2010.pub" \
                "apache-poi/Sample3.pub apache-poi/Sample3_2010.pub" \
                "apache-poi/Sample4.pub apache-poi/Sample4_2010.pub" \
                "libmspub-test/12.0/REG-TXT1-pub97-to-pub2007-with-pub2007.pub libmspub-test/14.0/REG-TXT1-pub2010.pub" \
                "libmspub-test/10.0/tables.pub libmspub-test/11.0/tables.pub"; do
        set -- $pair
        a="$(text_of "$corpora/$1" | tr -s ' \n')"
        b="$(text_of "$corpora/$2" | tr -s ' \n')"
        [ -n "$a" ] || fail "$1 gives no text"
        [ "$a" = "$b" ] || fail "$1 and $2 give different text: $(diff <(echo "$a") <(echo "$b") | head)"
    done
}

# A flyer's photograph (apache-poi/51318.pub, a 360 × 216 JPEG in the picture store) reaches the
# PDF at its own pixel size.
pictures() {
    local pdf="$work/51318.pdf" list
    "$pagora" export "$corpora/apache-poi/51318.pub" "$pdf" >/dev/null 2>&1 ||
        fail "51318.pub: export failed"
    list="$(pdfimages -list "$pdf")" || fail "pdfimages $pdf"
    grep -Eq '^ +1 +[0-9]+ +image +360 +216 ' <<<"$list" ||
        fail "51318.pub: the photograph is missing from the PDF: $list"
}

case "$mode" in
table) table ;;
text) text ;;
pictures) pictures ;;
*) fail "unknown mode $mode" ;;
esac
