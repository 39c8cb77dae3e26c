#!/usr/bin/python3
"""The program's other windows as a screen reader meets them through AT-SPI.

Opens each window by its key, as a user without a mouse does, and checks from outside what
assistive technology reads: the main and the practice window are frames, the crib sheet, its
examples window and About are dialogs; the crib sheet's topic buttons are named by their
commands and described; Tab in the examples window hands the focus to the checked topic and Esc
closes both; each verdict of the practice window, given to an answer run from the main window,
is announced as the verdict box's new text. Run like atspi_main_window.py, whose helpers it uses; exits 77, skipped, only when
AT-SPI itself cannot start.
"""
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import atspi_main_window as base  # noqa: E402
from atspi_main_window import children, fail, key, pyatspi, wait_for  # noqa: E402

CRIB = "Nejčastější SQL příkazy:"
EXAMPLES = "Příklady: select"
ABOUT = "About ..."
PRACTICE = "Procvičování SQL"
TEXT_CHANGES = []  # (kind, box name, text) of every text change announced, oldest first
VERDICT = "Výsledek kontroly"


def on_text_changed(event):
    try:
        TEXT_CHANGES.append((event.type.split(":")[-1], event.source.name, event.any_data))
    except Exception:  # noqa: BLE001 - the source went away before we asked
        pass


def active(name):
    """Whether the last window announced as activated is the one whose name starts so: keys
    reach a window only once the window manager has given it the focus."""
    last = next((n for on, n in reversed(base.ACTIVATIONS) if on), None)
    return last is not None and last.startswith(name)


def wait_active(name):
    wait_for(f"'{name}' the active window", lambda: active(name))


TOPICS = ["select", "where + like", "order by", "as", "avg", "max", "min", "between", "sum", "count",
          "distinct", "delete", "insert"]


def window(app, name):
    """The shown window whose name starts so: a hidden one stays listed until it is freed."""
    return next((w for w in children(app) if w.name.startswith(name) and base.has_state(w, pyatspi.STATE_SHOWING)),
                None)


def open_window(app, keys, name, role):
    wait_active(base.MAIN_CAPTION)
    key(keys)
    found = wait_for(f"the window '{name}' after {keys}", lambda: window(app, name))
    if found.getRole() != role:
        fail(f"'{found.name}' is a {found.getRoleName()}, not a {pyatspi.Role(role).value_nick}")
    return found


def gone(app, *names):
    wait_for(f"{names} closed", lambda: all(window(app, n) is None for n in names))


def check_crib_sheet(app):
    crib = open_window(app, "alt+p", CRIB, pyatspi.ROLE_DIALOG)
    examples = wait_for("the examples window", lambda: window(app, EXAMPLES))
    if examples.getRole() != pyatspi.ROLE_DIALOG:
        fail(f"the examples window is a {examples.getRoleName()}")
    buttons = [b for b in base.descendants(crib) if b.getRole() == pyatspi.ROLE_RADIO_BUTTON]
    names = [b.name for b in buttons]
    if names != TOPICS:
        fail(f"the topic buttons are named {names}")
    described = {b.name: b.description for b in buttons}
    if described["select"] != "Vybere/zobrazí databázi/sloupec" or not described["where + like"].endswith(
            "všechny záznamy, které mají daný záznam roven něčemu atd.."):
        fail(f"the topics are described {described}")
    if not all(described.values()):
        fail(f"a topic has no description: {described}")
    # The examples window is the active one; its keys lead to the checked topic.
    wait_active(EXAMPLES)
    del base.FOCUS[:]
    key("Tab")
    wait_for("the checked topic taking the focus",
             lambda: base.announced(True, pyatspi.ROLE_RADIO_BUTTON, "select") is not None)
    wait_active(CRIB)
    key("Escape")
    gone(app, CRIB, EXAMPLES)


