"""The toolbar's Menus button and the in-window application menu under an X server of its own (Xvfb on a free
display it picks, 1440 × 900 × 24).

Usage: toolbar_window_test.py PROGRAM

The window starts from a session of one design file in a temporary documents folder. A click on the Menus
button opens the menu's title column; the pointer on "File" opens its items beside it; Rename… (found below the
File menu's second separator, the sixth row after it) puts the naming field in the toolbar with the title
selected; a typed name and Return rename the tab (the window title follows) and the file in the folder. A second
Rename… left with Escape keeps the name and the file. The application menu's first item, About OMBRIC, opens the
about sheet over a scrim; Escape closes it.
"""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_test as w  # noqa: E402

DESIGN = "PART 2\nNEXT 2\nF 1 datum\n"
TOOLBAR = (0, 0, 1440, 44)
MENUS = (36, 22)
# The title column under the Menus button: 4 below it, rows of 28 after 4 points; File is the second row.
COLUMN = (12, 40, 180, 400)
FILE_ROW = (60, 40 + 4 + 28 + 14)
# The open menu's items start 4 left of the column's right edge (12 + 160 + 8).
ITEMS_X = 12 + 168 - 4
# The application menu is the first title; its first item, About OMBRIC, beside it.
APP_ROW = (60, 40 + 4 + 14)
ABOUT_ROW = (ITEMS_X + 60, 40 + 4 + 14)
# Canvas below the about sheet and above the notices: the sheet's scrim darkens it.
SCRIM = (400, 300, 1000, 650)


def separators(img, top, bottom):
    """The heights of the item list's separator lines: pixels off the list's fill at its left inset, where only
    separators paint."""
    px = img.load()
    x = ITEMS_X + 11
    # The first row's fill.
    ground = px[x, top]
    rows = []
    for y in range(top, bottom):
        if sum(abs(a - b) for a, b in zip(px[x, y], ground)) > 12 and (not rows or y > rows[-1] + 2):
            rows.append(y)
    return rows


def kept_shot(path, name):
    """Copies a picture to TOOLBAR_SHOTS (a folder) when set, to look at after a failure."""
    if os.environ.get("TOOLBAR_SHOTS"):
        w.picture(path).save(os.path.join(os.environ["TOOLBAR_SHOTS"], name + ".png"))


def open_file_menu(program, what):
    """Opens the application menu on File; the picture with its items shown."""
    calm = w.shoot(program, f"{what} calm")
    w.run(["xdotool", "mousemove", str(MENUS[0]), str(MENUS[1])])
    time.sleep(0.3)
    w.run(["xdotool", "click", "1"])
    shown = w.shoot(program, f"{what} menu", unlike=calm, area=COLUMN)
    kept_shot(shown, f"{what} menu")
    w.check((w.differing(calm, shown, COLUMN) or 0) > 200, f"{what}: the Menus button opens the title column")
    w.run(["xdotool", "mousemove", str(FILE_ROW[0]), str(FILE_ROW[1])])
    # Opened again, the column may show File's items already.
    return w.shoot(program, f"{what} file", unlike=shown, area=(ITEMS_X, 0, ITEMS_X + 200, 900), seconds=10)


def choose_rename(program, what):
    """Clicks File ▸ Rename…; whether the naming field came up in the toolbar."""
    before = w.shoot(program, f"{what} toolbar before")
    items = open_file_menu(program, what)
    kept_shot(items, f"{what} file")
    img = w.picture(items)
    # File's items start beside its title, 28 below the column's top.
    lines = separators(img, 40 + 28 + 8, 880)
    if not w.check(len(lines) >= 2, f"{what}: the File menu shows its separators ({lines})"):
        return False
    # A separator row is 9 high with its line 4 below its top; Rename… is the sixth row after the second.
    y = lines[1] + 5 + 5 * 28 + 14
    w.run(["xdotool", "mousemove", str(ITEMS_X + 60), str(y)])
    time.sleep(0.3)
    w.run(["xdotool", "click", "1"])
    field = w.shoot(program, f"{what} field", unlike=before, area=(114, 0, 700, 44))
    changed = w.differing(before, field, (114, 0, 700, 44)) or 0
    return w.check(changed > 50, f"{what}: Rename… puts the naming field in the toolbar ({changed} pixels)")


