#!/bin/sh
# Runs a command as a Wayland client of a headless Weston that this script starts in a private
# runtime folder and stops by its pid; exit 77 (skipped) without weston or the Qt Wayland
# platform.
if ! command -v weston >/dev/null 2>&1; then
    echo "skipped: weston is not installed (package weston)"
    exit 77
fi
if ! ls /usr/lib/*/qt6/plugins/platforms/libqwayland*.so >/dev/null 2>&1; then
    echo "skipped: the Qt Wayland platform is not installed (package qt6-wayland)"
    exit 77
fi
runtime=$(mktemp -d)
chmod 0700 "$runtime"
socket="tarn-test-$$"
XDG_RUNTIME_DIR="$runtime" weston --backend=headless-backend.so --socket="$socket" \
    --width=2560 --height=1440 --idle-time=0 --log="$runtime/weston.log" &
weston_pid=$!
stop() {
    kill "$weston_pid" 2>/dev/null
    wait "$weston_pid" 2>/dev/null
    rm -rf "$runtime"
}
trap stop EXIT
waited=0
while [ ! -S "$runtime/$socket" ]; do
    if ! kill -0 "$weston_pid" 2>/dev/null || [ "$waited" -ge 200 ]; then
        echo "skipped: headless weston did not start"
        cat "$runtime/weston.log" 2>/dev/null
        exit 77
    fi
    sleep 0.1
    waited=$((waited + 1))
done
XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY="$socket" QT_QPA_PLATFORM=wayland "$@"
