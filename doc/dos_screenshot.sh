#!/usr/bin/env bash
# Remakes doc/dos.png: PRANKSHL.COM in a DOSBox window on a virtual X
# screen, with the README's session typed into it.
#
# Needs Debian's dosbox xvfb xdotool x11-apps netpbm.
# Usage: doc/dos_screenshot.sh [PATH-TO-PRANKSHL.COM [PNG]]
# Without a path, build/dos/PRANKSHL.COM, made by `cmake --workflow
# --preset dos` if it is not there.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
. "$here/x_screen.sh"

need dosbox:dosbox xvfb:Xvfb xdotool:xdotool x11-apps:xwd netpbm:xwdtopnm netpbm:pnmcut \
     netpbm:pnmtopng netpbm:pamsumm
program=$(program_at "${1:-}" "$root/build/dos/PRANKSHL.COM" dos)
picture=$(realpath -m "${2:-$here/dos.png}")

start_x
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
window=$(window_named DOSBox "$!" DOSBox)
# DOSBox names the running program in its title.
title() { xdotool getwindowname "$window" 2>/dev/null || true; }
for _ in $(seq 100); do
    [[ $(title) == *PRANKSHL* ]] && break
    kill -0 "${pids[-1]}" 2>/dev/null || die "DOSBox ended before it ran PRANKSHL.COM"
    sleep 0.1
done
[[ $(title) == *PRANKSHL* ]] || die "DOSBox never ran PRANKSHL.COM; its title: $(title)"
xdotool windowfocus --sync "$window"
xdotool mousemove --window "$window" 10 10

type_session
# From the root window, cut to DOSBox's: xwd of the window itself loses a
# colour channel of its SDL surface.
eval "$(xdotool getwindowgeometry --shell "$window")"
grab() {
    xwd -root -silent | xwdtopnm 2>/dev/null | pnmcut -left "$X" -top "$Y" -width "$WIDTH" \
        -height "$HEIGHT" >"$1"
}
# The cursor blinks: the picture is the darker of its two phases, the
# cursor's cell dark, as the sum of its samples tells.
grab "$work/dark.pnm"
dark=$(pamsumm -sum -brief "$work/dark.pnm")
for _ in $(seq 20); do
    sleep 0.05
    grab "$work/now.pnm"
    now=$(pamsumm -sum -brief "$work/now.pnm")
    if [[ $now != "$dark" ]]; then
        if ((${now%.*} < ${dark%.*})); then mv "$work/now.pnm" "$work/dark.pnm"; fi
        break
    fi
done
pnmtopng -compression 9 <"$work/dark.pnm" >"$picture"
echo "wrote $picture"
