"""The real tarn-update window read as a screen reader reads it: through the at-spi registry,
from this separate process. Started by atspi_tree_test.sh inside dbus-run-session under Xvfb.

It walks the window the way a user of a screen reader would: reads the first page, ticks
"Save as default" off and on through its action, presses Next up to the version table, reads
the table row by row, presses Update and listens to the step and the bar as they change. A
second run meets a failure on the update pages: it opens the alert's details, presses Exit and
reads where the report and the log are in the window that follows. Each page's tree is printed;
the checks that fail are listed at the end and make the exit code 1.

Usage: atspi_tree.py TARN_UPDATE_BINARY
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time

try:
    import pyatspi
    from gi.repository import GLib
except ImportError as missing:
    print(f"skipped: {missing} (package python3-pyatspi)")
    sys.exit(77)

STEP_MS = 100
# Generous: the demo's own pages wait design seconds (time scale 20), and two cores are shared.
PAGE_LIMIT_S = 60
UPDATE_LIMIT_S = 120
PRESS_LIMIT_S = 10
GUIDE_PAUSE_S = 2  # how long a guide page may take to go on by itself once the speaker is found

failures = []
events = []  # (kind, role, name, detail), in the order the registry delivered them


STARTED = time.monotonic()


def check(ok, what):
    # The time since the start tells a slow machine from a hang in the log.
    print(f"{time.monotonic() - STARTED:6.1f}s " + ("ok    " if ok else "FAIL  ") + what)
    if not ok:
        failures.append(what)


def role(acc):
    return acc.getRoleName()


def states(acc):
    state = acc.getState()
    names = []
    for name, value in (("showing", pyatspi.STATE_SHOWING), ("focusable", pyatspi.STATE_FOCUSABLE),
                        ("checkable", pyatspi.STATE_CHECKABLE), ("checked", pyatspi.STATE_CHECKED),
                        ("enabled", pyatspi.STATE_ENABLED)):
        if state.contains(value):
            names.append(name)
    return names


def showing(acc):
    return acc.getState().contains(pyatspi.STATE_SHOWING)


def children(acc):
    return [acc.getChildAtIndex(i) for i in range(acc.childCount)]


def walk(acc):
    """What shows on screen: the hidden pages' controls are left out with all they hold."""
    yield acc
    for child in children(acc):
        if child is not None and showing(child):
            yield from walk(child)


def line(acc):
    text = f"{role(acc)} '{acc.name}'"
    if acc.description:
        text += f" description='{acc.description[:60]}'"
    text += " [" + ",".join(states(acc)) + "]"
    try:
        value = acc.queryValue()
        text += f" value={value.currentValue:g} of {value.minimumValue:g}..{value.maximumValue:g}"
    except NotImplementedError:
        pass
    for relation in acc.getRelationSet():
        if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
            text += f" labelled-by '{relation.getTarget(0).name}'"
    return text


def dump(acc, title, depth=0):
    """Prints what shows on screen; a table's cells as rows, not as a flat list."""
    if depth == 0:
        print(f"--- {title}")
    if depth > 0 and not showing(acc):
        return
    print("  " * depth + line(acc))
    if role(acc) == "table":
        for row in table_rows(acc):
            print("  " * (depth + 1) + " | ".join(row))
        return
    for child in children(acc):
        if child is not None:
            dump(child, title, depth + 1)


def table_rows(acc):
    table = acc.queryTable()
    head = [table.getColumnDescription(c) for c in range(table.nColumns)]
    rows = [[table.getAccessibleAt(r, c).name for c in range(table.nColumns)]
            for r in range(table.nRows)]
    return [head] + rows


def find(root, wanted_role, name=None):
    for acc in walk(root):
        if role(acc) == wanted_role and (name is None or acc.name == name) and showing(acc):
            return acc
    return None


def page_texts(frame):
    """What tells one page from the next: the names of the texts and buttons it shows."""
    return [acc.name for acc in walk(frame) if role(acc) in ("label", "push button", "table")]


def do_action(acc, *names):
    action = acc.queryAction()
    for i in range(action.nActions):
        if action.getName(i).lower() in names:
            return action.doAction(i)
    raise AssertionError(f"{role(acc)} '{acc.name}' has no action among {names}")


def on_event(event):
    try:
        source = event.source
        detail = event.detail1
        if "accessible-value" in event.type:
            detail = source.queryValue().currentValue  # the signal itself carries no value
        events.append((event.type, role(source), source.name, detail))
    except Exception:  # a source gone by the time it is read
        pass


