"""The model tree in the window under an X server of its own (Xvfb on a free display it picks itself, 1440 × 900 × 24).

Usage: tree_window_test.py PROGRAM

A "PART 2" design of three datum planes, opened through the in-window Open panel, shows its rows in the left
panel: a click on the second feature's row gives it the accent fill; a right click on the last row opens its
context menu, and End and Return take its last entry, "Delete", which removes the row (the rows below move up)
and shows its notice with "Undo ⌘Z"; ⌘Z (Control+Z) brings it back. A right click on the Parameters heading,
End, Up and Return take "Design Table…", which opens the design table sheet over the window; Escape closes it.
Then ⌃⌘I opens the card on the second feature, clicked again, and a click on the first feature's row changes
the card to it.
"""
import os
import sys
import time


sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_test as w  # noqa: E402
import files_window_test as fw  # noqa: E402

DESIGN = "PART 2\nNEXT 4\nF 1 datum\nF 2 datum\nF 3 datum\n"
# The navigator at 1440 × 900: 256 wide below the toolbar and the tab row (y 72); the rows start 2 below its
# 32-point header, 24 apart: Parameters, Origin, then the three features.
NAV = (0, 72, 256, 824)
ROW_TOP = NAV[1] + 32 + 2


def row_centre(i):
    return ROW_TOP + 24 * i + 12


# The focused selection's fill and the notice buttons' words, light theme.
ACCENT = (0x16, 0x60, 0xD6)
# The card on the right, and the notice column at 1440 points (320 wide from x = 776, above the view's foot).
CARD = (1108, 252, 1428, 824)
NOTICES = (776, w.CANVAS[3] - 200, 1096, w.CANVAS[3])


def accent_in(path, area):
    """How many pixels of the picture within `area` are the accent fill."""
    img = w.picture(path)
    px = img.load()
    return sum(1 for x in range(area[0], area[2]) for y in range(area[1], area[3]) if w.near(px[x, y], ACCENT, tol=12))


def blue_in(path, area):
    """How many pixels of the picture within `area` are blue well above red: the accent words and their edges."""
    px = w.picture(path).load()
    return sum(1 for x in range(area[0], area[2]) for y in range(area[1], area[3]) if px[x, y][2] - px[x, y][0] > 60)


