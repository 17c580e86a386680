"""Editing the placed parts of an assembly from the keys in the running window, under an X server of its own
(Xvfb on a free display it picks, 1440 × 900 × 24).

Usage: asm_parts_window_test.py PROGRAM

With Gearbox.asm (one fixed instance of Bracket.part, a 50 × 30 × 10 block) and Bracket.part in the documents
folder, ⌘O opens Gearbox.asm and a click picks its part. Each key then edits the assembly, so the title reads
"Gearbox — Edited", and ⌘Z takes the edit back to the title it landed with: K (the part is fixed: it unfixes
it), the bar's Fix slot, Y (the part leaves the canvas), ⌘C ⌘V (a copy beside it: more part pixels) and ⌫ (the part goes).

Then Gearbox2.asm, placing the block twice (the first fixed, the second free and 150 mm along X): M arms
Mate, a click on a face of each block picks the two faces, and the mate they propose draws the freedoms it
leaves the moving block as arrows in the light theme's freedom colour; ⏎ finishes the mate (the arrows go):
"Gearbox2 — Edited"; ⌘Z takes it back.
"""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_test as w  # noqa: E402
import asm_edit_window_test as edit  # noqa: E402
import files_window_test as fw  # noqa: E402

WHAT = "asm parts"
# The Assembly bar's Fix slot in a 1440-point window.
FIX_SLOT = (267, w.CANVAS[3] + 24)
# Where the notices above the bar begin, in the canvas.
NOTICES_TOP = 740
# The light theme's colour of the freedom arrows of a proposed mate, and the canvas left of the Mate card
# (whose field rings and choices share the colour), above the notices.
FREEDOM = (29, 91, 214)
CARD_LEFT = 1100
# The block fixed at the origin, and again free 150 mm along X.
TWO = ("ASSEMBLY 4\nID a2\nNEXT 20\nNAMES 2\n"
       "C 1 part 1 0 0 0 0 0 0 1 1 0 0 Bracket - Bracket.part\n"
       "C 2 part 0 0 150 0 0 0 0 1 1 0 0 Bracket - Bracket.part\n")


def click_at(x, y, *mods):
    w.run(["xdotool", "mousemove", str(x), str(y)])
    time.sleep(0.5)
    if mods:
        w.run(["xdotool", "keydown", *mods])
    w.run(["xdotool", "click", "1"])
    if mods:
        w.run(["xdotool", "keyup", *mods])
    time.sleep(0.5)


def titled(wid, title):
    return bool(w.wait_for(lambda: w.title_of(wid) == title, w.SETTLE_WAIT))


def part_count(program, name, unlike=None):
    return w.part_box(w.shoot(program, name, unlike=unlike, area=w.CANVAS))


