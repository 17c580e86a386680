"""The operation bar of a design with a closed sketch, under an X server of its own (Xvfb on a free display it
picks itself, 1440 × 900 × 24).

Usage: bar_window_test.py PROGRAM

A "PART 2" design of one closed sketch (a 50 × 30 outline on the Top plane) opened through the in-window Open
panel: the bar shows the Part mode's tall tiles; e arms Extrude, whose options then fill the bar, and the
command chip at the bar's left is lit for it (the active fill #E6ECF9 under accent ink #1660D6, against the
stored picture bar_extrude_chip.png). The window resized to its least size, 1024 × 640 (xdotool windowsize),
still shows every option key of the command (bar_extrude_1024.png); Escape leaves the command and the bar shows
every slot key of Part mode, S E R H L C W P A / (bar_part_1024.png). Closing the window ends the program with 0.
New pictures are accepted with scripts/accept-goldens.sh.
"""
import os
import sys


sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_test as w  # noqa: E402
import files_window_test as fw  # noqa: E402
import form_window_test as forms  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
# The bar of a 1440 × 900 window, 52 high over the 24-point status line, and of a 1024 × 640 one.
BAR = (0, 824, 1440, 876)
SMALL_BAR = (0, 564, 1024, 616)
# The chip's pill: 12 in from the bar's left, 28 high about its middle.
CHIP = (12, BAR[1] + 12, 104, BAR[1] + 40)
ACTIVE_FILL = (0xE6, 0xEC, 0xF9)
ACCENT = (0x16, 0x60, 0xD6)


def chip_colours(path):
    """How many pixels of the chip's pill show the active fill, and how many are accent ink."""
    img = w.picture(path).crop(CHIP)
    fill = sum(1 for p in img.getdata() if w.near(p, ACTIVE_FILL, 3))
    ink = sum(1 for p in img.getdata() if w.near(p, ACCENT, 40))
    return fill, ink


def window_size(wid):
    out = w.run(["xdotool", "getwindowgeometry", str(wid)])
    for line in out.splitlines():
        if "Geometry:" in line:
            return tuple(int(v) for v in line.split(":", 1)[1].strip().split("x"))
    return None


def golden(path, area, name):
    return w.matches_golden(w.picture(path).crop(area), os.path.join(HERE, name), 24, 0.01)


def key(wid, *names):
    w.run(["xdotool", "key", "--window", str(wid)] + list(names))


def bar_keys():
    what = "bar"
    program = w.Program({})
    path = os.path.join(program.folder, "documents", "Outline.part")
    with open(path, "w") as f:
        f.write(forms.DESIGN)
    wid = program.window("Untitled", what)
    if not w.check(wid is not None, f"{what}: the window is mapped"):
        program.finish(what)
        return
    w.run(["xdotool", "mousemove", "700", "400"])
    if not fw.open_in_panel(program, wid, path, "Outline", what):
        program.close(wid, what)
        return
    calm = w.shoot(program, what + " calm")
    fill, ink = chip_colours(calm)
    w.check(fill < 50 and ink == 0, f"{what}: with no command the chip is not lit ({fill} fill, {ink} ink pixels)")

    key(wid, "e")
    armed = w.shoot(program, what + " armed", unlike=calm, area=BAR, least=500)
    fill, ink = chip_colours(armed)
    w.check(fill > 800 and ink > 60, f"{what}: e lights the chip for Extrude ({fill} fill, {ink} ink pixels)")
    same, note = golden(armed, CHIP, "bar_extrude_chip.png")
    w.check(same, f"{what}: the lit chip reads Extrude ({note})")

    w.run(["xdotool", "windowsize", str(wid), "1024", "640"])
    sized = w.wait_for(lambda: window_size(wid) == (1024, 640), w.SETTLE_WAIT)
    w.check(bool(sized), f"{what}: the window takes 1024 x 640 ({window_size(wid)})")
    small = w.shoot(program, what + " small", unlike=armed, area=SMALL_BAR, least=500)
    same, note = golden(small, SMALL_BAR, "bar_extrude_1024.png")
    w.check(same, f"{what}: at 1024 x 640 the bar shows every option key of Extrude ({note})")

    key(wid, "Escape")
    idle = w.shoot(program, what + " small idle", unlike=small, area=SMALL_BAR, least=500)
    same, note = golden(idle, SMALL_BAR, "bar_part_1024.png")
    w.check(same, f"{what}: at 1024 x 640 the bar shows every slot key of Part mode ({note})")
    program.close(wid, what, keep=bool(w.FAILURES))
    if w.FAILURES:
        print(f"note {what}: pictures kept in {program.folder}")


if __name__ == "__main__":
    with w.own_server():
        bar_keys()
    w.verdict()
