"""The STEP import sheet of an opened assembly, under an X server of its own (Xvfb on a free display it picks,
1440 × 900 × 24).

Usage: import_sheet_window_test.py PROGRAM

With Gearbox.asm (one fixed Bracket.part, a 50 × 30 × 10 block) opened with ⌘O and a 40 × 20 × 10 box written
as Block.step beside it: ⇧⌘I (File ▸ Import…), the file's path and Return bring up the import sheet over the
canvas (its card seen in the picture); its Cancel button takes the sheet away and leaves Gearbox as it landed.
Again, its Import button takes the sheet away and hands the box to the Insert command: it follows the pointer, a
click in the view places it, Return (Done) leaves "Gearbox — Edited" with a second part in the view, and ⌘Z takes
it back to the title it landed with.
"""
import os
import sys
import time


sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_test as w  # noqa: E402
import asm_edit_window_test as edit  # noqa: E402
import files_window_test as fw  # noqa: E402
import step_box  # noqa: E402

WHAT = "import sheet"
# The card: 560 wide, centred over the canvas, 8 below the tab row; 322 + 28 × 4 stages + 123 high (the program
# starts with labs on, so the later-build stage shows).
CARD_W, CARD_H = 560, 322 + 28 * 4 + 123
CARD = (int((w.CANVAS[0] + w.CANVAS[2] - CARD_W) / 2), w.CANVAS[1] + 8,
        int((w.CANVAS[0] + w.CANVAS[2] + CARD_W) / 2), w.CANVAS[1] + 8 + CARD_H)
# The bottom row's buttons: 28 high, 20 above the card's foot, the last ending 20 in from its right edge.
FOOT = (CARD[0] + 20, CARD[3] - 48, CARD[2] - 20, CARD[3] - 20)


def buttons(path):
    """The columns of the bottom row that hold anything but the card's colour, in runs split by gaps of 3 or
    more: the last two runs are Cancel and Import, as (x0, x1)."""
    img = w.picture(path)
    px = img.load()
    paper = px[CARD[2] - 8, CARD[3] - 8]
    runs = []
    gap = 99
    for x in range(FOOT[0], FOOT[2] + 1):
        inked = any(sum(abs(a - b) for a, b in zip(px[x, y], paper)) > 30 for y in range(FOOT[1], FOOT[3]))
        if inked:
            if gap >= 3 or not runs:
                runs.append([x, x])
            runs[-1][1] = x
            gap = 0
        else:
            gap += 1
    return [tuple(r) for r in runs]


def card_bottom(path):
    """The last row of the card's colour down its left margin, below the card's top."""
    img = w.picture(path)
    px = img.load()
    x = CARD[0] + 17  # clear of the rounded corner (16) and left of the labels (20)
    paper = px[CARD[2] - 8, CARD[3] - 8]
    y = CARD[1] + 40
    while y < w.CANVAS[3] and sum(abs(a - b) for a, b in zip(px[x, y], paper)) <= 6:
        y += 1
    return y


def click(x, y):
    w.run(["xdotool", "mousemove", str(x), str(y)])
    time.sleep(0.5)
    w.run(["xdotool", "click", "1"])
    time.sleep(0.3)
    w.run(["xdotool", "mousemove", str(w.CANVAS[0] + 40), str(w.CANVAS[3] - 40)])


def open_sheet(program, wid, step, calm, name):
    """⇧⌘I, the file's path and Return: the picture once the sheet is up, and the pixels it changed in the card."""
    typed = fw.panel_chord(program, wid, "ctrl+shift+i", step)
    w.run(["xdotool", "mousemove", str(w.CANVAS[0] + 40), str(w.CANVAS[3] - 40)])
    # The panel stays up while the file is read: the sheet is the picture unlike the panel's.
    shown = w.shoot(program, f"{WHAT} {name}", unlike=typed, area=CARD, least=5000)
    return shown, w.differing(calm, shown, CARD) or 0


