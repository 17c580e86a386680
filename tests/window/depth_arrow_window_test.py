"""The Extrude's depth arrow dragged and given up, under an X server of its own (Xvfb on a free display it picks
itself, 1440 × 900 × 24).

Usage: depth_arrow_window_test.py PROGRAM

A design of one closed sketch (a 50 × 30 outline on the Top plane) is opened through the in-window Open panel and
its row clicked; E arms Extrude on it and the depth arrow stands on the preview in the handle colour. A press on
the arrow's shaft dragged 50 pixels along it changes the picture (the preview follows the depth, a ruler stands
beside it); Escape while the button is still down gives the drag up, and after the release the canvas is as it
was before the press.
"""
import math
import os
import sys
import time


sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_test as w  # noqa: E402
import files_window_test as fw  # noqa: E402
import form_window_test as form  # noqa: E402

WHAT = "depth arrow"
# The manipulators' colour in the light theme; the Z axis's (#1D5BD6) lies a few levels off it.
HANDLE = (0x16, 0x60, 0xD6)
DRAG = 50


def arrow_pixels(path):
    """The canvas pixels in the handle colour (the shaft, the base's disc and the head's outline), outside the
    view cube's block and the card (whose controls share the accent)."""
    px = w.picture(path).load()
    out = []
    for y in range(w.CANVAS[1], w.CANVAS[3]):
        for x in range(w.CANVAS[0], w.CANVAS[2]):
            if (x >= w.CUBE_BLOCK[0] and y < w.CUBE_BLOCK[3]) or x >= form.CARD[0] - 8:
                continue
            if w.near(px[x, y], HANDLE, 2):
                out.append((x, y))
    return out


def shaft(pixels):
    """The middle of the arrow's pixels and the unit direction of their longest spread."""
    n = len(pixels)
    cx, cy = sum(p[0] for p in pixels) / n, sum(p[1] for p in pixels) / n
    sxx = sum((p[0] - cx) ** 2 for p in pixels) / n
    syy = sum((p[1] - cy) ** 2 for p in pixels) / n
    sxy = sum((p[0] - cx) * (p[1] - cy) for p in pixels) / n
    angle = 0.5 * math.atan2(2 * sxy, sxx - syy)
    return (cx, cy), (math.cos(angle), math.sin(angle))


def nearest(pixels, at):
    return min(pixels, key=lambda p: (p[0] - at[0]) ** 2 + (p[1] - at[1]) ** 2)


def main():
    program = w.Program({})
    path = os.path.join(program.folder, "documents", "Outline.part")
    with open(path, "w") as f:
        f.write(form.DESIGN)
    wid = program.window("Untitled", WHAT)
    if not w.check(wid is not None, f"{WHAT}: the window is mapped"):
        program.finish(WHAT)
        return
    if not fw.open_in_panel(program, wid, path, "Outline", WHAT):
        program.close(wid, WHAT)
        return
    opened = w.shoot(program, WHAT + " opened", area=form.NAV)
    w.run(["xdotool", "mousemove", "120", str(form.SKETCH_ROW + 12)])
    w.shoot(program, WHAT + " hovered", unlike=opened, area=form.NAV)
    w.run(["xdotool", "click", "1"])
    time.sleep(1)
    away = (w.CANVAS[0] + 40, w.CANVAS[3] - 40)
    w.run(["xdotool", "mousemove", str(away[0]), str(away[1])])
    picked = w.shoot(program, WHAT + " picked", unlike=opened, area=form.NAV)
    w.run(["xdotool", "key", "--window", str(wid), "e"])
    armed = w.shoot(program, WHAT + " armed", unlike=picked)
    pixels = w.wait_for(lambda: arrow_pixels(w.shoot(program, WHAT + " arrow")), w.SETTLE_WAIT)
    if not w.check(bool(pixels) and len(pixels) > 20, f"{WHAT}: the depth arrow shows ({len(pixels or [])} pixels)"):
        program.close(wid, WHAT, keep=True)
        return
    # The pointer rests on the shaft before the press (the arrow is lit under it); the view may still settle
    # (its framing follows the card), so the arrow is found again until it stays under the pointer.
    before, press, (dx, dy) = None, None, (0.0, -1.0)
    for attempt in range(4):
        (cx, cy), (dx, dy) = shaft(pixels)
        press = nearest(pixels, (cx, cy))
        w.run(["xdotool", "mousemove", str(press[0]), str(press[1])])
        time.sleep(1)
        before = w.shoot(program, f"{WHAT} before {attempt}", area=w.CANVAS)
        again = arrow_pixels(before)
        if again and math.dist(nearest(again, press), press) <= 2:
            break
        pixels = again or pixels
    # Up the screen: the depth grows.
    if dy > 0:
        dx, dy = -dx, -dy
    w.run(["xdotool", "mousedown", "1"])
    time.sleep(0.3)
    for step in range(1, 11):
        t = DRAG * step / 10
        w.run(["xdotool", "mousemove", str(round(press[0] + dx * t)), str(round(press[1] + dy * t))])
        time.sleep(0.05)
    dragged = w.shoot(program, WHAT + " dragged", unlike=before, area=w.CANVAS)
    moved = w.differing(before, dragged, w.CANVAS)
    w.check(moved is not None and moved > 200, f"{WHAT}: dragging the arrow 50 pixels changes the picture ({moved} pixels)")
    # The arrow rides on the depth it sets: its head moved up the screen with the pointer (the ruler beside it
    # marks the value in the handle colour too, level with the arrow's base).
    followed = arrow_pixels(dragged)
    shift = (min(p[1] for p in pixels) - min(p[1] for p in followed)) if followed else 0
    w.check(shift > 10, f"{WHAT}: the arrow follows the drag ({shift} pixels up)")
    # While dragged a ruler stands beside the arrow: its value mark, in the handle colour, lies off the shaft's
    # line; at rest nothing of that colour does.
    def off_shaft(found):
        return [p for p in found if abs((p[0] - press[0]) * dy - (p[1] - press[1]) * dx) > 30]
    marks, rest = off_shaft(followed or []), off_shaft(pixels)
    w.check(len(marks) > 5 and not rest,
            f"{WHAT}: the ruler's value mark shows while dragging ({len(marks)} pixels off the shaft, {len(rest)} at rest)")
    w.run(["xdotool", "key", "--window", str(wid), "Escape"])
    time.sleep(0.5)
    w.run(["xdotool", "mouseup", "1"])
    # The pointer goes back where it was before the press, so that hover marks compare alike.
    w.run(["xdotool", "mousemove", str(press[0]), str(press[1])])
    back = w.shoot(program, WHAT + " given up", unlike=dragged, area=w.CANVAS)
    left = w.differing(before, back, w.CANVAS)
    w.check(left is not None and left <= w.STILL,
            f"{WHAT}: after Escape and the release the canvas is as before the press ({left} pixels differ)")
    w.check(w.title_of(wid).startswith("Outline \u2014"), f"{WHAT}: the title is unchanged ({w.title_of(wid)!r})")
    program.close(wid, WHAT, keep=bool(w.FAILURES))
    if w.FAILURES:
        print(f"note {WHAT}: pictures kept in {program.folder}")


if __name__ == "__main__":
    with w.own_server():
        main()
    w.verdict()
