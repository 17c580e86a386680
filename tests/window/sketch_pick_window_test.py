"""A shown sketch's curve picked in the model, under an X server of its own (Xvfb on a free display it picks
itself, 1440 × 900 × 24).

Usage: sketch_pick_window_test.py PROGRAM

The Enclosure example (⇧⌘N, ↓, ⏎) is built; a click on its lid's top face and S open a sketch on that face, seen
square on in the orthographic view. L, two clicks and a right click draw one level line across the face; Return
puts Line down and Return again finishes the sketch: the line stays shown on the face in Part mode. A click 3 pixels above the line picks
the line itself (it turns amber, the face under it keeps its colour); a click on the face 60 pixels above the line
picks the face (its colour changes and the line is no longer amber).
"""
import math
import os
import sys
import time


sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_test as w  # noqa: E402
import files_window_test as fw  # noqa: E402

WHAT = "sketch pick"
# The amber of a picked sketch curve.
AMBER = (255, 194, 51)
# Half the run of the drawn line either side of the canvas's centre column.
HALF = 150
# How far above the line the face is clicked.
BESIDE = 60


def key(wid, *names):
    w.run(["xdotool", "key", "--window", str(wid)] + list(names))


def move(at):
    w.run(["xdotool", "mousemove", str(at[0]), str(at[1])])


def click(at, button=1):
    move(at)
    time.sleep(0.3)
    w.run(["xdotool", "click", str(button)])


