"""Lines drawn in an open sketch under an X server of its own (Xvfb on a free display it picks itself,
1440 × 900 × 24).

Usage: sketch_lines_window_test.py PROGRAM

In the starter design, S and S open a sketch on the Top plane, L arms Line, three clicks on the canvas draw a
chain of two lines and a right click on empty canvas ends it; Return finishes the sketch and Save As writes
the design: its sketch holds two lines. A second run takes one ⌘Z before Return: the chain was one step, so
nothing is left to finish and the saved design has no lines.
"""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_test as w  # noqa: E402
import files_window_test as fw  # noqa: E402

# Three points of the chain and an empty place, well inside the canvas: clear of the navigator, the card on
# the right and the view cube's block.
POINTS = ((600, 400), (800, 400), (800, 560))
EMPTY = (500, 680)


def lines_in(path):
    """The count of the design's sketch lines ("L " records) once the file exists, else None."""
    if not os.path.exists(path):
        return None
    with open(path) as f:
        return sum(1 for line in f if line.startswith("L "))


def key(wid, *names):
    w.run(["xdotool", "key", "--window", str(wid)] + list(names))


def draw_and_save(undo, name):
    what = "sketch lines" + (" undone" if undo else "")
    program = w.Program({})
    wid = program.window("Untitled", what)
    if not w.check(wid is not None, f"{what}: the window is mapped"):
        program.finish(what)
        return
    w.run(["xdotool", "mousemove", str(EMPTY[0]), str(EMPTY[1])])
    calm = w.shoot(program, what + " calm")
    key(wid, "s")
    armed = w.shoot(program, what + " armed", unlike=calm)
    key(wid, "s")
    sketching = w.shoot(program, what + " sketching", unlike=armed)
    key(wid, "l")
    line = w.shoot(program, what + " line", unlike=sketching)
    shot = line
    for k, (x, y) in enumerate(POINTS):
        w.run(["xdotool", "mousemove", str(x), str(y)])
        time.sleep(0.3)
        w.run(["xdotool", "click", "1"])
        shot = w.shoot(program, f"{what} point {k}", unlike=shot if k > 0 else None)
    w.run(["xdotool", "mousemove", str(EMPTY[0]), str(EMPTY[1])])
    time.sleep(0.3)
    w.run(["xdotool", "click", "3"])
    ended = w.shoot(program, what + " ended", unlike=shot)
    # The two lines show between the three points.
    drawn = w.differing(line, ended, (POINTS[0][0] + 20, POINTS[0][1] - 6, POINTS[1][0] + 6, POINTS[2][1] - 20)) or 0
    w.check(drawn > 100, f"{what}: the chain is drawn ({drawn} pixels changed)")
    if undo:
        key(wid, "ctrl+z")
        ended = w.shoot(program, what + " undone", unlike=ended)
    key(wid, "Return")
    w.shoot(program, what + " finished", unlike=ended)
    fw.panel_chord(program, wid, "ctrl+shift+s", name)
    path = os.path.join(program.folder, "documents", name + ".part")
    w.wait_for(lambda: os.path.exists(path), w.SETTLE_WAIT)
    time.sleep(0.5)
    count = lines_in(path)
    wanted = 0 if undo else 2
    w.check(count == wanted, f"{what}: the saved design's sketch holds {wanted} lines (got {count})")
    program.close(wid, what, keep=bool(w.FAILURES))
    if w.FAILURES:
        print(f"note {what}: pictures kept in {program.folder}")


if __name__ == "__main__":
    with w.own_server():
        draw_and_save(False, "Lines")
        draw_and_save(True, "Undone")
    w.verdict()
