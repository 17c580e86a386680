"""A feature command in the program's window, under an X server of its own (Xvfb on a free display it picks).

Usage: command_window_test.py PROGRAM

On the Planter shelf example (⇧⌘N, ⏎ over the first launch's untitled design): L arms Fillet, a click on the
bottom edge of the part's silhouette picks an edge, and Return commits. The design rebuilds through its
engine: the recovery copy the program keeps of the edited design ends with the new fillet, and the picture of
the part changes where the edge was rounded. Closing the window asks about the edited design; Don't Save (⌘⌫)
ends the program with 0 and no sanitizer report.

Then, on a fresh Planter shelf: ⇧X cuts the part by the Front plane with Inspect open, and the section's handle
shows as an arrow in the manipulator colour; a drag along the arrow moves the cut with the handle, and the
picture of the part changes.
"""
import glob
import os
import sys


sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_test as w  # noqa: E402


def recovered_designs(program):
    """The design texts of the recovery entries the program keeps, newest first."""
    paths = glob.glob(os.path.join(program.folder, "app", "Recovery", "*", "design.part"))
    paths.sort(key=os.path.getmtime, reverse=True)
    texts = []
    for path in paths:
        try:
            with open(path, encoding="utf-8") as f:
                texts.append(f.read())
        except OSError:
            pass
    return texts


def feature_lines(text):
    """The feature records of a design text: the lines after the header led by the feature tag."""
    return [line for line in text.splitlines() if line.startswith("F ") or line.startswith("F\t")]


def bottom_edge_point(box, path):
    """A pixel on the bottom edge of the part's silhouette half way across, the shelf board's front edge: the
    first part pixel up the column from below the box (the planter box's thin rim on top takes no fillet)."""
    img = w.picture(path)
    px = img.load()
    background = sum(px[w.CANVAS[0] + 4, w.CANVAS[3] - 4])
    x = (box[0] + box[2]) // 2

    def dark(y):
        return sum(px[x, y]) < background - 60

    # A filled run, not a thin line drawn over the canvas (the shelf's dimension line runs below the board).
    for y in range(box[3] + 4, box[1] + 4, -1):
        if dark(y) and dark(y - 2) and dark(y - 4):
            return x, y - 1
    return None


def planter(what):
    """The program on the Planter shelf example with the pointer over an empty corner of the canvas: the program,
    its window, that corner and the part's box once it shows; (None, None, None, None) when it does not (the
    program is finished then)."""
    program = w.Program({})
    wid = program.window("Untitled", f"{what}")
    if not w.check(wid is not None, f"{what}: the window is mapped"):
        program.finish(what)
        return None, None, None, None
    w.check(w.open_planter(wid), f"{what}: the Planter shelf opens ({w.title_of(wid)!r})")
    empty = (w.CANVAS[0] + 40, w.CANVAS[3] - 40)
    w.run(["xdotool", "mousemove", str(empty[0]), str(empty[1])])
    # The filled part alone, without the shelf's dimension lines and chips.
    box = w.wait_for(lambda: w.solid_box(w.shoot(program, f"{what} start")), w.START_WAIT)
    if not w.check(box is not None, f"{what}: the Planter shelf shows"):
        program.close(wid, what)
        return None, None, None, None
    return program, wid, empty, box


def planter_fillet():
    program, wid, empty, box = planter("fillet")
    if program is None:
        return
    before = w.shoot(program, "fillet before")
    at = bottom_edge_point(box, before)
    if not w.check(at is not None, "fillet: an edge pixel to click"):
        program.close(wid, "fillet")
        return
    # L arms Fillet; a click picks the edge under the pointer; Return commits.
    # Each step drawn and at rest before the next (arming and picking need not change the picture).
    w.run(["xdotool", "key", "--window", str(wid), "l"])
    w.shoot(program, "fillet armed")
    w.run(["xdotool", "mousemove", str(at[0]), str(at[1])])
    w.shoot(program, "fillet hover")
    w.run(["xdotool", "click", "1"])
    w.shoot(program, "fillet picked")
    w.run(["xdotool", "key", "--window", str(wid), "Return"])
    # The recovery copy of the edited design: the starter's features and a fillet.
    texts = w.wait_for(lambda: [t for t in recovered_designs(program) if feature_lines(t)], w.START_WAIT)
    if w.check(bool(texts), "fillet: the edited design is kept for recovery"):
        lines = feature_lines(texts[0])
        w.check(any("fillet" in line.lower() for line in lines[-1:]),
                f"fillet: the design's last feature is the new fillet ({lines[-1:]})")
        w.check(len(lines) >= 2, f"fillet: the design holds the starter's features and the fillet ({len(lines)})")
    # The rebuilt part is drawn: the picture changes around the rounded edge.
    # The rebuild is drawn a while after the commit on a loaded machine: the picture at rest that differs from
    # the one before the command, or the last one after a while.
    w.run(["xdotool", "mousemove", str(empty[0]), str(empty[1])])
    after = w.shoot(program, "fillet after", unlike=before, area=w.CANVAS)
    a = w.grey_of(before).crop(w.CANVAS)
    b = w.grey_of(after).crop(w.CANVAS)
    changed = w.differing_greys(a, b)
    w.check(changed > 50, f"fillet: the rebuilt part is drawn ({changed} pixels changed)")
    calm = w.shoot(program, "fillet before close")

    def dont_save():
        # The edited design makes the close ask first; Don't Save (⌘⌫) lets the program end.
        w.shoot(program, "fillet close sheet", unlike=calm)
        w.run(["xdotool", "key", "--window", str(wid), "ctrl+BackSpace"])

    program.close(wid, "fillet", before_wait=dont_save)


