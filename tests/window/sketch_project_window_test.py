"""A model edge projected into a sketch on a face, under an X server of its own (Xvfb on a free display it picks
itself, 1440 × 900 × 24).

Usage: sketch_project_window_test.py PROGRAM

The Enclosure example (⇧⌘N, ↓, ⏎) is built; a click on its lid's top face and S open a sketch on that face,
which the view shows square on. U arms Project and a click on the face's far straight edge projects it: the next
picture draws a construction curve in dashes of the sketch's ink all along that edge and along none of the face's
other edges. Return finishes the sketch and Save As writes the design: its new sketch holds one line, level as the
edge is, and the record that links it to the model edge.
"""
import os
import sys


sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_test as w  # noqa: E402
import files_window_test as fw  # noqa: E402

WHAT = "sketch project"
# The sketch's ink for a curve the sketch fully holds; the model's own edges are drawn in greys well off it.
INK = (0x1D, 0x1D, 0x21)
# The canvas's own colour under the model.
GROUND = (243, 244, 246)
# Half the run of the edge checked either side of the canvas's centre column, and the rows either side of it.
HALF_RUN = 200
BAND = 3


def key(wid, *names):
    w.run(["xdotool", "key", "--window", str(wid)] + list(names))


def is_ink(pixel, tol=12):
    return w.near(pixel, INK, tol)


