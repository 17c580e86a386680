"""A relation put on two picked lines of an open sketch, under an X server of its own (Xvfb on a free display it
picks itself, 1440 × 900 × 24).

Usage: sketch_relations_window_test.py PROGRAM

In the starter design, S and S open a sketch on the Top plane and L arms Line: two clicks and a right click on
empty canvas draw a slanted line, twice. Escape puts Line down; a click on the first line and a ⇧-click on the
second pick both, and Horizontal is put on them: by its key H; by the operation bar's first verb (the bar's
verbs of two lines begin with Horizontal; its cell is found where the verbs' row of the bar, right of the
tiles, changed when the lines were picked), each time redrawn at once; from the canvas menu a right click on
a picked line opens, whose third row, after Done, Cancel and a rule, is Horizontal. Return finishes the sketch
and Save As writes the design: both lines are level. Left alone with the sketch open, with ⌘ held alone (its
key badges shown, then gone when it is let go), with the pointer on the view cube and with it resting in the
canvas menu, the window goes still. A further run takes one ⌘Z after H: both lines are back as drawn, neither level, and both are
still there.
"""
import os
import sys
import time

from PIL import ImageChops

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_test as w  # noqa: E402
import files_window_test as fw  # noqa: E402

# Two slanted lines, well inside the canvas: clear of the navigator, the card on the right and the cube's block.
LINES = (((600, 400), (800, 460)), ((600, 600), (800, 640)))
EMPTY = (500, 740)
# The middle of the view cube's widget in the canvas's top-right corner.
CUBE = (w.CANVAS[2] - 72, w.CANVAS[1] + 70)
# The operation bar of a 1440 × 900 window and its verbs' row in the tall form: 26 to 50 below the bar's top.
BAR = (0, 824, 1440, 876)
VERB_ROW = (BAR[0], BAR[1] + 26, BAR[2], BAR[1] + 50)
# Left of the Keys cell at the bar's right end.
KEYS_LEFT = 1300
# The pop-up menu's padding, row and rule heights.
MENU_PAD, MENU_ROW, MENU_RULE = 4, 28, 9


def key(wid, *names):
    w.run(["xdotool", "key", "--window", str(wid)] + list(names))


def move(at):
    w.run(["xdotool", "mousemove", str(at[0]), str(at[1])])


def middle(segment):
    (x0, y0), (x1, y1) = segment
    return (x0 + x1) // 2, (y0 + y1) // 2


def saved_lines(path):
    """The sketch's lines in the saved design as pairs of end points."""
    points, ends = {}, []
    with open(path) as f:
        for line in f:
            r = line.split()
            if len(r) == 4 and r[0] == "P":
                points[r[1]] = (float(r[2]), float(r[3]))
            elif len(r) == 4 and r[0] == "L":
                ends.append((r[2], r[3]))
    return [(points[a], points[b]) for a, b in ends if a in points and b in points]


def level(segment):
    (_, y0), (_, y1) = segment
    return abs(y0 - y1) < 1e-6


def first_changed_column(one, two, area):
    """The leftmost x within `area` where two pictures differ in a few pixels of a column; None when alike."""
    a = w.grey_of(one).crop(area)
    b = w.grey_of(two).crop(area)
    diff = ImageChops.difference(a, b).load()
    width, height = a.size
    for x in range(width):
        if sum(1 for y in range(height) if diff[x, y] > 40) >= 3:
            return area[0] + x
    return None


def last_inked_column(path, area):
    """The rightmost x within `area` whose column holds ink (well off the area's first pixel); None when bare."""
    img = w.grey_of(path).crop(area)
    px = img.load()
    ground = px[0, 0]
    width, height = img.size
    for x in range(width - 1, -1, -1):
        if any(abs(px[x, y] - ground) > 40 for y in range(height)):
            return area[0] + x
    return None


def resting(program, wid, what, shot):
    """Left alone with the sketch open, ⌘ held alone and the pointer on the view cube, the window goes still: the
    badges show while ⌘ is held and go with it."""
    still, used = program.goes_still(seconds=10)
    w.check(still, f"{what}: the open sketch left alone goes still ({used} CPU-s over 3 s)")
    w.run(["xdotool", "keydown", "ctrl"])
    badges = w.shoot(program, what + " cmd held", unlike=shot)
    shown = w.differing(shot, badges) or 0
    w.check(shown > 100, f"{what}: holding ⌘ shows the key badges ({shown} pixels)")
    still, used = program.goes_still(seconds=10)
    w.check(still, f"{what}: the window with ⌘ held goes still ({used} CPU-s over 3 s)")
    w.run(["xdotool", "keyup", "ctrl"])
    gone = w.differing(shot, w.shoot(program, what + " cmd let go", unlike=badges)) or 0
    w.check(gone <= w.STILL, f"{what}: letting ⌘ go takes the badges away ({gone} pixels off)")
    move(CUBE)
    w.shoot(program, what + " on the cube", unlike=shot, area=w.CUBE_BLOCK, least=0, seconds=5)
    still, used = program.goes_still(seconds=10)
    w.check(still, f"{what}: the window with the pointer on the view cube goes still ({used} CPU-s over 3 s)")
    move(EMPTY)
    w.shoot(program, what + " off the cube")