def about_sheet(program, wid):
    """Menus ▸ OMBRIC ▸ About OMBRIC shows the about sheet; Escape closes it."""
    calm = w.shoot(program, "about calm")
    w.run(["xdotool", "mousemove", str(MENUS[0]), str(MENUS[1])])
    time.sleep(0.3)
    w.run(["xdotool", "click", "1"])
    shown = w.shoot(program, "about column", unlike=calm, area=COLUMN)
    w.run(["xdotool", "mousemove", str(APP_ROW[0]), str(APP_ROW[1])])
    items = w.shoot(program, "about items", unlike=shown, area=(ITEMS_X, 0, ITEMS_X + 200, 900))
    w.run(["xdotool", "mousemove", str(ABOUT_ROW[0]), str(ABOUT_ROW[1])])
    time.sleep(0.3)
    w.run(["xdotool", "click", "1"])
    w.run(["xdotool", "mousemove", "1300", "600"])
    sheet = w.shoot(program, "about sheet", unlike=items)
    kept_shot(sheet, "about sheet")
    opened = w.differing(calm, sheet, SCRIM) or 0
    w.check(opened > 100000, f"about: About OMBRIC opens the about sheet over a scrim ({opened} pixels darker)")
    w.run(["xdotool", "key", "--window", str(wid), "Escape"])
    closed = w.shoot(program, "about closed", unlike=sheet)
    left = w.differing(calm, closed, SCRIM) or 0
    w.check(left < 200, f"about: Escape closes the about sheet ({left} pixels still off)")


def toolbar_window():
    program = w.Program({})
    docs = os.path.join(program.folder, "documents")
    path = os.path.join(docs, "Widget.part")
    with open(path, "w") as f:
        f.write(DESIGN)
    with open(os.path.join(program.folder, "app", "session"), "w") as f:
        f.write(f"file\t{path}\nactive\t0\n")
    wid = program.window("Widget", "toolbar")
    if not w.check(wid is not None, "toolbar: the window is mapped with the design in front"):
        program.finish("toolbar")
        return
    if choose_rename(program, "rename"):
        # The whole title is selected: the typed name replaces it.
        time.sleep(0.5)
        w.run(["xdotool", "type", "--delay", "120", "Gadget"])
        time.sleep(0.5)
        w.run(["xdotool", "key", "Return"])
        title = w.wait_for(lambda: w.title_of(wid) if w.title_of(wid).startswith("Gadget") else "", w.SETTLE_WAIT)
        w.check(bool(title), f"toolbar: Return renames the tab ({w.title_of(wid)!r})")
        moved = w.wait_for(lambda: os.path.exists(os.path.join(docs, "Gadget.part")) and not os.path.exists(path), 20)
        w.check(moved, f"toolbar: the file is renamed in the folder ({sorted(os.listdir(docs))})")
    if choose_rename(program, "second rename"):
        time.sleep(0.5)
        w.run(["xdotool", "type", "--delay", "120", "Other"])
        time.sleep(0.5)
        w.run(["xdotool", "key", "Escape"])
        calm = w.shoot(program, "after escape")
        time.sleep(1.0)
        w.check(w.title_of(wid).startswith("Gadget"), f"toolbar: Escape keeps the name ({w.title_of(wid)!r})")
        w.check(os.path.exists(os.path.join(docs, "Gadget.part")) and not os.path.exists(os.path.join(docs, "Other.part")),
                f"toolbar: Escape leaves the file as it was ({sorted(os.listdir(docs))})")
        del calm
    about_sheet(program, wid)
    program.close(wid, "toolbar")


if __name__ == "__main__":
    with w.own_server():
        toolbar_window()
    w.verdict()
