"""Files dropped on the running window, under an X server of its own (Xvfb on a free display it picks,
1440 × 900 × 24), by a drag-and-drop source of the test's own (xdnd.py), as a file manager drops them.

Usage: drop_window_test.py PROGRAM

On the first launch's untitled part design a dropped a.step is no import: a notice says where dropped files go
(the notices above the bar change) and the design stays as it was. With Gearbox.asm in front, a dropped
Bracket.part is inserted: its block joins the view, placed live under the pointer, and Gearbox stays in front.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_test as w  # noqa: E402
import asm_edit_window_test as edit  # noqa: E402
import xdnd  # noqa: E402

# The notices above the operation bar, in a 1440-point window.
NOTICES = (w.CANVAS[0], 700, w.CANVAS[2], w.CANVAS[3])


def middle_of_canvas():
    return (w.CANVAS[0] + w.CANVAS[2]) // 2, (w.CANVAS[1] + w.CANVAS[3]) // 2


def on_a_part_design():
    what = "drop on a part"
    program = w.Program({})
    wid = program.window("Untitled", what)
    if not w.check(wid is not None, f"{what}: the window is mapped"):
        program.finish(what)
        return
    step = os.path.join(program.folder, "documents", "a.step")
    with open(step, "w") as f:
        f.write("ISO-10303-21;\nEND-ISO-10303-21;\n")
    title = w.title_of(wid)
    w.run(["xdotool", "mousemove", "900", "300"])
    calm = w.shoot(program, what + " calm")
    x, y = middle_of_canvas()
    w.check(xdnd.drop(wid, x, y, [step]), f"{what}: the window takes the drop")
    told = w.shoot(program, what + " told", unlike=calm, area=NOTICES, least=300)
    changed = w.differing(calm, told, NOTICES) or 0
    w.check(changed > 300, f"{what}: a notice shows above the bar ({changed} pixels changed)")
    w.check(w.title_of(wid) == title, f"{what}: the design is as it was ({w.title_of(wid)!r})")
    program.close(wid, what, keep=bool(w.FAILURES))
    if w.FAILURES:
        print(f"note {what}: pictures kept in {program.folder}")


def on_an_assembly():
    what = "drop on an assembly"
    started = edit.start(what)
    if started is None:
        return
    program, wid, bracket = started
    landed = w.wait_for(lambda: w.title_of(wid).startswith("Gearbox \u2014"), w.SETTLE_WAIT)
    w.check(bool(landed), f"{what}: Gearbox is in front ({w.title_of(wid)!r})")
    w.run(["xdotool", "mousemove", "900", "300"])
    calm = w.shoot(program, what + " calm", area=w.CANVAS)
    before = w.part_box(calm)
    x, y = middle_of_canvas()
    w.check(xdnd.drop(wid, x + 200, y, [bracket]), f"{what}: the window takes the drop")
    placed = w.shoot(program, what + " placed", unlike=calm, area=w.CANVAS, least=500)
    changed = w.differing(calm, placed, w.CANVAS) or 0
    w.check(changed > 500, f"{what}: the dropped design joins the view ({changed} pixels changed, box {before} then "
            f"{w.part_box(placed)})")
    w.check(w.title_of(wid).startswith("Gearbox \u2014"), f"{what}: Gearbox stays in front ({w.title_of(wid)!r})")
    edit.finish(program, wid, what)


def main():
    on_a_part_design()
    on_an_assembly()


if __name__ == "__main__":
    with w.own_server():
        main()
    w.verdict()
