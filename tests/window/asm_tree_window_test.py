"""The placed part's menu in the model tree of an opened assembly, under an X server of its own (Xvfb on a free
display it picks, 1440 × 900 × 24).

Usage: asm_tree_window_test.py PROGRAM

With Gearbox.asm (one fixed instance of Bracket.part, a 50 × 30 × 10 block) opened with ⌘O, the part's row is
clicked, then right-clicked: its menu opens (Unfix, Hide, a rule, Rename…, Suppress, Duplicate, a rule, Delete),
and ↓ and ⏎ take an entry. Unfix edits Gearbox ("Gearbox — Edited") and its row loses the "Fixed" readout; Fix,
now the first entry, puts it back; ⌘Z twice brings back the title it landed with. Hide takes the part out of the
canvas; Rename… opens the name field, a typed name and ⏎ rename the part (and again, a click elsewhere); Suppress
takes it out of the canvas; Duplicate adds a row; Delete takes the part away; each is taken back by ⌘Z.

With Gearbox3.asm (the two bodies of Pair.part placed as one group) the group's row under Mates has one entry,
Ungroup: it edits the assembly and its row goes; ⌘Z brings it back.
"""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_test as w  # noqa: E402
import asm_edit_window_test as edit  # noqa: E402
import files_window_test as fw  # noqa: E402

WHAT = "asm tree"
NAV = (0, 72, 256, 824)
# The rows start 2 below the navigator's 32-point header, 24 apart: Gearbox, Parameters, "Origin & planes",
# "Parts (1)", then the part.
ROW_TOP = NAV[1] + 32 + 2
PART_ROW = 4
# In Gearbox3: "Parts (2)", its two parts, then "Mates (1)" and the group's row.
GROUP_ROW = 7


def row_centre(i):
    return ROW_TOP + 24 * i + 12


def band(i):
    return (0, ROW_TOP + 24 * i, NAV[2], ROW_TOP + 24 * (i + 1))


def titled(wid, title):
    return bool(w.wait_for(lambda: w.title_of(wid) == title, w.SETTLE_WAIT))


