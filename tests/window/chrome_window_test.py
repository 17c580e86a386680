"""The window chrome under an X server of its own (Xvfb on a free display it picks, 1440 × 900 × 24).

Usage: chrome_window_test.py PROGRAM

Checks that the view row's Fit button shows a drawn icon (ink in the middle of its box, where an outlined
stand-in left the row's fill), that the chrome is the light palette's #F5F5F7 when nothing answers for the
system's appearance, and that "theme=Dark" in the preferences draws the chrome in #1C1C1F. ⌘, (Control+comma)
shows the settings card; a click on its "Dark" option, then esc, draws the chrome in #1C1C1F and leaves
"theme=Dark" in the preferences file.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_test as w  # noqa: E402

# Nothing here answers for the desktop's appearance.
os.environ.pop("DBUS_SESSION_BUS_ADDRESS", None)
SERVER, os.environ["DISPLAY"] = w.start_server()

# The view row over a 1183-point canvas: right edge 12 in, top 140 below the canvas top, 28-point buttons.
ROW_RIGHT, ROW_TOP = w.CANVAS[2] - 12, w.CANVAS[1] + 140


def fit_box(buttons):
    x0 = ROW_RIGHT - (28 * buttons + 5) + 2
    mid = ROW_TOP + 14
    return x0, mid - 12, x0 + 28, mid + 12


def fit_has_ink(path):
    img = w.picture(path)
    px = img.load()
    found = []
    for buttons in (5, 4):
        x0, y0, x1, y1 = fit_box(buttons)
        cx, cy = (x0 + x1) // 2, (y0 + y1) // 2
        fill = px[x0 + 3, cy]
        middle = [px[cx + dx, cy + dy] for dx in (-1, 0, 1) for dy in (-1, 0, 1)]
        inked = sum(1 for p in middle if sum(abs(a - b) for a, b in zip(p, fill)) > 90)
        found.append((buttons, inked, fill))
        if inked >= 7:
            return True, found
    return False, found


def chrome_window(what, prefs, expected):
    """The window over fresh folders with `prefs` as its preferences text: the chrome pixels at the given
    places in their colours, and the Fit button's ink."""
    import tempfile
    folder = tempfile.mkdtemp(prefix="ombric-chrome-")
    os.makedirs(os.path.join(folder, "app"), exist_ok=True)
    if prefs:
        with open(os.path.join(folder, "app", "prefs"), "w") as f:
            f.write(prefs)
    program = w.Program({}, folder)
    wid = program.window("Untitled", what)
    if not w.check(wid is not None, f"{what}: the window is mapped"):
        program.finish(what)
        return
    # The first frames may come late on a loaded machine: the picture at rest once the top bar is painted in
    # either palette's chrome, or the last one after a while.
    chromes = ((0xF5, 0xF5, 0xF7), (0x1C, 0x1C, 0x1F))
    shot = w.wait_for(lambda: (lambda p: p if any(w.near(w.picture(p).getpixel(w.TOP_BAR_BARE), c)
                                                  for c in chromes) else None)(w.shoot(program, what)),
                      w.SETTLE_WAIT) or w.shoot(program, what)
    px = w.picture(shot).load()
    for (x, y), rgb, place in expected:
        w.check(w.near(px[x, y], rgb), f"{what}: {place} #{bytes(rgb).hex().upper()} ({px[x, y]})")
    ok, found = fit_has_ink(shot)
    w.check(ok, f"{what}: the Fit button has ink inside its box ({found})")
    program.close(wid, what)


def settings_window():
    """⌘, then the Theme row's "Dark": the next picture's chrome is dark and the prefs file says so."""
    import tempfile
    what = "settings"
    folder = tempfile.mkdtemp(prefix="ombric-settings-")
    os.makedirs(os.path.join(folder, "app"), exist_ok=True)
    program = w.Program({}, folder)
    wid = program.window("Untitled", what)
    if not w.check(wid is not None, f"{what}: the window is mapped"):
        program.finish(what)
        return
    calm = w.wait_for(lambda: (lambda p: p if w.near(w.picture(p).getpixel(w.TOP_BAR_BARE),
                                                     (0xF5, 0xF5, 0xF7)) else None)(w.shoot(program, what)),
                      w.SETTLE_WAIT) or w.shoot(program, what)
    w.run(["xdotool", "key", "--window", str(wid), "ctrl+comma"])
    card = w.shoot(program, what + " card", unlike=calm)
    # The card: 600 wide and centred, its first row 52 + 73 + 22 below the top, the options from 160 in; "Dark"
    # is the third segment.
    px = w.picture(card).load()
    w.check(w.near(px[720, 60], (0xFF, 0xFF, 0xFF), tol=12), f"{what}: the card is up ({px[720, 60]})")
    w.run(["xdotool", "mousemove", "780", "161"])
    w.shoot(program, what + " hover")
    w.run(["xdotool", "click", "1"])
    dark = w.shoot(program, what + " dark", unlike=card)
    w.run(["xdotool", "key", "--window", str(wid), "Escape"])
    shot = w.wait_for(lambda: (lambda p: p if w.near(w.picture(p).getpixel(w.TOP_BAR_BARE),
                                                     (0x1C, 0x1C, 0x1F)) else None)(w.shoot(program, what, unlike=dark)),
                      w.SETTLE_WAIT) or w.shoot(program, what)
    px = w.picture(shot).load()
    w.check(w.near(px[w.TOP_BAR_BARE], (0x1C, 0x1C, 0x1F)), f"{what}: the chrome is #1C1C1F after Dark ({px[w.TOP_BAR_BARE]})")
    prefs_path = os.path.join(folder, "app", "prefs")
    prefs = open(prefs_path).read() if os.path.exists(prefs_path) else ""
    w.check("theme=Dark" in prefs.splitlines(), f"{what}: prefs holds theme=Dark ({prefs!r})")
    program.close(wid, what)


if __name__ == "__main__":
    try:
        # No appearance answers here: System reads as light.
        chrome_window("light", "", [(w.TOP_BAR_BARE, (0xF5, 0xF5, 0xF7), "chrome"), ((128, 450), (0xEC, 0xEC, 0xEF), "navigator")])
        chrome_window("dark", "theme=Dark\n",
                      [(w.TOP_BAR_BARE, (0x1C, 0x1C, 0x1F), "chrome"), ((128, 450), (0x22, 0x22, 0x26), "navigator")])
        settings_window()
    finally:
        w.stop(SERVER)
    w.verdict()