def top_face_point(path, box):
    """A pixel of the lid's top face in the starting view: the upper quarter of the part's box on its centre
    column, where the light blue lid shows from above."""
    px = w.picture(path).load()
    x = (box[0] + box[2]) // 2
    for y in range(box[1] + (box[3] - box[1]) // 8, box[1] + (box[3] - box[1]) // 2, 4):
        r, g, b = px[x, y]
        if b > r + 20 and r > 150:
            return x, y
    return None


def edge_row(px, x):
    """Going up column x from the canvas's middle row, the last row before the canvas's ground; None when the
    face does not reach that row."""
    y = (w.CANVAS[1] + w.CANVAS[3]) // 2
    if w.near(px[x, y], GROUND, 4):
        return None
    while y > w.CANVAS[1] + 20 and not w.near(px[x, y - 1], GROUND, 4):
        y -= 1
    return y


def far_edge(path):
    """The face's far edge on the canvas's centre column once the view looks square on at the face: the edge
    runs level, on one row HALF_RUN either side. None otherwise."""
    px = w.picture(path).load()
    x = (w.CANVAS[0] + w.CANVAS[2]) // 2
    rows = [edge_row(px, x + dx) for dx in (-HALF_RUN, 0, HALF_RUN)]
    if None in rows or max(rows) - min(rows) > 1:
        return None
    return x, rows[1]


def inked_columns(path, columns, rows):
    """How many of these columns have a pixel of the sketch's ink within these rows."""
    px = w.picture(path).load()
    return sum(1 for x in columns if any(is_ink(px[x, y]) for y in rows))


def inked_rows(path, rows, columns):
    px = w.picture(path).load()
    return sum(1 for y in rows if any(is_ink(px[x, y]) for x in columns))


def left_edge(path, y):
    """The column of the face's left edge on row y: going left from the centre, the last before the ground."""
    px = w.picture(path).load()
    x = (w.CANVAS[0] + w.CANVAS[2]) // 2
    while x > w.CANVAS[0] + 20 and not w.near(px[x - 1, y], GROUND, 4):
        x -= 1
    return x


def sketch_records(text):
    """The records of the design's last sketch feature: the lines of its SKETCH block up to the next feature or
    the design's values."""
    lines = text.splitlines()
    starts = [k for k, line in enumerate(lines) if line.startswith("F ") and " sketch " in line]
    if not starts:
        return []
    out = []
    for line in lines[starts[-1] + 1:]:
        if line.startswith(("F ", "V ", "VK ", "ID ", "U ", "FROM ", "PN ", "PR ")):
            break
        out.append(line.split())
    return out


def check_saved(path):
    with open(path) as f:
        text = f.read()
    features = [line for line in text.splitlines() if line.startswith("F ")]
    last = features[-1] if features else ""
    w.check(" sketch " in last and "placement=face|" in last,
            f"{WHAT}: the design's last feature is the new sketch, placed on a face ({last[:80]!r})")
    records = sketch_records(text)
    points = {r[1]: (float(r[2]), float(r[3])) for r in records if r[0] == "P" and len(r) == 4}
    segments = [r for r in records if r[0] == "L" and len(r) == 4 and r[2] in points and r[3] in points]
    links = [r for r in records if r[0] == "L" and len(r) >= 5 and r[2] == "edge"]
    if not w.check(len(segments) == 1, f"{WHAT}: the new sketch holds one line ({[' '.join(s) for s in segments]})"):
        return
    line = segments[0]
    (x0, y0), (x1, y1) = points[line[2]], points[line[3]]
    w.check(abs(y0 - y1) < 1e-6 and abs(x0 - x1) > 10,
            f"{WHAT}: the projected line runs level across the face like its edge ({x0}, {y0}) - ({x1}, {y1})")
    w.check(len(links) == 1 and links[0][-1] == line[1],
            f"{WHAT}: the line is linked to the model edge ({[' '.join(k) for k in links]})")


def main():
    program = w.Program({})
    wid = program.window("Untitled", WHAT)
    if not w.check(wid is not None, f"{WHAT}: the window is mapped"):
        program.finish(WHAT)
        return
    away = (w.CANVAS[0] + 40, w.CANVAS[3] - 40)
    w.run(["xdotool", "mousemove", str(away[0]), str(away[1])])
    calm = w.shoot(program, WHAT + " calm")
    # A first launch shows the start card already; ⇧⌘N keeps it up.
    key(wid, "ctrl+shift+n")
    start = w.shoot(program, WHAT + " start page")
    key(wid, "Down")
    w.shoot(program, WHAT + " second example", unlike=start)
    key(wid, "Return")
    if not w.check(bool(fw.title_starting(wid, "Enclosure \u2014", w.START_WAIT)),
                   f"{WHAT}: the Enclosure example opens ({w.title_of(wid)!r})"):
        program.close(wid, WHAT, keep=True)
        return
    # The part shows once the design engine has built it.
    box = w.wait_for(lambda: w.model_box(w.shoot(program, WHAT + " built")), w.START_WAIT)
    built = w.shoot(program, WHAT + " built settled")
    at = top_face_point(built, box) if box else None
    if not w.check(at is not None, f"{WHAT}: the lid's top face shows ({box})"):
        program.close(wid, WHAT, keep=True)
        return
    w.run(["xdotool", "mousemove", str(at[0]), str(at[1])])
    hovered = w.shoot(program, WHAT + " face hovered")
    w.run(["xdotool", "click", "1"])
    picked = w.shoot(program, WHAT + " face picked", unlike=hovered)
    w.run(["xdotool", "mousemove", str(away[0]), str(away[1])])
    # The pointer leaving a picked face redraws nothing: the picture at rest.
    picked = w.shoot(program, WHAT + " face picked, pointer away")
    key(wid, "s")
    # The view turns square on to the face.
    opened = w.shoot(program, WHAT + " sketching", unlike=picked, area=w.CANVAS)
    # The turn ends square on by itself, with no further input.
    w.wait_for(lambda: far_edge(w.grab(program, WHAT + " turning")), w.SETTLE_WAIT)
    opened = w.shoot(program, WHAT + " sketching settled", area=w.CANVAS)
    edge = far_edge(opened)
    if not w.check(edge is not None, f"{WHAT}: S opens a sketch on the face, shown square on"):
        program.close(wid, WHAT, keep=True)
        return
    ex, ey = edge
    columns = range(ex - HALF_RUN, ex + HALF_RUN + 1)
    rows = range(ey - BAND, ey + BAND + 1)
    side_y = (w.CANVAS[1] + w.CANVAS[3]) // 2
    side_x = left_edge(opened, side_y)
    side_rows = range(side_y - 100, side_y + 101)
    side_columns = range(side_x - BAND, side_x + BAND + 1)
    before = inked_columns(opened, columns, rows)
    w.check(before < 10, f"{WHAT}: before Project the face's far edge is no sketch curve ({before} columns inked)")
    key(wid, "u")
    armed = w.shoot(program, WHAT + " project armed", unlike=opened)
    w.run(["xdotool", "mousemove", str(ex), str(ey)])
    over = w.shoot(program, WHAT + " edge hovered", unlike=armed, area=w.CANVAS)
    w.run(["xdotool", "click", "1"])
    # The click redraws a few dozen pixels under the pointer.
    clicked = w.shoot(program, WHAT + " edge clicked", unlike=over, area=w.CANVAS, least=10)
    w.run(["xdotool", "mousemove", str(away[0]), str(away[1])])
    shown = w.shoot(program, WHAT + " projected", unlike=clicked, area=w.CANVAS)
    # Drawn as construction: dashes of the sketch's ink, some in every stretch of 20 columns along the edge.
    along = inked_columns(shown, columns, rows)
    stretches = [range(x, x + 20) for x in range(columns.start, columns.stop - 19, 20)]
    bare = [s.start for s in stretches if inked_columns(shown, s, rows) == 0]
    w.check(along >= 0.4 * len(columns) and not bare,
            f"{WHAT}: the projected edge is drawn in the sketch's ink all along the edge ({along} of {len(columns)} "
            f"columns; stretches without ink from {bare})")
    side = inked_rows(shown, side_rows, side_columns)
    w.check(side < 10, f"{WHAT}: the face's left edge, not clicked, is not drawn as a sketch curve ({side} rows inked)")
    key(wid, "Return")
    finished = w.shoot(program, WHAT + " finished", unlike=shown)
    path = os.path.join(program.folder, "documents", "Projected.part")
    fw.panel_chord(program, wid, "ctrl+shift+s", "Projected")
    w.check(bool(w.wait_for(lambda: os.path.exists(path), w.SETTLE_WAIT)), f"{WHAT}: Save As writes Projected.part")
    w.check(bool(fw.title_starting(wid, "Projected \u2014")), f"{WHAT}: the tab follows the saved file ({w.title_of(wid)!r})")
    if os.path.exists(path):
        check_saved(path)
    w.shoot(program, WHAT + " saved", unlike=finished)
    program.close(wid, WHAT, keep=bool(w.FAILURES))
    if w.FAILURES:
        print(f"note {WHAT}: pictures kept in {program.folder}")


if __name__ == "__main__":
    with w.own_server():
        main()
    w.verdict()
