"""The start page in the window under an X server of its own (Xvfb on a free display it picks, 1440 × 900 × 24).

Usage: start_window_test.py PROGRAM

Over the first launch's untitled part design, ⇧⌘N (Control+Shift+N) brings the start card back: a white card at
(273, 358)-(613, 808) over the canvas. ↓ ↓ ⏎ open the third example, "Robot"; on the card brought back over it,
"New Design" puts the untitled design in front again and hides the card. The Keys dropdown's pop-up chooses
"Letters + F1–F10", which the preference file records. At 1100 points wide the navigator is a rail.
"""
import os
import sys
import time


sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_test as w  # noqa: E402

CARD = (273, 358, 613, 808)
WHITE = (255, 255, 255)


def white(px, x, y):
    return w.near(px[x, y], WHITE, tol=3)


def card_shows(path):
    """Whether the card's white lies inside its corners and not just outside them."""
    px = w.picture(path).load()
    x0, y0, x1, y1 = CARD
    mid_x, mid_y = (x0 + x1) // 2, (y0 + y1) // 2
    inside = all(white(px, x, y) for x, y in ((x0 + 3, mid_y), (x1 - 3, mid_y), (mid_x - 60, y0 + 3), (mid_x - 60, y1 - 3)))
    outside = not any(white(px, x, y) for x, y in ((x0 - 4, mid_y), (x1 + 4, mid_y), (mid_x - 60, y0 - 4),
                                                    (mid_x - 60, y1 + 4)))
    return inside and outside


def title_starting(wid, text, seconds):
    return w.wait_for(lambda: w.title_of(wid) if w.title_of(wid).startswith(text) else "", seconds)


def key(wid, name):
    w.run(["xdotool", "key", "--window", str(wid), name])


def click(x, y):
    w.run(["xdotool", "mousemove", str(x), str(y)])
    time.sleep(0.3)
    w.run(["xdotool", "mousedown", "1"])
    time.sleep(0.2)
    w.run(["xdotool", "mouseup", "1"])


def bring_back(program, wid, what):
    key(wid, "ctrl+shift+n")
    shot = None
    end = time.monotonic() + w.SETTLE_WAIT
    while time.monotonic() < end:
        shot = w.shoot(program, what)
        if card_shows(shot):
            return shot
    return shot


def dot_of_choices(path):
    """The x of the "·" between the two dropdowns on the choices line (centred 22 above the card's bottom): the
    narrow run of ink with the widest gaps on both sides."""
    px = w.picture(path).load()
    y0, y1 = CARD[3] - 30, CARD[3] - 14
    inked = [any(not white(px, x, y) for y in range(y0, y1)) for x in range(CARD[0] + 10, CARD[2] - 10)]
    runs, x = [], 0
    while x < len(inked):
        if inked[x]:
            start = x
            while x < len(inked) and inked[x]:
                x += 1
            runs.append((start, x))
        else:
            x += 1
    best, gaps = None, 0
    for i in range(1, len(runs) - 1):
        a, b = runs[i]
        if b - a > 5:
            continue
        around = min(a - runs[i - 1][1], runs[i + 1][0] - b)
        if around > gaps:
            best, gaps = CARD[0] + 10 + (a + b) // 2, around
    return best if gaps >= 10 else None


def popup_top(path, x):
    """The top of the pop-up's white, read up the column from its bottom (34 above the card's)."""
    px = w.picture(path).load()
    y = CARD[3] - 34 - 4
    while y > 80 and white(px, x, y):
        y -= 1
    return y + 1


def main():
    program = w.Program({})
    wid = program.window("Untitled", "start")
    if not w.check(wid is not None, "start: the window is mapped"):
        program.finish("start")
        return
    shot = bring_back(program, wid, "start card")
    w.check(card_shows(shot), f"start: ctrl+shift+n shows the card at {CARD}")
    w.keys_answered(program, wid, ("Down", "Down", "Return"), "start examples")
    w.check(bool(title_starting(wid, "Robot", 30)), f"start: Down Down Return open Robot ({w.title_of(wid)!r})")
    shot = bring_back(program, wid, "start card over Robot")
    w.check(card_shows(shot), "start: the card comes back over the Robot")
    # "New Design" is the first button, its line centred 58 below the card's top.
    click(CARD[0] + 40, CARD[1] + 58)
    w.check(bool(title_starting(wid, "Untitled", 30)), f"start: New Design fronts Untitled ({w.title_of(wid)!r})")
    w.run(["xdotool", "mousemove", "900", "300"])
    gone = w.shoot(program, "start card gone", unlike=shot, area=CARD)
    w.check(not card_shows(gone), "start: New Design hides the card")
    # The Keys dropdown, right of the "·", then its second option.
    shot = bring_back(program, wid, "start card for keys")
    dot = dot_of_choices(shot)
    if w.check(dot is not None, "start: the choices line shows its two dropdowns"):
        click(dot + 30, CARD[3] - 22)
        w.run(["xdotool", "mousemove", "900", "300"])
        opened = w.shoot(program, "keys pop-up", unlike=shot)
        # Right of the options' hover fills and of every text, inside the pop-up's right edge.
        top = popup_top(opened, CARD[2] + 107)
        w.check(top < CARD[3] - 120, f"start: the keys pop-up opens (its top at {top})")
        # Option 0 from top + 32, one or two lines high; option 1 covers top + 102 either way.
        click(CARD[2] + 20, top + 102)
        prefs = os.path.join(program.folder, "app", "prefs")
        written = w.wait_for(lambda: os.path.exists(prefs) and "keys=FKeys" in open(prefs).read(), 20)
        w.check(bool(written), "start: choosing Letters + F1–F10 writes keys=FKeys to the preference file")
    # Narrower than 1200 points: a rail of 48, the canvas from 49.
    w.run(["xdotool", "windowsize", str(wid), "1100", "900"])
    narrow = w.shoot(program, "narrow")
    img = w.picture(narrow)
    px = img.load()
    w.check(img.size[0] >= 1100, f"start: the screen picture ({img.size})")
    rail = px[20, 500]
    beside = px[150, 500]
    w.check(w.near(rail, (0xEC, 0xEC, 0xEF), tol=3) and not w.near(beside, (0xEC, 0xEC, 0xEF), tol=3),
            f"start: at 1100 points the navigator is a rail ({rail} on the rail, {beside} right of it)")
    program.close(wid, "start", keep=bool(w.FAILURES))
    if w.FAILURES:
        print(f"note start: pictures kept in {program.folder}")


if __name__ == "__main__":
    with w.own_server():
        main()
    w.verdict()
