"""The header, the status line and the notices under an X server of its own (Xvfb on a free display it picks,
1440 × 900 × 24).

Usage: header_window_test.py PROGRAM

The window starts from a session of 14 designs (the last in front) and one file that is gone: the tab strip
shows the overflow button with its "N more" label (ink in the button where the bare strip has none), the status
line shows the unit chip, and the notice that the gone file is missing shows as a card in the notice column; a
click on the notice card dismisses it, and a click on a back tab fronts it (the window title follows).
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_test as w  # noqa: E402

DESIGN = "PART 2\nNEXT 2\nF 1 datum\n"
# The tab strip: right of the 256-point navigator and its divider, under the 44-point toolbar, 28 high.
STRIP = (257, 44, 1440, 72)
# The overflow button: 72 wide, its right edge 28 left of the strip's end.
OVERFLOW = (STRIP[2] - 28 - 72, STRIP[1], STRIP[2] - 28, STRIP[3])
# The status line's last 24 points; the unit chip 12 in from the right.
UNITS = (1440 - 12 - 30, 900 - 24, 1440 - 12, 900)
# The notice column at 1440 points: 320 wide from x = 776, its first card's bottom 12 above the view's bottom.
NOTICE = (776, w.CANVAS[3] - 12 - 36, 776 + 320, w.CANVAS[3] - 12)


def inked(img, box, level=60):
    """Pixels in the box that differ from the box's corner colour by more than `level`."""
    px = img.load()
    x0, y0, x1, y1 = box
    ground = px[x0 + 1, y0 + 2]
    return sum(1 for x in range(x0 + 1, x1 - 1) for y in range(y0 + 2, y1 - 2)
               if sum(abs(a - b) for a, b in zip(px[x, y], ground)) > level)


def header_window():
    program = w.Program({})
    docs = os.path.join(program.folder, "documents")
    lines = []
    for i in range(14):
        path = os.path.join(docs, f"Part {i:02d}.part")
        with open(path, "w") as f:
            f.write(DESIGN)
        lines.append(f"file\t{path}\n")
    lines.append(f"file\t{os.path.join(docs, 'Gone.part')}\n")
    with open(os.path.join(program.folder, "app", "session"), "w") as f:
        f.write("".join(lines) + "active\t13\n")
    wid = program.window("Part 13", "header")
    if not w.check(wid is not None, "header: the window is mapped with the last design in front"):
        program.finish("header")
        return
    shot = w.shoot(program, "header")
    img = w.picture(shot)
    if os.environ.get("HEADER_SHOT"):
        img.save(os.environ["HEADER_SHOT"])
    strip_ink = inked(img, (STRIP[0] + 130, STRIP[1], STRIP[0] + 150, STRIP[3]))
    w.check(inked(img, OVERFLOW) > 20, f"header: the overflow button shows its label ({inked(img, OVERFLOW)} inked)")
    w.check(inked(img, UNITS) > 10, f"header: the status line shows the unit chip ({inked(img, UNITS)} inked)")
    notice_ink = inked(img, NOTICE)
    w.check(notice_ink > 20, f"header: a notice card shows in the column ({notice_ink} inked, strip {strip_ink})")
    # A click on the notice card dismisses it.
    before = w.shoot(program, "before dismiss")
    w.run(["xdotool", "mousemove", str(NOTICE[0] + 20), str((NOTICE[1] + NOTICE[3]) // 2)])
    w.run(["xdotool", "click", "1"])
    after = w.shoot(program, "after dismiss", unlike=before, area=NOTICE)
    changed = w.differing(before, after, NOTICE)
    w.check(changed is not None and changed > 20, f"header: the notice card goes on a click ({changed} pixels changed)")
    # A back tab: the third, 120 points a tab from the strip's left.
    w.run(["xdotool", "mousemove", str(STRIP[0] + 1 + 2 * 120 + 50), str((STRIP[1] + STRIP[3]) // 2)])
    w.run(["xdotool", "click", "1"])
    title = w.wait_for(lambda: w.title_of(wid) if w.title_of(wid).startswith("Part 02") else "", w.SETTLE_WAIT)
    w.check(bool(title), f"header: a click on a back tab fronts it ({w.title_of(wid)!r})")
    program.close(wid, "header")


if __name__ == "__main__":
    with w.own_server():
        header_window()
    w.verdict()
