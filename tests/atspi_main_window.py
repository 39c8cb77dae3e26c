#!/usr/bin/python3
"""The main window as a screen reader meets it through AT-SPI.

Starts the program (the path in the first argument) on a database of its own and checks, from
outside, what assistive technology reads: the controls' names and descriptions, "Otevři" pressed
through its action, the cells' texts (a NULL read as "NULL"), the current cell following Down,
that the closed splash is no window any more, that the window is a frame, that a NULL and
the text 'NULL' are told apart, that the cell editor and an edited row say what they are, and
that only the control with the keyboard focus claims it (the statement boxes keep it while the
grid fills, and no cell claims it while a box or a message box has it). Needs a session bus (dbus-run-session) and an
X display with a window manager (with_display.sh); exits 77, skipped, only when AT-SPI itself
cannot start. Every wait polls for the state it needs, within a bound.
"""
import os
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import time

from gi.repository import GLib

SKIPPED = 77
BOUND = 20.0  # seconds any one state may take to arrive
MAIN_CAPTION = "Korvelo - Quervo v1.0"
ROWS = [("Petr", "Novák", "Praha", 34, 32500), ("Jana", "Veselá", "Brno", 16, 4500),
        ("Voze", "Marek", None, 62, 36100), ("Olga", "Malá", "NULL", 45, 28000)]


def skip(why):
    print(f"SKIP: {why}")
    sys.exit(SKIPPED)


def fail(why):
    print(f"FAIL: {why}")
    sys.exit(1)


try:
    import pyatspi
except ImportError as e:
    fail(f"python3-pyatspi is missing ({e}); scripts/deps.sh installs it")


def fresh(acc):
    """acc, with what libatspi keeps of it forgotten, so that it is asked again."""
    try:
        acc.clear_cache()
    except AttributeError:
        pass
    return acc


PROGRAM = None  # the program under test, once started
FOCUS = []  # (gained, role, name) of every focus change announced, oldest first
ACTIVATIONS = []  # (activated, window name) as announced, oldest first
SPLASH = "Korvelo"


def on_focus(event):
    try:
        FOCUS.append((bool(event.detail1), event.source.getRole(), event.source.name))
    except Exception:  # noqa: BLE001 - the source went away before we asked
        FOCUS.append((bool(event.detail1), None, None))


def on_activation(event):
    ACTIVATIONS.append((event.type.endswith(":activate"), event.source.name))


def wait_splash_closed(app):
    """The main window's first activation opens the splash, which holds the keys until it has
    closed: only the main window is then left."""
    wait_for("the splash", lambda: any(on and n == SPLASH for on, n in ACTIVATIONS))
    wait_for("only the main window listed once the splash has closed",
             lambda: [w.name for w in children(app)] == [MAIN_CAPTION])


def pump():
    """Delivers the events AT-SPI has sent us so far."""
    context = GLib.MainContext.default()
    while context.iteration(False):
        pass


def key(*keys):
    subprocess.run(["xdotool", "key", *keys], check=True)


def announced(gained, role, name):
    """Index of the first focus change so announced, or None."""
    return next((i for i, e in enumerate(FOCUS) if e == (gained, role, name)), None)


def wait_for(what, probe):
    """The first true value probe gives; an object vanishing under a probe only means asking again."""
    deadline = time.monotonic() + BOUND
    last = None
    while True:
        if PROGRAM.poll() is not None:
            fail(f"{what}: the program ended ({PROGRAM.returncode}) while waiting")
        try:
            value = probe()
            if value:
                return value
            last = value
        except Exception as e:  # noqa: BLE001 - a window torn down between two calls
            last = e
        if time.monotonic() > deadline:
            fail(f"{what}: not within {BOUND:.0f} s (last seen: {last!r})")
        time.sleep(0.05)
        pump()


def children(acc):
    fresh(acc)
    return [c for c in (acc.getChildAtIndex(i) for i in range(acc.childCount)) if c is not None]


def descendants(acc):
    for child in children(acc):
        yield child
        if child.getRole() != pyatspi.ROLE_TABLE:  # a table's cells are read through its table
            yield from descendants(child)


def find(root, role, name):
    for acc in descendants(root):
        if acc.getRole() == role and acc.name == name:
            return acc
    return None


