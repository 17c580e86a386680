"""The bill of materials sheet in the running window, under an X server of its own (Xvfb on a free display it
picks, 1440 × 900 × 24).

Usage: bom_window_test.py PROGRAM

The start card (⇧⌘N, Control+Shift+N) and ↓ ↓ ⏎ open the "Robot" example; B shows its bill of materials as a sheet over the window (the
window's picture changes); Return closes the sheet and the window looks as it did.
"""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_test as w  # noqa: E402

WHOLE = (0, 0, 1440, 900)


def key(wid, *keys):
    w.run(["xdotool", "key", "--window", str(wid), *keys])


def main():
    program = w.Program({})
    wid = program.window("Untitled", "bom")
    if not w.check(wid is not None, "bom: the window is mapped"):
        program.finish("bom")
        return
    w.run(["xdotool", "mousemove", str(w.CANVAS[0] + 40), str(w.CANVAS[1] + 40)])
    key(wid, "ctrl+shift+n")
    time.sleep(1.0)
    w.keys_answered(program, wid, ("Down", "Down", "Return"), "bom examples")
    got = w.wait_for(lambda: w.title_of(wid) if w.title_of(wid).startswith("Robot") else "", 30)
    if not w.check(bool(got), f"bom: the start card opens Robot ({w.title_of(wid)!r})"):
        program.close(wid, "bom")
        return
    # The example lands in the background first.
    time.sleep(3.0)
    calm = w.shoot(program, "bom calm")
    key(wid, "b")
    shown = w.shoot(program, "bom sheet", unlike=calm, area=WHOLE, least=2000)
    off = w.differing(calm, shown, WHOLE) or 0
    w.check(off > 2000, f"bom: B shows the bill of materials ({off} pixels changed)")
    key(wid, "Return")
    closed = w.shoot(program, "bom closed", unlike=shown, area=WHOLE)
    back = w.differing(calm, closed, WHOLE)
    w.check(back is not None and back <= 4 * w.STILL, f"bom: Return closes the sheet ({back} pixels off)")
    program.close(wid, "bom", keep=bool(w.FAILURES))
    if w.FAILURES:
        print(f"note bom: pictures kept in {program.folder}")


if __name__ == "__main__":
    with w.own_server():
        main()
    w.verdict()
