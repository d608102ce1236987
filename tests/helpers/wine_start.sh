#!/bin/sh
# Starts Wine for a set of tests in the Wine folder WINEPREFIX names, made
# on the first run, with the XDG_RUNTIME_DIR it names made too: a server
# left from a run that was broken off is stopped, a new one started, the
# folder brought up to date and the desktop started in the background. All
# of it writes to the log beside the folder, shown if the start fails, so
# that what is left running holds no test's output open.
#
# Usage: wine_start.sh WINESERVER WINE
wineserver=$1
wine=$2
log=$WINEPREFIX.log
mkdir -p "$WINEPREFIX" && mkdir -p -m 700 "$XDG_RUNTIME_DIR" &&
  { "$wineserver" -k; "$wineserver" -p && "$wine" wineboot --init &&
    { "$wine" explorer.exe /desktop & }; } </dev/null >"$log" 2>&1 ||
  { cat "$log"; exit 1; }
