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

# One run at a time on the prefix. build/run.lock names the process that holds it (its id
# and start time, so that a later process with the same id is not taken for it); the
# shell that took it and every process it starts share it. A lock whose process is gone
# was left by an interrupted run: the next run takes it over and stops the Wine server
# that such a run may have left on the prefix. A prefix held by a live run, or by a shell
# that started a session by hand, is never touched.
QLN_RUN_LOCK="$QLN_BUILD/run.lock"

# The start time of a process, in clock ticks after boot; nothing when it is gone.
qln_process_start() {
    local stat
    stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 0
    # Field 22; the name in parentheses before it may hold blanks.
    set -- ${stat##*) }
    echo "${20}"
}

qln_lock_prefix() {
    if [ "${QLN_PREFIX_HOLDER:-}" = "$$" ]; then return 0; fi
    mkdir -p "$QLN_BUILD"
    local holder
    holder=$(
        exec 9>>"$QLN_RUN_LOCK.guard"
        flock 9
        pid="" start=""
        read -r pid start 2>/dev/null <"$QLN_RUN_LOCK" || true
        if [ -n "$pid" ] && [ "$(qln_process_start "$pid")" = "$start" ]; then
            echo "$pid"
        else
            echo "$$ $(qln_process_start $$)" >"$QLN_RUN_LOCK"
        fi
    )
    if [ -n "$holder" ]; then
        # Our own run when this shell was started by the one that holds the lock.
        [ "$holder" = "${QLN_PREFIX_HOLDER:-}" ] && return 0
        qln_log "another run (process $holder) is using $WINEPREFIX; wait for it to end"
        return 1
    fi
    export QLN_PREFIX_HOLDER=$$
    qln_stop_stale_wineserver
}

# True when this shell took the lock itself (not inherited from the run that started it).
qln_holds_prefix() { [ "${QLN_PREFIX_HOLDER:-}" = "$$" ]; }

qln_unlock_prefix() {
    qln_holds_prefix || return 0
    rm -f "$QLN_RUN_LOCK"
    unset QLN_PREFIX_HOLDER
}

# The Wine server of the prefix, found by the folder it works in, which Wine names after
# the prefix's device and inode (server-DEV-INODE, in a temporary folder of its own).
qln_wineserver_pid() {
    [ -d "$WINEPREFIX" ] || return 0
    local name p
    name="server-$(printf '%x-%x' $(stat -c '%d %i' "$WINEPREFIX"))"
    for p in /proc/[0-9]*; do
        case "$(readlink "$p/cwd" 2>/dev/null)" in
        */"$name")
            echo "${p#/proc/}"
            return 0
            ;;
        esac
    done
}

# Called with the lock just taken: a server still running belongs to a run that is gone.
qln_stop_stale_wineserver() {
    local pid
    pid=$(qln_wineserver_pid)
    [ -n "$pid" ] || return 0
    qln_log "stopping the Wine server (process $pid) that an interrupted run left on $WINEPREFIX"
    "$WINESERVER" -k >/dev/null 2>&1 || true
    if ! timeout 30 "$WINESERVER" -w >/dev/null 2>&1; then
        qln_log "the Wine server (process $pid) did not stop"
        return 1
    fi
}

# Keeps one wineserver alive for the whole run so that every test process attaches to it.
qln_start_wineserver() {
    qln_lock_prefix || return 1
    # With the lock held, a running server is this run's own, started by the shell that
    # took the lock (a stale one was stopped then): scripts/test inside a session by hand.
    [ -n "$(qln_wineserver_pid)" ] && return 0
    local rc=0
    "$WINESERVER" -p || rc=$?
    if [ $rc -ne 0 ]; then
        qln_log "could not start the Wine server for $WINEPREFIX (exit $rc)"
        return 1
    fi
}

# Ends what this shell started: its Xvfb, and the Wine server and the lock when it holds
# the prefix itself.
qln_stop_session() {
    if qln_holds_prefix; then
        "$WINESERVER" -k >/dev/null 2>&1 || true
        "$WINESERVER" -w >/dev/null 2>&1 || true
        qln_unlock_prefix
    fi
    if [ -n "${QLN_XVFB_PID:-}" ]; then
        kill "$QLN_XVFB_PID" 2>/dev/null || true
        wait "$QLN_XVFB_PID" 2>/dev/null || true
        unset QLN_XVFB_PID
    fi
}
