"""The assembly view in the running window, under an X server of its own (Xvfb on a free display it picks,
1440 × 900 × 24).

Usage: asm_view_window_test.py PROGRAM

With Gearbox.asm (one fixed instance of Bracket.part, a 50 × 30 × 10 block) and Bracket.part in the documents
folder, ⌘O opens Gearbox.asm: once the assembly lands its placed part shows in the canvas (pixels well off the
canvas's own colour); a click on the part selects it (the part's pixels change to the selection's look) and a
click on the bare canvas clears the selection again (the picture comes back). With the part picked again, ⌃⌘I
(Control+Super+I) shows the card with the placed part's panel, compared with the stored picture
tests/window/placed_part_card.png.
"""
import os
import sys
import time


sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_test as w  # noqa: E402
import asm_edit_window_test as edit  # noqa: E402
import card_window_test as cards  # noqa: E402
import form_window_test as forms  # noqa: E402

WHAT = "asm view"
HERE = os.path.dirname(os.path.abspath(__file__))


def click_at(x, y):
    w.run(["xdotool", "mousemove", str(x), str(y)])
    time.sleep(0.5)
    w.run(["xdotool", "click", "1"])
    time.sleep(0.5)


def main():
    started = edit.start(WHAT)
    if started is None:
        return
    program, wid, _ = started
    box = w.wait_for(lambda: w.part_box(w.shoot(program, WHAT + " shown", area=w.CANVAS))[0], w.START_WAIT)
    if not w.check(box is not None, f"{WHAT}: Gearbox's placed part shows in the canvas"):
        edit.finish(program, wid, WHAT)
        return
    # The pointer away from the part: nothing hovered.
    bare = (w.CANVAS[0] + 40, w.CANVAS[3] - 40)
    w.run(["xdotool", "mousemove", str(bare[0]), str(bare[1])])
    calm = w.shoot(program, WHAT + " calm")
    cx, cy = (box[0] + box[2]) // 2, (box[1] + box[3]) // 2
    click_at(cx, cy)
    # The pointer resting on the picked part works out no frames.
    still, used = program.goes_still(seconds=10)
    w.check(still, f"{WHAT}: the pointer resting on the picked part leaves the window still ({used} CPU-s over 3 s)")
    w.run(["xdotool", "mousemove", str(bare[0]), str(bare[1])])
    picked = w.shoot(program, WHAT + " picked", unlike=calm, area=box)
    changed = w.differing(calm, picked, box) or 0
    w.check(changed > w.STILL, f"{WHAT}: a click on the part selects it ({changed} pixels of the part changed)")
    click_at(*bare)
    cleared = w.shoot(program, WHAT + " cleared", unlike=picked, area=box)
    back = w.differing(calm, cleared, box)
    w.check(back is not None and back <= w.STILL, f"{WHAT}: a click on the bare canvas clears it ({back} pixels off)")
    # The part picked again, ⌃⌘I opens the card on it: the placed part's panel.
    click_at(cx, cy)
    w.run(["xdotool", "mousemove", str(bare[0]), str(bare[1])])
    again = w.shoot(program, WHAT + " picked again", unlike=cleared, area=box)
    edit.key(wid, "ctrl+super+i")
    shown = w.shoot(program, WHAT + " card", unlike=again, area=forms.CARD)
    if w.check(cards.filled(shown) == len(cards.INSIDE), f"{WHAT}: \u2303\u2318I shows the card for the placed part"):
        golden = os.path.join(HERE, "placed_part_card.png")
        same, note = w.matches_golden(w.picture(shown).crop(forms.CARD), golden, 24, 0.01)
        w.check(same, f"{WHAT}: the card matches the stored picture placed_part_card.png ({note})")
    edit.finish(program, wid, WHAT)


if __name__ == "__main__":
    with w.own_server():
        main()
    w.verdict()
