#!/bin/bash
# Starts the viewer on a real X server (xvfb-run, the xcb platform) with a private home, and
# checks that it shows its window and ends by itself. Exit 77 (skipped) without xvfb-run.
set -u
viewer="$1"
if ! command -v xvfb-run >/dev/null 2>&1; then
    echo "xvfb-run is not installed (package xvfb): the run on a real X server is skipped"
    exit 77
fi
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
# No service listens in the private data folder: the start reports that it cannot connect,
# which must not keep the program from ending.
export HOME="$home" XDG_CONFIG_HOME="$home/config" ORVANE3_HOME="$home/data/"
mkdir -p "$home/data"
unset QT_QPA_PLATFORM
# --quit-after bounds the run should the window never come up.
timeout 90 xvfb-run -a -s "-screen 0 1280x1024x24" \
    "$viewer" -platform xcb --quit-when-shown --quit-after 60000 >"$home/out.txt" 2>&1
status=$?
cat "$home/out.txt"
if [ "$status" -ne 0 ]; then
    echo "the viewer ended with status $status"
    exit 1
fi
# The program says so itself once the platform has mapped its main window; an exit status
# alone would pass for a program that never showed anything.
if ! grep -q "OVViewer: main window shown on platform xcb" "$home/out.txt"; then
    echo "the viewer did not report its main window shown on xcb"
    exit 1
fi
echo "the viewer showed its main window on xcb and ended by itself"
