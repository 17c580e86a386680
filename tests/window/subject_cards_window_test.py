"""The inspector card's sketch and Inspect panels in the program's window, under an X server of its own (Xvfb on a
free display it picks itself, 1440 × 900 × 24).

Usage: subject_cards_window_test.py PROGRAM sketch|inspect

sketch: a "PART 2" design of one sketch, a free 50 × 30 outline of four lines on the Top plane, opened through the
in-window Open panel; its row clicked and Return opens it in Sketch mode, and ⌃⌘I (Control+Super+I) shows the card:
"Sketch 1", its chip of the degrees of freedom left, what can still move, the Sketch section and "Dimensions",
compared with the stored picture tests/window/sketch_card.png.

inspect: the outline extruded 10 deep; ⌘I (Control+I) opens Inspect and the card shows its panel, compared with the
stored tests/window/analyses_card.png; G switches Mass & CG on and the card changes; Escape closes Inspect and the
card goes. New pictures are accepted with scripts/accept-goldens.sh. Closing the window ends the program with 0.
"""
import os
import sys
import time


sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_test as w  # noqa: E402
import card_window_test as cards  # noqa: E402
import files_window_test as fw  # noqa: E402
import form_window_test as forms  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
# The outline design, the same extruded 10 deep, and where the card, the navigator and the sketch's row stand.
DESIGN, BODY, CARD, NAV, SKETCH_ROW = forms.DESIGN, forms.BODY, forms.CARD, forms.NAV, forms.SKETCH_ROW
# The card's header shows its fill at these pixels; `filled` counts them.
INSIDE, filled = cards.INSIDE, cards.filled


def matches(shot, name, what):
    same, note = w.matches_golden(w.picture(shot).crop(CARD), os.path.join(HERE, name), 24, 0.01)
    w.check(same, f"{what}: the card matches the stored picture {name} ({note})")


def sketch_card():
    program = w.Program({})
    path = os.path.join(program.folder, "documents", "Outline.part")
    with open(path, "w") as f:
        f.write(DESIGN)
    wid = program.window("Untitled", "sketch card")
    if not w.check(wid is not None, "sketch card: the window is mapped"):
        program.finish("sketch card")
        return
    if not fw.open_in_panel(program, wid, path, "Outline", "sketch card"):
        program.close(wid, "sketch card")
        return
    opened = w.shoot(program, "sketch card opened", area=NAV)
    w.run(["xdotool", "mousemove", "120", str(SKETCH_ROW + 12)])
    w.shoot(program, "sketch card hovered", unlike=opened, area=NAV)
    w.run(["xdotool", "click", "1"])
    # A click is a release over the row: the frames settle before the pointer leaves.
    time.sleep(1)
    w.run(["xdotool", "mousemove", "700", "500"])
    picked = w.shoot(program, "sketch card picked", unlike=opened, area=NAV)
    w.run(["xdotool", "key", "--window", str(wid), "Return"])
    editing = w.shoot(program, "sketch card editing", unlike=picked, area=NAV)
    w.check(filled(editing) < len(INSIDE), "sketch card: no card while nothing asks for it")
    w.run(["xdotool", "key", "--window", str(wid), "ctrl+super+i"])
    shown = w.shoot(program, "sketch card shown", unlike=editing, area=CARD)
    w.check(filled(shown) == len(INSIDE), "sketch card: ⌃⌘I shows the card")
    matches(shown, "sketch_card.png", "sketch card")
    program.close(wid, "sketch card", keep=bool(w.FAILURES))
    if w.FAILURES:
        print(f"note sketch card: pictures kept in {program.folder}")


def inspect_card():
    program = w.Program({})
    path = os.path.join(program.folder, "documents", "Block.part")
    with open(path, "w") as f:
        f.write(BODY)
    wid = program.window("Untitled", "inspect card")
    if not w.check(wid is not None, "inspect card: the window is mapped"):
        program.finish("inspect card")
        return
    w.run(["xdotool", "mousemove", str(w.CANVAS[0] + 40), str(w.CANVAS[3] - 40)])
    box = fw.opened_part_box(program, wid, path, "Block", "inspect card")
    if not w.check(box is not None, "inspect card: the block shows"):
        program.close(wid, "inspect card")
        return
    calm = w.shoot(program, "inspect card calm")
    w.check(filled(calm) < len(INSIDE), "inspect card: no card before Inspect")
    w.run(["xdotool", "key", "--window", str(wid), "ctrl+i"])
    opened = w.shoot(program, "inspect card opened", unlike=calm, area=CARD)
    w.check(filled(opened) == len(INSIDE), "inspect card: ⌘I opens Inspect with its card")
    matches(opened, "analyses_card.png", "inspect card")
    w.run(["xdotool", "key", "--window", str(wid), "g"])
    mass = w.shoot(program, "inspect card mass", unlike=opened, area=CARD)
    changed = w.differing(opened, mass, CARD) or 0
    w.check(changed > 300, f"inspect card: G adds Mass & CG to the card ({changed} pixels changed)")
    w.run(["xdotool", "key", "--window", str(wid), "Escape"])
    closed = w.shoot(program, "inspect card closed", unlike=mass, area=CARD)
    w.check(filled(closed) < len(INSIDE), "inspect card: Escape closes Inspect and its card")
    program.close(wid, "inspect card", keep=bool(w.FAILURES))
    if w.FAILURES:
        print(f"note inspect card: pictures kept in {program.folder}")


if __name__ == "__main__":
    which = sys.argv[2] if len(sys.argv) > 2 else "sketch"
    with w.own_server():
        if which == "sketch":
            sketch_card()
        else:
            inspect_card()
    w.verdict()
