#!/bin/sh
# Runs a GUI test binary in a real X window under Xvfb; exit 77 (skipped) without Xvfb.
for tool in xvfb-run xauth; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "skipped: $tool is not installed (packages xvfb and xauth)"
        exit 77
    fi
done
# -noreset: the server otherwise resets when its last client leaves, and refuses the clients
# that come meanwhile; the accessibility bus's launcher is such a passing client.
QT_QPA_PLATFORM=xcb exec xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" "$@"
