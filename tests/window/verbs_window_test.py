"""The verbs of a picked face in the program's window, under an X server of its own (Xvfb on a free display it picks).

Usage: verbs_window_test.py PROGRAM

On the Planter shelf example: a click on a flat face of the part picks it, and a right click on it opens the canvas
menu with the face's verbs first: "Sketch on it", "Extrude face" dimmed (Extrude takes a sketch), "Shell, open this
face" and "Offset plane". The menu's picture is compared against the golden tests/window/verbs_menu.png within a tolerance
(a new one is accepted with scripts/accept-goldens.sh). Escape closes the menu; the window then closes and the
program ends with 0.
"""
import os
import sys


sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_test as w  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
STORED_MENU = os.path.join(HERE, "verbs_menu.png")
# The menu's box from its top-left corner at the pointer: the four verbs' rows.
MENU_SIZE = (180, 118)


def face_verbs_menu():
    program = w.Program({})
    wid = program.window("Untitled", "verbs")
    if not w.check(wid is not None, "verbs: the window is mapped"):
        program.finish("verbs")
        return
    w.check(w.open_planter(wid), f"verbs: the Planter shelf opens ({w.title_of(wid)!r})")
    empty = (w.CANVAS[0] + 40, w.CANVAS[3] - 40)
    w.run(["xdotool", "mousemove", str(empty[0]), str(empty[1])])
    box = w.wait_for(lambda: w.part_box(w.shoot(program, "verbs start"))[0], w.START_WAIT)
    if not w.check(box is not None, "verbs: the Planter shelf shows"):
        program.close(wid, "verbs")
        return
    plain = w.shoot(program, "verbs plain")
    at = w.part_pixel_near_centre(plain, box)
    if not w.check(at is not None, "verbs: a face pixel to click"):
        program.close(wid, "verbs")
        return
    base = w.picture(plain).getpixel(at)
    w.run(["xdotool", "mousemove", str(at[0]), str(at[1])])
    w.shoot(program, "verbs hover")
    w.run(["xdotool", "click", "1"])
    want = tuple(round(b + (t - b) * w.PICKED_ALPHA) for b, t in zip(base, w.PICKED_TINT))
    picked = w.settled_pixel(program, "verbs picked", at, want, 8)
    w.check(w.near(picked, want, 8), f"verbs: a click on the face at {at} picks it ({base} -> {picked})")
    calm = w.shoot(program, "verbs before menu")
    area = (at[0], at[1], min(at[0] + MENU_SIZE[0], w.CANVAS[2]), min(at[1] + MENU_SIZE[1], w.CANVAS[3]))
    w.run(["xdotool", "click", "3"])
    menu = w.shoot(program, "verbs menu", unlike=calm, area=area)
    shown = w.differing(calm, menu, area) or 0
    w.check(shown > 300, f"verbs: a right click on the picked face opens the menu ({shown} pixels)")
    same, note = w.matches_golden(w.picture(menu).crop(area), STORED_MENU, 24, 0.01)
    w.check(same, f"verbs: the menu lists the face's verbs as the golden picture does ({note})")
    w.run(["xdotool", "key", "--window", str(wid), "Escape"])
    gone = w.wait_for(lambda: (lambda p: p if (w.differing(calm, p, area) or 0) * 5 < shown else None)(
        w.grab(program, "verbs menu closed")), w.SETTLE_WAIT)
    w.check(gone is not None, "verbs: Escape closes the menu")
    program.close(wid, "verbs")


if __name__ == "__main__":
    with w.own_server():
        face_verbs_menu()
    w.verdict()