# The manipulator arrows' colour in the light theme.
HANDLE_ACCENT = (0x16, 0x60, 0xD6)
# The card's column at 1440 points (320 wide from x 1108, a few points of shadow before it): its focused pick
# rows are ringed in the same blue, so they are not the handle.
CARD_LEFT = 1100


def handle_pixels(path, before=None):
    """The canvas pixels in the manipulator colour outside the view cube's block and the card's column that were
    not that colour in `before` (when given)."""
    img = w.picture(path)
    px = img.load()
    old = w.picture(before).load() if before else None
    x0, y0, x1, y1 = w.CANVAS
    out = []
    for y in range(y0, y1):
        for x in range(x0, x1):
            if x >= w.CUBE_BLOCK[0] and y < w.CUBE_BLOCK[3]:
                continue
            if x >= CARD_LEFT:
                continue
            if w.near(px[x, y], HANDLE_ACCENT, 40) and not (old and w.near(old[x, y], HANDLE_ACCENT, 40)):
                out.append((x, y))
    return out


def axis_of(points):
    """The centre of the points and the unit direction of their longest spread."""
    n = len(points)
    cx = sum(p[0] for p in points) / n
    cy = sum(p[1] for p in points) / n
    sxx = sum((p[0] - cx) ** 2 for p in points) / n
    syy = sum((p[1] - cy) ** 2 for p in points) / n
    sxy = sum((p[0] - cx) * (p[1] - cy) for p in points) / n
    angle = 0.5 * w.math.atan2(2 * sxy, sxx - syy)
    return (cx, cy), (w.math.cos(angle), w.math.sin(angle))


def planter_section_drag():
    program, wid, empty, _ = planter("section")
    if program is None:
        return
    whole = w.shoot(program, "section whole")
    # ⇧X with nothing picked cuts by the Front plane through the middle and opens Inspect on the section.
    w.run(["xdotool", "key", "--window", str(wid), "shift+x"])
    cut = w.shoot(program, "section cut", unlike=whole, area=w.CANVAS)
    arrow = handle_pixels(cut, whole)
    if not w.check(len(arrow) > 40, f"section: the handle's arrow shows ({len(arrow)} pixels)"):
        program.close(wid, "section")
        return
    (cx, cy), (ux, uy) = axis_of(arrow)
    # The nearest arrow pixel to the arrow's centre, pressed and dragged 60 points along the arrow.
    start = min(arrow, key=lambda p: (p[0] - cx) ** 2 + (p[1] - cy) ** 2)
    dx, dy = round(60 * ux), round(60 * uy)
    # The drag's last move drawn and at rest before the release, which ends the drag where it was.
    w.run(["xdotool", "mousemove", str(start[0]), str(start[1])])
    w.shoot(program, "section hot")
    w.run(["xdotool", "mousedown", "1"])
    for k in range(1, 11):
        w.run(["xdotool", "mousemove", str(start[0] + dx * k // 10), str(start[1] + dy * k // 10)])
        w.time.sleep(0.05)
    w.shoot(program, "section dragged", unlike=cut, area=w.CANVAS)
    w.run(["xdotool", "mouseup", "1"])
    w.run(["xdotool", "mousemove", str(empty[0]), str(empty[1])])
    moved = w.shoot(program, "section moved", unlike=cut, area=w.CANVAS)
    a = w.grey_of(cut).crop(w.CANVAS)
    b = w.grey_of(moved).crop(w.CANVAS)
    changed = w.differing_greys(a, b)
    w.check(changed > 500, f"section: the drag moves the cut ({changed} pixels changed)")
    after = handle_pixels(moved, whole)
    if w.check(len(after) > 40, f"section: the handle shows after the drag ({len(after)} pixels)"):
        (ax, ay), _ = axis_of(after)
        along = (ax - cx) * ux + (ay - cy) * uy
        w.check(along > 20, f"section: the handle follows the drag along its arrow ({along:.1f} of 60 points)")
    program.close(wid, "section")


if __name__ == "__main__":
    with w.own_server():
        planter_fillet()
        planter_section_drag()
    w.verdict()
