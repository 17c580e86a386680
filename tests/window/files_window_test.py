"""The program's file panels and sheets under an X server of its own (Xvfb on a free display it picks itself, 1440 × 900 × 24).

Usage: files_window_test.py PROGRAM

With empty documents and application folders: ⌘O (Control+O) opens the in-window panel, a typed path opens the
design in a tab; ⇧⌘S, a typed name and Return write the design under the new name, and a second run opens that
file. With a recovery entry planted before the start, the design comes back edited; WM_DELETE_WINDOW shows the
quit sheet (the screen's picture of it against the golden tests/window/quit_sheet.png, within a tolerance; a new
one is accepted with scripts/accept-goldens.sh), and "Don't Save" (⌘⌫) ends the program with 0 within 5 s, leaving
no entry. SIGKILL instead leaves the entry, and the next start brings the design back again.

Sheet metal: a design of a 50 × 30 × 1.5 base flange with a 90° edge flange on a 30 mm edge, opened through the
panel and seen from the front, shows a part whose box on screen is taller than the base flange's alone.
"""
import os
import shutil
import signal
import sys
import time


sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_test as w  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
STORED_SHEET = os.path.join(HERE, "quit_sheet.png")
# The sheet's box over the canvas, with the shade around it.
SHEET_AREA = (600, 30, 1090, 250)
# A design of one datum feature.
DESIGN = "PART 2\nNEXT 2\nF 1 datum\n"
ENTRY_ID = "4d2-676f0000-1"
# A 50 × 30 × 1.5 base flange (thickness and bend radius 1.5, K-factor 0.44) from a sketch on the Top plane, and
# a 90° edge flange 10 long from its tangent on the top edge at x = 50.
SHEET = (
    "F 1 sketch placement=basis|0|0|0|1|0|0|0|1|0|0|0|1\n"
    "S 14\nSKETCH 1\nI 13\nP 1 0 0\nP 2 50 0\nP 4 50 0\nP 5 50 30\nP 7 50 30\nP 8 0 30\nP 10 0 30\nP 11 0 0\n"
    "L 3 1 2\nL 6 4 5\nL 9 7 8\nL 12 10 11\n"
    "F 2 base_flange reverse=no thickness=1.5 bend_radius=1.5 k_factor=0.44 sketch=1 region=3,6,9,12\n"
)
BASE_FLANGE = "PART 2\nNEXT 3\n" + SHEET + "U mm\n"
FLANGED = ("PART 2\nNEXT 4\n" + SHEET + "F 3 edge_flange relief=no measure=tangent angle=1.5707963267948966 length=10 "
           "inset=0 edge=2:16/2:2@50,15,1.5\nU mm\n")


def panel_chord(program, wid, chord, text):
    """The chord that opens a panel, then `text` typed in its field and Return, each step drawn and at rest
    before the next; the picture of the panel with the text typed, from before Return."""
    calm = w.shoot(program, "before " + chord)
    w.run(["xdotool", "key", "--window", str(wid), chord])
    # The panel's field has the keyboard with its text selected: typing replaces it.
    shown = w.shoot(program, "panel " + chord, unlike=calm)
    w.run(["xdotool", "key", "--window", str(wid), "ctrl+a"])
    w.run(["xdotool", "type", "--delay", "15", text])
    typed = w.shoot(program, "typed " + chord, unlike=shown)
    w.run(["xdotool", "key", "--window", str(wid), "Return"])
    return typed


def title_starting(wid, start, seconds=w.SETTLE_WAIT):
    return w.wait_for(lambda: w.title_of(wid) if w.title_of(wid).startswith(start) else "", seconds)


def open_in_panel(program, wid, path, title, what):
    panel_chord(program, wid, "ctrl+o", path)
    got = title_starting(wid, title + " \u2014")
    return w.check(bool(got), f"{what}: the open panel opens {os.path.basename(path)} ({w.title_of(wid)!r})")


def open_and_save_as():
    program = w.Program({})
    docs = os.path.join(program.folder, "documents")
    box = os.path.join(docs, "Box.part")
    with open(box, "w") as f:
        f.write(DESIGN)
    wid = program.window("Untitled", "panels")
    if not w.check(wid is not None, "panels: the window is mapped"):
        program.finish("panels")
        return None
    if not open_in_panel(program, wid, box, "Box", "panels"):
        program.close(wid, "panels")
        return None
    # Save As to a new name typed without its folder or extension: the panel's folder and ".part" complete it.
    panel_chord(program, wid, "ctrl+shift+s", "Lid")
    lid = os.path.join(docs, "Lid.part")
    w.check(bool(w.wait_for(lambda: os.path.exists(lid), w.SETTLE_WAIT)), "panels: Save As writes Lid.part")
    w.check(bool(title_starting(wid, "Lid \u2014")), f"panels: the tab follows the new file ({w.title_of(wid)!r})")
    kept = None
    if os.path.exists(lid):
        with open(lid) as f:
            kept = f.read()
        w.check(kept.startswith("PART 2\n") and "\nF 1 datum" in kept, "panels: Lid.part holds the design")
        w.check(open(box).read() == DESIGN, "panels: Box.part is left as it was")
    program.close(wid, "panels")
    return kept


def open_written(text):
    """The file Save As wrote reads back: a fresh start opens it through the panel."""
    program = w.Program({})
    lid = os.path.join(program.folder, "documents", "Lid.part")
    with open(lid, "w") as f:
        f.write(text)
    wid = program.window("Untitled", "read back")
    if not w.check(wid is not None, "read back: the window is mapped"):
        titles = [w.title_of(int(i)) for i in w.run(["xdotool", "search", "--name", "."]).split()]
        print(f"note read back: windows {titles}, exit {program.proc.poll()}")
        program.finish("read back")
        return
    open_in_panel(program, wid, lid, "Lid", "read back")
    program.close(wid, "read back")


