#!/bin/sh
# Usage: peer-pair.sh LUMETRA_DEVTOOL
# Makes two homes, serves the PDFs of the second and fetches the missing ones into the first,
# with beacons on the loopback broadcast address and a port of this run's own.
set -eu
tool=$1
work=$(mktemp -d)
server=
cleanup() {
    if [ -n "$server" ]; then kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

LUMETRA_PEER_BROADCAST=127.255.255.255
LUMETRA_PEER_PORT=$((20000 + $(od -An -N2 -tu2 /dev/urandom) % 40000))
QT_QPA_PLATFORM=offscreen
export LUMETRA_PEER_BROADCAST LUMETRA_PEER_PORT QT_QPA_PLATFORM

in_home() {
    home=$1
    shift
    mkdir -p "$home/runtime"
    chmod 700 "$home/runtime"
    env HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config" \
        XDG_CACHE_HOME="$home/.cache" XDG_DOCUMENTS_DIR="$home/Documents" \
        XDG_RUNTIME_DIR="$home/runtime" TMPDIR="$work" "$@"
}

"$tool" peer make-pair "$work/A" "$work/B" 2>/dev/null
in_home "$work/B" "$tool" peer serve --seconds 25 >"$work/serve.log" 2>&1 &
server=$!
status=0
in_home "$work/A" "$tool" peer fetch --seconds 20 >"$work/fetch.log" 2>&1 || status=$?
grep -v '^org\.lumetra' "$work/fetch.log" || true
if [ "$status" -ne 0 ] || ! grep -qx 'stored: 2, refused: 1' "$work/fetch.log"; then
    echo "fetch failed ($status); the server said:"
    cat "$work/serve.log"
    exit 1
fi
stored=$(find "$work/A/Local/Lumetra/PDFs" -name '*.pdf' -type f | wc -l)
if [ "$stored" -ne 2 ]; then
    echo "expected 2 stored files in A, found $stored"
    exit 1
fi
echo "ok"
