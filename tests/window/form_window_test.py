"""Typing a depth into the Extrude form of the program's card, under an X server of its own (Xvfb on a free
display it picks itself, 1440 × 900 × 24).

Usage: form_window_test.py PROGRAM

A "PART 2" design of one closed sketch, a 50 × 30 outline on the Top plane, opened through the in-window Open
panel, its row (the third, under Parameters and Origin) clicked: E arms Extrude on it, the digits 2 and 5 typed
straight after go to the form's Depth field without a click (no digit lost while the field takes the keyboard),
⌘⏎ (Control+Return) finishes the command and ⌘S (Control+S) writes the file, which then holds an extrude of the
sketch 25 deep. Closing the window ends the program with 0 and no sanitizer report.

With a body extruded from the sketch: L arms Fillet, E arms Extrude and the palette (⌘K, "rib", Return) arms the
schema-driven Rib, each with nothing picked; the card's region is compared with the stored pictures
tests/window/form_fillet.png, form_extrude.png and form_rib.png (within a tolerance; new ones are accepted with
scripts/accept-goldens.sh), and Escape ends each command.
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
HERE = os.path.dirname(os.path.abspath(__file__))
BODY = DESIGN.replace("NEXT 2", "NEXT 3").replace(
    "U mm\n", "F 2 extrude reverse=no direction2=no draft=no twisted=no shape=solid forward=blind mode=new "
    "distance=10 sketch=1 regions=3,6,9,12\nU mm\n")
# The card: 320 wide from x 1108, hanging from y 252, down to the canvas's bottom.
CARD = (1108, 252, 1428, 824)
# The navigator at 1440 × 900: rows 24 apart from 2 below its 32-point header; the sketch is the third row.
NAV = (0, 72, 256, 824)
SKETCH_ROW = NAV[1] + 32 + 2 + 24 * 2


def extrude_line(path):
    """The design's extrude line once the file holds one, else an empty text."""
    with open(path) as f:
        for line in f:
            if " extrude " in line:
                return line.strip()
    return ""


def main():
    program = w.Program({})
    path = os.path.join(program.folder, "documents", "Outline.part")
    with open(path, "w") as f:
        f.write(DESIGN)
    wid = program.window("Untitled", "forms")
    if not w.check(wid is not None, "forms: the window is mapped"):
        program.finish("forms")
        return
    if not fw.open_in_panel(program, wid, path, "Outline", "forms"):
        program.close(wid, "forms")
        return
    opened = w.shoot(program, "forms opened", area=NAV)
    w.run(["xdotool", "mousemove", "120", str(SKETCH_ROW + 12)])
    w.shoot(program, "forms hovered", unlike=opened, area=NAV)
    w.run(["xdotool", "click", "1"])
    # A click is a release over the row: the frames settle before the pointer leaves.
    time.sleep(1)
    w.run(["xdotool", "mousemove", "700", "500"])
    picked = w.shoot(program, "forms picked", unlike=opened, area=NAV)
    # E arms Extrude on the picked sketch; the digits follow at once, as a hand types them.
    w.run(["xdotool", "key", "--window", str(wid), "e", "2", "5"])
    typed = w.shoot(program, "forms typed", unlike=picked)
    w.run(["xdotool", "key", "--window", str(wid), "ctrl+Return"])
    done = w.shoot(program, "forms done", unlike=typed)
    w.run(["xdotool", "key", "--window", str(wid), "ctrl+s"])
    line = w.wait_for(lambda: extrude_line(path), w.SETTLE_WAIT) or ""
    w.check(" distance=25 " in line + " " and " sketch=1" in " " + line,
            f"forms: e, 2, 5, ⌘⏎ and ⌘S leave an extrude of the sketch 25 deep ({line!r})")
    w.shoot(program, "forms saved", unlike=done)
    program.close(wid, "forms", keep=bool(w.FAILURES))
    if w.FAILURES:
        print(f"note forms: pictures kept in {program.folder}")


def card_pictures():
    program = w.Program({})
    path = os.path.join(program.folder, "documents", "Block.part")
    with open(path, "w") as f:
        f.write(BODY)
    wid = program.window("Untitled", "form pictures")
    if not w.check(wid is not None, "form pictures: the window is mapped"):
        program.finish("form pictures")
        return
    w.run(["xdotool", "mousemove", str(w.CANVAS[0] + 40), str(w.CANVAS[3] - 40)])
    box = fw.opened_part_box(program, wid, path, "Block", "form pictures")
    if not w.check(box is not None, "form pictures: the block shows"):
        program.close(wid, "form pictures")
        return
    calm = w.shoot(program, "form pictures calm")
    for name, keys in (("fillet", ["l"]), ("extrude", ["e"]), ("rib", None)):
        if keys is None:
            w.run(["xdotool", "key", "--window", str(wid), "ctrl+k"])
            opened = w.shoot(program, "form pictures palette", unlike=calm)
            w.run(["xdotool", "type", "--delay", "40", "rib"])
            w.shoot(program, "form pictures typed", unlike=opened)
            w.run(["xdotool", "key", "--window", str(wid), "Return"])
        else:
            w.run(["xdotool", "key", "--window", str(wid)] + keys)
        shot = w.shoot(program, "form pictures " + name, unlike=calm, area=CARD)
        same, note = w.matches_golden(w.picture(shot).crop(CARD),
                                      os.path.join(HERE, f"form_{name}.png"), 24, 0.01)
        w.check(same, f"form pictures: the {name} form matches the stored picture ({note})")
        w.run(["xdotool", "key", "--window", str(wid), "Escape"])
        w.run(["xdotool", "key", "--window", str(wid), "Escape"])
        calm = w.shoot(program, "form pictures after " + name, unlike=shot, area=CARD)
    program.close(wid, "form pictures", keep=bool(w.FAILURES))


if __name__ == "__main__":
    with w.own_server():
        main()
        card_pictures()
    w.verdict()
