#!/bin/sh
# Runs a GUI test binary in a real X window under Xvfb; exit 77 (skipped) without Xvfb.
if ! command -v xvfb-run >/dev/null 2>&1; then
    echo "skipped: xvfb-run is not installed (package xvfb)"
    exit 77
fi
QT_QPA_PLATFORM=xcb exec xvfb-run -a -s "-screen 0 1920x1080x24" "$@"
