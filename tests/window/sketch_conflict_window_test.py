"""A typed value that over-defines an open sketch, under an X server of its own (Xvfb on a free display it picks
itself, 1440 × 900 × 24).

Usage: sketch_conflict_window_test.py PROGRAM

In the starter design, S and S open a sketch on the Top plane and L arms Line: a click near the canvas's top
right, the pointer off to the right and 5 0 Return draw a line 50 mm long that holds its length. A right click
ends the chain and Escape puts Line down. D arms Dimension: a click on each end of the line picks both points,
and a click up and to the right of the line, beside the view cube, places a distance between them, whose entry
opens. 3 0 Return asks for a distance the line's length already sets: the conflict card comes up with its
accent button, clear of the view cube and its view row, which show as before. Escape takes the card away and
the sketch keeps its line 50 mm long.
"""
import math
import os
import sys
import time


sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_test as w  # noqa: E402
import files_window_test as fw  # noqa: E402

# The line's start, near the top right, and where the pointer leans while its length is typed.
START = (980, 160)
LEAN = (1200, 160)
EMPTY = (500, 740)
# The distance's label: up and to the right of the line's end, beside the cube.
LABEL = (1255, 112)
# The view cube (120 points, 12 in from the canvas's top-right corner) and its view row below, with a margin.
CUBE = (w.CANVAS[2] - 12 - 120 - 4, w.CANVAS[1] + 12 - 4, w.CANVAS[2] - 8, w.CANVAS[1] + 12 + 120 + 8 + 28 + 4)
ACCENT = (0x16, 0x60, 0xD6)


def key(wid, *names):
    w.run(["xdotool", "key", "--window", str(wid)] + list(names))


def move(at):
    w.run(["xdotool", "mousemove", str(at[0]), str(at[1])])


def click(at, button=1):
    move(at)
    time.sleep(0.3)
    w.run(["xdotool", "click", str(button)])


def card_box(one, two, area):
    """The box (screen coordinates) of the pixels within `area` that turned to the card's white between two
    pictures, and how many pixels in it show the accent colour in the second; (None, 0) when none turned."""
    a = w.picture(one).crop(area).load()
    image = w.picture(two).crop(area)
    b = image.load()
    white = (255, 255, 255)
    xs, ys = [], []
    for y in range(image.size[1]):
        for x in range(image.size[0]):
            if b[x, y] == white and a[x, y] != white:
                xs.append(x)
                ys.append(y)
    if not xs:
        return None, 0
    box = (min(xs), min(ys), max(xs) + 1, max(ys) + 1)
    accent = sum(1 for y in range(box[1], box[3]) for x in range(box[0], box[2]) if w.near(b[x, y], ACCENT, 40))
    return (box[0] + area[0], box[1] + area[1], box[2] + area[0], box[3] + area[1]), accent


def overlaps(a, b):
    return min(a[2], b[2]) > max(a[0], b[0]) and min(a[3], b[3]) > max(a[1], b[1])


def design_lines(path):
    """The sketch's lines of a saved design as pairs of end points, or None before it exists."""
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


def conflict():
    what = "sketch conflict"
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
    click(START)
    shot = w.shoot(program, what + " started", unlike=shot)
    move(LEAN)
    shot = w.shoot(program, what + " leaning", unlike=shot)
    key(wid, "5", "0")
    shot = w.shoot(program, what + " typed", unlike=shot)
    key(wid, "Return")
    shot = w.shoot(program, what + " drawn", unlike=shot)
    click(EMPTY, 3)
    shot = w.shoot(program, what + " chain ended", unlike=shot)
    key(wid, "Escape")
    shot = w.shoot(program, what + " line put down", unlike=shot)
    cube_before = shot
    # 50 mm at the sketch's scale: the end is where the first line's pixels stop on the right.
    end = line_end(shot)
    if not w.check(end is not None, f"{what}: the drawn line shows"):
        program.close(wid, what, keep=True)
        return
    key(wid, "d")
    shot = w.shoot(program, what + " dimension armed", unlike=shot)
    click(START)
    shot = w.shoot(program, what + " first point", unlike=shot)
    click(end)
    shot = w.shoot(program, what + " second point", unlike=shot)
    click(LABEL)
    opened = w.shoot(program, what + " entry", unlike=shot)
    near_label = (LABEL[0] - 80, LABEL[1] - 30, min(LABEL[0] + 80, w.CANVAS[2]), LABEL[1] + 30)
    w.check((w.differing(shot, opened, near_label) or 0) > 100, f"{what}: a click beside the cube opens the entry")
    key(wid, "3", "0")
    typed = w.shoot(program, what + " typed 30", unlike=opened)
    key(wid, "Return")
    shown = w.shoot(program, what + " card", unlike=typed, area=w.CANVAS, least=5000)
    box, accent = card_box(typed, shown, w.CANVAS)
    if w.check(box is not None and box[2] - box[0] >= 300 and box[3] - box[1] >= 100,
               f"{what}: Return shows the conflict card ({box})"):
        w.check(accent > 500, f"{what}: the card's first button is in the accent colour ({accent} pixels)")
        w.check(not overlaps(box, CUBE), f"{what}: the card {box} stays clear of the view cube and its row {CUBE}")
    left = w.differing(cube_before, shown, CUBE) or 0
    w.check(left <= w.STILL, f"{what}: the view cube and its row show as before ({left} pixels changed)")
    key(wid, "Escape")
    gone = w.shoot(program, what + " cancelled", unlike=shown, area=w.CANVAS, least=5000)
    still = w.differing(shown, gone, box) if box else 0
    w.check((still or 0) > 5000, f"{what}: Escape takes the card away ({still} pixels changed)")
    key(wid, "Escape")
    shot = w.shoot(program, what + " dimension put down")
    key(wid, "Return")
    w.shoot(program, what + " finished", unlike=shot)
    fw.panel_chord(program, wid, "ctrl+shift+s", "Conflict")
    path = os.path.join(program.folder, "documents", "Conflict.part")
    w.wait_for(lambda: design_lines(path), w.SETTLE_WAIT)
    time.sleep(0.5)
    lines = design_lines(path)
    if w.check(lines is not None and len(lines) == 1 and None not in lines[0],
               f"{what}: the saved sketch holds the line ({lines})"):
        length = math.dist(*lines[0])
        w.check(abs(length - 50) < 1e-6, f"{what}: the line is still 50 mm long ({length!r} mm)")
    program.close(wid, what, keep=bool(w.FAILURES))
    if w.FAILURES:
        print(f"note {what}: pictures kept in {program.folder}")


def line_end(path):
    """The right end of the drawn line: the rightmost dark-or-coloured pixel on the line's row right of START."""
    img = w.picture(path)
    px = img.load()
    ground = px[START[0] - 40, START[1] + 40]
    last = None
    for x in range(START[0], CUBE[0] - 10):
        if any(sum(abs(a - b) for a, b in zip(px[x, y], ground)) > 120 for y in range(START[1] - 1, START[1] + 2)):
            last = x
    return (last, START[1]) if last is not None and last - START[0] > 100 else None


if __name__ == "__main__":
    with w.own_server():
        conflict()
    w.verdict()