def main():
    program = w.Program({})
    path = os.path.join(program.folder, "documents", "Planes.part")
    with open(path, "w") as f:
        f.write(DESIGN)
    wid = program.window("Untitled", "tree")
    if not w.check(wid is not None, "tree: the window is mapped"):
        program.finish("tree")
        return
    if not fw.open_in_panel(program, wid, path, "Planes", "tree"):
        program.close(wid, "tree")
        return
    before = w.shoot(program, "tree opened", area=NAV)
    # A click on the second feature's row, right of its title and left of its eye and readout.
    x, y = 140, row_centre(3)
    w.run(["xdotool", "mousemove", str(x), str(y)])
    w.shoot(program, "tree hovered", unlike=before, area=NAV)
    w.run(["xdotool", "click", "1"])
    # A click is a release over the row: the frames settle before the pointer leaves. Away from the row, the
    # hover does not stand in for the selection.
    time.sleep(1)
    w.shoot(program, "tree clicked")
    w.run(["xdotool", "mousemove", "700", "500"])
    picked = w.shoot(program, "tree picked", unlike=before, area=NAV)
    px = w.picture(picked).load()
    w.check(w.near(px[x, y], ACCENT, tol=6), f"tree: the clicked row takes the accent fill ({px[x, y]})")
    # Right-click the last row; End lights the menu's last entry, Delete, and Return takes it.
    last = row_centre(4)
    w.run(["xdotool", "mousemove", "150", str(last)])
    w.shoot(program, "tree over last")
    # Pressed and released a frame apart at rest, as a hand does.
    w.run(["xdotool", "mousedown", "3"])
    time.sleep(0.3)
    w.run(["xdotool", "mouseup", "3"])
    menu = w.shoot(program, "tree menu", unlike=picked)
    w.check((w.differing(picked, menu) or 0) > 300, "tree: a right click opens the row's menu")
    w.run(["xdotool", "key", "--window", str(wid), "End"])
    lit = w.shoot(program, "tree menu lit", unlike=menu)
    w.run(["xdotool", "key", "--window", str(wid), "Return"])
    w.run(["xdotool", "mousemove", "700", "500"])
    deleted = w.shoot(program, "tree deleted", unlike=lit, area=NAV)
    edited = fw.title_starting(wid, "Planes \u2014 Edited", 20)
    w.check(bool(edited), f"tree: Delete edits the design ({w.title_of(wid)!r})")
    # Its notice offers "Undo ⌘Z": the button's word in the accent colour in the notice column.
    told = w.shoot(program, "tree delete notice", unlike=picked, area=NOTICES)
    offered = blue_in(told, NOTICES) - blue_in(picked, NOTICES)
    w.check(offered > 40, f"tree: the delete's notice offers Undo ({offered} accent pixels in the notices)")
    # The rows below the deleted one move up a row: the rollback bar now sits where the last feature was.
    gone = w.differing(picked, deleted, (0, last - 12, 256, last + 48)) or 0
    w.check(gone > 100, f"tree: the last row is gone ({gone} pixels changed)")
    w.run(["xdotool", "key", "--window", str(wid), "ctrl+z"])
    back = w.shoot(program, "tree undone", unlike=deleted, area=NAV)
    again = w.differing(deleted, back, (0, last - 12, 256, last + 48)) or 0
    w.check(again > 100, f"tree: ⌘Z brings the row back ({again} pixels changed)")
    # The Parameters heading's menu ends "Add Configuration…", "Design Table…", a rule, "Expand / Collapse".
    w.run(["xdotool", "mousemove", "150", str(row_centre(0))])
    resting = w.shoot(program, "tree over parameters")
    w.run(["xdotool", "mousedown", "3"])
    time.sleep(0.3)
    w.run(["xdotool", "mouseup", "3"])
    heading = w.shoot(program, "tree parameters menu", unlike=resting)
    # Each key drawn before the next, so a loaded machine never hands both to one frame.
    w.run(["xdotool", "key", "--window", str(wid), "End"])
    end = w.shoot(program, "tree parameters menu end", unlike=heading)
    w.run(["xdotool", "key", "--window", str(wid), "Up"])
    lit = w.shoot(program, "tree design table lit", unlike=end)
    w.run(["xdotool", "key", "--window", str(wid), "Return"])
    w.run(["xdotool", "mousemove", "1300", "120"])
    # The sheet's accent Apply button sits in its foot, over the operation bar's row: waited for a few seconds.
    foot = (900, 825, 1080, 875)
    sheet = w.shoot(program, "tree design table", unlike=lit)
    opened = accent_in(sheet, foot)
    for _ in range(10):
        if opened > 300:
            break
        time.sleep(0.5)
        sheet = w.shoot(program, "tree design table")
        opened = accent_in(sheet, foot)
    w.check(opened > 300, f"tree: Design Table… opens the design table sheet ({opened} accent pixels in its foot)")
    w.run(["xdotool", "key", "--window", str(wid), "Escape"])
    closed = w.shoot(program, "tree design table closed", unlike=sheet)
    left = accent_in(closed, foot)
    w.check(left == 0, f"tree: Escape closes the design table sheet ({left} accent pixels left)")
    # The card: ⌃⌘I opens it on the picked feature, and a click on another feature's row shows that one instead.
    w.run(["xdotool", "mousemove", str(x), str(y)])
    time.sleep(0.5)
    w.run(["xdotool", "click", "1"])
    time.sleep(1)
    w.run(["xdotool", "mousemove", "700", "500"])
    w.run(["xdotool", "key", "--window", str(wid), "ctrl+super+i"])
    card = w.shoot(program, "tree card", unlike=closed, area=CARD)
    opened = w.differing(closed, card, CARD) or 0
    w.check(opened > 1000, f"tree: ⌃⌘I opens the card on the picked feature ({opened} pixels changed)")
    w.run(["xdotool", "mousemove", str(x), str(row_centre(2))])
    time.sleep(0.5)
    w.run(["xdotool", "click", "1"])
    time.sleep(1)
    w.run(["xdotool", "mousemove", "700", "500"])
    other = w.shoot(program, "tree card other", unlike=card, area=CARD)
    changed = w.differing(card, other, CARD) or 0
    # Only its name and its step change ("Plane 1", "1 of 3").
    w.check(changed > 30, f"tree: the card shows the clicked feature ({changed} pixels of the card changed)")
    program.close(wid, "tree", keep=bool(w.FAILURES))
    if w.FAILURES:
        print(f"note tree: pictures kept in {program.folder}")


if __name__ == "__main__":
    with w.own_server():
        main()
    w.verdict()
