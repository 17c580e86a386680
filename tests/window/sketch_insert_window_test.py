"""A DXF drawing inserted into the open sketch under an X server of its own (Xvfb on a free display it picks
itself, 1440 × 900 × 24).

Usage: sketch_insert_window_test.py PROGRAM

The "PART 2" design of the sketch rows test (a free 50 × 30 outline of four lines on the Top plane) is opened
through the in-window Open panel and its sketch through its tree row's Edit. ⌘K (Control+K), "insert dxf" and
Return take the Sketch menu's Insert DXF…, whose in-window panel gets the path of a DXF in millimetres: a square
300 on a side around the outline. The view fits the sketch to the square, whose four sides then stand on the
canvas as a square of long straight lines in the sketch's ink, which the canvas did not show before.
"""
import os
import sys

from PIL import ImageFilter

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_test as w  # noqa: E402
import files_window_test as fw  # noqa: E402
import sketch_rows_window_test as rows  # noqa: E402

SIDE = 300.0
# Four lines around the outline, its corner 125 left of and 135 below the outline's.
LOW = (-125.0, -135.0)


def dxf_line(x1, y1, x2, y2):
    return f"0\nLINE\n8\n0\n10\n{x1}\n20\n{y1}\n11\n{x2}\n21\n{y2}\n"


def square_dxf():
    x0, y0 = LOW
    x1, y1 = x0 + SIDE, y0 + SIDE
    sides = [(x0, y0, x1, y0), (x1, y0, x1, y1), (x1, y1, x0, y1), (x0, y1, x0, y0)]
    return "0\nSECTION\n2\nENTITIES\n" + "".join(dxf_line(*s) for s in sides) + "0\nENDSEC\n0\nEOF\n"


# The canvas less a margin: lines reaching into the margin are the grid's, not the sketch's.
MARGIN = 12
# Dark pixels grown by this much each way, so that a line drawn a little slanted stays one run.
GROW = 2


def dark_mask(path):
    """The canvas as rows of flags: pixels darker than its light ground (the sketch's ink), grown by GROW."""
    img = w.grey_of(path).crop(w.CANVAS)
    mask = img.point(lambda v: 255 if v < 150 else 0).filter(ImageFilter.MaxFilter(2 * GROW + 1))
    width, height = mask.size
    data = mask.tobytes()
    return [data[y * width:(y + 1) * width] for y in range(height)], width, height


def runs(lines, length, size):
    """Runs of set flags at least `length` long in each line, which start and end inside the margin, merged
    over neighbouring lines: (line, first, last)."""
    found = []
    for u, line in enumerate(lines):
        v = MARGIN
        while v < size - MARGIN:
            if not line[v]:
                v += 1
                continue
            first = v
            while v < size and line[v]:
                v += 1
            if v - first >= length and first > MARGIN and v < size - MARGIN:
                found.append((u, first, v - 1))
    merged = []
    for u, a, b in found:
        if merged and u - merged[-1][3] <= 1 and abs(a - merged[-1][1]) <= 8 and abs(b - merged[-1][2]) <= 8:
            merged[-1][3] = u
            continue
        merged.append([u, a, b, u])
    return [((m[0] + m[3]) // 2, m[1], m[2]) for m in merged]


def squares(path, length=200):
    """The squares of dark lines on the canvas: two horizontal and two vertical runs whose ends meet, as
    (left, top, right, bottom) on the canvas."""
    rows_, width, height = dark_mask(path)
    cols = [bytes(rows_[y][x] for y in range(height)) for x in range(width)]
    across = runs(rows_, length, width)
    down = runs(cols, length, height)
    near = 3 * GROW + 4
    out = []
    for i, (y0, a0, b0) in enumerate(across):
        for y1, a1, b1 in across[i + 1:]:
            side = b0 - a0
            if abs(a0 - a1) > near or abs(b0 - b1) > near or abs((y1 - y0) - side) > 0.05 * side:
                continue
            ends = [x for x, c, d in down if abs(c - y0) <= near and abs(d - y1) <= near]
            if any(abs(x - a0) <= near for x in ends) and any(abs(x - b0) <= near for x in ends):
                out.append((a0, y0, b0, y1))
    return out


def main():
    program = w.Program({})
    docs = os.path.join(program.folder, "documents")
    path = os.path.join(docs, "Outline.part")
    with open(path, "w") as f:
        f.write(rows.DESIGN)
    drawing = os.path.join(docs, "square.dxf")
    with open(drawing, "w") as f:
        f.write(square_dxf())
    what = "sketch insert"
    wid = program.window("Untitled", what)
    if not w.check(wid is not None, f"{what}: the window is mapped"):
        program.finish(what)
        return
    if not fw.open_in_panel(program, wid, path, "Outline", what):
        program.close(wid, what)
        return
    picked = rows.edit_from_row(program, wid, what)
    # Away from the canvas, so that no hover marks the sketch.
    w.run(["xdotool", "mousemove", "120", "860"])
    editing = w.shoot(program, f"{what} editing", unlike=picked, area=rows.NAV)
    before = squares(editing)
    w.check(not before, f"{what}: no square of lines before the insert ({before})")
    # The palette takes the Sketch menu's Insert DXF…, which asks the in-window panel for the file.
    w.run(["xdotool", "key", "--window", str(wid), "ctrl+k"])
    palette = w.shoot(program, f"{what} palette", unlike=editing)
    w.run(["xdotool", "type", "--delay", "15", "insert dxf"])
    typed = w.shoot(program, f"{what} palette typed", unlike=palette)
    w.run(["xdotool", "key", "--window", str(wid), "Return"])
    panel = w.shoot(program, f"{what} panel", unlike=typed)
    w.run(["xdotool", "key", "--window", str(wid), "ctrl+a"])
    w.run(["xdotool", "type", "--delay", "15", drawing])
    entered = w.shoot(program, f"{what} panel typed", unlike=panel)
    w.run(["xdotool", "key", "--window", str(wid), "Return"])
    inserted = w.shoot(program, f"{what} inserted", unlike=entered, area=w.CANVAS)
    found = squares(inserted)
    w.check(len(found) == 1, f"{what}: the inserted square's four lines show on the canvas ({found})")
    calm = w.shoot(program, f"{what} before close")

    def dont_save():
        # The inserted lines edit the design: the close asks first, and Don't Save (⌘⌫) lets the program end.
        w.shoot(program, f"{what} close sheet", unlike=calm)
        w.run(["xdotool", "key", "--window", str(wid), "ctrl+BackSpace"])

    program.close(wid, what, keep=bool(w.FAILURES), before_wait=dont_save)
    if w.FAILURES:
        print(f"note {what}: pictures kept in {program.folder}")


if __name__ == "__main__":
    with w.own_server():
        main()
    w.verdict()
