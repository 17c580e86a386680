"""The open sketch's row in the model tree under an X server of its own (Xvfb on a free display it picks itself,
1440 × 900 × 24).

Usage: sketch_rows_window_test.py PROGRAM

A "PART 2" design of one sketch, a free 50 × 30 outline of four lines on the Top plane, opened through the
in-window Open panel: its row (the third, under Parameters and Origin) clicked and Return takes the row's Edit,
which opens the sketch in Sketch mode. The row then says "(editing)" and carries the chip of the degrees of
freedom left at its right end, which was empty before.
"""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_test as w  # noqa: E402
import files_window_test as fw  # noqa: E402

DESIGN = (
    "PART 2\nNEXT 2\n"
    "F 1 sketch placement=basis|0|0|0|1|0|0|0|1|0|0|0|1\n"
    "S 14\nSKETCH 1\nI 13\nP 1 0 0\nP 2 50 0\nP 4 50 0\nP 5 50 30\nP 7 50 30\nP 8 0 30\nP 10 0 30\nP 11 0 0\n"
    "L 3 1 2\nL 6 4 5\nL 9 7 8\nL 12 10 11\n"
    "U mm\n"
)
# The navigator at 1440 × 900: 256 wide below the toolbar and the tab row; rows 24 apart from 2 below its header.
NAV = (0, 72, 256, 824)
ROW_TOP = NAV[1] + 32 + 2
SKETCH_ROW = ROW_TOP + 24 * 2
# The right end of the sketch's row, where the chip stands.
CHIP = (176, SKETCH_ROW + 3, 254, SKETCH_ROW + 21)


def edit_from_row(program, wid, what):
    """Picks the sketch's tree row and takes its Edit with Return; the picture of the picked row."""
    opened = w.shoot(program, f"{what} opened", area=NAV)
    w.run(["xdotool", "mousemove", "120", str(SKETCH_ROW + 12)])
    w.shoot(program, f"{what} hovered", unlike=opened, area=NAV)
    w.run(["xdotool", "click", "1"])
    # A click is a release over the row: the frames settle before the pointer leaves.
    time.sleep(1)
    w.run(["xdotool", "mousemove", "700", "500"])
    picked = w.shoot(program, f"{what} picked", unlike=opened, area=NAV)
    w.run(["xdotool", "key", "--window", str(wid), "Return"])
    return picked


def main():
    program = w.Program({})
    path = os.path.join(program.folder, "documents", "Outline.part")
    with open(path, "w") as f:
        f.write(DESIGN)
    wid = program.window("Untitled", "sketch rows")
    if not w.check(wid is not None, "sketch rows: the window is mapped"):
        program.finish("sketch rows")
        return
    if not fw.open_in_panel(program, wid, path, "Outline", "sketch rows"):
        program.close(wid, "sketch rows")
        return
    picked = edit_from_row(program, wid, "sketch rows")
    editing = w.shoot(program, "sketch rows editing", unlike=picked, area=NAV)
    changed = w.differing(picked, editing, CHIP) or 0
    w.check(changed > 40, f"sketch rows: the edited sketch's row shows its freedom chip ({changed} pixels changed)")
    program.close(wid, "sketch rows", keep=bool(w.FAILURES))
    if w.FAILURES:
        print(f"note sketch rows: pictures kept in {program.folder}")


if __name__ == "__main__":
    with w.own_server():
        main()
    w.verdict()
