# Shared by the picture scripts, sourced: an Xvfb of their own on a display
# it picks, stopped with whatever was added to pids on exit, and settle,
# which waits until two pictures of $window a moment apart are the same,
# and type_session.
# Uses $work, a folder of the caller's, and removes it on exit.

pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do [[ -s $work/display ]] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")"

settle() {
    local before="" now
    for _ in $(seq 50); do
        now=$(xwd -id "$window" -silent | md5sum)
        [[ $now == "$before" ]] && return 0
        before=$now
        sleep 0.2
    done
    echo "$(basename "$0"): the window never settled" >&2
    return 1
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
