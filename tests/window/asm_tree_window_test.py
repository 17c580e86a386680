"""The placed part's menu in the model tree of an opened assembly, under an X server of its own (Xvfb on a free
display it picks, 1440 × 900 × 24).

Usage: asm_tree_window_test.py PROGRAM

With Gearbox.asm (one fixed instance of Bracket.part, a 50 × 30 × 10 block) opened with ⌘O, the part's row is
clicked, then right-clicked: its menu opens (Unfix, Hide, a rule, Rename…, Suppress, Duplicate, a rule, Delete),
and ↓ and ⏎ take an entry. Unfix edits Gearbox ("Gearbox — Edited") and its row loses the "Fixed" readout; Fix,
now the first entry, puts it back; ⌘Z twice brings back the title it landed with. Rename… opens the name field,
a typed name and a click elsewhere rename the part; Suppress takes it out of the canvas; Duplicate adds a row;
each is taken back by ⌘Z.
"""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_test as w  # noqa: E402
import asm_edit_window_test as edit  # noqa: E402

WHAT = "asm tree"
NAV = (0, 72, 256, 824)
# The rows start 2 below the navigator's 32-point header, 24 apart: Gearbox, Parameters, "Origin & planes",
# "Parts (1)", then the part.
ROW_TOP = NAV[1] + 32 + 2
PART_ROW = 4


def row_centre(i):
    return ROW_TOP + 24 * i + 12


def band(i):
    return (0, ROW_TOP + 24 * i, NAV[2], ROW_TOP + 24 * (i + 1))


def titled(wid, title):
    return bool(w.wait_for(lambda: w.title_of(wid) == title, w.SETTLE_WAIT))


def choose(program, wid, row, downs, name, unlike):
    """Right-click the row, ↓ `downs` times and ⏎: the menu's entry taken; the picture once it settled."""
    w.run(["xdotool", "mousemove", "150", str(row_centre(row))])
    resting = w.shoot(program, name + " over row", unlike=unlike)
    w.run(["xdotool", "mousedown", "3"])
    time.sleep(0.3)
    w.run(["xdotool", "mouseup", "3"])
    shown = w.shoot(program, name + " menu", unlike=resting)
    w.check((w.differing(resting, shown) or 0) > 300, f"{WHAT}: a right click on the row opens its menu ({name})")
    lit = shown
    # Each key drawn before the next, so a loaded machine never hands two to one frame.
    for k in range(downs):
        edit.key(wid, "Down")
        lit = w.shoot(program, f"{name} lit {k + 1}", unlike=lit)
    edit.key(wid, "Return")
    w.run(["xdotool", "mousemove", "700", "500"])
    return w.shoot(program, name + " taken", unlike=lit)


def the_part_menu():
    started = edit.start(WHAT)
    if started is None:
        return
    program, wid, _ = started
    landed = w.wait_for(lambda: (lambda t: t if t.startswith("Gearbox \u2014") and t.endswith("documents") else "")(
        w.title_of(wid)), w.SETTLE_WAIT)
    if not w.check(bool(landed), f"{WHAT}: Gearbox lands unedited from its file ({w.title_of(wid)!r})"):
        edit.finish(program, wid, WHAT)
        return
    box = w.wait_for(lambda: w.part_box(w.shoot(program, WHAT + " shown", area=w.CANVAS))[0], w.START_WAIT)
    if not w.check(box is not None, f"{WHAT}: Gearbox's placed part shows in the canvas"):
        edit.finish(program, wid, WHAT)
        return
    w.run(["xdotool", "mousemove", "700", "500"])
    unpicked = w.shoot(program, WHAT + " unpicked")
    _, alone = w.part_box(unpicked)
    # The part's row picked first, so that every picture below compares a picked row with a picked row.
    w.run(["xdotool", "mousemove", "150", str(row_centre(PART_ROW))])
    time.sleep(0.5)
    w.run(["xdotool", "click", "1"])
    time.sleep(1)
    w.run(["xdotool", "mousemove", "700", "500"])
    calm = w.shoot(program, WHAT + " calm", unlike=unpicked, area=NAV)

    def undo(what, times=1):
        for _ in range(times):
            edit.key(wid, "ctrl+z")
            time.sleep(0.3)
        back = titled(wid, landed)
        w.check(back, f"{WHAT}: \u2318Z after {what} brings back {landed!r} ({w.title_of(wid)!r})")
        return w.shoot(program, WHAT + " after undoing " + what)

    # Unfix, then Fix: the row's right-hand readout goes and comes back.
    row = band(PART_ROW)
    readout = (150, row[1], NAV[2], row[3])
    freed = choose(program, wid, PART_ROW, 1, "unfix", calm)
    w.check(titled(wid, "Gearbox \u2014 Edited"), f"{WHAT}: Unfix edits Gearbox ({w.title_of(wid)!r})")
    gone = w.differing(calm, freed, readout) or 0
    w.check(gone > 20, f"{WHAT}: the row loses its Fixed readout ({gone} pixels changed)")
    fixed = choose(program, wid, PART_ROW, 1, "fix", freed)
    again = w.differing(calm, fixed, readout)
    w.check(again is not None and again <= 4 * w.STILL, f"{WHAT}: Fix puts the readout back ({again} pixels off)")
    calm = undo("Unfix and Fix", 2)

    # Rename…: the field opens on the name; a typed name and ⏎ rename the part.
    field = choose(program, wid, PART_ROW, 3, "rename", calm)
    w.run(["xdotool", "type", "--delay", "80", "Gear"])
    typed = w.shoot(program, WHAT + " typed", unlike=field)
    # A click elsewhere in the navigator ends the field and commits it.
    w.run(["xdotool", "mousemove", "150", "600"])
    time.sleep(0.5)
    w.run(["xdotool", "click", "1"])
    time.sleep(0.5)
    w.run(["xdotool", "mousemove", "700", "500"])
    w.check(titled(wid, "Gearbox \u2014 Edited"), f"{WHAT}: Rename edits Gearbox ({w.title_of(wid)!r})")
    renamed = w.shoot(program, WHAT + " renamed", unlike=typed)
    changed = w.differing(calm, renamed, row) or 0
    w.check(changed > 20, f"{WHAT}: the row reads its new name ({changed} pixels changed)")
    calm = undo("Rename")

    # Suppress: the part leaves the canvas.
    choose(program, wid, PART_ROW, 4, "suppress", calm)
    w.check(titled(wid, "Gearbox \u2014 Edited"), f"{WHAT}: Suppress edits Gearbox ({w.title_of(wid)!r})")
    _, left = w.part_box(w.shoot(program, WHAT + " suppressed canvas", unlike=calm, area=w.CANVAS))
    w.check(left < alone // 4,
            f"{WHAT}: Suppress takes the part out of the canvas ({left} part pixels, {alone} before)")
    calm = undo("Suppress")

    # Duplicate: a second part row under the first.
    duplicated = choose(program, wid, PART_ROW, 5, "duplicate", calm)
    w.check(titled(wid, "Gearbox \u2014 Edited"), f"{WHAT}: Duplicate edits Gearbox ({w.title_of(wid)!r})")
    added = w.differing(calm, duplicated, band(PART_ROW + 1)) or 0
    w.check(added > 100, f"{WHAT}: Duplicate adds a row ({added} pixels changed)")
    undo("Duplicate")
    edit.finish(program, wid, WHAT)


if __name__ == "__main__":
    with w.own_server():
        the_part_menu()
    w.verdict()