def choose(program, wid, row, downs, name, unlike):
    """Right-click the row, ↓ `downs` times and ⏎: the menu's entry taken; the picture once it settled."""
    w.run(["xdotool", "mousemove", "150", str(row_centre(row))])
    # The hover is not checked: a short wait lets the frames settle before the press.
    resting = w.shoot(program, name + " over row", unlike=unlike, seconds=5)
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
    # Picked, not just hovered: the pick fills most of the row, where a hover changes only its icons.
    calm = w.shoot(program, WHAT + " calm", unlike=unpicked, area=band(PART_ROW), least=2000)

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
    # The menu closes before the edit is drawn: on a loaded machine the readout can change a while later.
    freed = w.shoot(program, WHAT + " unfixed", unlike=calm, area=readout)
    w.check(titled(wid, "Gearbox \u2014 Edited"), f"{WHAT}: Unfix edits Gearbox ({w.title_of(wid)!r})")
    gone = w.differing(calm, freed, readout) or 0
    w.check(gone > 20, f"{WHAT}: the row loses its Fixed readout ({gone} pixels changed)")
    fixed = choose(program, wid, PART_ROW, 1, "fix", freed)
    fixed = w.shoot(program, WHAT + " fixed", unlike=freed, area=readout)
    again = w.differing(calm, fixed, readout)
    w.check(again is not None and again <= 4 * w.STILL, f"{WHAT}: Fix puts the readout back ({again} pixels off)")
    calm = undo("Unfix and Fix", 2)

    # Hide: the part leaves the canvas, its row keeps it.
    choose(program, wid, PART_ROW, 2, "hide", calm)
    w.check(titled(wid, "Gearbox \u2014 Edited"), f"{WHAT}: Hide edits Gearbox ({w.title_of(wid)!r})")
    _, left = w.part_box(w.shoot(program, WHAT + " hidden canvas", unlike=calm, area=w.CANVAS))
    w.check(left < alone // 4, f"{WHAT}: Hide takes the part out of the canvas ({left} part pixels, {alone} before)")
    calm = undo("Hide")
    _, back = w.part_box(calm)
    w.check(back > alone * 3 // 4, f"{WHAT}: \u2318Z after Hide shows the part again ({back} part pixels)")

    # Rename…: the field opens on the name; a typed name and ⏎ rename the part; then again, ended by a click
    # elsewhere in the navigator.
    for how in ("return", "click"):
        field = choose(program, wid, PART_ROW, 3, "rename " + how, calm)
        w.run(["xdotool", "type", "--delay", "80", "Gear"])
        typed = w.shoot(program, f"{WHAT} typed {how}", unlike=field)
        if how == "return":
            edit.key(wid, "Return")
        else:
            w.run(["xdotool", "mousemove", "150", "600"])
            time.sleep(0.5)
            w.run(["xdotool", "click", "1"])
            time.sleep(0.5)
            w.run(["xdotool", "mousemove", "700", "500"])
        w.check(titled(wid, "Gearbox \u2014 Edited"), f"{WHAT}: Rename by {how} edits Gearbox ({w.title_of(wid)!r})")
        renamed = w.shoot(program, f"{WHAT} renamed {how}", unlike=typed)
        changed = w.differing(calm, renamed, row) or 0
        w.check(changed > 20, f"{WHAT}: the row reads its new name after {how} ({changed} pixels changed)")
        calm = undo("Rename by " + how)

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
    calm = undo("Duplicate")

    # Delete: the part and its row go.
    deleted = choose(program, wid, PART_ROW, 6, "delete", calm)
    w.check(titled(wid, "Gearbox \u2014 Edited"), f"{WHAT}: Delete edits Gearbox ({w.title_of(wid)!r})")
    gone = w.differing(calm, deleted, row) or 0
    w.check(gone > 100, f"{WHAT}: Delete takes the part's row away ({gone} pixels changed)")
    _, left = w.part_box(w.shoot(program, WHAT + " deleted canvas", unlike=calm, area=w.CANVAS))
    w.check(left < alone // 4, f"{WHAT}: Delete takes the part out of the canvas ({left} part pixels, {alone} before)")
    restored = undo("Delete")
    again = w.differing(calm, restored, row)
    w.check(again is not None and again <= 4 * w.STILL, f"{WHAT}: \u2318Z brings the row back ({again} pixels off)")
    # Left alone with the notices of its edits up, the window works out no more frames.
    still, used = program.goes_still(seconds=10)
    w.check(still, f"{WHAT}: the window left alone goes still within 10 s ({used} CPU-s over its last 3 s)")
    edit.finish(program, wid, WHAT)


# Two bodies of one design, 20 × 30 and 20 × 30 side by side, each extruded 10 from its own outline.
PAIR = (
    "PART 2\nNEXT 4\n"
    "F 1 sketch placement=basis|0|0|0|1|0|0|0|1|0|0|0|1\n"
    "S 26\nSKETCH 1\nI 25\n"
    "P 1 0 0\nP 2 20 0\nP 4 20 0\nP 5 20 30\nP 7 20 30\nP 8 0 30\nP 10 0 30\nP 11 0 0\n"
    "P 13 30 0\nP 14 50 0\nP 16 50 0\nP 17 50 30\nP 19 50 30\nP 20 30 30\nP 22 30 30\nP 23 30 0\n"
    "L 3 1 2\nL 6 4 5\nL 9 7 8\nL 12 10 11\nL 15 13 14\nL 18 16 17\nL 21 19 20\nL 24 22 23\n"
    "F 2 extrude reverse=no direction2=no draft=no twisted=no shape=solid forward=blind mode=new "
    "distance=10 sketch=1 regions=3,6,9,12\n"
    "F 3 extrude reverse=no direction2=no draft=no twisted=no shape=solid forward=blind mode=new "
    "distance=10 sketch=1 regions=15,18,21,24\n"
    "ID Pair\nU mm\n"
)
# The design's two bodies placed where the design has them, as one group.
GEARBOX3 = ("ASSEMBLY 4\nID a3\nNEXT 20\nNAMES 2\n"
            "C 1 design 1 0 0 0 0 0 0 1 1 0 0 Pair - 2.0 Pair.part\n"
            "C 2 design 0 0 0 0 0 0 0 1 1 0 0 Pair - 3.0 Pair.part\n"
            "GROUP 3 1,2\nN 3 Halves\n")


def the_group_menu():
    what = WHAT + " group"
    program = w.Program({})
    docs = os.path.join(program.folder, "documents")
    with open(os.path.join(docs, "Pair.part"), "w") as f:
        f.write(PAIR)
    gearbox = os.path.join(docs, "Gearbox3.asm")
    with open(gearbox, "w") as f:
        f.write(GEARBOX3)
    wid = program.window("Untitled", what)
    if not w.check(wid is not None, f"{what}: the window is mapped"):
        program.finish(what)
        return
    w.run(["xdotool", "mousemove", str(w.CANVAS[0] + 40), str(w.CANVAS[3] - 40)])
    if not fw.open_in_panel(program, wid, gearbox, "Gearbox3", what):
        program.close(wid, what)
        return
    landed = w.wait_for(lambda: (lambda t: t if t.startswith("Gearbox3 \u2014") and t.endswith("documents") else "")(
        w.title_of(wid)), w.SETTLE_WAIT)
    if not w.check(bool(landed), f"{what}: Gearbox3 lands unedited from its file ({w.title_of(wid)!r})"):
        edit.finish(program, wid, what)
        return
    box = w.wait_for(lambda: w.part_box(w.shoot(program, what + " shown", area=w.CANVAS))[0], w.START_WAIT)
    w.check(box is not None, f"{what}: the group's parts show in the canvas")
    w.run(["xdotool", "mousemove", "700", "500"])
    calm = w.shoot(program, what + " calm")
    ungrouped = choose(program, wid, GROUP_ROW, 1, "ungroup", calm)
    w.check(titled(wid, "Gearbox3 \u2014 Edited"), f"{what}: Ungroup edits Gearbox3 ({w.title_of(wid)!r})")
    gone = w.differing(calm, ungrouped, band(GROUP_ROW)) or 0
    w.check(gone > 100, f"{what}: Ungroup takes the group's row away ({gone} pixels changed)")
    edit.key(wid, "ctrl+z")
    w.check(titled(wid, landed), f"{what}: \u2318Z after Ungroup brings back {landed!r} ({w.title_of(wid)!r})")
    restored = w.shoot(program, what + " regrouped", unlike=ungrouped, area=NAV)
    again = w.differing(calm, restored, band(GROUP_ROW))
    w.check(again is not None and again <= 4 * w.STILL, f"{what}: \u2318Z brings the group's row back ({again} pixels off)")
    edit.finish(program, wid, what)


if __name__ == "__main__":
    with w.own_server():
        the_part_menu()
        the_group_menu()
    w.verdict()
