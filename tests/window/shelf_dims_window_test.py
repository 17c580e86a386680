"""The Planter shelf's driving dimensions scrubbed over the 3D view, under an X server of its own (Xvfb on a free
display it picks itself, 1440 × 900 × 24).

Usage: shelf_dims_window_test.py PROGRAM

⇧⌘N and ⏎ open the Planter shelf. Its width and depth show as dimensions with chips over the view while nothing
is armed: arming Sketch takes them away, so the pixels that come back with Escape are theirs, and the darkest of
them (the value texts, in the ink colour) mark the chips. A chip dragged 40 pixels to the right scrubs its
parameter: the title shows the design Edited and the model is drawn anew; ⌘Z brings the picture back.
"""
import os
import sys
import time


sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_test as w  # noqa: E402
import form_window_test as form  # noqa: E402

WHAT = "shelf dimensions"
# The chips' value text in the light theme.
INK = (0x1D, 0x1D, 0x21)
DRAG = 40
# The canvas above the toast the undo brings ("Undid …" over the tool bar).
ABOVE_TOAST = (w.CANVAS[0], w.CANVAS[1], w.CANVAS[2], 756)


def chip_pixels(shown, hidden):
    """The canvas pixels in the ink colour that show with the dimensions and not without them, outside the view
    cube's block and the card."""
    a = w.picture(shown).load()
    b = w.picture(hidden).load()
    out = []
    for y in range(w.CANVAS[1], w.CANVAS[3]):
        for x in range(w.CANVAS[0], w.CANVAS[2]):
            if (x >= w.CUBE_BLOCK[0] and y < w.CUBE_BLOCK[3]) or x >= form.CARD[0] - 8:
                continue
            if w.near(a[x, y], INK, 24) and not w.near(b[x, y], INK, 24):
                out.append((x, y))
    return out


def chips(pixels):
    """The pixels in groups of rows at most 24 apart, each group's middle: one per chip."""
    groups = []
    for p in sorted(pixels, key=lambda q: q[1]):
        if groups and p[1] - groups[-1][-1][1] <= 24 and abs(p[0] - groups[-1][0][0]) < 120:
            groups[-1].append(p)
        else:
            groups.append([p])
    return [(sum(p[0] for p in g) // len(g), sum(p[1] for p in g) // len(g)) for g in groups if len(g) > 10]


def main():
    program = w.Program({})
    wid = program.window("Untitled", WHAT)
    if not w.check(wid is not None, f"{WHAT}: the window is mapped"):
        program.finish(WHAT)
        return
    if not w.check(w.open_planter(wid), f"{WHAT}: the Planter shelf opens ({w.title_of(wid)!r})"):
        program.close(wid, WHAT)
        return
    away = (w.CANVAS[0] + 20, w.CANVAS[3] - 20)
    w.run(["xdotool", "mousemove", str(away[0]), str(away[1])])
    time.sleep(2)
    shown = w.shoot(program, WHAT + " shown", area=w.CANVAS)
    w.run(["xdotool", "key", "--window", str(wid), "s"])
    hidden = w.shoot(program, WHAT + " armed", unlike=shown, area=w.CANVAS)
    w.run(["xdotool", "key", "--window", str(wid), "Escape"])
    before = w.shoot(program, WHAT + " back", unlike=hidden, area=w.CANVAS)
    found = chips(chip_pixels(before, hidden))
    if not w.check(len(found) == 2, f"{WHAT}: two dimension chips show with nothing armed ({found})"):
        program.close(wid, WHAT, keep=True)
        return
    x, y = found[0]
    w.drag(1, x, y, DRAG, 0)
    w.run(["xdotool", "mousemove", str(away[0]), str(away[1])])
    edited = w.wait_for(lambda: "Edited" in w.title_of(wid), 20)
    w.check(bool(edited), f"{WHAT}: the scrub edits the design ({w.title_of(wid)!r})")
    after = w.shoot(program, WHAT + " scrubbed", unlike=before, area=w.CANVAS)
    moved = w.differing(before, after, w.CANVAS)
    w.check(moved is not None and moved > 500, f"{WHAT}: the model is drawn anew ({moved} pixels differ)")
    w.run(["xdotool", "key", "--window", str(wid), "ctrl+z"])
    back = w.shoot(program, WHAT + " undone", unlike=after, area=w.CANVAS)
    left = w.differing(before, back, ABOVE_TOAST)
    w.check(left is not None and left <= w.STILL, f"{WHAT}: ⌘Z brings the picture back ({left} pixels differ)")
    program.close(wid, WHAT, keep=bool(w.FAILURES))
    if w.FAILURES:
        print(f"note {WHAT}: pictures kept in {program.folder}")


if __name__ == "__main__":
    with w.own_server():
        main()
    w.verdict()
