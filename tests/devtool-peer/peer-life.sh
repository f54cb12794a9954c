#!/bin/sh
# Usage: peer-life.sh LUMETRA_DEVTOOL
# Two developer-tool processes beside each other over minutes, on the real clock and the rules'
# own periods (the 3.5-s loss, the 30-s browse restart, the 62-s prune), each running the
# transfer window's view model:
# 1. A (fetch, waiting 80 s) and B (serve) find each other and keep each other's row past two
#    restarts and the prune; then A fetches from B and quits with a goodbye, still connected;
# 2. B lives on: it unlists A (gone with its link), lists C (a new peer in A's home), unlists C
#    while C is stopped (kill -STOP: silent, no goodbye) and lists it again when C goes on
#    (kill -CONT), unlists C killed (kill -9), and ends with 0 at SIGTERM.
# Each step waits for the line that shows it, with a generous deadline.
set -eu
tool=$1
work=$(mktemp -d)
started=
cleanup() {
    for pid in $started; do
        kill -CONT "$pid" 2>/dev/null || true
        kill -9 "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    [ -n "${KEEP:-}" ] || rm -rf "$work"
}
trap cleanup EXIT INT TERM

. "$(dirname "$0")/peer-env.sh"

fail() {
    echo "$1"
    for log in "$work"/*.log; do
        echo "--- $(basename "$log"):"
        grep -v '^org\.lumetra' "$log" || true
    done
    exit 1
}

# start NAME HOME ARGUMENTS...: runs the tool in the home, its output in NAME.log; sets $pid
# and, once the tool said it, $name (the name it gives itself: "serving as NAME").
start() {
    log=$1
    home=$2
    shift 2
    in_home "$home" "$tool" peer "$@" >"$work/$log.log" 2>&1 &
    pid=$!
    started="$started $pid"
    living="$living $pid"
    until_true 60 "$log's name" grep -qE '^(serving|fetching) as ' "$work/$log.log"
    name=$(sed -nE 's/^(serving|fetching) as //p' "$work/$log.log" | head -n 1)
}

# A zombie (ended, not yet waited for) is not alive.
alive() {
    kill -0 "$1" 2>/dev/null && ! awk '{ exit $3 != "Z" }' "/proc/$1/stat" 2>/dev/null
}
ended() { ! alive "$1"; }

# ends PID WHAT: waits up to two minutes for the process to end and sets $status to its exit
# status; its number is used no more here.
ends() {
    living=$(echo " $living " | sed "s/ $1 / /")
    until_true 120 "$2" ended "$1"
    status=0
    wait "$1" 2>/dev/null || status=$?
    started=$(echo " $started " | sed "s/ $1 / /")
}

count() { # LOG LINE: how many whole lines of the log are the line
    grep -cxF "$2" "$work/$1.log" || true
}

# until_true DEADLINE WHAT COMMAND...: waits for the command to succeed; fails after DEADLINE
# seconds, or as soon as a process that should live ($living) ended.
until_true() {
    deadline=$(($(date +%s) + $1))
    what=$2
    shift 2
    until "$@"; do
        for pid in $living; do alive "$pid" || fail "a process ended early, waiting for $what"; done
        [ "$(date +%s)" -lt "$deadline" ] || fail "timed out waiting for $what"
        sleep 0.2
    done
}

has() { # LOG LINE
    [ "$(count "$1" "$2")" -gt 0 ]
}

# listing LOG NAME: whether the process lists the peer's row now. A start-up slow enough to leave
# more than 3.5 s between a peer's first beacons loses and finds it again: the row's last word
# counts.
listing() {
    [ "$(count "$1" "listed $2")" -gt "$(count "$1" "unlisted $2")" ]
}
unlisting() { ! listing "$@"; }

living=
"$tool" peer make-pair "$work/A" "$work/B" >/dev/null 2>&1
start b "$work/B" serve --seconds 3600
b=$pid
b_name=$name
start a "$work/A" fetch --after 80 --seconds 600
a=$pid
a_name=$name

# 1. Found, then kept past the prune: after 80 s both still list each other, and A fetches.
until_true 60 "A listing B" listing a "$b_name"
until_true 60 "B listing A" listing b "$a_name"
until_true 200 "A choosing B" has a "found $b_name"
listing b "$a_name" || fail "B lost A's row while A beaconed"
ends "$a" "A's fetch to end"
[ "$status" -eq 0 ] || fail "A's fetch ended with $status"
has a 'stored: 2, refused: 1' || fail "expected A to store 2 files, 1 refused"
has a 'status: Missing 1 media item' || fail "expected 1 still missing in A"

# 2. A's goodbye, then C found, silent, back, and killed; B lives through it all.
until_true 30 "B unlisting A after its goodbye" unlisting b "$a_name"
start c "$work/A" serve --seconds 3600
c=$pid
c_name=$name
until_true 60 "B listing C" listing b "$c_name"
until_true 60 "C listing B" listing c "$b_name"
kill -STOP "$c"
until_true 30 "B unlisting C while C is stopped" unlisting b "$c_name"
kill -CONT "$c"
until_true 30 "B listing C again" listing b "$c_name"
until_true 30 "C listing B again" listing c "$b_name"
kill -9 "$c"
ends "$c" "C's end"
until_true 30 "B unlisting C after it was killed" unlisting b "$c_name"
kill -TERM "$b"
ends "$b" "B's end"
[ "$status" -eq 0 ] || fail "B ended with $status"
echo "ok"
