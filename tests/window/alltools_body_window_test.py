"""The tall bar and the all-tools sheet over a design with a body, under an X server of its own (Xvfb on a free
display it picks itself, 1440 × 900 × 24).

Usage: alltools_body_window_test.py PROGRAM

A "PART 2" design with a body (a 50 × 30 sketch extruded 10) opened through the in-window Open panel: the pointer
over the first tile of the operation bar lights a tile 48 points high (the tall bar of a roomy window); "/" opens
the all-tools sheet above the bar; "fil" typed into its filter and Return close it and arm Fillet, whose form the
card then shows (the card's region against the stored picture tests/window/form_fillet.png, the Fillet form as
L arms it on the same design); Escape leaves the command, "/" opens the sheet again and Escape closes it. The
window then closes and the program ends with 0.
"""
import os
import sys


sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_test as w  # noqa: E402
import alltools_window_test as at  # noqa: E402
import files_window_test as fw  # noqa: E402
import form_window_test as forms  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))


def key(wid, *names):
    w.run(["xdotool", "key", "--window", str(wid)] + list(names))


def fillet_from_the_sheet():
    what = "body tools"
    program = w.Program({})
    path = os.path.join(program.folder, "documents", "Block.part")
    with open(path, "w") as f:
        f.write(forms.BODY)
    wid = program.window("Untitled", what)
    if not w.check(wid is not None, f"{what}: the window is mapped"):
        program.finish(what)
        return
    w.run(["xdotool", "mousemove", str(w.CANVAS[0] + 40), str(w.CANVAS[3] - 40)])
    box = fw.opened_part_box(program, wid, path, "Block", what)
    if not w.check(box is not None, f"{what}: the block shows"):
        program.close(wid, what)
        return
    w.run(["xdotool", "mousemove", "700", "200"])
    calm = w.shoot(program, what + " calm")

    # A tall tile: the hover fill spans 48 rows from 2 below the bar's top.
    w.run(["xdotool", "mousemove", str(at.TILE_X), str(at.BAR_TOP + 40)])
    hovered = w.wait_for(lambda: (lambda p: p if len(at.lit_rows(calm, p, at.TILE_X - 10, at.TILE_X + 10)) >= 40
                                  else None)(w.grab(program, what + " hover")), w.SETTLE_WAIT) \
        or w.grab(program, what + " hover")
    rows = at.lit_rows(calm, hovered, at.TILE_X - 10, at.TILE_X + 10)
    tall = len(rows) >= 44 and rows[0] >= at.BAR_TOP + 1 and rows[-1] <= at.BAR_TOP + 51
    w.check(tall, f"{what}: the hovered tile is 48 high ({rows[0] if rows else None}-{rows[-1] if rows else None})")
    w.run(["xdotool", "mousemove", "700", "200"])
    w.wait_for(lambda: (lambda p: p if not at.lit_rows(calm, p, at.TILE_X - 10, at.TILE_X + 10) else None)(
        w.grab(program, what + " away")), w.SETTLE_WAIT)
    calm = w.shoot(program, what + " rest")

    key(wid, "slash")
    opened = w.shoot(program, what + " open", unlike=calm, area=at.SHEET, least=2000)
    shown = w.differing(calm, opened, at.SHEET) or 0
    w.check(shown > 20000, f"{what}: / opens the sheet above the bar ({shown} pixels)")
    w.run(["xdotool", "type", "--window", str(wid), "--delay", "120", "fil"])
    w.shoot(program, what + " typed", unlike=opened, area=at.SHEET, least=20)
    key(wid, "Return")
    armed = w.shoot(program, what + " armed", unlike=opened, area=forms.CARD, least=2000)
    left = w.differing(calm, armed, at.SHEET_LEFT_OF_CARD) or 0
    w.check(left * 10 < shown, f"{what}: Return closes the sheet ({left} pixels left)")
    same, note = w.matches_golden(w.picture(armed).crop(forms.CARD),
                                  os.path.join(HERE, "form_fillet.png"), 24, 0.01)
    w.check(same, f"{what}: fil and Return arm Fillet: the card shows its form ({note})")

    key(wid, "Escape")
    w.shoot(program, what + " left", unlike=armed, area=forms.CARD, least=2000)
    key(wid, "slash")
    again = w.shoot(program, what + " again", unlike=calm, area=at.SHEET, least=2000)
    w.check((w.differing(calm, again, at.SHEET) or 0) > 20000, f"{what}: / opens it again")
    key(wid, "Escape")
    closed = w.wait_for(lambda: (lambda p: p if (w.differing(calm, p, at.SHEET) or 0) * 10 < shown else None)(
        w.grab(program, what + " closed")), w.SETTLE_WAIT)
    w.check(closed is not None, f"{what}: Escape closes it")
    program.close(wid, what, keep=bool(w.FAILURES))
    if w.FAILURES:
        print(f"note {what}: pictures kept in {program.folder}")


if __name__ == "__main__":
    with w.own_server():
        fillet_from_the_sheet()
    w.verdict()
