"""A feature command in the program's window, under an X server of its own (Xvfb on a free display it picks).

Usage: command_window_test.py PROGRAM

On the Planter shelf example (⇧⌘N, ⏎ over the first launch's untitled design): L arms Fillet, a click on the
bottom edge of the part's silhouette picks an edge, and Return commits. The design rebuilds through its
engine: the recovery copy the program keeps of the edited design ends with the new fillet, and the picture of
the part changes where the edge was rounded. Closing the window asks about the edited design; Don't Save (⌘⌫)
ends the program with 0 and no sanitizer report.
"""
import glob
import os
import sys

from PIL import Image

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
    img = Image.open(path).convert("RGB")
    px = img.load()
    background = sum(px[w.CANVAS[0] + 4, w.CANVAS[3] - 4])
    x = (box[0] + box[2]) // 2
    for y in range(box[3] + 4, box[1], -1):
        if sum(px[x, y]) < background - 60:
            return x, y - 1
    return None


def enclosure_fillet():
    program = w.Program({})
    wid = w.wait_for(lambda: w.window_of("Untitled"), w.START_WAIT)
    if not w.check(wid is not None, "fillet: the window is mapped"):
        program.finish("fillet")
        return
    w.check(w.open_planter(wid), f"fillet: the Planter shelf opens ({w.title_of(wid)!r})")
    empty = (w.CANVAS[0] + 40, w.CANVAS[3] - 40)
    w.run(["xdotool", "mousemove", str(empty[0]), str(empty[1])])
    box = w.wait_for(lambda: w.part_box(w.shoot(program, "fillet start"))[0], w.START_WAIT)
    if not w.check(box is not None, "fillet: the Planter shelf shows"):
        program.close(wid, "fillet", retry=True)
        return
    before = w.shoot(program, "fillet before")
    at = bottom_edge_point(box, before)
    if not w.check(at is not None, "fillet: an edge pixel to click"):
        program.close(wid, "fillet", retry=True)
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
    a = Image.open(before).convert("L").crop(w.CANVAS)
    b = Image.open(after).convert("L").crop(w.CANVAS)
    changed = sum(1 for p, q in zip(a.getdata(), b.getdata()) if abs(p - q) > 20)
    w.check(changed > 50, f"fillet: the rebuilt part is drawn ({changed} pixels changed)")
    calm = w.shoot(program, "fillet before close")

    def dont_save():
        # The edited design makes the close ask first; Don't Save (⌘⌫) lets the program end.
        w.shoot(program, "fillet close sheet", unlike=calm)
        w.run(["xdotool", "key", "--window", str(wid), "ctrl+BackSpace"])

    program.close(wid, "fillet", before_wait=dont_save)


if __name__ == "__main__":
    with w.own_server():
        enclosure_fillet()
    w.verdict()
