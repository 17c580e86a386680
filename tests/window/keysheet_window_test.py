"""The keys sheet in the program's window, under an X server of its own (Xvfb 1440 × 900 on a free display it picks).

Usage: keysheet_window_test.py PROGRAM

On the empty design of a first start (the start page closed with Escape): "?" (shift+slash) opens the sheet over the
operation bar; pressing E then tints the "E" keycap of the sheet's second line while the "R" keycap beside it stays
plain; the sheet's close button closes it, and so does Escape after "?" opens it again. The window then closes and
the program ends with 0.
"""
import os
import sys


sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_test as w  # noqa: E402

# The operation bar's top at 1440 × 900, and the Part sheet there: eleven lines, 384 high, its rows from 40 below
# its top, 30 a line, in columns 20 + c × 356 from the left.
BAR_TOP = w.CANVAS[3]
SHEET_TOP = BAR_TOP - 384
SHEET = (0, SHEET_TOP, 1440, BAR_TOP)


def cap(line, column):
    """The inside of the keycap at the start of a grid cell (a one-letter cap is 30 wide and 20 high)."""
    x = 20 + column * 356
    y = SHEET_TOP + 40 + 30 * line
    return (x + 3, y + 5, x + 27, y + 19)


E_CAP = cap(1, 0)
R_CAP = cap(1, 2)
CLOSE = (1440 - 20 - 12, SHEET_TOP + 22)


def tinted(one, two, area, level=10):
    """Pixels of `area` whose colour moved by more than `level` in some channel between two pictures."""
    a = w.picture(one).crop(area)
    b = w.picture(two).crop(area)
    return sum(1 for p, q in zip(a.getdata(), b.getdata()) if max(abs(x - y) for x, y in zip(p, q)) > level)


def sheet_open(program, name, calm):
    shot = w.shoot(program, name, unlike=calm, area=SHEET, least=2000)
    return shot, w.differing(calm, shot, SHEET) or 0


def sheet_gone(program, name, calm, shown):
    return w.wait_for(lambda: (lambda p: p if (w.differing(calm, p, SHEET) or 0) * 10 < shown else None)(
        w.grab(program, name)), w.SETTLE_WAIT)


def keys_sheet():
    program = w.Program({})
    wid = program.window("Untitled", "keysheet")
    if not w.check(wid is not None, "keysheet: the window is mapped"):
        program.finish("keysheet")
        return
    # The start page of a first launch goes with Escape; the pointer rests away from the sheet.
    w.run(["xdotool", "mousemove", "700", "200"])
    w.shoot(program, "keysheet start")
    w.run(["xdotool", "key", "--window", str(wid), "Escape"])
    calm = w.shoot(program, "keysheet calm")

    w.run(["xdotool", "key", "--window", str(wid), "shift+slash"])
    opened, shown = sheet_open(program, "keysheet open", calm)
    w.check(shown > 20000, f"keysheet: ? opens the sheet over the bar ({shown} pixels)")

    w.run(["xdotool", "key", "--window", str(wid), "e"])
    # The tint is fainter than the pictures' own test of a change: wait for the tint itself.
    w.wait_for(lambda: tinted(opened, w.grab(program, "keysheet pressing"), E_CAP) > 100, w.SETTLE_WAIT)
    pressed = w.shoot(program, "keysheet pressed")
    e_moved = tinted(opened, pressed, E_CAP)
    r_moved = tinted(opened, pressed, R_CAP)
    w.check(e_moved > 100 and r_moved < 10,
            f"keysheet: after E the E keycap is tinted ({e_moved} pixels) and R's is not ({r_moved})")

    # The pointer rests on the button before the click, as a hand would: the move and the press then come in
    # frames of their own.
    w.run(["xdotool", "mousemove", str(CLOSE[0]), str(CLOSE[1])])
    w.shoot(program, "keysheet hover")
    w.run(["xdotool", "click", "1"])
    w.check(sheet_gone(program, "keysheet closed", calm, shown) is not None, "keysheet: the close button closes it")

    w.run(["xdotool", "mousemove", "700", "200"])
    w.run(["xdotool", "key", "--window", str(wid), "shift+slash"])
    _, again = sheet_open(program, "keysheet again", calm)
    w.check(again > 20000, f"keysheet: ? opens it again ({again} pixels)")
    w.run(["xdotool", "key", "--window", str(wid), "Escape"])
    w.check(sheet_gone(program, "keysheet escaped", calm, again) is not None, "keysheet: Escape closes it")
    program.close(wid, "keysheet")


if __name__ == "__main__":
    with w.own_server():
        keys_sheet()
    w.verdict()
