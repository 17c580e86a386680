"""The command palette in the program's window, under an X server of its own (Xvfb on a free display it picks).

Usage: palette_window_test.py PROGRAM

A "PART 2" design with a body, opened through the in-window Open panel: an edge of the part is clicked, ⌘K
(Control+K) opens the palette over the canvas, "fillet" typed and Return arms Fillet: the operation bar shows the
command's chip as it does when L arms Fillet on the same pick. Then ⌘K and Escape leave the screen as it was.
"""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_test as w  # noqa: E402
import files_window_test as f  # noqa: E402
import command_window_test as c  # noqa: E402

# The palette's band over the canvas: 96 points below the content's top, 600 wide and centred.
PALETTE = (420, 96, 1020, 160)
# The card is a little lighter than the canvas behind it: pixels off by more than this grey level in the band.
CARD_LEVEL = 4
CARD_PIXELS = 15000
# The operation bar below the canvas.
BAR = (0, w.CANVAS[3] + 2, 900, w.CANVAS[3] + 50)
# The bar's command chip and first option keys: the readout beside the options follows the preview's job,
# which on a loaded machine can read differently after two arms.
CHIP = (0, BAR[1], 240, BAR[3])


def key(wid, name):
    w.run(["xdotool", "key", "--window", str(wid), name])


def palette_test():
    program = w.Program({})
    wid = program.window("Untitled", "palette")
    if not w.check(wid is not None, "palette: the window is mapped"):
        program.finish("palette")
        return
    path = os.path.join(program.folder, "documents", "Flange.part")
    with open(path, "w", encoding="utf-8") as out:
        out.write(f.BASE_FLANGE)
    box = f.opened_part_box(program, wid, path, "Flange", "palette")
    if not w.check(box is not None, "palette: the design's part shows"):
        program.close(wid, "palette")
        return
    empty = (w.CANVAS[0] + 40, w.CANVAS[3] - 40)
    w.run(["xdotool", "mousemove", str(empty[0]), str(empty[1])])
    calm = w.shoot(program, "palette calm")
    at = c.bottom_edge_point(box, calm)
    if not w.check(at is not None, "palette: an edge pixel to click"):
        program.close(wid, "palette")
        return

    def pick_edge(what):
        w.run(["xdotool", "mousemove", str(at[0]), str(at[1])])
        w.shoot(program, what + " hover")
        w.run(["xdotool", "click", "1"])
        w.run(["xdotool", "mousemove", str(empty[0]), str(empty[1])])
        return w.shoot(program, what + " picked")

    # ⌘K, "fillet", Return: the palette arms Fillet on the picked edge.
    picked = pick_edge("palette")
    key(wid, "ctrl+k")
    shown = w.shoot(program, "palette open", unlike=picked, area=PALETTE)
    lit = w.differing(picked, shown, PALETTE, CARD_LEVEL) or 0
    w.check(lit > CARD_PIXELS, f"palette: ctrl+k opens the palette over the canvas ({lit} pixels)")
    w.run(["xdotool", "type", "--delay", "40", "fillet"])
    typed = w.shoot(program, "palette typed", unlike=shown, area=PALETTE)
    key(wid, "Return")
    w.shoot(program, "palette armed", unlike=typed, area=BAR)
    # The readout beside the options follows the preview's job, which a loaded machine can finish after the
    # chip shows: the bar is read again once it has had a second to settle.
    time.sleep(1.0)
    armed = w.shoot(program, "palette armed settled", area=BAR)
    w.check((w.differing(picked, armed, BAR) or 0) > 100, "palette: Return changes the bar")
    left = w.differing(picked, armed, PALETTE, CARD_LEVEL)
    w.check(left is not None and left < CARD_PIXELS, f"palette: Return closes the palette ({left} pixels)")
    # The same command armed by its key on the same pick: the bar reads alike.
    key(wid, "Escape")
    back = w.shoot(program, "palette cancelled", unlike=armed, area=BAR)
    key(wid, "Escape")
    w.shoot(program, "palette cleared", unlike=back, area=w.CANVAS)
    pick_edge("key")
    key(wid, "l")
    w.shoot(program, "key armed", unlike=picked, area=BAR)
    time.sleep(1.0)
    by_key = w.shoot(program, "key armed settled", area=BAR)
    same = w.differing(armed, by_key, CHIP)
    if same is None or same > w.STILL:
        alike = w.wait_for(lambda: (lambda p: p if (w.differing(armed, p, CHIP) or 0) <= w.STILL else None)(
            w.grab(program, "key armed again")), w.SETTLE_WAIT)
        if alike:
            same = w.differing(armed, alike, CHIP)
    if same is None or same > w.STILL:
        # The palette's picture may have caught the bar while the preview's job still ran (a loaded machine
        # can hold that readout still for seconds): the palette arms it again on the same pick, and its bar
        # must come to rest like the key's.
        key(wid, "Escape")
        w.shoot(program, "palette again cancelled", unlike=by_key, area=CHIP)
        key(wid, "Escape")
        w.shoot(program, "palette again cleared", area=w.CANVAS)
        pick_edge("palette again")
        key(wid, "ctrl+k")
        w.shoot(program, "palette again open", area=PALETTE)
        w.run(["xdotool", "type", "--delay", "40", "fillet"])
        w.shoot(program, "palette again typed", area=PALETTE)
        key(wid, "Return")
        alike = w.wait_for(lambda: (lambda p: p if (w.differing(by_key, p, CHIP) or 0) <= w.STILL else None)(
            w.grab(program, "palette armed again")), w.SETTLE_WAIT)
        if alike:
            same = w.differing(by_key, alike, CHIP)
            by_key = alike
    w.check(same is not None and same <= w.STILL, f"palette: the bar shows the Fillet chip as L arms it ({same} pixels off)")

    # ⌘K then Escape: the screen as it was.
    key(wid, "Escape")
    w.shoot(program, "escape cancelled", unlike=by_key, area=BAR)
    key(wid, "Escape")
    w.run(["xdotool", "mousemove", str(empty[0]), str(empty[1])])
    before = w.shoot(program, "escape before")
    key(wid, "ctrl+k")
    opened = w.shoot(program, "escape open", unlike=before, area=PALETTE)
    lit = w.differing(before, opened, PALETTE, CARD_LEVEL) or 0
    w.check(lit > CARD_PIXELS, f"palette: ctrl+k opens it again ({lit} pixels)")
    key(wid, "Escape")
    after = w.shoot(program, "escape after", unlike=opened, area=PALETTE)
    off = w.differing(before, after)
    w.check(off is not None and off <= w.STILL, f"palette: Escape leaves the screen as it was ({off} pixels off)")
    program.close(wid, "palette")


if __name__ == "__main__":
    with w.own_server():
        palette_test()
    w.verdict()
