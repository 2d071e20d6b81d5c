# Shared by scripts/setup, scripts/test and the demo: where things live and how the
# one Xvfb and the Wine server are kept for a run.
QLN_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
QLN_BUILD="$QLN_ROOT/build"
export WINEPREFIX="$QLN_BUILD/wine"
export WINEDEBUG=-all
export LOCPATH="$QLN_BUILD/locales"
export WINE="/usr/lib/wine/wine64"
export WINESERVER="/usr/lib/wine/wineserver"

qln_log() { printf '[%s] %s\n' "$(basename "$0")" "$*" >&2; }

# Starts an Xvfb on a free display unless DISPLAY already points at one we own.
qln_start_xvfb() {
    if [ -n "${QLN_XVFB_PID:-}" ]; then return 0; fi
    local n
    for n in $(seq 90 140); do
        [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
        Xvfb ":$n" -screen 0 1920x1080x24 -nolisten tcp >"$QLN_BUILD/xvfb.log" 2>&1 &
        QLN_XVFB_PID=$!
        local i
        for i in $(seq 1 50); do
            [ -e "/tmp/.X11-unix/X$n" ] && break
            sleep 0.1
        done
        if [ -e "/tmp/.X11-unix/X$n" ]; then
            export DISPLAY=":$n" QLN_XVFB_PID
            return 0
        fi
        kill "$QLN_XVFB_PID" 2>/dev/null
        unset QLN_XVFB_PID
    done
    qln_log "could not start Xvfb"
    return 1
}

# Keeps one wineserver alive for the whole run so that every test process attaches to it.
qln_start_wineserver() {
    "$WINESERVER" -p
}

qln_stop_session() {
    "$WINESERVER" -k >/dev/null 2>&1 || true
    "$WINESERVER" -w >/dev/null 2>&1 || true
    if [ -n "${QLN_XVFB_PID:-}" ]; then
        kill "$QLN_XVFB_PID" 2>/dev/null || true
        wait "$QLN_XVFB_PID" 2>/dev/null || true
        unset QLN_XVFB_PID
    fi
}
