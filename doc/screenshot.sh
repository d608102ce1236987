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

. "$here/x_screen.sh"

xterm -geometry 80x25+0+0 -fn 10x20 -bg black -fg grey85 -cr grey85 -b 8 \
      -title prankshell -e "$program" &
pids+=($!)
window=$(timeout 10 xdotool search --sync --name '^prankshell$' | head -1)
# No window manager: the keyboard goes where the pointer is.
xdotool mousemove --window "$window" 40 40

type_session
xwd -id "$window" -silent | xwdtopnm 2>/dev/null | pnmtopng -compression 9 >"$picture"
echo "wrote $picture"