def the_import_sheet():
    started = edit.start(WHAT)
    if started is None:
        return
    program, wid, bracket = started
    landed = w.wait_for(lambda: (lambda t: t if t.startswith("Gearbox \u2014") and t.endswith("documents") else "")(
        w.title_of(wid)), w.SETTLE_WAIT)
    if not w.check(bool(landed), f"{WHAT}: Gearbox lands unedited from its file ({w.title_of(wid)!r})"):
        edit.finish(program, wid, WHAT)
        return
    step = os.path.join(os.path.dirname(bracket), "Block.step")
    with open(step, "w") as f:
        f.write(step_box.box_step("Block", 40, 20, 10))
    box = w.wait_for(lambda: w.part_box(w.shoot(program, WHAT + " landed", area=w.CANVAS))[0], w.START_WAIT)
    if not w.check(box is not None, f"{WHAT}: Gearbox's placed part shows in the canvas"):
        edit.finish(program, wid, WHAT)
        return
    calm = w.shoot(program, WHAT + " calm")
    _, alone = w.part_box(calm)

    # The sheet, then Cancel.
    shown, changed = open_sheet(program, wid, step, calm, "shown")
    if not w.check(changed > 20000, f"{WHAT}: \u21e7\u2318I on Block.step brings up the sheet ({changed} pixels)"):
        edit.finish(program, wid, WHAT)
        return
    bottom = card_bottom(shown)
    w.check(abs(bottom - CARD[3]) <= 2, f"{WHAT}: the card is {CARD_H} high for four stages (ends at {bottom})")
    runs = buttons(shown)
    if not w.check(len(runs) >= 3, f"{WHAT}: the bottom row holds its note, Cancel and Import ({runs})"):
        edit.finish(program, wid, WHAT)
        return
    cancel, go = runs[-2], runs[-1]
    w.check(go[1] >= FOOT[2] - 2 and 3 <= go[0] - cancel[1] <= 12,
            f"{WHAT}: Import ends the row, Cancel stands just left of it ({cancel}, {go})")
    mid = (FOOT[1] + FOOT[3]) // 2
    click((cancel[0] + cancel[1]) // 2, mid)
    gone = w.shoot(program, WHAT + " cancelled", unlike=shown, area=CARD, least=5000)
    left = w.differing(calm, gone, CARD)
    w.check(left is not None and left <= 4 * w.STILL, f"{WHAT}: Cancel takes the sheet away ({left} pixels off)")
    w.check(w.title_of(wid) == landed, f"{WHAT}: Cancel leaves Gearbox as it landed ({w.title_of(wid)!r})")

    # Again, then Import: the box is placed by Insert, and Done keeps it.
    shown, changed = open_sheet(program, wid, step, gone, "again")
    if not w.check(changed > 20000, f"{WHAT}: the sheet comes up again ({changed} pixels)"):
        edit.finish(program, wid, WHAT)
        return
    click((go[0] + go[1]) // 2, mid)
    placing = w.shoot(program, WHAT + " imported", unlike=shown, area=CARD, least=5000)
    off = w.differing(shown, placing, CARD) or 0
    w.check(off > 20000, f"{WHAT}: Import takes the sheet away ({off} pixels changed)")
    # The box follows the pointer until a click in the view places it; Return is Done.
    w.run(["xdotool", "mousemove", "520", "520"])
    following = w.shoot(program, WHAT + " following", unlike=placing, area=w.CANVAS)
    w.run(["xdotool", "click", "1"])
    time.sleep(0.3)
    w.run(["xdotool", "mousemove", "700", "300"])
    w.shoot(program, WHAT + " put down", unlike=following, area=w.CANVAS)
    edit.key(wid, "Return")
    edited = w.wait_for(lambda: w.title_of(wid) == "Gearbox \u2014 Edited", w.SETTLE_WAIT)
    w.check(bool(edited), f"{WHAT}: Done keeps the imported part ({w.title_of(wid)!r})")
    placed = w.shoot(program, WHAT + " placed", unlike=calm, area=w.CANVAS)
    _, both = w.part_box(placed)
    w.check(both > alone * 1.2, f"{WHAT}: a second part shows in the view ({both} part pixels, {alone} before)")
    edit.key(wid, "ctrl+z")
    back = w.wait_for(lambda: w.title_of(wid) == landed, w.SETTLE_WAIT)
    w.check(bool(back), f"{WHAT}: \u2318Z takes the import back to {landed!r} ({w.title_of(wid)!r})")
    edit.finish(program, wid, WHAT)


if __name__ == "__main__":
    with w.own_server():
        the_import_sheet()
    w.verdict()
