"""A relation put on two picked lines of an open sketch, under an X server of its own (Xvfb on a free display it
picks itself, 1440 × 900 × 24).

Usage: sketch_relations_window_test.py PROGRAM

In the starter design, S and S open a sketch on the Top plane and L arms Line: two clicks and a right click on
empty canvas draw a slanted line, twice. Escape puts Line down; a click on the first line and a ⇧-click on the
second pick both, and H puts Horizontal on them. Return finishes the sketch and Save As writes the design: both
lines are level. A second run takes one ⌘Z after H: both lines are back as drawn, neither level, and both are
still there.
"""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_test as w  # noqa: E402
import files_window_test as fw  # noqa: E402

# Two slanted lines, well inside the canvas: clear of the navigator, the card on the right and the cube's block.
LINES = (((600, 400), (800, 460)), ((600, 600), (800, 640)))
EMPTY = (500, 740)


def key(wid, *names):
    w.run(["xdotool", "key", "--window", str(wid)] + list(names))


def move(at):
    w.run(["xdotool", "mousemove", str(at[0]), str(at[1])])


def middle(segment):
    (x0, y0), (x1, y1) = segment
    return (x0 + x1) // 2, (y0 + y1) // 2


def saved_lines(path):
    """The sketch's lines in the saved design as pairs of end points."""
    points, ends = {}, []
    with open(path) as f:
        for line in f:
            r = line.split()
            if len(r) == 4 and r[0] == "P":
                points[r[1]] = (float(r[2]), float(r[3]))
            elif len(r) == 4 and r[0] == "L":
                ends.append((r[2], r[3]))
    return [(points[a], points[b]) for a, b in ends if a in points and b in points]


def level(segment):
    (_, y0), (_, y1) = segment
    return abs(y0 - y1) < 1e-6


def relate(undo, name):
    what = "sketch relations" + (" undone" if undo else "")
    program = w.Program({})
    wid = program.window("Untitled", what)
    if not w.check(wid is not None, f"{what}: the window is mapped"):
        program.finish(what)
        return
    move(EMPTY)
    calm = w.shoot(program, what + " calm")
    key(wid, "s")
    armed = w.shoot(program, what + " armed", unlike=calm)
    key(wid, "s")
    sketching = w.shoot(program, what + " sketching", unlike=armed)
    key(wid, "l")
    shot = w.shoot(program, what + " line", unlike=sketching)
    for k, segment in enumerate(LINES):
        for end, at in enumerate(segment):
            move(at)
            time.sleep(0.3)
            w.run(["xdotool", "click", "1"])
            shot = w.shoot(program, f"{what} line {k} end {end}", unlike=shot if end else None)
        move(EMPTY)
        time.sleep(0.3)
        w.run(["xdotool", "click", "3"])
        shot = w.shoot(program, f"{what} line {k} ended", unlike=shot)
    key(wid, "Escape")
    shot = w.shoot(program, what + " line put down", unlike=shot)
    move(middle(LINES[0]))
    shot = w.shoot(program, what + " first hovered", unlike=shot)
    w.run(["xdotool", "click", "1"])
    shot = w.shoot(program, what + " first picked", unlike=shot)
    move(middle(LINES[1]))
    shot = w.shoot(program, what + " second hovered", unlike=shot)
    w.run(["xdotool", "keydown", "shift", "click", "1", "keyup", "shift"])
    shot = w.shoot(program, what + " both picked", unlike=shot)
    move(EMPTY)
    shot = w.shoot(program, what + " pointer away", unlike=shot)
    key(wid, "h")
    related = w.shoot(program, what + " horizontal", unlike=shot, area=w.CANVAS)
    moved = w.differing(shot, related, w.CANVAS) or 0
    w.check(moved > 100, f"{what}: H redraws the lines ({moved} pixels changed)")
    if undo:
        key(wid, "ctrl+z")
        related = w.shoot(program, what + " undone", unlike=related, area=w.CANVAS)
    key(wid, "Return")
    w.shoot(program, what + " finished", unlike=related)
    fw.panel_chord(program, wid, "ctrl+shift+s", name)
    path = os.path.join(program.folder, "documents", name + ".part")
    w.check(bool(w.wait_for(lambda: os.path.exists(path), w.SETTLE_WAIT)), f"{what}: Save As writes {name}.part")
    w.check(bool(fw.title_starting(wid, name + " \u2014")), f"{what}: the tab follows the saved file ({w.title_of(wid)!r})")
    segments = saved_lines(path) if os.path.exists(path) else []
    w.check(len(segments) == 2, f"{what}: the saved sketch holds the two lines ({segments})")
    if undo:
        w.check(not any(level(s) for s in segments), f"{what}: one \u2318Z takes Horizontal off both lines ({segments})")
    else:
        w.check(len(segments) == 2 and all(level(s) for s in segments), f"{what}: Horizontal levels both lines ({segments})")
    program.close(wid, what, retry=True, keep=bool(w.FAILURES))
    if w.FAILURES:
        print(f"note {what}: pictures kept in {program.folder}")


if __name__ == "__main__":
    with w.own_server():
        relate(False, "Level")
        relate(True, "Undone")
    w.verdict()
