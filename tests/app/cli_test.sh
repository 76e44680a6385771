#!/bin/bash
# `pagora new`, `convert` and `info` end to end.
# Usage: cli_test.sh PAGORA DATA_DIR (usage|files)
#   usage: usage errors exit 2 and unreadable or bad input exits 1, each with a one-line message
#          "pagora COMMAND: ..."; neither writes an output file or leaves a temporary file.
#   files: `new` writes a publication file that unzip lists in the container's order and whose
#          document.json python3 reads, in the system's language without --locale; `convert` of data/info-sample.json and `info --json` on the
#          result agree; `pagora --help` names every command.
set -uo pipefail
pagora="$1"
data="$2"
mode="$3"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
sample="$data/info-sample.json"

fail() { echo "FAIL: $*" >&2; exit 1; }

# expect_failure STATUS MESSAGE COMMAND ARGS...: the command fails with STATUS and its stderr
# starts with "pagora COMMAND: MESSAGE".
expect_failure() {
    local status="$1" message="$2" command="$3"
    shift 3
    local err
    err="$("$pagora" "$command" "$@" 2>&1 >/dev/null)"
    local got=$?
    [ "$got" -eq "$status" ] || fail "pagora $command $* exited $got, expected $status: $err"
    [[ "$(head -n 1 <<<"$err")" == "pagora $command: $message"* ]] ||
        fail "pagora $command $*: expected \"pagora $command: $message\" in: $err"
}

case "$mode" in
usage)
    expect_failure 2 "OUT is needed" new
    expect_failure 2 "unknown option --size" new --size a4 "$work/a.pdtp"
    expect_failure 2 "--paper: unknown paper size" new --paper iso-z9 "$work/a.pdtp"
    expect_failure 2 "--pages must be a whole number from 1 to 999" new --pages 1000 "$work/a.pdtp"
    expect_failure 2 "--locale must be a language tag" new --locale "../x" "$work/a.pdtp"
    expect_failure 2 "OUT must be a .pdtp file" new "$work/a.pdf"
    expect_failure 2 "IN and OUT are both needed" convert "$sample"
    expect_failure 2 "OUT must be a .pdtp file" convert "$sample" "$work/a.json"
    expect_failure 2 "IN is needed" info
    expect_failure 2 "unknown option --xml" info --xml "$sample"
    expect_failure 1 "cannot read $work/missing.pdtp: no such file" convert "$work/missing.pdtp" \
        "$work/a.pdtp"
    expect_failure 1 "cannot read $work/missing.pdtp: no such file" info "$work/missing.pdtp"
    expect_failure 1 "cannot read $work: not a file" info "$work"
    printf 'PK\003\004 damaged' >"$work/damaged.pdtp"
    expect_failure 1 "could not open $work/damaged.pdtp: Not a Pagora DTP file" convert \
        "$work/damaged.pdtp" "$work/a.pdtp"
    expect_failure 1 "could not open $work/damaged.pdtp: Not a Pagora DTP file" info \
        "$work/damaged.pdtp"
    cp "$sample" "$work/same.pdtp"
    expect_failure 2 "OUT is the input file" convert "$work/same.pdtp" "$work/same.pdtp"
    expect_failure 1 "cannot write $work/no/such/folder.pdtp" new "$work/no/such/folder.pdtp"
    [ -e "$work/a.pdtp" ] && fail "a failed command left $work/a.pdtp"
    ls -A "$work" | grep -q pagora- && fail "a temporary file was left behind"
    ;;
files)
    "$pagora" new --locale de-DE --pages 3 --facing "$work/neu.pdtp" || fail "new failed"
    entries="$(unzip -Z1 "$work/neu.pdtp" | tr '\n' ' ')"
    [ "$entries" = "mimetype document.json " ] || fail "unexpected entries: $entries"
    [ "$(unzip -p "$work/neu.pdtp" mimetype)" = "application/vnd.pagora.dtp" ] ||
        fail "wrong mimetype"
    unzip -p "$work/neu.pdtp" document.json | python3 -c '
import json, sys
d = json.load(sys.stdin)
assert d["meta"]["lang"] == "de-DE", d["meta"]
assert d["units"] == "mm", d["units"]
assert d["setup"]["paperId"] == "iso-a4" and d["setup"]["facingPages"] is True, d["setup"]
assert len(d["pages"]) == 3, d["pages"]
' || fail "document.json of the new publication"

    # Without --locale the system's language decides, with its territory: Letter and inches for
    # en_US, whose territory Qt's own tag leaves out.
    for system in "en_US.UTF-8 en-US us-letter in" "de_AT.UTF-8 de-AT iso-a4 mm"; do
        read -r lc tag paper units <<<"$system"
        LC_ALL="$lc" "$pagora" new "$work/system.pdtp" || fail "new under $lc failed"
        got="$(unzip -p "$work/system.pdtp" document.json | python3 -c '
import json, sys
d = json.load(sys.stdin)
print(d["meta"]["lang"], d["setup"]["paperId"], d["units"])')"
        [ "$got" = "$tag $paper $units" ] || fail "new under $lc: $got"
    done

    "$pagora" convert "$sample" "$work/converted.pdtp" 2>"$work/convert.err" ||
        fail "convert failed: $(cat "$work/convert.err")"
    grep -qx "warning: The document contained 1 invalid or out-of-range value(s) that were repaired." \
        "$work/convert.err" || fail "repair warning missing: $(cat "$work/convert.err")"
    "$pagora" info --json "$work/converted.pdtp" >"$work/info.json" || fail "info failed"
    python3 - "$work/info.json" <<'PY' || fail "info --json of the converted file"
import json, sys
info = json.load(open(sys.argv[1]))
assert info["title"] == "Info sample", info["title"]
assert info["repairs"] == [], info["repairs"]  # repaired once, saved repaired
assert [s["story"] for s in info["overset"]] == ["story_infooverset"], info["overset"]
assert [(f["requested"], f["family"]) for f in info["fonts"]["substituted"]] == \
    [("Missing Sans", "Noto Sans")], info["fonts"]
PY
    help="$("$pagora" --help)" || fail "--help failed"
    for command in new convert info export inspect; do
        grep -q "pagora $command " <<<"$help" || fail "--help does not name $command: $help"
    done
    ;;
*)
    fail "unknown mode $mode"
    ;;
esac
echo "ok"
