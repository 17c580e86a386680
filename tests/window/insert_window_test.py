"""The Insert command in the running window, under an X server of its own (Xvfb on a free display it picks,
1440 × 900 × 24).

Usage: insert_window_test.py PROGRAM

With Bracket.part (a 50 × 30 × 10 block) in the documents folder: ⌥⌘N (Control+Alt+N) opens a new assembly;
I shows the Insert popover over the operation bar (seen in a screenshot) and Escape closes it; ⇧⌘I
(Shift+Control+I), Bracket.part's path in the in-window panel and Return place Bracket at the origin, fixed; Return
(Done) leaves the title "Assembly — Edited", and ⌘Z (Control+Z) takes the insert back. A second run inserts
Bracket again, and ⌘W brings up the close sheet, whose ⌘⌫ (Don't Save) closes the tab and writes nothing. A third
inserts Bracket.step the same way: its import sheet takes one more Return (Confirm) before the box is placed.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_test as w  # noqa: E402
import form_window_test as forms  # noqa: E402
import step_box  # noqa: E402

# The popover: 520 × 440, 8 above the operation bar, 128 right of its left edge.
POPOVER = (w.CANVAS[0] + 128, w.CANVAS[3] - 448, w.CANVAS[0] + 648, w.CANVAS[3] - 8)


def title_starting(wid, start, seconds=w.SETTLE_WAIT):
    return w.wait_for(lambda: w.title_of(wid) if w.title_of(wid).startswith(start) else "", seconds)


def key(wid, *keys):
    w.run(["xdotool", "key", "--window", str(wid), *keys])


def main():
    program = w.Program({})
    path = os.path.join(program.folder, "documents", "Bracket.part")
    with open(path, "w") as f:
        f.write(forms.BODY)
    wid = program.window("Untitled", "insert")
    if not w.check(wid is not None, "insert: the window is mapped"):
        program.finish("insert")
        return
    w.run(["xdotool", "mousemove", str(w.CANVAS[0] + 40), str(w.CANVAS[1] + 40)])
    key(wid, "ctrl+alt+n")
    got = title_starting(wid, "Assembly \u2014")
    w.check(bool(got), f"insert: \u2325\u2318N opens a new assembly ({w.title_of(wid)!r})")
    key(wid, "Escape")
    calm = w.shoot(program, "insert calm")

    key(wid, "i")
    shown = w.shoot(program, "insert popover", unlike=calm, area=POPOVER, least=500)
    # The card is white over the light canvas: its words and edges are what moves by more than the noise.
    off = w.differing(calm, shown, POPOVER) or 0
    w.check(off > 500, f"insert: I shows the popover over the bar ({off} pixels changed)")
    key(wid, "Escape")
    closed = w.shoot(program, "insert closed", unlike=shown, area=POPOVER)
    back = w.differing(calm, closed, POPOVER)
    w.check(back is not None and back <= 2 * w.STILL, f"insert: Escape closes the popover ({back} pixels off)")

    key(wid, "shift+ctrl+i")
    panel = w.shoot(program, "insert panel", unlike=closed)
    key(wid, "ctrl+a")
    w.run(["xdotool", "type", "--delay", "15", path])
    typed = w.shoot(program, "insert typed", unlike=panel)
    key(wid, "Return")
    placed = w.shoot(program, "insert placed", unlike=typed)
    off = w.differing(calm, placed, w.CANVAS) or 0
    w.check(off > 2000, f"insert: Bracket shows in the view ({off} pixels changed)")
    key(wid, "Return")
    got = title_starting(wid, "Assembly \u2014 Edited", 20)
    w.check(bool(got), f"insert: Done leaves the assembly edited ({w.title_of(wid)!r})")
    key(wid, "ctrl+z")
    undone = w.wait_for(lambda: w.title_of(wid) if not w.title_of(wid).startswith("Assembly \u2014 Edited") else "", 20)
    w.check(bool(undone), f"insert: \u2318Z takes the insert back ({w.title_of(wid)!r})")
    program.close(wid, "insert", keep=bool(w.FAILURES))
    if w.FAILURES:
        print(f"note insert: pictures kept in {program.folder}")


def close_without_saving():
    """An edited assembly closed with ⌘W asks first; ⌘⌫ (Don't Save) closes its tab and writes nothing."""
    program = w.Program({})
    path = os.path.join(program.folder, "documents", "Bracket.part")
    with open(path, "w") as f:
        f.write(forms.BODY)
    wid = program.window("Untitled", "insert close")
    if not w.check(wid is not None, "insert close: the window is mapped"):
        program.finish("insert close")
        return
    w.run(["xdotool", "mousemove", str(w.CANVAS[0] + 40), str(w.CANVAS[1] + 40)])
    key(wid, "ctrl+alt+n")
    title_starting(wid, "Assembly \u2014")
    key(wid, "Escape")
    key(wid, "shift+ctrl+i")
    panel = w.shoot(program, "insert close panel")
    key(wid, "ctrl+a")
    w.run(["xdotool", "type", "--delay", "15", path])
    typed = w.shoot(program, "insert close typed", unlike=panel)
    key(wid, "Return")
    # Done only once the panel has gone and the part is placed: a Return the panel still takes is lost.
    w.shoot(program, "insert close placed", unlike=typed)
    key(wid, "Return")
    got = title_starting(wid, "Assembly \u2014 Edited", 20)
    w.check(bool(got), f"insert close: the inserted design leaves the assembly edited ({w.title_of(wid)!r})")
    edited = w.shoot(program, "insert close edited")
    key(wid, "ctrl+w")
    sheet = w.shoot(program, "insert close sheet", unlike=edited, least=2000)
    shown = w.differing(edited, sheet) or 0
    w.check(shown > 2000, f"insert close: \u2318W brings up the close sheet ({shown} pixels changed)")
    key(wid, "ctrl+BackSpace")
    gone = w.wait_for(lambda: w.title_of(wid) if not w.title_of(wid).startswith("Assembly") else "", 20)
    w.check(bool(gone), f"insert close: Don't Save closes the assembly's tab ({w.title_of(wid)!r})")
    written = [n for n in os.listdir(os.path.join(program.folder, "documents")) if n.endswith(".asm")]
    w.check(written == [], f"insert close: nothing is written ({written})")
    program.close(wid, "insert close", keep=bool(w.FAILURES))
    if w.FAILURES:
        print(f"note insert close: pictures kept in {program.folder}")


def from_step():
    """A STEP file into a new assembly: the panel's Return brings up the import sheet, whose Return (Confirm)
    places the box at the origin, fixed; Done leaves the assembly edited and ⌘Z takes it back."""
    what = "insert step"
    program = w.Program({})
    path = os.path.join(program.folder, "documents", "Bracket.step")
    with open(path, "w") as f:
        f.write(step_box.box_step("Bracket", 50, 30, 10))
    wid = program.window("Untitled", what)
    if not w.check(wid is not None, f"{what}: the window is mapped"):
        program.finish(what)
        return
    w.run(["xdotool", "mousemove", str(w.CANVAS[0] + 40), str(w.CANVAS[1] + 40)])
    key(wid, "ctrl+alt+n")
    title_starting(wid, "Assembly \u2014")
    calm = w.shoot(program, what + " calm")
    key(wid, "shift+ctrl+i")
    panel = w.shoot(program, what + " panel", unlike=calm)
    key(wid, "ctrl+a")
    w.run(["xdotool", "type", "--delay", "15", path])
    typed = w.shoot(program, what + " typed", unlike=panel)
    key(wid, "Return")
    sheet = w.shoot(program, what + " sheet", unlike=typed, least=20000)
    shown = w.differing(typed, sheet) or 0
    w.check(shown > 20000, f"{what}: the panel's Return brings up the import sheet ({shown} pixels changed)")
    key(wid, "Return")
    placed = w.shoot(program, what + " placed", unlike=sheet, area=w.CANVAS)
    off = w.differing(calm, placed, w.CANVAS) or 0
    w.check(off > 2000, f"{what}: Confirm places the box in the view ({off} pixels changed)")
    key(wid, "Return")
    got = title_starting(wid, "Assembly \u2014 Edited", 20)
    w.check(bool(got), f"{what}: Done leaves the assembly edited ({w.title_of(wid)!r})")
    key(wid, "ctrl+z")
    undone = w.wait_for(lambda: w.title_of(wid) if not w.title_of(wid).startswith("Assembly \u2014 Edited") else "", 20)
    w.check(bool(undone), f"{what}: \u2318Z takes the insert back ({w.title_of(wid)!r})")
    program.close(wid, what, keep=bool(w.FAILURES))
    if w.FAILURES:
        print(f"note {what}: pictures kept in {program.folder}")


if __name__ == "__main__":
    with w.own_server():
        main()
        close_without_saving()
        from_step()
    w.verdict()