def each_key_edits_and_undoes():
    started = edit.start(WHAT)
    if started is None:
        return
    program, wid, _ = started
    landed = w.wait_for(lambda: (lambda t: t if t.startswith("Gearbox \u2014") and t.endswith("documents") else "")(
        w.title_of(wid)), w.SETTLE_WAIT)
    if not w.check(bool(landed), f"{WHAT}: Gearbox lands unedited from its file ({w.title_of(wid)!r})"):
        edit.finish(program, wid, WHAT)
        return
    bare = (w.CANVAS[0] + 40, w.CANVAS[3] - 40)
    box = w.wait_for(lambda: w.part_box(w.shoot(program, WHAT + " shown", area=w.CANVAS))[0], w.START_WAIT)
    if not w.check(box is not None, f"{WHAT}: Gearbox's placed part shows in the canvas"):
        edit.finish(program, wid, WHAT)
        return
    _, alone = part_count(program, WHAT + " alone")
    centre = ((box[0] + box[2]) // 2, (box[1] + box[3]) // 2)

    def pick():
        click_at(*centre)
        w.run(["xdotool", "mousemove", str(bare[0]), str(bare[1])])

    def undo(what):
        edit.key(wid, "ctrl+z")
        back = titled(wid, landed)
        w.check(back, f"{WHAT}: \u2318Z after {what} brings back {landed!r} ({w.title_of(wid)!r})")
        return back

    # K: the fixed part is freed.
    pick()
    edit.key(wid, "k")
    w.check(titled(wid, "Gearbox \u2014 Edited"), f"{WHAT}: K on the picked part edits Gearbox ({w.title_of(wid)!r})")
    undo("K")

    # The bar's Fix slot (the third, under its K chip) does what K does.
    pick()
    click_at(*FIX_SLOT)
    w.run(["xdotool", "mousemove", str(bare[0]), str(bare[1])])
    w.check(titled(wid, "Gearbox \u2014 Edited"), f"{WHAT}: the bar's Fix edits Gearbox ({w.title_of(wid)!r})")
    undo("the bar's Fix")

    # Y: the part is hidden, then shows again.
    pick()
    before = w.shoot(program, WHAT + " before hide", area=w.CANVAS)
    edit.key(wid, "y")
    w.check(titled(wid, "Gearbox \u2014 Edited"), f"{WHAT}: Y on the picked part edits Gearbox ({w.title_of(wid)!r})")
    hidden_shot = w.shoot(program, WHAT + " hidden", unlike=before, area=w.CANVAS)
    _, hidden = w.part_box(hidden_shot)
    w.check(hidden < alone // 4, f"{WHAT}: Y hides the part ({hidden} part pixels, {alone} before)")
    if undo("Y"):
        _, shown = part_count(program, WHAT + " shown again", unlike=hidden_shot)
        w.check(shown > alone * 3 // 4, f"{WHAT}: \u2318Z shows the part again ({shown} part pixels)")

    # ⌘C ⌘V: a copy beside it.
    pick()
    before = w.shoot(program, WHAT + " before paste", area=w.CANVAS)
    edit.key(wid, "ctrl+c")
    time.sleep(0.5)
    edit.key(wid, "ctrl+v")
    w.check(titled(wid, "Gearbox \u2014 Edited"), f"{WHAT}: \u2318C \u2318V edits Gearbox ({w.title_of(wid)!r})")
    _, two = part_count(program, WHAT + " pasted", unlike=before)
    w.check(two > alone * 5 // 4, f"{WHAT}: the paste places a copy ({two} part pixels, {alone} before)")
    undo("the paste")

    # ⌫: the part goes.
    w.run(["xdotool", "mousemove", str(bare[0]), str(bare[1])])
    click_at(*bare)
    pick()
    before = w.shoot(program, WHAT + " before delete", area=w.CANVAS)
    edit.key(wid, "BackSpace")
    w.check(titled(wid, "Gearbox \u2014 Edited"), f"{WHAT}: \u232b on the picked part edits Gearbox ({w.title_of(wid)!r})")
    _, gone = part_count(program, WHAT + " deleted", unlike=before)
    w.check(gone < alone // 4, f"{WHAT}: \u232b deletes the part ({gone} part pixels)")
    undo("\u232b")
    edit.finish(program, wid, WHAT)


def blobs(path):
    """The part pixels of the canvas (sampled every second pixel, as `part_box` counts them) in connected
    groups, largest first: each a list of points."""
    img = w.picture(path)
    px = img.load()
    x0, y0, x1, y1 = w.CANVAS
    background = sum(px[x0 + 4, y1 - 4])
    inside = set()
    for y in range(y0, y1, 2):
        for x in range(x0, x1, 2):
            if x >= w.CUBE_BLOCK[0] and y < w.CUBE_BLOCK[3]:
                continue
            if sum(px[x, y]) < background - 60:
                inside.add((x, y))
    groups = []
    while inside:
        seed = inside.pop()
        group, todo = [seed], [seed]
        while todo:
            x, y = todo.pop()
            for n in ((x + 2, y), (x - 2, y), (x, y + 2), (x, y - 2)):
                if n in inside:
                    inside.remove(n)
                    group.append(n)
                    todo.append(n)
        groups.append(group)
    return sorted(groups, key=len, reverse=True)


def freedom_pixels(path, area):
    """The pixels of the freedom arrows' colour within the area."""
    img = w.picture(path).crop(area)
    return sum(1 for p in img.getdata() if all(abs(p[k] - FREEDOM[k]) <= 12 for k in range(3)))


def flat_point(path, group):
    """A point of the group well inside a face: its neighbours 6 pixels around are of one shade."""
    px = w.picture(path).load()
    members = set(group)
    cx = sum(p[0] for p in group) // len(group)
    cy = sum(p[1] for p in group) // len(group)
    for x, y in sorted(group, key=lambda p: (p[0] - cx) ** 2 + (p[1] - cy) ** 2):
        here = sum(px[x, y])
        if all((x + a, y + b) in members and abs(sum(px[x + a, y + b]) - here) <= 6
               for a in (-6, 0, 6) for b in (-6, 0, 6)):
            return x, y
    return None


def two_faces_mate():
    what = WHAT + " mate"
    started = edit.start(what)
    if started is None:
        return
    program, wid, bracket = started
    two = os.path.join(os.path.dirname(bracket), "Gearbox2.asm")
    with open(two, "w") as f:
        f.write(TWO)
    if not fw.open_in_panel(program, wid, two, "Gearbox2", what):
        edit.finish(program, wid, what)
        return
    landed = w.wait_for(lambda: (lambda t: t if t.startswith("Gearbox2 \u2014") and t.endswith("documents") else "")(
        w.title_of(wid)), w.SETTLE_WAIT)
    if not w.check(bool(landed), f"{what}: Gearbox2 lands unedited from its file ({w.title_of(wid)!r})"):
        edit.finish(program, wid, what)
        return
    bare = (w.CANVAS[0] + 40, w.CANVAS[3] - 40)
    w.run(["xdotool", "mousemove", str(bare[0]), str(bare[1])])
    shown = w.wait_for(lambda: (lambda p: p if len(blobs(p)) >= 2 else None)(
        w.shoot(program, what + " shown", area=w.CANVAS)), w.START_WAIT)
    if not w.check(shown is not None, f"{what}: both blocks show in the canvas"):
        edit.finish(program, wid, what)
        return
    groups = blobs(shown)[:2]
    at = [flat_point(shown, g) for g in groups]
    if not w.check(all(at), f"{what}: a face point on each block ({at})"):
        edit.finish(program, wid, what)
        return
    edit.key(wid, "m")
    armed = w.shoot(program, what + " armed", unlike=shown)
    above = (w.CANVAS[0], w.CANVAS[1], w.CANVAS[2], NOTICES_TOP)
    beside_card = (w.CANVAS[0], w.CANVAS[1], CARD_LEFT, NOTICES_TOP)
    arrows = []
    for k, (x, y) in enumerate(at):
        click_at(x, y)
        w.run(["xdotool", "mousemove", str(bare[0]), str(bare[1])])
        armed = w.shoot(program, f"{what} pick {k + 1}", unlike=armed)
        arrows.append(freedom_pixels(armed, beside_card))
    # The origin's Z letter has the arrows' colour: the arrows come with the second pick, which proposes a mate
    # (two slides and a turn of about 100 points each).
    w.check(arrows[1] - arrows[0] > 200,
            f"{what}: the proposed mate's freedom arrows show ({arrows[0]} then {arrows[1]} pixels of their colour)")
    edit.key(wid, "Return")
    w.check(titled(wid, "Gearbox2 \u2014 Edited"),
            f"{what}: faces on two parts, M, \u23ce mates them: Gearbox2 is edited ({w.title_of(wid)!r})")
    # The free block moved onto the fixed one's face: the canvas above the notices, nothing picked now, is not
    # what it was.
    mated = w.shoot(program, what + " mated", unlike=armed, area=above)
    left = freedom_pixels(mated, beside_card)
    w.check(left - arrows[0] < 50, f"{what}: the arrows go with the mate made ({left} pixels of their colour)")
    moved = w.differing(shown, mated, above) or 0
    w.check(moved > 20 * w.STILL, f"{what}: the free block moves as the mate holds it ({moved} pixels changed)")
    edit.key(wid, "ctrl+z")
    w.check(titled(wid, landed), f"{what}: \u2318Z takes the mate back to {landed!r} ({w.title_of(wid)!r})")
    back = w.shoot(program, what + " undone", unlike=mated, area=above)
    off = w.differing(shown, back, above)
    w.check(off is not None and off <= 4 * w.STILL, f"{what}: \u2318Z puts the block back ({off} pixels off)")
    edit.finish(program, wid, what)


if __name__ == "__main__":
    with w.own_server():
        each_key_edits_and_undoes()
        two_faces_mate()
    w.verdict()