def plant_entry(folder):
    entry = os.path.join(folder, "app", "Recovery", ENTRY_ID)
    os.makedirs(entry, exist_ok=True)
    with open(os.path.join(entry, "design.part"), "w") as f:
        f.write(DESIGN)
    with open(os.path.join(entry, "entry"), "w") as f:
        f.write(f"title\tBox\nuntitled\nsaved\t0\nat\t{int(time.time())}\n")
    return entry


def entries(folder):
    store = os.path.join(folder, "app", "Recovery")
    return sorted(os.listdir(store)) if os.path.isdir(store) else []


def start_recovered(folder, what):
    """The program over the folder, and its window once the recovered Box shows in it (none when it does not
    map: the program is finished then)."""
    program = w.Program({}, folder)
    wid = program.window("Box", what)
    if not w.check(wid is not None, f"{what}: the recovered design's window is mapped"):
        program.finish(what)
        return program, None
    w.check(bool(title_starting(wid, "Box \u2014 Edited")), f"{what}: Box comes back edited ({w.title_of(wid)!r})")
    return program, wid


def recovered_then_dont_save():
    folder = w.tempfile.mkdtemp(prefix="ombric-window-")
    plant_entry(folder)
    program, wid = start_recovered(folder, "quit sheet")
    if wid is None:
        return
    calm = w.shoot(program, "before quit")

    def answer_the_sheet():
        shot = w.shoot(program, "quit sheet", unlike=calm, area=SHEET_AREA)
        before = w.grey_of(calm).crop(SHEET_AREA)
        after = w.grey_of(shot).crop(SHEET_AREA)
        shown = w.differing_greys(before, after)
        w.check(shown > 5000, f"quit sheet: WM_DELETE_WINDOW brings up the sheet ({shown} pixels change)")
        # The sheet's text is antialiased: a pixel is out past 24 in a channel, and 1 % may be.
        same, note = w.matches_golden(w.picture(shot).crop(SHEET_AREA), STORED_SHEET, 24, 0.01)
        w.check(same, f"quit sheet: the sheet matches the stored picture ({note})")
        w.check(w.window_of("Box") == wid, "quit sheet: the window stays while the sheet asks")
        w.run(["xdotool", "key", "--window", str(wid), "ctrl+BackSpace"])

    program.close(wid, "quit sheet: Don't Save", keep=True, before_wait=answer_the_sheet)
    w.check(entries(folder) == [], f"quit sheet: Don't Save leaves no recovery entry ({entries(folder)})")
    shutil.rmtree(folder, ignore_errors=True)


def killed_keeps_the_entry():
    folder = w.tempfile.mkdtemp(prefix="ombric-window-")
    plant_entry(folder)
    program, wid = start_recovered(folder, "killed")
    if wid is None:
        return
    program.proc.send_signal(signal.SIGKILL)
    program.proc.wait(timeout=60)
    program.finish("killed", keep=True)
    # The entry brought back gave way to the running copy's own entry, which the kill leaves.
    left = entries(folder)
    w.check(len(left) == 1 and os.path.exists(os.path.join(folder, "app", "Recovery", left[0], "design.part")),
            f"killed: a recovery entry with the design is left ({left})")
    again, wid = start_recovered(folder, "killed, the next start")
    if wid is not None:
        again.proc.send_signal(signal.SIGKILL)
        again.proc.wait(timeout=60)
        again.finish("killed, the next start")


def opened_part_box(program, wid, path, title, what):
    """The part's box on screen, seen from the front (⇧1), once the design at `path`, opened through the panel,
    is built and drawn."""
    calm = w.shoot(program, what + " before")
    if not open_in_panel(program, wid, path, title, what):
        return None
    shown = w.wait_for(lambda: w.part_box(w.shoot(program, what + " shown", unlike=calm, area=w.CANVAS))[0],
                       w.START_WAIT)
    if shown is None:
        return None
    built = w.shoot(program, what + " built")
    w.run(["xdotool", "key", "--window", str(wid), "shift+1"])
    return w.part_box(w.shoot(program, what + " front", unlike=built, area=w.CANVAS))[0]


def sheet_flange():
    program = w.Program({})
    docs = os.path.join(program.folder, "documents")
    plate, flanged = os.path.join(docs, "Plate.part"), os.path.join(docs, "Flanged.part")
    with open(plate, "w") as f:
        f.write(BASE_FLANGE)
    with open(flanged, "w") as f:
        f.write(FLANGED)
    wid = program.window("Untitled", "sheet")
    if not w.check(wid is not None, "sheet: the window is mapped"):
        program.finish("sheet")
        return
    w.run(["xdotool", "mousemove", str(w.CANVAS[0] + 40), str(w.CANVAS[3] - 40)])
    flat = opened_part_box(program, wid, plate, "Plate", "sheet: the base flange")
    bent = opened_part_box(program, wid, flanged, "Flanged", "sheet: the flanged sheet")
    if w.check(flat is not None and bent is not None, f"sheet: both parts show ({flat}, {bent})"):
        # Seen from the front the base flange is a thin strip; the flange stands up from its edge.
        high = lambda b: b[3] - b[1]
        w.check(high(bent) > 2 * high(flat),
                f"sheet: the flanged part stands taller than the base flange alone ({high(bent)} against {high(flat)} pixels)")
    program.close(wid, "sheet")


if __name__ == "__main__":
    with w.own_server():
        sheet_flange()
        written = open_and_save_as()
        if written is not None:
            open_written(written)
        recovered_then_dont_save()
        killed_keeps_the_entry()
    w.verdict()
