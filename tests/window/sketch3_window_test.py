"""A 3D sketch drawn in the program's window, under an X server of its own (Xvfb on a free display it picks
itself, 1440 × 900 × 24).

Usage: sketch3_window_test.py PROGRAM

In the starter design the palette (Control+K) arms "3D Sketch"; L arms Line, two clicks in the view place a line
on the XY plane and Return ends the chain: the next picture shows the line between the two clicks. A second
Return is Done: the sketch goes into the design and the line stays in the picture. Closing asks about the
changed design; Don't Save ends the program.
"""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_test as w  # noqa: E402

FIRST = (560, 470)
SECOND = (820, 430)
EMPTY = (500, 700)
# The view away from the card, the cube and the bar.
VIEW = (270, 240, 1090, 800)
# The quit sheet's Don't Save button over an untitled design.
DONT_SAVE = (695, 220)


def key(wid, *names):
    w.run(["xdotool", "key", "--window", str(wid)] + list(names))


def click_at(point):
    w.run(["xdotool", "mousemove", str(point[0]), str(point[1])])
    time.sleep(0.3)
    w.run(["xdotool", "click", "1"])


def band_of(a, b):
    """The box between two points, kept 12 pixels in from each end."""
    x0, x1 = sorted((a[0], b[0]))
    y0, y1 = sorted((a[1], b[1]))
    return (x0 + 12, y0 - 8, x1 - 12, y1 + 8)


def inked(path):
    """The coloured pixels (a channel spread over 80) of the view left of the card and above the bar."""
    try:
        picture = w.picture(path).crop(VIEW)
    except (OSError, ValueError):
        return 0
    return sum(1 for r, g, b in picture.getdata() if max(r, g, b) - min(r, g, b) > 80)


def sketch3_line():
    what = "3D sketch"
    program = w.Program({})
    wid = program.window("Untitled", what)
    if not w.check(wid is not None, f"{what}: the window is mapped"):
        program.finish(what)
        return
    w.run(["xdotool", "mousemove", str(EMPTY[0]), str(EMPTY[1])])
    calm = w.shoot(program, what + " calm")
    key(wid, "ctrl+k")
    opened = w.shoot(program, what + " palette", unlike=calm)
    w.run(["xdotool", "type", "--delay", "40", "3D Sketch"])
    typed = w.shoot(program, what + " typed", unlike=opened)
    key(wid, "Return")
    armed = w.shoot(program, what + " armed", unlike=typed)
    key(wid, "l")
    line = w.shoot(program, what + " line", unlike=armed)
    click_at(FIRST)
    started = w.shoot(program, what + " started", unlike=line)
    click_at(SECOND)
    placed = w.shoot(program, what + " placed", unlike=started)
    w.run(["xdotool", "mousemove", str(EMPTY[0]), str(EMPTY[1])])
    time.sleep(0.3)
    key(wid, "Return")
    ended = w.shoot(program, what + " ended", unlike=placed)
    band = band_of(FIRST, SECOND)
    drawn = w.differing(line, ended, band) or 0
    w.check(drawn > 30, f"{what}: the line shows after two clicks and Return ({drawn} pixels changed)")
    key(wid, "Return")
    done = w.shoot(program, what + " done", unlike=ended)
    # The view may frame the design anew: the line is looked for as coloured ink anywhere in the view, beyond
    # what the calm view already held (the axis marks).
    kept = inked(done) - inked(calm)
    w.check(kept > 30, f"{what}: the finished sketch's line shows after Done ({kept} more coloured pixels)")
    calm = w.shoot(program, what + " before close")

    def dont_save():
        # The design gained the sketch: the close asks first (its naming field holds the keys), and a click on
        # Don't Save lets the program end.
        w.shoot(program, what + " close sheet", unlike=calm)
        click_at(DONT_SAVE)

    program.close(wid, what, keep=bool(w.FAILURES), before_wait=dont_save)
    if w.FAILURES:
        print(f"note {what}: pictures kept in {program.folder}")


if __name__ == "__main__":
    with w.own_server():
        sketch3_line()
    w.verdict()
