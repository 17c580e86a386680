"""A length typed while drawing a line in an open sketch, under an X server of its own (Xvfb on a free display it
picks itself, 1440 × 900 × 24).

Usage: sketch_typed_window_test.py PROGRAM

In the starter design, S and S open a sketch on the Top plane and L arms Line; one click starts the line, the
pointer moves off to the right, and 5, 0 and Return typed with no further click end it 50 mm long. The next
picture shows it; a right click ends the chain, Return finishes the sketch and Save As writes the design: its
sketch holds one line, 50 mm between its end points, lying along the pointer's side.
"""
import math
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_test as w  # noqa: E402
import files_window_test as fw  # noqa: E402

START = (600, 400)
# Where the pointer leans while the length is typed: straight to the right of the start.
LEAN = (780, 400)
EMPTY = (500, 680)


def design_lines(path):
    """The sketch's lines of a saved design as pairs of end points ((x, y), (x, y)), or None before it exists."""
    if not os.path.exists(path):
        return None
    points, lines = {}, []
    with open(path) as f:
        for line in f:
            words = line.split()
            if len(words) >= 4 and words[0] == "P":
                points[words[1]] = (float(words[2]), float(words[3]))
            elif len(words) >= 4 and words[0] == "L":
                lines.append((words[2], words[3]))
    return [(points.get(a), points.get(b)) for a, b in lines]


def key(wid, *names):
    w.run(["xdotool", "key", "--window", str(wid)] + list(names))


def typed_length():
    what = "typed length"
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
    line_armed = w.shoot(program, what + " line", unlike=sketching)
    w.run(["xdotool", "mousemove", str(START[0]), str(START[1])])
    time.sleep(0.3)
    w.run(["xdotool", "click", "1"])
    started = w.shoot(program, what + " started", unlike=line_armed)
    w.run(["xdotool", "mousemove", str(LEAN[0]), str(LEAN[1])])
    leaning = w.shoot(program, what + " leaning", unlike=started)
    key(wid, "5", "0")
    typed = w.shoot(program, what + " typed", unlike=leaning)
    key(wid, "Return")
    ended = w.shoot(program, what + " ended", unlike=typed)
    # The line shows between the start and the pointer's side in the next picture.
    band = (START[0] + 10, START[1] - 6, LEAN[0] - 10, START[1] + 6)
    drawn = w.differing(line_armed, ended, band) or 0
    w.check(drawn > 30, f"{what}: the line shows after 5 0 Return ({drawn} pixels changed)")
    w.run(["xdotool", "mousemove", str(EMPTY[0]), str(EMPTY[1])])
    time.sleep(0.3)
    w.run(["xdotool", "click", "3"])
    chain_ended = w.shoot(program, what + " chain ended", unlike=ended)
    key(wid, "Return")
    w.shoot(program, what + " finished", unlike=chain_ended)
    fw.panel_chord(program, wid, "ctrl+shift+s", "Typed")
    path = os.path.join(program.folder, "documents", "Typed.part")
    w.wait_for(lambda: design_lines(path), w.SETTLE_WAIT)
    time.sleep(0.5)
    lines = design_lines(path)
    if w.check(lines is not None and len(lines) == 1, f"{what}: the saved sketch holds one line ({lines})"):
        a, b = lines[0]
        if w.check(a is not None and b is not None, f"{what}: the line's end points are saved ({a}, {b})"):
            length = math.dist(a, b)
            w.check(abs(length - 50) < 1e-6, f"{what}: the line is 50 mm long ({length!r} mm)")
            # The pointer leaned right of the start: the line runs along +x on the Top plane.
            w.check(b[0] - a[0] > 49 and abs(b[1] - a[1]) < 1,
                    f"{what}: the line runs toward the pointer ({a} to {b})")
    program.close(wid, what, keep=bool(w.FAILURES))
    if w.FAILURES:
        print(f"note {what}: pictures kept in {program.folder}")


if __name__ == "__main__":
    with w.own_server():
        typed_length()
    w.verdict()