def verdict_heard(box, left, answer):
    """Runs answer from the main window's left box; the verdict it gets, announced once."""
    del TEXT_CHANGES[:]
    key("ctrl+a")
    subprocess.run(["xdotool", "type", answer], check=True)
    key("ctrl+Return")

    def verdict_at():
        return next((i for i, (kind, name, _) in enumerate(TEXT_CHANGES) if kind == "insert" and name == VERDICT),
                    None)
    first = wait_for(f"a verdict announced for '{answer}'", verdict_at)
    # A key typed now is announced after all that the verdict's showing sent.
    key("space")
    mark = wait_for("the typing after the answer announced", lambda: next(
        (i for i, change in enumerate(TEXT_CHANGES) if i > first and change == ("insert", left.name, " ")), None))
    heard = [text for kind, name, text in TEXT_CHANGES[:mark] if kind == "insert" and name == VERDICT]
    shown = (lambda t: t.getText(0, t.characterCount))(base.fresh(box).queryText())
    if heard != [shown]:
        fail(f"the verdict box shows '{shown}' and was announced as {heard}")
    return shown


def check_verdict_heard(app, practice):
    """Answers to the chosen task (the whole table) are checked as they run, and each verdict,
    the same one again included, reaches a screen reader as the verdict box's new text."""
    box = next((a for a in base.descendants(practice) if a.name == VERDICT), None)  # read-only: a label
    if box is None:
        fail(f"the practice window has nothing named '{VERDICT}'")
    key("ctrl+u")  # back to the main window, whose left box takes the answer
    wait_active(base.MAIN_CAPTION)
    main = window(app, base.MAIN_CAPTION)
    left = base.find(main, pyatspi.ROLE_TEXT, "Dotaz SQL pro Otevři")
    key("ctrl+Tab")
    wait_for("the left box holding the keyboard focus", lambda: base.has_state(left, pyatspi.STATE_FOCUSED))
    right = verdict_heard(box, left, "select * from tib")
    if right != "Správně!":
        fail(f"the right answer was told '{right}'")
    wrong = verdict_heard(box, left, "select jmeno from tib")
    if wrong == right:
        fail(f"a wrong answer was told '{wrong}'")
    if verdict_heard(box, left, "select jmeno from tib") != wrong:
        fail("the same wrong answer was told differently")
    key("ctrl+u")
    wait_active(PRACTICE)


def check(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    app = wait_for("the program among AT-SPI's applications",
                   lambda: next((a for a in children(desktop) if a.get_process_id() == pid), None))
    main = wait_for("the main window alone", lambda: (lambda ws: ws[0] if [w.name for w in ws] == [base.MAIN_CAPTION]
                                                      else None)(children(app)))
    if main.getRole() != pyatspi.ROLE_FRAME:
        fail(f"the main window is a {main.getRoleName()}")
    base.wait_splash_closed(app)
    check_crib_sheet(app)
    open_window(app, "alt+a", ABOUT, pyatspi.ROLE_DIALOG)
    wait_active(ABOUT)
    key("Return")  # its OK button has the focus
    gone(app, ABOUT)
    practice = open_window(app, "ctrl+u", PRACTICE, pyatspi.ROLE_FRAME)
    wait_active(PRACTICE)
    check_verdict_heard(app, practice)
    key("Escape")
    gone(app, PRACTICE)


def main():
    if len(sys.argv) != 2:
        fail("usage: atspi_windows.py PROGRAM")
    try:
        pyatspi.Registry.getDesktop(0).childCount
    except Exception as e:  # noqa: BLE001 - no accessibility bus, no registry
        base.skip(f"AT-SPI cannot start here: {e}")
    pyatspi.Registry.registerEventListener(base.on_focus, "object:state-changed:focused")
    pyatspi.Registry.registerEventListener(base.on_activation, "window:activate", "window:deactivate")
    pyatspi.Registry.registerEventListener(on_text_changed, "object:text-changed")
    base.run_program(check)


if __name__ == "__main__":
    main()
