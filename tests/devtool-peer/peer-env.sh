# Sourced by the pair scripts: beacons on the loopback broadcast address at a port of this run's
# own, and in_home to start the developer tool in a home of its own inside $work.
LUMETRA_PEER_BROADCAST=127.255.255.255
LUMETRA_PEER_PORT=$((20000 + $(od -An -N2 -tu2 /dev/urandom) % 40000))
QT_QPA_PLATFORM=offscreen
export LUMETRA_PEER_BROADCAST LUMETRA_PEER_PORT QT_QPA_PLATFORM

# Replaces the calling process: started with "&" the job is the tool itself, so killing it ends
# the tool; run in the foreground inside ( ).
in_home() {
    home=$1
    shift
    mkdir -p "$home/runtime"
    chmod 700 "$home/runtime"
    exec env HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config" \
        XDG_CACHE_HOME="$home/.cache" XDG_DOCUMENTS_DIR="$home/Documents" \
        XDG_RUNTIME_DIR="$home/runtime" TMPDIR="$work" "$@"
}
