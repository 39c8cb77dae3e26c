#!/usr/bin/env bash
# Runs one test program on a display of its own: Xvfb with the openbox window manager, so that
# focus, activation and modality behave as on a desktop.
set -u
work=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
for _ in $(seq 200); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=":$(tr -d '\n' <"$work/display")"
openbox --startup "touch $work/ready" >"$work/openbox.log" 2>&1 &
wm=$!
for _ in $(seq 200); do [ -e "$work/ready" ] && break; sleep 0.05; done
sleep 0.3
QT_QPA_PLATFORM=xcb "$@"
rc=$?
kill "$wm" "$xvfb" 2>/dev/null
wait 2>/dev/null
rm -rf "$work"
exit $rc