def application(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for app in children(desktop):
        if app is not None and app.get_process_id() == pid:
            return app
    return None


def wait(condition, limit):
    """Yields to the main loop until condition() returns something; returns it, or None."""
    deadline = time.monotonic() + limit
    error = None
    while time.monotonic() < deadline:
        try:
            found = condition()
        except Exception as raised:  # the tree changes under the walk while pages switch
            found, error = None, raised
        if found:
            return found
        yield
    if error is not None:
        print(f"while waiting: {error!r}")
    return None


def open_window(tool):
    """The tool's application and its main window in the registry, or (None, None)."""
    app = yield from wait(lambda: tool.poll() is not None or application(tool.pid), PAGE_LIMIT_S)
    if app is True:
        app = None
        print(f"tarn-update ended with status {tool.returncode}")
    check(app is not None, "tarn-update registers with the at-spi registry")
    if app is None:
        return None, None
    frame = yield from wait(lambda: find(app, "frame") or find(app, "window"), PAGE_LIMIT_S)
    check(frame is not None and frame.name == "Tarn", "the window is a frame named 'Tarn'")
    return app, frame


def reach_version_table(frame):
    """Next through the guide up to the version table, which is returned (None if it never
    shows). The wizard leaves a guide page by itself once it has found the speaker, and the
    search and the check that follow run up to the version table; a press of Next is a click
    that lands 100 ms later, so it could land on the version page's "Update another speaker",
    which starts over. Each guide page is therefore given a moment to go on by itself first."""
    for _ in range(20):
        found = yield from wait(lambda: find(frame, "table") or find(frame, "push button", "Next"),
                                PAGE_LIMIT_S)
        if found is None or role(found) == "table":
            return found
        table = yield from wait(lambda: find(frame, "table"), GUIDE_PAUSE_S)
        if table is not None:
            return table
        found = find(frame, "push button", "Next")
        if found is None:
            continue
        before = page_texts(frame)
        do_action(found, "press", "click")
        changed = yield from wait(lambda: page_texts(frame) != before, PRESS_LIMIT_S)
        if not changed:
            print(f"a press of Next left the page as it was: {before}; pressed again")
    return None


def scenario(tool, home):
    app, frame = yield from open_window(tool)
    if frame is None:
        return
    dump(frame, "first page")

    names = {acc.name for acc in walk(frame) if role(acc) == "image" and showing(acc)}
    check({"Tarn logo", "Illustration"} <= names, f"the pictures have names: {sorted(names)}")
    box = find(frame, "check box", "Save as default")
    check(box is not None, "'Save as default' is a check box")
    if box is not None:
        check("checked" in states(box), "it starts ticked")
        do_action(box, "toggle", "press", "click")
        unticked = yield from wait(lambda: "checked" not in states(box), 10)
        check(bool(unticked), "its action unticks it")
        heard = yield from wait(
            lambda: any(e[0].startswith("object:state-changed:checked") and e[2] == "Save as default"
                        for e in events), 10)
        check(bool(heard), "the change of its state is announced")
        do_action(box, "toggle", "press", "click")
        ticked = yield from wait(lambda: "checked" in states(box), 10)
        check(bool(ticked), "a second action ticks it again")

    table = yield from reach_version_table(frame)
    check(table is not None, "the version page shows a table")
    if table is None:
        dump(frame, "no table")
        return
    dump(frame, "version page")
    rows = table_rows(table)
    check(table.queryTable().nColumns == 4, "the table has four columns")
    check(rows[0][2:] == ["MASTER", "SLAVE"], f"its column headers: {rows[0]}")
    check(any(r[0] == "MCU" and r[2] and r[3] for r in rows[1:]),
          "a row reads the MCU item with both speakers' versions")
    check(rows[-1][0] == "Country or region:", f"the last row is the region's: {rows[-1]}")
    picker = find(frame, "combo box")
    labels = [] if picker is None else [
        rel.getTarget(0).name for rel in picker.getRelationSet()
        if rel.getRelationType() == pyatspi.RELATION_LABELLED_BY]
    check(labels == ["Country or region"], f"the region picker is labelled: {labels}")

    update = find(frame, "push button", "Update")
    check(update is not None, "the version page offers Update")
    if update is None:
        return
    del events[:]
    do_action(update, "press", "click")
    bar = yield from wait(lambda: find(frame, "progress bar"), PAGE_LIMIT_S)
    check(bar is not None, "the update pages show a progress bar")
    if bar is None:
        return
    def values():
        return [e[3] for e in events if e[1] == "progress bar" and "accessible-value" in e[0]]

    moved = yield from wait(lambda: len(set(values())) >= 3, UPDATE_LIMIT_S)
    dump(frame, "update page")
    check(bool(moved), f"the bar's value is announced as it moves: {values()[:5]}")
    value = bar.queryValue()
    check(value.minimumValue < value.maximumValue and
          value.minimumValue <= value.currentValue <= value.maximumValue,
          f"the bar's value lies in its range: {value.currentValue:g}")
    step = [e[2] for e in events if "accessible-name" in e[0] and e[2].startswith("Step ")]
    check("Step 5 of 6" in step, f"the step is announced: {sorted(set(step))}")
    symbols = {acc.name for acc in walk(frame) if role(acc) == "image" and showing(acc)}
    check({"Source button symbol", "Minus button symbol"} <= symbols,
          f"the top-panel symbols have names: {sorted(symbols)}")


def failure_scenario(tool, home):
    """The master finds its images damaged on page 12: error 104, whose only answer is Exit."""
    app, frame = yield from open_window(tool)
    if frame is None:
        return
    table = yield from reach_version_table(frame)
    update = None if table is None else find(frame, "push button", "Update")
    check(update is not None, "the failure run reaches the version page and its Update")
    if update is None:
        return
    do_action(update, "press", "click")
    exit_button = yield from wait(lambda: find(app, "push button", "Exit"), UPDATE_LIMIT_S)
    check(exit_button is not None, "alert 104 comes with its Exit button")
    if exit_button is None:
        dump(app, "no alert")
        return
    link = find(app, "push button", "Details")
    check(link is not None, "the alert offers its Details")
    if link is not None:
        do_action(link, "press", "click")
        details = yield from wait(lambda: find(app, "dialog", "Details"), PRESS_LIMIT_S)
        check(details is not None and "Error code: 104" in details.description and
              "Reason: " in details.description,
              "the details name the error code and the reason: "
              f"{None if details is None else details.description!r}")
        close = None if details is None else find(details, "push button", "Close")
        if close is not None:
            do_action(close, "press", "click")
            gone = yield from wait(lambda: find(app, "dialog", "Details") is None, PRESS_LIMIT_S)
            check(bool(gone), "Close takes the details down")
    do_action(exit_button, "press", "click")
    end = yield from wait(lambda: find(app, "dialog", "Update report"), PAGE_LIMIT_S)
    check(end is not None, "after Exit a window says where the report and the log are")
    if end is None:
        return
    dump(end, "after the run")
    shown = dict(line.split(": ", 1) for line in end.description.splitlines() if ": " in line)
    report, log = shown.get("Report", ""), shown.get("Log", "")
    state = os.path.join(home, "state", "tarn-update")
    check(report.startswith(state) and report.endswith(".json") and os.path.isfile(report),
          f"it names the report written: {report!r}")
    check(log.startswith(state) and os.path.isfile(log), f"it names the log: {log!r}")
    check(find(end, "push button", "Open report folder") is not None,
          "it offers to open the report's folder")
    close = find(end, "push button", "Close")
    check(close is not None, "it has Close")
    if close is None:
        return
    do_action(close, "press", "click")
    ended = yield from wait(lambda: tool.poll() is not None, PAGE_LIMIT_S)
    check(bool(ended) and tool.returncode == 14,
          f"Close ends the tool with the status of error 104: {tool.returncode}")


def run(tool_binary, arguments, walk):
    """Starts tarn-update with the demo and `arguments` in a home of its own, and walks it."""
    home = tempfile.mkdtemp(prefix="tarn-atspi-")
    env = {name: os.environ[name] for name in ("DISPLAY", "XAUTHORITY", "DBUS_SESSION_BUS_ADDRESS")
           if name in os.environ}
    env.update({
        "HOME": home,
        "XDG_DATA_HOME": os.path.join(home, "data"),
        "XDG_CACHE_HOME": os.path.join(home, "cache"),
        "XDG_CONFIG_HOME": os.path.join(home, "config"),
        "XDG_STATE_HOME": os.path.join(home, "state"),
        "PATH": "/usr/bin:/bin",
        "QT_QPA_PLATFORM": "xcb",
        "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
    })
    # -v: the tool's log lines (the pages as shown) stand in this test's output beside the walk.
    tool = subprocess.Popen([tool_binary, "-v", "--demo", "--time-scale", "20"] + arguments,
                            env=env)
    del events[:]
    steps = walk(tool, home)

    def step():
        try:
            next(steps)
            return True
        except StopIteration:
            pass
        except Exception as error:  # a fault of the walk itself is a failure too
            check(False, f"the walk stopped: {error!r}")
        pyatspi.Registry.stop()
        return False

    GLib.timeout_add(STEP_MS, step)
    try:
        pyatspi.Registry.start()
    finally:
        tool.kill()
        tool.wait()
        shutil.rmtree(home, ignore_errors=True)


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    pyatspi.Registry.registerEventListener(on_event, "object:property-change:accessible-value",
                                           "object:property-change:accessible-name",
                                           "object:state-changed:checked")
    run(sys.argv[1], ["--demo-image-kb", "512", "--demo-outdated", "mcu,dsp"], scenario)
    print("--- a run that fails")
    run(sys.argv[1], ["--demo-image-kb", "64", "--demo-outdated", "mcu,dsp",
                      "--demo-fault", "verify-fail"], failure_scenario)
    if failures:
        print(f"{len(failures)} check(s) failed:")
        for failure in failures:
            print("  " + failure)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
