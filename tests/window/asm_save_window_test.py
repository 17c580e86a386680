"""Saving an assembly in the running window, under an X server of its own (Xvfb on a free display it picks,
1440 × 900 × 24).

Usage: asm_save_window_test.py PROGRAM

The start card (⇧⌘N, Control+Shift+N) and ↓ ↓ ⏎ open the "Robot" example; ⌘S (Control+S) puts up its save sheet
over the canvas; ⏎ answers its last button, "Choose Folder…", which opens the folder panel; an empty folder typed
there and ⏎ write Robot.asm and the designs it was built with into that folder: the file reads "ASSEMBLY 4" first
and names each design written beside it. WM_DELETE_WINDOW then quits with no sheet.
"""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_test as w  # noqa: E402


def key(wid, name):
    w.run(["xdotool", "key", "--window", str(wid), name])


def title_starting(wid, text, seconds):
    return w.wait_for(lambda: w.title_of(wid) if w.title_of(wid).startswith(text) else "", seconds)


def written(folder):
    """Robot.asm's text and the design files beside it, once the file is there."""
    path = os.path.join(folder, "Robot.asm")
    if not os.path.exists(path):
        return None
    with open(path) as f:
        text = f.read()
    designs = sorted(name for name in os.listdir(folder) if name.endswith(".part"))
    return text, designs


def main():
    program = w.Program({})
    folder = os.path.join(program.folder, "saved robot")
    os.makedirs(folder)
    wid = program.window("Untitled", "asm save")
    if not w.check(wid is not None, "asm save: the window is mapped"):
        program.finish("asm save")
        return
    key(wid, "ctrl+shift+n")
    time.sleep(1.0)
    w.keys_answered(program, wid, ("Down", "Down", "Return"), "asm save examples")
    if not w.check(bool(title_starting(wid, "Robot", 30)), f"asm save: the start card opens Robot ({w.title_of(wid)!r})"):
        program.close(wid, "asm save")
        return
    # The example lands in the background before it can be saved.
    time.sleep(3.0)
    calm = w.shoot(program, "asm save calm")
    key(wid, "ctrl+s")
    sheet = w.shoot(program, "asm save sheet", unlike=calm)
    w.check((w.differing(calm, sheet) or 0) > w.STILL, "asm save: \u2318S puts up the example's save sheet")
    key(wid, "Return")
    panel = w.shoot(program, "asm save panel", unlike=sheet)
    w.check((w.differing(sheet, panel) or 0) > w.STILL, "asm save: \u23ce (Choose Folder\u2026) opens the folder panel")
    key(wid, "ctrl+a")
    w.run(["xdotool", "type", "--delay", "15", folder + "/"])
    w.shoot(program, "asm save typed", unlike=panel)
    key(wid, "Return")
    got = w.wait_for(lambda: written(folder), 30)
    if w.check(got is not None, f"asm save: Robot.asm is written into the folder ({os.listdir(folder)})"):
        text, designs = got
        w.check(text.startswith("ASSEMBLY 4\n"), f"asm save: Robot.asm reads as an assembly ({text[:40]!r})")
        w.check(len(designs) > 0, f"asm save: its designs are written beside it ({designs})")
        for design in designs:
            w.check(design in text, f"asm save: Robot.asm names {design}")
    program.close(wid, "asm save")


if __name__ == "__main__":
    with w.own_server():
        main()
    w.verdict()
