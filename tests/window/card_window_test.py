"""The inspector card in the program's window, under an X server of its own (Xvfb on a free display it picks).

Usage: card_window_test.py PROGRAM

On the Planter shelf example (⇧⌘N, ⏎ over the first launch's untitled design) in a 1440 × 900 window with the
navigator shown: E arms Extrude and the card shows, its top-left corner at (1108, 252), filled #ECECEF, with the
command's form under its header (the card reaches far below it); F fits the part clear of it, every part pixel
left of the card; Escape ends the command and the card goes. Closing
the window ends the program with 0 and no sanitizer report.
"""
import os
import sys


sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_test as w  # noqa: E402

# The card in this window: 320 wide from x 1108, hanging from y 252; an empty form is its 56-point header.
CARD = (1108, 252, 1428, 308)
FILL = (0xEC, 0xEC, 0xEF)
# Pixels inside the card away from its rounded corners, icon, title and close button.
INSIDE = ((1150, 296), (1250, 296), (1350, 296), (1120, 280))


def filled(path):
    """How many of the inside pixels show the card's fill."""
    px = w.picture(path).load()
    return sum(1 for at in INSIDE if w.near(px[at], FILL, 3))


def card_bottom(path):
    """The lowest y of the card's fill down its left margin (x 1112) from its header, across the rules between
    its sections (gaps under 12 pixels); None without a card."""
    px = w.picture(path).load()
    x = CARD[0] + 4
    if not w.near(px[x, CARD[1] + 20], FILL, 3):
        return None
    bottom = y = CARD[1] + 20
    while y < w.CANVAS[3] and y - bottom < 12:
        if w.near(px[x, y], FILL, 3):
            bottom = y
        y += 1
    return bottom


def part_right(path, bottom=None):
    """The rightmost part pixel of the canvas outside the view cube's block and the card reaching down to
    `bottom` (those well darker than the canvas's own colour), sampled every second pixel; None without one."""
    img = w.picture(path)
    px = img.load()
    card_y1 = max(CARD[3], bottom or 0)
    x0, y0, x1, y1 = w.CANVAS
    background = sum(px[x0 + 4, y1 - 4])
    right = None
    for y in range(y0, y1, 2):
        for x in range(x0, x1, 2):
            if x >= w.CUBE_BLOCK[0] and y < w.CUBE_BLOCK[3]:
                continue
            if CARD[0] - 24 <= x <= CARD[2] + 24 and CARD[1] - 24 <= y <= card_y1 + 24:
                continue
            if sum(px[x, y]) < background - 60:
                right = x if right is None else max(right, x)
    return right


def card_shows():
    program = w.Program({})
    wid = program.window("Untitled", "card")
    if not w.check(wid is not None, "card: the window is mapped"):
        program.finish("card")
        return
    w.check(w.open_planter(wid), f"card: the Planter shelf opens ({w.title_of(wid)!r})")
    empty = (w.CANVAS[0] + 40, w.CANVAS[3] - 40)
    w.run(["xdotool", "mousemove", str(empty[0]), str(empty[1])])
    box = w.wait_for(lambda: w.part_box(w.shoot(program, "card start"))[0], w.START_WAIT)
    if not w.check(box is not None, "card: the Planter shelf shows"):
        program.close(wid, "card")
        return
    before = w.shoot(program, "card before")
    w.check(filled(before) < len(INSIDE), "card: no card before a command is armed")
    # E arms Extrude: the card shows for the command.
    w.run(["xdotool", "key", "--window", str(wid), "e"])
    armed = w.shoot(program, "card armed", unlike=before, area=CARD)
    w.check(filled(armed) == len(INSIDE), f"card: Extrude shows the card at {CARD[:2]} filled #ECECEF "
            f"({[w.picture(armed).load()[at] for at in INSIDE]})")
    bottom = card_bottom(armed)
    w.check(bottom is not None and bottom > CARD[3] + 300,
            f"card: Extrude's form shows under the header (the card reaches y {bottom})")
    px = w.picture(armed).load()
    w.check(not w.near(px[CARD[0] - 6, CARD[1] + 30], FILL, 3) or not w.near(px[CARD[0] + 12, CARD[1] - 6], FILL, 3),
            "card: its edge lies at (1108, 252)")
    # F fits the part clear of the card.
    w.run(["xdotool", "key", "--window", str(wid), "f"])
    fitted = w.shoot(program, "card fitted", unlike=armed, area=w.CANVAS)
    right = part_right(fitted, bottom)
    print(f"note card: part's right edge {part_right(armed, bottom)} before F, {right} after", flush=True)
    w.check(right is not None and right < CARD[0], f"card: after F the part lies left of the card (right edge {right})")
    # Escape ends the command; the card goes.
    w.run(["xdotool", "key", "--window", str(wid), "Escape"])
    gone = w.shoot(program, "card gone", unlike=fitted, area=CARD)
    w.check(filled(gone) < len(INSIDE), "card: Escape hides the card")
    program.close(wid, "card")


if __name__ == "__main__":
    with w.own_server():
        card_shows()
    w.verdict()
