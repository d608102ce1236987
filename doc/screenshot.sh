#!/usr/bin/env bash
# Remakes doc/session.png: prankshell in an xterm of 80 by 25 on a virtual X
# screen, with the README's session typed into it by hand, as it were.
#
# Needs Debian's xvfb xterm xfonts-base xdotool x11-apps netpbm.
# Usage: doc/screenshot.sh [PATH-TO-PRANKSHELL [PNG]]
# Without a path, build/release/prankshell, made by `cmake --workflow
# --preset release` if it is not there.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
. "$here/x_screen.sh"

need xvfb:Xvfb xterm:xterm xdotool:xdotool x11-apps:xwd netpbm:xwdtopnm netpbm:pnmtopng
font=/usr/share/fonts/X11/misc/10x20.pcf.gz
[[ -f $font ]] || die "missing xfonts-base ($font): sudo apt-get install xfonts-base"
program=$(program_at "${1:-}" "$root/build/release/prankshell" release)
picture=$(realpath -m "${2:-$here/session.png}")

start_x
# Its log is what the program wrote, so that its prompt is known to be there.
xterm -geometry 80x25+0+0 -fn 10x20 -bg black -fg grey85 -cr grey85 -b 8 \
      -title prankshell -l -lf "$work/xterm.log" -e "$program" 2>"$work/xterm.err" &
pids+=($!)
window=$(window_named '^prankshell$' "$!" "xterm")
for _ in $(seq 100); do
    grep -qF 'C:\>' "$work/xterm.log" 2>/dev/null && break
    kill -0 "${pids[-1]}" 2>/dev/null || break
    sleep 0.1
done
grep -qF 'C:\>' "$work/xterm.log" 2>/dev/null ||
    die "$program never showed its prompt in xterm; it wrote:" \
        "$(cat -v "$work/xterm.log" 2>/dev/null)$(cat "$work/xterm.err")"
# No window manager: the keyboard goes where the pointer is.
xdotool mousemove --window "$window" 40 40

type_session
xwd -id "$window" -silent | xwdtopnm 2>/dev/null | pnmtopng -compression 9 >"$picture"
echo "wrote $picture"
