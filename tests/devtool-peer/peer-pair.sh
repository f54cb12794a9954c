#!/bin/sh
# Usage: peer-pair.sh LUMETRA_DEVTOOL [fetch|decline|kill]
# Makes two homes and runs the transfer window's view model in two developer-tool processes:
# B serves its PDFs, A fetches the ones it lacks. "decline": B declines A's invitation. "kill":
# B is killed while a large file is on its way.
set -eu
tool=$1
mode=${2:-fetch}
work=$(mktemp -d)
server=
cleanup() {
    if [ -n "$server" ]; then kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; fi
    [ -n "${KEEP:-}" ] || rm -rf "$work"
}
trap cleanup EXIT INT TERM

. "$(dirname "$0")/peer-env.sh"

fail() {
    echo "$1"
    echo "--- fetch:"; grep -v '^org\.lumetra' "$work/fetch.log" || true
    echo "--- serve:"; grep -v '^org\.lumetra' "$work/serve.log" || true
    exit 1
}

"$tool" peer make-pair "$work/A" "$work/B" 2>/dev/null
pdfs="$work/A/Local/Lumetra/PDFs"
serve_options=
[ "$mode" = decline ] && serve_options=--decline
if [ "$mode" = kill ]; then
    # The second record's file (asked for after the refused third) becomes large enough to be
    # cut off on its way.
    big=$(find "$work/B/Local/Lumetra/PDFs" -name '0A1B2C3E-*.pdf')
    head -c 300000000 /dev/zero >"$big"
fi
in_home "$work/B" "$tool" peer serve --seconds 25 $serve_options >"$work/serve.log" 2>&1 &
server=$!
status=0
if [ "$mode" = kill ]; then
    in_home "$work/A" "$tool" peer fetch --seconds 25 >"$work/fetch.log" 2>&1 &
    fetcher=$!
    tries=0
    until grep -q 'didStartReceivingResource: "0A1B2C3E' "$work/fetch.log"; do
        tries=$((tries + 1))
        [ "$tries" -gt 200 ] && fail "the large file never started"
        sleep 0.1
    done
    kill -9 "$server"
    wait "$server" 2>/dev/null || true
    server=
    wait "$fetcher" || status=$?
else
    (in_home "$work/A" "$tool" peer fetch --seconds 20) >"$work/fetch.log" 2>&1 || status=$?
fi
stored=$(find "$pdfs" -type f | wc -l)
case $mode in
fetch)
    [ "$status" -eq 0 ] || fail "fetch failed ($status)"
    grep -qx 'stored: 2, refused: 1' "$work/fetch.log" || fail "expected 2 stored, 1 refused"
    grep -qx 'status: Missing 1 media item' "$work/fetch.log" || fail "expected 1 still missing"
    [ "$stored" -eq 2 ] || fail "expected 2 stored files in A, found $stored"
    ;;
decline)
    [ "$status" -ne 0 ] || fail "a declined fetch reported success"
    grep -qx 'back to standby' "$work/fetch.log" || fail "expected A back in standby"
    grep -qx 'stored: 0, refused: 0' "$work/fetch.log" || fail "expected nothing fetched"
    [ "$stored" -eq 0 ] || fail "expected no file in A, found $stored"
    ;;
kill)
    [ "$status" -ne 0 ] || fail "a cut-off fetch reported success"
    grep -q 'Resource receive failed: "0A1B2C3E' "$work/fetch.log" || fail "expected the failed receive logged"
    grep -qx 'back to standby' "$work/fetch.log" || fail "expected A back in standby"
    grep -qx 'status: Missing 3 media items' "$work/fetch.log" || fail "expected all 3 still missing"
    # Not one byte of the cut-off file, under any name.
    [ "$stored" -eq 0 ] || fail "expected nothing in A's PDFs folder, found $stored files"
    ;;
esac
echo "ok"
