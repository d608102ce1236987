# Shared by the picture scripts, sourced: die, which stops with a message on
# stderr; need, which stops naming the packages of any tool missing;
# program_at, which gives the program named, or the default one, made by its
# workflow if it is not there; start_x, an Xvfb of their own on a display it
# picks, stopped with whatever was added to pids on exit; window_named,
# which waits for a window; settle, which waits until two pictures of
# $window a moment apart are the same; and type_session.
# Uses $work, a folder of the caller's, and removes it on exit.

me=$(basename "$0")
root=$(cd "$here/.." && pwd)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

die() {
    echo "$me: $*" >&2
    exit 1
}

# need PACKAGE:TOOL...: each tool on PATH, else the packages to install.
need() {
    local pair missing=()
    for pair in "$@"; do
        command -v "${pair#*:}" >/dev/null || missing+=("${pair%%:*}")
    done
    ((${#missing[@]} == 0)) ||
        die "missing $(printf '%s, ' "${missing[@]}" | sed 's/, $//'): sudo apt-get install ${missing[*]}"
}

# program_at NAMED DEFAULT PRESET: the full path of NAMED, which must be
# there; without NAMED, of DEFAULT, first made by PRESET's workflow from the
# checkout if it is missing. Messages and the build's output go to stderr,
# so that it can be called as $(program_at ...).
program_at() {
    local named=$1 default=$2 preset=$3
    if [[ -n $named ]]; then
        [[ -f $named ]] || die "no program at $named"
        realpath "$named"
        return
    fi
    if [[ ! -f $default ]]; then
        echo "$me: no $default; making it: cmake --workflow --preset $preset" >&2
        (cd "$root" && cmake --workflow --preset "$preset") >&2 ||
            die "cmake --workflow --preset $preset failed; see above"
        [[ -f $default ]] || die "cmake --workflow --preset $preset made no $default"
    fi
    realpath "$default"
}

start_x() {
    # -noreset: else the server resets as its last client leaves, and a
    # client that connects meanwhile may never get its window.
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" \
        2>"$work/xvfb.log" &
    pids+=($!)
    for _ in $(seq 100); do [[ -s $work/display ]] && break; sleep 0.1; done
    [[ -s $work/display ]] || die "Xvfb never started: $(cat "$work/xvfb.log")"
    export DISPLAY=":$(cat "$work/display")"
}

# window_named PATTERN PID WHAT: the first window whose name matches, once
# it shows, while PID, WHAT, runs.
window_named() {
    local found
    for _ in $(seq 100); do
        found=$(xdotool search --name "$1" 2>/dev/null | head -1) || true
        [[ -n $found ]] && { echo "$found"; return 0; }
        kill -0 "$2" 2>/dev/null || die "$3 ended before its window showed"
        sleep 0.1
    done
    die "no window of $3 within 10 s"
}

settle() {
    local before="" now
    for _ in $(seq 50); do
        now=$(xwd -id "$window" -silent | md5sum)
        [[ $now == "$before" ]] && return 0
        before=$now
        sleep 0.2
    done
    die "the window never settled"
}

# Types the README's first lines into $window, a line at a time, each
# once the window has settled.
type_session() {
    settle
    for line in dir ver "format c:" whoami; do
        xdotool type --delay 60 "$line"
        xdotool key Return
        settle
    done
}