def relate(how, name):
    """Horizontal on the two picked lines, run `how`: "key" (H), "undo" (H, then ⌘Z), "bar" or "menu"."""
    undo = how == "undo"
    what = "sketch relations " + how
    program = w.Program({})
    wid = program.window("Untitled", what)
    if not w.check(wid is not None, f"{what}: the window is mapped"):
        program.finish(what)
        return
    move(EMPTY)
    calm = w.shoot(program, what + " calm")
    key(wid, "s")
    armed = w.shoot(program, what + " armed", unlike=calm)
    key(wid, "s")
    sketching = w.shoot(program, what + " sketching", unlike=armed)
    key(wid, "l")
    shot = w.shoot(program, what + " line", unlike=sketching)
    for k, segment in enumerate(LINES):
        for end, at in enumerate(segment):
            move(at)
            time.sleep(0.3)
            w.run(["xdotool", "click", "1"])
            shot = w.shoot(program, f"{what} line {k} end {end}", unlike=shot if end else None)
        move(EMPTY)
        time.sleep(0.3)
        w.run(["xdotool", "click", "3"])
        shot = w.shoot(program, f"{what} line {k} ended", unlike=shot)
    key(wid, "Escape")
    shot = w.shoot(program, what + " line put down", unlike=shot)
    unpicked = shot
    move(middle(LINES[0]))
    shot = w.shoot(program, what + " first hovered", unlike=shot)
    w.run(["xdotool", "click", "1"])
    shot = w.shoot(program, what + " first picked", unlike=shot)
    move(middle(LINES[1]))
    shot = w.shoot(program, what + " second hovered", unlike=shot)
    w.run(["xdotool", "keydown", "shift", "click", "1", "keyup", "shift"])
    shot = w.shoot(program, what + " both picked", unlike=shot)
    move(EMPTY)
    # The pointer leaving a picked line redraws nothing: the picture at rest.
    shot = w.shoot(program, what + " pointer away")
    if how == "key":
        resting(program, wid, what, shot)
    if how == "bar":
        # The verbs stand right of the tiles (whose looks may change with the picks) and left of Keys.
        tiles = last_inked_column(unpicked, (VERB_ROW[0], VERB_ROW[1], KEYS_LEFT, VERB_ROW[3])) or 0
        cell = first_changed_column(unpicked, shot, (tiles + 1, VERB_ROW[1], KEYS_LEFT, VERB_ROW[3]))
        if not w.check(cell is not None, f"{what}: picking two lines puts verbs on the bar"):
            program.close(wid, what, keep=True)
            return
        move((cell + 12, (VERB_ROW[1] + VERB_ROW[3]) // 2))
        hovered = w.shoot(program, what + " bar verb hovered", unlike=shot, area=BAR, least=0, seconds=5)
        w.run(["xdotool", "click", "1"])
        related = w.shoot(program, what + " horizontal", unlike=hovered, area=w.CANVAS)
    elif how == "menu":
        # A right click on a picked line keeps both picks and opens the canvas menu with its top-left corner at
        # the pointer: Done, Cancel, a rule, then the picks' verbs, Horizontal first.
        at = middle(LINES[0])
        move(at)
        # The pointer over a picked line redraws nothing: the picture at rest.
        hovered = w.shoot(program, what + " menu line hovered")
        area = (at[0], at[1], at[0] + 200, at[1] + 120)
        w.run(["xdotool", "click", "3"])
        menu = w.shoot(program, what + " menu", unlike=hovered, area=area)
        shown = w.differing(hovered, menu, area) or 0
        if not w.check(shown > 300, f"{what}: a right click on a picked line opens the menu at the pointer ({shown} pixels)"):
            program.close(wid, what, keep=True)
            return
        row = (at[0] + 60, at[1] + MENU_PAD + 2 * MENU_ROW + MENU_RULE + MENU_ROW // 2)
        move(row)
        lit = w.shoot(program, what + " menu row hovered", unlike=menu, least=0, seconds=5)
        still, used = program.goes_still(seconds=10)
        w.check(still, f"{what}: the window with the pointer resting in the menu goes still ({used} CPU-s over 3 s)")
        w.run(["xdotool", "click", "1"])
        related = w.shoot(program, what + " horizontal", unlike=lit, area=w.CANVAS)
    else:
        key(wid, "h")
        related = w.shoot(program, what + " horizontal", unlike=shot, area=w.CANVAS)
    moved = w.differing(shot, related, w.CANVAS) or 0
    w.check(moved > 100, f"{what}: Horizontal redraws the lines ({moved} pixels changed)")
    if undo:
        key(wid, "ctrl+z")
        related = w.shoot(program, what + " undone", unlike=related, area=w.CANVAS)
    key(wid, "Return")
    w.shoot(program, what + " finished", unlike=related)
    fw.panel_chord(program, wid, "ctrl+shift+s", name)
    path = os.path.join(program.folder, "documents", name + ".part")
    w.check(bool(w.wait_for(lambda: os.path.exists(path), w.SETTLE_WAIT)), f"{what}: Save As writes {name}.part")
    w.check(bool(fw.title_starting(wid, name + " \u2014")), f"{what}: the tab follows the saved file ({w.title_of(wid)!r})")
    segments = saved_lines(path) if os.path.exists(path) else []
    w.check(len(segments) == 2, f"{what}: the saved sketch holds the two lines ({segments})")
    if undo:
        w.check(not any(level(s) for s in segments), f"{what}: one \u2318Z takes Horizontal off both lines ({segments})")
    else:
        w.check(len(segments) == 2 and all(level(s) for s in segments), f"{what}: Horizontal levels both lines ({segments})")
    program.close(wid, what, keep=bool(w.FAILURES))
    if w.FAILURES:
        print(f"note {what}: pictures kept in {program.folder}")


if __name__ == "__main__":
    with w.own_server():
        relate("key", "Level")
        relate("undo", "Undone")
        relate("bar", "FromBar")
        relate("menu", "FromMenu")
    w.verdict()
