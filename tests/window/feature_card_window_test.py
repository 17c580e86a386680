"""The feature panel in the program's card, under an X server of its own (Xvfb on a free display it picks itself,
1440 × 900 × 24).

Usage: feature_card_window_test.py PROGRAM

A "PART 2" design of a 50 × 30 outline on the Top plane extruded 10 deep, opened through the in-window Open
panel: a click on the extrude's row (the fourth, under Parameters, Origin and the sketch) and ⌃⌘I show the
feature's panel in the card ("Extrude 1", Kind Extrude, Step 2 of 2, its hint and the Appearance swatches), compared with
the stored picture tests/window/feature_card.png (within a tolerance; a new one is accepted with
scripts/accept-goldens.sh); a click on the sketch's row then changes the card.
"""
import os
import sys
import time


sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_test as w  # noqa: E402
import files_window_test as fw  # noqa: E402
import form_window_test as forms  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
# The navigator's rows, 24 apart from 2 below its 32-point header.
ROW_TOP = forms.NAV[1] + 32 + 2


def row_centre(i):
    return ROW_TOP + 24 * i + 12


def click_row(program, i, unlike, name):
    w.run(["xdotool", "mousemove", "120", str(row_centre(i))])
    # The hover is not checked: a short wait lets the frames settle before the click.
    w.shoot(program, name + " hovered", unlike=unlike, area=forms.NAV, seconds=5)
    w.run(["xdotool", "click", "1"])
    # A click is a release over the row: the frames settle before the pointer leaves.
    time.sleep(1)
    w.run(["xdotool", "mousemove", "700", "500"])


def main():
    program = w.Program({})
    path = os.path.join(program.folder, "documents", "Block.part")
    with open(path, "w") as f:
        f.write(forms.BODY)
    wid = program.window("Untitled", "feature card")
    if not w.check(wid is not None, "feature card: the window is mapped"):
        program.finish("feature card")
        return
    w.run(["xdotool", "mousemove", str(w.CANVAS[0] + 40), str(w.CANVAS[3] - 40)])
    box = fw.opened_part_box(program, wid, path, "Block", "feature card")
    if not w.check(box is not None, "feature card: the block shows"):
        program.close(wid, "feature card")
        return
    calm = w.shoot(program, "feature card calm")
    click_row(program, 3, calm, "feature card extrude")
    picked = w.shoot(program, "feature card picked", unlike=calm)
    # ⌃⌘I (Super+Control+I) opens the card on the selection.
    w.run(["xdotool", "key", "--window", str(wid), "ctrl+super+i"])
    shot = w.shoot(program, "feature card extrude", unlike=picked, area=forms.CARD)
    card = w.picture(shot).crop(forms.CARD)
    same, note = w.matches_golden(card, os.path.join(HERE, "feature_card.png"), 24, 0.01)
    w.check(same, f"feature card: the extrude's panel matches the stored picture ({note})")
    click_row(program, 2, shot, "feature card sketch")
    other = w.shoot(program, "feature card sketch", unlike=shot, area=forms.CARD)
    changed = w.differing(shot, other, forms.CARD) or 0
    w.check(changed > 300, f"feature card: the sketch's row changes the card ({changed} pixels)")
    program.close(wid, "feature card", keep=bool(w.FAILURES))
    if w.FAILURES:
        print(f"note feature card: pictures kept in {program.folder}")


if __name__ == "__main__":
    with w.own_server():
        main()
    w.verdict()
