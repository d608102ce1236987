#!/usr/bin/env bash
# Remakes doc/dos.png: PRANKSHL.COM in a DOSBox window on a virtual X
# screen, with the README's session typed into it.
#
# Needs Debian's dosbox xvfb xdotool x11-apps netpbm.
# Usage: doc/dos_screenshot.sh [PATH-TO-PRANKSHL.COM [PNG]]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
program=$(realpath "${1:-$here/../build/dos/PRANKSHL.COM}")
picture=$(realpath -m "${2:-$here/dos.png}")
work=$(mktemp -d)

. "$here/x_screen.sh"

cp "$program" "$work/PRANKSHL.COM"
cat >"$work/dosbox.conf" <<CONF
[sdl]
output=surface
[mixer]
nosound=true
[autoexec]
@echo off
mount c "$work"
c:
PRANKSHL.COM
exit
CONF
HOME=$work SDL_AUDIODRIVER=dummy dosbox -conf "$work/dosbox.conf" -noconsole >/dev/null 2>&1 &
pids+=($!)
window=$(timeout 10 xdotool search --sync --name DOSBox | head -1)
# DOSBox names the running program in its title.
for _ in $(seq 100); do
    [[ $(xdotool getwindowname "$window") == *PRANKSHL* ]] && break
    sleep 0.1
done
xdotool windowfocus --sync "$window"
xdotool mousemove --window "$window" 10 10

type_session
# From the root window, cut to DOSBox's: xwd of the window itself loses a
# colour channel of its SDL surface.
eval "$(xdotool getwindowgeometry --shell "$window")"
xwd -root -silent | xwdtopnm 2>/dev/null | pnmcut -left "$X" -top "$Y" -width "$WIDTH" \
    -height "$HEIGHT" | pnmtopng -compression 9 >"$picture"
echo "wrote $picture"
