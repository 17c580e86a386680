"""The in-window menus' file and edit commands under an X server of its own (Xvfb on a free display it picks,
1440 × 900 × 24).

Usage: menu_clicks_window_test.py PROGRAM

The window starts from a session of one design with a solid, saved in a project folder (a folder holding
".git"). ⌃` opens the terminal on the design's session, `echo hi` runs in its shell, and Menus ▸ Edit ▸ Select
All then Menus ▸ Edit ▸ Copy, clicked with the pointer while the terminal has the keyboard, put the screen's text
on the X clipboard (read back with python3-xlib). Each first click on the Menus button draws the column.
"""
import os
import sys
import time

from Xlib import X, display

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_test as w  # noqa: E402

DESIGN = (
    "PART 2\nNEXT 3\n"
    "F 1 sketch placement=basis|0|0|0|1|0|0|0|1|0|0|0|1\n"
    "S 14\nSKETCH 1\nI 13\nP 1 0 0\nP 2 50 0\nP 4 50 0\nP 5 50 30\nP 7 50 30\nP 8 0 30\nP 10 0 30\nP 11 0 0\n"
    "L 3 1 2\nL 6 4 5\nL 9 7 8\nL 12 10 11\n"
    "F 2 extrude reverse=no direction2=no draft=no twisted=no shape=solid forward=blind mode=new "
    "distance=10 sketch=1 regions=3,6,9,12\nU mm\n"
)
MENUS = (36, 22)
# The title column under the Menus button: rows of 28 from 4 below its top at 40; Edit is the third title.
COLUMN = (12, 40, 180, 400)
EDIT_ROW = (60, 40 + 4 + 2 * 28 + 14)
# An open menu's items start 4 left of the column's right edge (12 + 160 + 8), level with its title.
ITEMS_X = 12 + 168 - 4
# Edit: Undo, Redo, a separator (9 high), Cut, Copy, Paste, Delete, Select All.
EDIT_TOP = 40 + 2 * 28 + 4
COPY_ROW = (ITEMS_X + 60, EDIT_TOP + 2 * 28 + 9 + 28 + 14)
SELECT_ALL_ROW = (ITEMS_X + 60, EDIT_TOP + 2 * 28 + 9 + 4 * 28 + 14)


def click(at):
    w.run(["xdotool", "mousemove", str(at[0]), str(at[1])])
    time.sleep(0.3)
    w.run(["xdotool", "click", "1"])


def open_menu(program, row, what):
    """Opens the window's menus on the title at `row`; the picture with its items shown. The first click on
    the Menus button draws the column."""
    calm = w.shoot(program, f"{what} calm")
    click(MENUS)
    shown = w.shoot(program, f"{what} column", unlike=calm, area=COLUMN)
    drawn = w.differing(calm, shown, COLUMN) or 0
    w.check(drawn > 200, f"menus: the first click on Menus draws the column ({what}: {drawn} pixels changed)")
    w.run(["xdotool", "mousemove", str(row[0]), str(row[1])])
    # Opened again, the column may show the same title's items already.
    return w.shoot(program, f"{what} items", unlike=shown, area=(ITEMS_X, 0, ITEMS_X + 200, 900), seconds=10)


def clipboard_text(seconds):
    """The X clipboard's text as its owner gives it, or None."""
    d = display.Display()
    try:
        win = d.screen().root.create_window(0, 0, 1, 1, 0, X.CopyFromParent)
        clip, utf8, prop = d.intern_atom("CLIPBOARD"), d.intern_atom("UTF8_STRING"), d.intern_atom("OMBRIC_TEST")
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            if d.get_selection_owner(clip) == X.NONE:
                time.sleep(0.2)
                continue
            win.convert_selection(clip, utf8, prop, X.CurrentTime)
            d.flush()
            asked = time.monotonic()
            while time.monotonic() - asked < 5:
                if d.pending_events():
                    e = d.next_event()
                    if e.type == X.SelectionNotify:
                        if e.property == X.NONE:
                            break
                        got = win.get_full_property(prop, X.AnyPropertyType)
                        return got.value.decode("utf-8", "replace") if got else None
                else:
                    time.sleep(0.05)
        return None
    finally:
        d.close()


def terminal_copy(program, wid):
    socket = os.path.join(program.folder, "app", "agent", f"{program.proc.pid}.sock")
    w.wait_for(lambda: os.path.exists(socket), 60)
    w.run(["xdotool", "key", "--window", str(wid), "super+grave"])
    time.sleep(3)
    before = w.shoot(program, "dock before")
    w.run(["xdotool", "type", "--window", str(wid), "--delay", "30", "echo hi"])
    w.run(["xdotool", "key", "--window", str(wid), "Return"])
    w.shoot(program, "dock after", unlike=before)
    time.sleep(1)
    open_menu(program, EDIT_ROW, "select all")
    click(SELECT_ALL_ROW)
    time.sleep(1)
    open_menu(program, EDIT_ROW, "copy")
    click(COPY_ROW)
    seen = []

    def copied():
        t = clipboard_text(5)
        seen.append(t)
        return t if t and "echo hi" in t else None

    text = w.wait_for(copied, 30)
    w.check(text is not None and "\nhi" in text,
            f"menus: Select All and Copy put the terminal's text on the clipboard ({(text or seen[-1] or '')[:200]!r})")


def main():
    with w.own_server():
        program = w.Program({"SHELL": "/bin/sh"})
        project = os.path.join(program.folder, "documents", "project")
        os.makedirs(os.path.join(project, ".git"))
        plate = os.path.join(project, "Plate.part")
        with open(plate, "w") as f:
            f.write(DESIGN)
        with open(os.path.join(program.folder, "app", "session"), "w") as f:
            f.write(f"file\t{plate}\nactive\t0\n")
        wid = program.window("Plate", "menus")
        if not w.check(wid is not None, "menus: the window maps with the design in front"):
            program.finish("menus")
            return
        terminal_copy(program, wid)
        program.close(wid, "menus")


if __name__ == "__main__":
    main()
    w.verdict()
