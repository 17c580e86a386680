"""Assembly tabs in the running window, under an X server of its own (Xvfb on a free display it picks,
1440 × 900 × 24).

Usage: asm_window_test.py PROGRAM

With Gearbox.asm (placing Bracket.part beside it) and Bracket.part in the documents folder: ⌥⌘N (Control+Alt+N)
opens a new assembly in a tab titled "Assembly" with its name field open (Escape leaves it); ⌘O (Control+O), the
assembly's path and Return open Gearbox in a tab of its own ("Gearbox — …"); WM_DELETE_WINDOW then quits with
no sheet, neither assembly being edited.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_test as w  # noqa: E402

DESIGN = "PART 2\nNEXT 2\nF 1 datum\n"
# One fixed instance of Bracket.part at the origin.
GEARBOX = "ASSEMBLY 4\nID a1\nNEXT 20\nNAMES 2\nC 1 part 1 0 0 0 0 0 0 1 1 0 0 Bracket - Bracket.part\n"


def title_starting(wid, start, seconds=w.SETTLE_WAIT):
    return w.wait_for(lambda: w.title_of(wid) if w.title_of(wid).startswith(start) else "", seconds)


def asm_window():
    program = w.Program({})
    docs = os.path.join(program.folder, "documents")
    with open(os.path.join(docs, "Bracket.part"), "w") as f:
        f.write(DESIGN)
    gearbox = os.path.join(docs, "Gearbox.asm")
    with open(gearbox, "w") as f:
        f.write(GEARBOX)
    wid = program.window("Untitled", "asm")
    if not w.check(wid is not None, "asm: the window is mapped"):
        program.finish("asm")
        return
    calm = w.shoot(program, "asm calm")
    w.run(["xdotool", "key", "--window", str(wid), "ctrl+alt+n"])
    got = title_starting(wid, "Assembly \u2014")
    w.check(bool(got), f"asm: \u2325\u2318N opens a new assembly in front ({w.title_of(wid)!r})")
    w.shoot(program, "asm new", unlike=calm)
    w.run(["xdotool", "key", "--window", str(wid), "Escape"])
    calm = w.shoot(program, "asm named")

    w.run(["xdotool", "key", "--window", str(wid), "ctrl+o"])
    shown = w.shoot(program, "asm panel", unlike=calm)
    w.run(["xdotool", "key", "--window", str(wid), "ctrl+a"])
    w.run(["xdotool", "type", "--delay", "15", gearbox])
    w.shoot(program, "asm typed", unlike=shown)
    w.run(["xdotool", "key", "--window", str(wid), "Return"])
    got = title_starting(wid, "Gearbox \u2014")
    w.check(bool(got), f"asm: \u2318O opens Gearbox.asm in a tab of its own ({w.title_of(wid)!r})")
    # The assembly lands in the background; the window stays responsive and quits without asking.
    w.shoot(program, "asm opened", unlike=shown)
    program.close(wid, "asm")


if __name__ == "__main__":
    with w.own_server():
        asm_window()
    w.verdict()