def has_state(acc, state):
    return fresh(acc).getState().contains(state)


def focused_cell(table):
    cells = table.queryTable()
    for row in range(cells.nRows):
        for column in range(cells.nColumns):
            if has_state(cells.getAccessibleAt(row, column), pyatspi.STATE_FOCUSED):
                return row, column
    return None


def make_database(folder):
    path = os.path.join(folder, "quervo.db")
    with sqlite3.connect(path) as db:
        db.execute("create table tib (jmeno text, prijmeni text, adresa text, vek integer, plat real)")
        db.executemany("insert into tib values (?, ?, ?, ?, ?)", ROWS)
    return path


def check(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    app = wait_for("the program among AT-SPI's applications",
                   lambda: next((a for a in children(desktop) if a.get_process_id() == pid), None))
    frame = wait_for("the main window", lambda: next((w for w in children(app) if w.name == MAIN_CAPTION), None))
    # The splash shows for a second, then goes: no window of the program is left but the main one.
    wait_splash_closed(app)

    controls = {
        "grid": (pyatspi.ROLE_TABLE, "Výsledek dotazu", "Otevři"),
        "left box": (pyatspi.ROLE_TEXT, "Dotaz SQL pro Otevři", "Otevři"),
        "right box": (pyatspi.ROLE_TEXT, "Příkaz SQL pro ExecSQL", "ExecSQL"),
        "Otevři": (pyatspi.ROLE_PUSH_BUTTON, "Otevři", "mřížce"),
        "Zavři": (pyatspi.ROLE_PUSH_BUTTON, "Zavři", "mřížce"),
        "ExecSQL": (pyatspi.ROLE_PUSH_BUTTON, "ExecSQL", "pravého pole"),
    }
    found = {}
    for key, (role, name, tells) in controls.items():
        acc = find(frame, role, name)
        if acc is None:
            seen = sorted({f"{a.getRoleName()} '{a.name}'" for a in descendants(frame)})
            fail(f"no {role} named '{name}' ({key}); the window holds: {seen}")
        if tells not in acc.description:
            fail(f"the description of '{name}' does not mention '{tells}': '{acc.description}'")
        found[key] = acc

    # "Otevři" pressed as a screen reader presses it.
    button = found["Otevři"].queryAction()
    actions = [button.getName(i) for i in range(button.nActions)]
    if "Press" not in actions:
        fail(f"'Otevři' offers no press action: {actions}")
    button.doAction(actions.index("Press"))
    table = found["grid"]
    wait_for("the result's rows in the grid", lambda: fresh(table).queryTable().nRows == len(ROWS))
    cells = table.queryTable()
    texts = [[fresh(cells.getAccessibleAt(r, c)).name for c in range(5)] for r in range(len(ROWS))]
    if texts[0][:2] != ["Petr", "Novák"] or texts[2][2] != "NULL" or texts[1][3] != "16":
        fail(f"the cells read {texts}")

    # Down moves the current cell, and the screen reader follows it.
    wait_for("the first cell current", lambda: focused_cell(table) == (0, 0))
    wait_for("the grid holding the keyboard focus", lambda: has_state(table, pyatspi.STATE_FOCUSED))
    subprocess.run(["xdotool", "key", "Down"], check=True)
    wait_for("the current cell one row down", lambda: focused_cell(table) == (1, 0))
    current = fresh(table.queryTable().getAccessibleAt(1, 0)).name
    if current != "Jana":
        fail(f"the current cell reads '{current}'")

    if frame.getRole() != pyatspi.ROLE_FRAME:
        fail(f"the main window is a {frame.getRoleName()}, not a frame")
    check_null_told_apart(table)
    check_editing_told(table)
    check_message_box_holds_focus(app, table)
    check_focus_stays_in_box(table, found["left box"])


def description(table, row, column):
    return fresh(table.queryTable().getAccessibleAt(row, column)).description


def check_null_told_apart(table):
    cells = table.queryTable()
    null, text = fresh(cells.getAccessibleAt(2, 2)), fresh(cells.getAccessibleAt(3, 2))
    if null.name != "NULL" or text.name != "NULL":
        fail(f"the NULL and the text 'NULL' read '{null.name}' and '{text.name}'")
    if not null.description or null.description == text.description:
        fail(f"a NULL and the text 'NULL' are described alike: '{null.description}', '{text.description}'")


def check_editing_told(table):
    """A key typed in a cell opens the editor, named by its column, and the row says it is edited."""
    plain = description(table, 1, 0)
    key("x")
    wait_for("the cell editor taking the focus by its column's name",
             lambda: announced(True, pyatspi.ROLE_TEXT, "jmeno") is not None)
    if focused_cell(table) is not None:
        fail(f"cell {focused_cell(table)} claims the focus while the cell editor has it")
    edited = wait_for("the edited row described as such",
                      lambda: (lambda d: d if d != plain else None)(description(table, 1, 0)))
    if "upravuje" not in edited:
        fail(f"the edited row's cell is described '{edited}'")
    key("Escape")  # the editor's typing
    key("Escape")  # the row's change
    wait_for("the row no longer edited", lambda: description(table, 1, 0) == plain)


def check_message_box_holds_focus(app, table):
    """While a message box over the grid has the focus, the grid's current cell claims none."""
    before = wait_for("a cell of the grid focused", lambda: focused_cell(table))
    key("ctrl+Delete")
    box = wait_for("the question whether to delete the row",
                   lambda: next((w for w in children(app) if w.name == "Confirm"), None))
    wait_for("a button of the question holding the focus",
             lambda: any(a.getRole() == pyatspi.ROLE_PUSH_BUTTON and has_state(a, pyatspi.STATE_FOCUSED)
                         for a in descendants(box)))
    if focused_cell(table) is not None:
        fail(f"cell {focused_cell(table)} claims the focus while the message box has it")
    key("Escape")  # the row stays
    wait_for("the current cell focused again in the grid", lambda: focused_cell(table) == before)


def check_focus_stays_in_box(table, box):
    """Rows arriving for a statement run from the left box leave the focus, and its claim, there."""
    key("ctrl+Tab")
    wait_for("the left box holding the keyboard focus", lambda: has_state(box, pyatspi.STATE_FOCUSED))
    key("ctrl+End")
    subprocess.run(["xdotool", "type", " where vek > 40"], check=True)
    del FOCUS[:]
    key("ctrl+Return")
    wait_for("the filtered rows in the grid", lambda: fresh(table).queryTable().nRows == 2)
    if not has_state(box, pyatspi.STATE_FOCUSED):
        fail("the left box lost its focused state as the rows arrived")
    if focused_cell(table) is not None:
        fail(f"cell {focused_cell(table)} claims the focus while the left box has it")
    # Every announcement made while the rows arrived comes before the one of the next control.
    key("Tab")
    button = wait_for("Otevři taking the focus", lambda: announced(True, pyatspi.ROLE_PUSH_BUTTON, "Otevři"))
    stray = [e for e in FOCUS[:button] if e[1] != pyatspi.ROLE_TEXT or e[2] != box.name]
    if stray:
        fail(f"while the rows arrived the focus was announced elsewhere: {stray}")


def main():
    if len(sys.argv) != 2:
        fail("usage: atspi_main_window.py PROGRAM")
    try:
        pyatspi.Registry.getDesktop(0).childCount
    except Exception as e:  # noqa: BLE001 - no accessibility bus, no registry
        skip(f"AT-SPI cannot start here: {e}")
    pyatspi.Registry.registerEventListener(on_focus, "object:state-changed:focused")
    pyatspi.Registry.registerEventListener(on_activation, "window:activate", "window:deactivate")
    run_program(check)


def run_program(check):
    """Starts the program on a sample database of its own, hands its pid to check, and ends it."""
    global PROGRAM
    folder = tempfile.mkdtemp(prefix="quervo-atspi-")
    PROGRAM = program = subprocess.Popen([sys.argv[1], make_database(folder)], cwd=folder,
                                         env=dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1"))
    try:
        check(program.pid)
        if program.poll() is not None:
            fail(f"the program ended on its own ({program.returncode})")
    finally:
        program.terminate()
        try:
            program.wait(10)
        except subprocess.TimeoutExpired:
            program.kill()
            program.wait()
        shutil.rmtree(folder, ignore_errors=True)
    print("PASS")


if __name__ == "__main__":
    main()
