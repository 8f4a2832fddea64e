#!/usr/bin/env bash
# Runs a command on a virtual X display with a window manager, as a desktop session would
# have: with-display.sh <command> [arguments...].
set -euo pipefail
inner='openbox > /dev/null 2>&1 &
wm=$!
for i in $(seq 1 50); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2> /dev/null | grep -q "window id" && break
    sleep 0.1
done
status=0
"$@" || status=$?
kill "$wm" 2> /dev/null || true
exit "$status"'
exec xvfb-run -a -s "-screen 0 1920x1200x24" bash -c "$inner" with-display "$@"
