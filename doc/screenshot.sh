#!/usr/bin/env bash
# Remakes doc/session.png: prankshell in an xterm of 80 by 25 on a virtual X
# screen, with the README's session typed into it by hand, as it were.
#
# Needs Debian's xvfb xterm xfonts-base xdotool x11-apps netpbm.
# Usage: doc/screenshot.sh [PATH-TO-PRANKSHELL [PNG]]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
program=$(realpath "${1:-$here/../build/release/prankshell}")
picture=${2:-$here/session.png}
work=$(mktemp -d)

pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

# The X server picks a free display and says which.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do [[ -s $work/display ]] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")"

xterm -geometry 80x25+0+0 -fn 10x20 -bg black -fg grey85 -cr grey85 -b 8 \
      -title prankshell -e "$program" &
pids+=($!)
window=$(timeout 10 xdotool search --sync --name '^prankshell$' | head -1)
# No window manager: the keyboard goes where the pointer is.
xdotool mousemove --window "$window" 40 40

# Waits until two pictures of the window a moment apart are the same.
settle() {
    local before="" now
    for _ in $(seq 50); do
        now=$(xwd -id "$window" -silent | md5sum)
        [[ $now == "$before" ]] && return 0
        before=$now
        sleep 0.2
    done
    echo "screenshot.sh: the window never settled" >&2
    return 1
}

settle
for line in dir ver "format c:" whoami; do
    xdotool type --delay 60 "$line"
    xdotool key Return
    settle
done
xwd -id "$window" -silent | xwdtopnm 2>/dev/null | pnmtopng -compression 9 >"$picture"
echo "wrote $picture"
