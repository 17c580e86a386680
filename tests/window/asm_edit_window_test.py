"""Editing an assembly in the running window, under an X server of its own (Xvfb on a free display it picks,
1440 × 900 × 24).

Usage: asm_edit_window_test.py PROGRAM

With Gearbox.asm (one fixed instance of Bracket.part) and Bracket.part (a 50 × 30 × 10 block) in the documents
folder, ⌘O opens Gearbox.asm, ⌘O Bracket.part in a tab of its own; in Bracket's tab Save As (⇧⌘S) to
"Bracket 2" in the panel writes Bracket 2.part and names the tab after it; ⇧⌘[ steps back to Gearbox, now
"Gearbox — Edited" (it follows the design to its new file), and ⌘Z takes that back.
WM_DELETE_WINDOW then quits with no sheet and exit code 0.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_test as w  # noqa: E402
import asm_window_test as asm  # noqa: E402
import files_window_test as fw  # noqa: E402
import form_window_test as forms  # noqa: E402


# The block with the id Gearbox's instance names, so the assembly finds it as its design.
BRACKET = forms.BODY.replace("U mm\n", "ID Bracket\nU mm\n")


def title_starting(wid, start, seconds=w.SETTLE_WAIT):
    return w.wait_for(lambda: w.title_of(wid) if w.title_of(wid).startswith(start) else "", seconds)


def key(wid, *names):
    w.run(["xdotool", "key", "--window", str(wid)] + list(names))


def start(what):
    """The program over a documents folder holding Gearbox.asm and Bracket.part, its window and the two paths."""
    program = w.Program({})
    docs = os.path.join(program.folder, "documents")
    bracket = os.path.join(docs, "Bracket.part")
    with open(bracket, "w") as f:
        f.write(BRACKET)
    gearbox = os.path.join(docs, "Gearbox.asm")
    with open(gearbox, "w") as f:
        f.write(asm.GEARBOX)
    wid = program.window("Untitled", what)
    if not w.check(wid is not None, f"{what}: the window is mapped"):
        program.finish(what)
        return None
    w.run(["xdotool", "mousemove", str(w.CANVAS[0] + 40), str(w.CANVAS[3] - 40)])
    if not fw.open_in_panel(program, wid, gearbox, "Gearbox", what):
        program.close(wid, what)
        return None
    return program, wid, bracket


def finish(program, wid, what):
    program.close(wid, what, keep=bool(w.FAILURES))
    if w.FAILURES:
        print(f"note {what}: pictures kept in {program.folder}")


def follows_save_as():
    what = "asm follow"
    started = start(what)
    if started is None:
        return
    program, wid, bracket = started
    # The assembly lands in the background before the design is opened beside it: its title then names its
    # folder, not "In memory".
    landed = w.wait_for(lambda: (lambda t: t if t.startswith("Gearbox \u2014") and t.endswith("documents") else "")(
        w.title_of(wid)), w.SETTLE_WAIT)
    w.check(bool(landed), f"{what}: Gearbox lands unedited from its file ({w.title_of(wid)!r})")
    if not fw.open_in_panel(program, wid, bracket, "Bracket", what):
        finish(program, wid, what)
        return
    w.shoot(program, what + " bracket")
    fw.panel_chord(program, wid, "ctrl+shift+s", "Bracket 2")
    moved = os.path.join(os.path.dirname(bracket), "Bracket 2.part")
    w.check(bool(w.wait_for(lambda: os.path.exists(moved), w.SETTLE_WAIT)), f"{what}: Save As writes Bracket 2.part")
    got = title_starting(wid, "Bracket 2 \u2014")
    w.check(bool(got), f"{what}: the design's tab is Bracket 2 now ({w.title_of(wid)!r})")
    w.check(os.path.exists(bracket), f"{what}: Bracket.part stays where it was")
    key(wid, "ctrl+shift+bracketleft")
    got = title_starting(wid, "Gearbox \u2014 Edited")
    w.check(bool(got), f"{what}: back in Gearbox, it follows the design: edited ({w.title_of(wid)!r})")
    key(wid, "ctrl+z")
    back = w.wait_for(lambda: w.title_of(wid) == landed, w.SETTLE_WAIT)
    w.check(bool(back), f"{what}: \u2318Z takes the follow back to {landed!r} ({w.title_of(wid)!r})")
    finish(program, wid, what)


if __name__ == "__main__":
    with w.own_server():
        follows_save_as()
    w.verdict()
