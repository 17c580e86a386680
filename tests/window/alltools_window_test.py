"""The tall bar and the all-tools sheet in the program's window, under an X server of its own (Xvfb 1440 × 900).

Usage: alltools_window_test.py PROGRAM

On the empty design of a first start (the start page closed with Escape): the pointer over the first tile of the
operation bar lights a tile 48 points high (the tall bar of a roomy window); "/" opens the all-tools sheet above
the bar; "fil" typed into its filter and Return close it and arm the tool it lit, so the bar shows that command;
after Escape leaves the command, "/" opens the sheet again and Escape closes it. The window then closes and the
program ends with 0.
"""
import os
import sys


sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_test as w  # noqa: E402

BAR_TOP = w.CANVAS[3]
BAR = (0, BAR_TOP, 1440, BAR_TOP + 52)
# Above the bar, where the sheet grows from 12 points over it.
SHEET = (12, 100, 1428, BAR_TOP - 12)
SHEET_LEFT_OF_CARD = (12, 100, 1090, BAR_TOP - 12)
TILE_X = 150


def lit_rows(one, two, x0, x1, level=6):
    """The rows of the bar between x0 and x1 whose colour moved by more than `level` in some channel."""
    a = w.picture(one)
    b = w.picture(two)
    rows = []
    for y in range(BAR[1], BAR[3]):
        if any(max(abs(p - q) for p, q in zip(a.getpixel((x, y)), b.getpixel((x, y)))) > level for x in range(x0, x1)):
            rows.append(y)
    return rows


def all_tools():
    program = w.Program({})
    wid = program.window("Untitled", "alltools")
    if not w.check(wid is not None, "alltools: the window is mapped"):
        program.finish("alltools")
        return
    w.run(["xdotool", "mousemove", "700", "200"])
    w.shoot(program, "alltools start")
    w.run(["xdotool", "key", "--window", str(wid), "Escape"])
    calm = w.shoot(program, "alltools calm")

    # A tall tile: the hover fill spans 48 rows from 2 below the bar's top.
    w.run(["xdotool", "mousemove", str(TILE_X), str(BAR_TOP + 40)])
    # The hover fill is faint: waited for by its own rows rather than by the grey difference.
    hovered = w.wait_for(lambda: (lambda p: p if len(lit_rows(calm, p, TILE_X - 10, TILE_X + 10)) >= 40 else None)(
        w.grab(program, "alltools hover")), w.SETTLE_WAIT) or w.grab(program, "alltools hover")
    rows = lit_rows(calm, hovered, TILE_X - 10, TILE_X + 10)
    tall = len(rows) >= 44 and rows[0] >= BAR_TOP + 1 and rows[-1] <= BAR_TOP + 51
    w.check(tall, f"alltools: the hovered tile is 48 high ({rows[0] if rows else None}-{rows[-1] if rows else None})")
    w.run(["xdotool", "mousemove", "700", "200"])
    w.wait_for(lambda: (lambda p: p if not lit_rows(calm, p, TILE_X - 10, TILE_X + 10) else None)(
        w.grab(program, "alltools away")), w.SETTLE_WAIT)
    calm = w.shoot(program, "alltools rest")

    w.run(["xdotool", "key", "--window", str(wid), "slash"])
    opened = w.shoot(program, "alltools open", unlike=calm, area=SHEET, least=2000)
    shown = w.differing(calm, opened, SHEET) or 0
    w.check(shown > 20000, f"alltools: / opens the sheet above the bar ({shown} pixels)")

    w.run(["xdotool", "type", "--window", str(wid), "--delay", "120", "fil"])
    w.shoot(program, "alltools typed", unlike=opened, area=SHEET, least=20)
    w.run(["xdotool", "key", "--window", str(wid), "Return"])
    armed = w.shoot(program, "alltools armed", unlike=calm, area=BAR, least=200)
    bar_moved = w.differing(calm, armed, BAR) or 0
    # The armed command's form shows in the card at the canvas's right: the sheet's place left of it.
    left = w.differing(calm, armed, SHEET_LEFT_OF_CARD) or 0
    ok = w.check(bar_moved > 200 and left * 10 < shown,
                 f"alltools: fil and Return close the sheet ({left} pixels left) and arm a tool on the bar ({bar_moved})")

    w.run(["xdotool", "key", "--window", str(wid), "Escape"])
    w.shoot(program, "alltools left", unlike=armed, area=BAR, least=200)
    w.run(["xdotool", "key", "--window", str(wid), "slash"])
    again = w.shoot(program, "alltools again", unlike=calm, area=SHEET, least=2000)
    w.check((w.differing(calm, again, SHEET) or 0) > 20000, "alltools: / opens it again")
    w.run(["xdotool", "key", "--window", str(wid), "Escape"])
    closed = w.wait_for(lambda: (lambda p: p if (w.differing(calm, p, SHEET) or 0) * 10 < shown else None)(
        w.grab(program, "alltools closed")), w.SETTLE_WAIT)
    w.check(closed is not None, "alltools: Escape closes it")
    # The pictures stay for a look when the pick went wrong.
    program.close(wid, "alltools", keep=not ok)


if __name__ == "__main__":
    with w.own_server():
        all_tools()
    w.verdict()