def top_face_point(path, box):
    """A pixel of the lid's top face in the starting view: the upper quarter of the part's box on its centre
    column, where the light blue lid shows from above."""
    px = w.picture(path).load()
    x = (box[0] + box[2]) // 2
    for y in range(box[1] + (box[3] - box[1]) // 8, box[1] + (box[3] - box[1]) // 2, 4):
        r, g, b = px[x, y]
        if b > r + 20 and r > 150:
            return x, y
    return None


def part_mode(path):
    """Whether the top bar is bare where Done and Cancel stand while a sketch is open."""
    px = w.picture(path).load()
    return w.near(px[w.TOP_BAR_BARE], (0xF5, 0xF5, 0xF7))


def line_pixels(before, after):
    """The canvas pixels (outside the view cube's block) that turned much darker from one picture to the other:
    a curve drawn in between."""
    a = w.grey_of(before).load()
    b = w.grey_of(after).load()
    out = []
    for y in range(w.CANVAS[1], w.CANVAS[3]):
        for x in range(w.CANVAS[0], w.CANVAS[2]):
            if x >= w.CUBE_BLOCK[0] and y < w.CUBE_BLOCK[3]:
                continue
            if a[x, y] - b[x, y] > 60:
                out.append((x, y))
    return out


def recoloured(before, after, area):
    """How many pixels of the area changed colour by more than 40 in some channel (a pick's tint keeps the grey
    level of the face about as it was)."""
    a = w.picture(before).load()
    b = w.picture(after).load()
    return sum(1 for y in range(area[1], area[3]) for x in range(area[0], area[2])
               if max(abs(p - q) for p, q in zip(a[x, y], b[x, y])) > 40)


def amber_pixels(path):
    """How many pixels of the canvas are amber, sampled every second pixel."""
    px = w.picture(path).load()
    return sum(1 for y in range(w.CANVAS[1], w.CANVAS[3], 2) for x in range(w.CANVAS[0], w.CANVAS[2], 2)
               if w.near(px[x, y], AMBER, 30))


def amber_share(path, pixels, tol=60):
    """The share of these pixels that are amber."""
    px = w.picture(path).load()
    return sum(1 for p in pixels if w.near(px[p], AMBER, tol)) / max(len(pixels), 1)


def main():
    program = w.Program({})
    wid = program.window("Untitled", WHAT)
    if not w.check(wid is not None, f"{WHAT}: the window is mapped"):
        program.finish(WHAT)
        return
    away = (w.CANVAS[0] + 40, w.CANVAS[3] - 40)
    move(away)
    calm = w.shoot(program, WHAT + " calm")
    # A first launch shows the start card already; ⇧⌘N keeps it up.
    key(wid, "ctrl+shift+n")
    start = w.shoot(program, WHAT + " start page")
    key(wid, "Down")
    w.shoot(program, WHAT + " second example", unlike=start)
    key(wid, "Return")
    if not w.check(bool(fw.title_starting(wid, "Enclosure \u2014", w.START_WAIT)),
                   f"{WHAT}: the Enclosure example opens ({w.title_of(wid)!r})"):
        program.close(wid, WHAT, keep=True)
        return
    box = w.wait_for(lambda: w.model_box(w.shoot(program, WHAT + " built")), w.START_WAIT)
    built = w.shoot(program, WHAT + " built settled")
    at = top_face_point(built, box) if box else None
    if not w.check(at is not None, f"{WHAT}: the lid's top face shows ({box})"):
        program.close(wid, WHAT, keep=True)
        return
    move(at)
    hovered = w.shoot(program, WHAT + " face hovered")
    # The pointer resting on the lit face, then on the picked one, works out no frames.
    still, used = program.goes_still(seconds=10)
    w.check(still, f"{WHAT}: the pointer resting on a face leaves the window still ({used} CPU-s over 3 s)")
    w.run(["xdotool", "click", "1"])
    picked = w.shoot(program, WHAT + " face picked", unlike=hovered)
    still, used = program.goes_still(seconds=10)
    w.check(still, f"{WHAT}: the pointer resting on the picked face leaves the window still ({used} CPU-s over 3 s)")
    move(away)
    # The pointer leaving a picked face redraws nothing: the picture at rest.
    picked = w.shoot(program, WHAT + " face picked, pointer away")
    key(wid, "s")
    w.shoot(program, WHAT + " sketching", unlike=picked, area=w.CANVAS)
    opened = w.shoot(program, WHAT + " sketching settled", area=w.CANVAS)
    # One line across the middle of the face, seen square on.
    mx, my = (w.CANVAS[0] + w.CANVAS[2]) // 2, (w.CANVAS[1] + w.CANVAS[3]) // 2
    key(wid, "l")
    shot = w.shoot(program, WHAT + " line armed", unlike=opened)
    click((mx - HALF, my))
    shot = w.shoot(program, WHAT + " line started", unlike=shot)
    click((mx + HALF, my))
    shot = w.shoot(program, WHAT + " line drawn", unlike=shot)
    click(away, 3)
    shot = w.shoot(program, WHAT + " chain ended", unlike=shot)
    # Return puts Line down, and Return again finishes the sketch: Done and Cancel leave the top bar.
    key(wid, "Return")
    shot = w.shoot(program, WHAT + " line put down", unlike=shot)
    key(wid, "Return")
    finished = w.wait_for(lambda: part_mode(w.grab(program, WHAT + " finishing")), w.SETTLE_WAIT)
    if not w.check(bool(finished), f"{WHAT}: Return finishes the sketch"):
        program.close(wid, WHAT, keep=True)
        return
    # A click on bare canvas clears what finishing left picked (the sketch, in amber, with its card); the view is
    # back where it was before S.
    rest = None
    for attempt in range(5):
        click((away[0] + 10 * attempt, away[1]))
        move((away[0] + 20, away[1] - 10))
        rest = w.shoot(program, WHAT + " at rest", area=w.CANVAS)
        if amber_pixels(rest) == 0:
            break
    line = line_pixels(built, rest)
    if not w.check(len(line) > 100, f"{WHAT}: the finished sketch's line shows on the lid ({len(line)} pixels)"):
        program.close(wid, WHAT, keep=True)
        return
    (x0, y0), (x1, y1) = min(line), max(line)
    cx, cy = sum(p[0] for p in line) / len(line), sum(p[1] for p in line) / len(line)
    length = math.hypot(x1 - x0, y1 - y0)
    # The normal to the line that points up the screen.
    nx, ny = (y1 - y0) / length, -(x1 - x0) / length
    if ny > 0:
        nx, ny = -nx, -ny
    before = amber_share(rest, line)
    w.check(before < 0.02, f"{WHAT}: at rest the shown line is not amber ({before:.0%} of its pixels)")
    # 3 pixels off the line: the line's own entity.
    click((round(cx + 3 * nx), round(cy + 3 * ny)))
    move((away[0] + 40, away[1]))
    on_line = w.shoot(program, WHAT + " line picked", unlike=rest, area=w.CANVAS)
    lit = amber_share(on_line, line)
    w.check(lit > 0.15, f"{WHAT}: a click 3 pixels from the line picks it ({lit:.0%} of its pixels amber)")
    fx, fy = round(cx + BESIDE * nx), round(cy + BESIDE * ny)
    face = (fx - 15, fy - 10, fx + 15, fy + 10)
    tinted = recoloured(rest, on_line, face)
    w.check(tinted < 40, f"{WHAT}: the face beside the line is not picked with it ({tinted} pixels changed)")
    # On the face beside it: the face.
    click((fx, fy))
    move((away[0] + 20, away[1]))
    on_face = w.shoot(program, WHAT + " face picked beside", unlike=on_line, area=w.CANVAS)
    tinted = recoloured(rest, on_face, face)
    w.check(tinted > 0.5 * (face[2] - face[0]) * (face[3] - face[1]),
            f"{WHAT}: a click on the face beside the line picks the face ({tinted} pixels changed)")
    left = amber_share(on_face, line)
    w.check(left < 0.02, f"{WHAT}: the line is no longer picked ({left:.0%} of its pixels amber)")
    # Saved, so that the window closes unasked.
    fw.panel_chord(program, wid, "ctrl+shift+s", "Picked")
    path = os.path.join(program.folder, "documents", "Picked.part")
    w.check(bool(w.wait_for(lambda: os.path.exists(path), w.SETTLE_WAIT)), f"{WHAT}: Save As writes Picked.part")
    fw.title_starting(wid, "Picked \u2014")
    program.close(wid, WHAT, keep=bool(w.FAILURES))
    if w.FAILURES:
        print(f"note {WHAT}: pictures kept in {program.folder}")


if __name__ == "__main__":
    with w.own_server():
        main()
    w.verdict()
