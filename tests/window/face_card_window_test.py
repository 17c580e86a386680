"""The card for a picked face and the hole form, on the Planter shelf example in the program's window, under an X
server of its own (Xvfb on a free display it picks itself, 1440 × 900 × 24).

Usage: face_card_window_test.py PROGRAM

face: ⇧⌘N and ⏎ open the Planter shelf; a click on the top face of the part (the brightest face from the home
view: the shelf board's top) picks it, and ⌃⌘I (Control+Super+I) shows the card with the face's panel, compared
with the stored picture tests/window/face_card.png; Escape clears the pick and the card goes; ⌃⌘I with nothing
picked shows the document panel (document_card.png).

hole: on the same example H arms Hole, a click on the top face picks it and places a hole there, and the card shows
the hole form asking for another (hole_card.png); Escape takes back the hole, then the face, and the third leaves
the command and the card goes.

New pictures are accepted with scripts/accept-goldens.sh. Closing the window ends the program with 0.
"""
import os
import sys
import time


sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_test as w  # noqa: E402
import card_window_test as cards  # noqa: E402
import form_window_test as forms  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
CARD = forms.CARD
EMPTY = (w.CANVAS[0] + 40, w.CANVAS[3] - 40)


def matches(shot, name, what):
    same, note = w.matches_golden(w.picture(shot).crop(CARD), os.path.join(HERE, name), 24, 0.01)
    w.check(same, f"{what}: the card matches the stored picture {name} ({note})")


def top_face_pixel(path, box):
    """A pixel well inside the top face of the part's top faces, as seen from the home view: the view lights from
    above, so the top faces are the brightest of the part's shades. Of the pixels whose neighbours 5 around are of
    one shade, those within 6 of the brightest such shade, the one nearest the box's middle."""
    px = w.picture(path).load()
    background = sum(px[w.CANVAS[0] + 4, w.CANVAS[3] - 4])
    inside = []
    for y in range(box[1] + 6, box[3] - 6, 3):
        for x in range(box[0] + 6, box[2] - 6, 3):
            here = sum(px[x, y])
            if here < background - 60 and all(abs(sum(px[x + a, y + b]) - here) <= 6
                                              for a in (-5, 0, 5) for b in (-5, 0, 5)):
                inside.append((here, x, y))
    if not inside:
        return None
    brightest = max(here for here, _, _ in inside)
    cx, cy = (box[0] + box[2]) / 2, (box[1] + box[3]) / 2
    top = [(x, y) for here, x, y in inside if here >= brightest - 6]
    return min(top, key=lambda p: (p[0] - cx) ** 2 + (p[1] - cy) ** 2)


def key(wid, *names):
    w.run(["xdotool", "key", "--window", str(wid)] + list(names))


def planter(what):
    """The program with the Planter shelf drawn at home, its window, the picture and the top face's pixel."""
    program = w.Program({})
    wid = program.window("Untitled", what)
    if not w.check(wid is not None, f"{what}: the window is mapped"):
        program.finish(what)
        return None
    w.check(w.open_planter(wid), f"{what}: the Planter shelf opens ({w.title_of(wid)!r})")
    w.run(["xdotool", "mousemove", str(EMPTY[0]), str(EMPTY[1])])
    box = w.wait_for(lambda: w.part_box(w.shoot(program, what + " start"))[0], w.START_WAIT)
    if not w.check(box is not None, f"{what}: the part shows"):
        program.close(wid, what)
        return None
    plain = w.shoot(program, what + " plain")
    box = w.part_box(plain)[0]
    at = top_face_pixel(plain, box) if box else None
    if not w.check(at is not None, f"{what}: a pixel of the top face to click ({box})"):
        program.close(wid, what)
        return None
    return program, wid, plain, at


def click(program, what, at, before):
    """A click at `at`, the pointer then moved off the part; with `before`, the picture once the card's region
    differs from it."""
    w.run(["xdotool", "mousemove", str(at[0]), str(at[1])])
    w.shoot(program, what + " hover")
    w.run(["xdotool", "click", "1"])
    # A click is a release over the face: the frames settle before the pointer leaves.
    time.sleep(0.3)
    w.run(["xdotool", "mousemove", str(EMPTY[0]), str(EMPTY[1])])
    return w.shoot(program, what + " clicked", unlike=before, area=CARD, least=2000) if before else None


def finish(program, wid, what):
    program.close(wid, what, keep=bool(w.FAILURES))
    if w.FAILURES:
        print(f"note {what}: pictures kept in {program.folder}")


def face_card():
    what = "face card"
    started = planter(what)
    if started is None:
        return
    program, wid, plain, at = started
    w.check(cards.filled(plain) < len(cards.INSIDE), f"{what}: no card with nothing picked")
    click(program, what, at, None)
    # A pick alone leaves the card closed; ⌃⌘I opens it on the picked face.
    picked = w.shoot(program, what + " picked", unlike=plain, area=w.CANVAS)
    key(wid, "ctrl+super+i")
    shown = w.shoot(program, what + " shown", unlike=picked, area=CARD, least=2000)
    w.check(cards.filled(shown) == len(cards.INSIDE), f"{what}: \u2303\u2318I shows the card for the picked face")
    matches(shown, "face_card.png", what)
    key(wid, "Escape")
    gone = w.shoot(program, what + " gone", unlike=shown, area=CARD, least=2000)
    w.check(cards.filled(gone) < len(cards.INSIDE), f"{what}: Escape hides the card")
    key(wid, "ctrl+super+i")
    document = w.shoot(program, what + " document", unlike=gone, area=CARD, least=2000)
    w.check(cards.filled(document) == len(cards.INSIDE), f"{what}: \u2303\u2318I shows the card")
    matches(document, "document_card.png", what)
    finish(program, wid, what)


def hole_card():
    what = "hole card"
    started = planter(what)
    if started is None:
        return
    program, wid, plain, at = started
    key(wid, "h")
    armed = w.shoot(program, what + " armed", unlike=plain, area=CARD, least=2000)
    w.check(cards.filled(armed) == len(cards.INSIDE), f"{what}: H shows the card")
    placed = click(program, what, at, armed)
    matches(placed, "hole_card.png", what)
    # Escape steps back one input at a time (the hole placed, then the face), then leaves the command.
    shot, presses = placed, 0
    while cards.filled(shot) == len(cards.INSIDE) and presses < 3:
        key(wid, "Escape")
        presses += 1
        shot = w.shoot(program, f"{what} escape {presses}", unlike=shot, area=CARD, least=200)
    w.check(cards.filled(shot) < len(cards.INSIDE) and presses == 3,
            f"{what}: the third Escape closes the form ({presses} pressed)")
    finish(program, wid, what)


if __name__ == "__main__":
    with w.own_server():
        face_card()
        hole_card()
    w.verdict()
