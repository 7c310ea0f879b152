#!/bin/sh
# The real tarn-update window read through the at-spi registry by a separate process
# (atspi_tree.py): Xvfb for the window, dbus-run-session for the session bus that the
# accessibility bus and its registry start on. Exit 77 (skipped) where a part is missing.
# Usage: atspi_tree_test.sh TARN_UPDATE_BINARY
here=$(dirname "$0")
# The system's python: python3-pyatspi installs its module there, not in another python.
python=/usr/bin/python3
if ! command -v dbus-run-session >/dev/null 2>&1; then
    echo "skipped: dbus-run-session is not installed (package dbus-bin)"
    exit 77
fi
if ! [ -x "$python" ] || ! "$python" -c 'import pyatspi' 2>/dev/null; then
    echo "skipped: $python cannot import pyatspi (package python3-pyatspi)"
    exit 77
fi
if ! [ -f /usr/share/dbus-1/services/org.a11y.Bus.service ]; then
    echo "skipped: the accessibility bus is not installed (package at-spi2-core)"
    exit 77
fi
exec "$here/run_under_xvfb.sh" dbus-run-session -- "$python" "$here/atspi_tree.py" "$1"
