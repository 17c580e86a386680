"""The agent on an open assembly, from a plain shell with the built `ombric` client, under an X server of its
own (Xvfb on a free display it picks, 1440 × 900 × 24).

Usage: agent_asm_window_test.py PROGRAM CLIENT

With Gearbox.asm (one fixed instance of Bracket.part, a 50 × 30 × 10 block) and Bracket.part in the documents
folder, ⌘O opens Gearbox.asm in front. Then `ombric` with the window's token only in its environment: tree lists
the placed part and the free count; a part line (body.hide) is refused with its assembly twin; an asm.insert
line places a second block 15 mm above the first as one step, answered "ok @…" with the free count, the window shows
it and its title reads Edited; tree lists both; ⌘Z in the window takes the step back. Last, `new part --from
Enclosure` writes the starter into the documents folder behind the user's tab, and `find top` then `show r1`
answer on it while the screen stays as it was.
"""
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_test as w  # noqa: E402
import asm_edit_window_test as edit  # noqa: E402

CLIENT = os.path.abspath(sys.argv[2])
WHAT = "agent asm"


def ombric(env, *words, cwd=None):
    done = subprocess.run([CLIENT, *words], env=env, capture_output=True, text=True, timeout=120, cwd=cwd)
    return done.returncode, done.stdout


def placed_lines(out):
    """The tree's lines of placed parts ("c<id> …")."""
    return [line for line in out.splitlines() if re.match(r"c\d+ ", line)]


def agent_on_assembly():
    started = edit.start(WHAT)
    if started is None:
        return
    program, wid, bracket = started
    docs = os.path.dirname(bracket)
    landed = w.wait_for(lambda: (lambda t: t if t.startswith("Gearbox \u2014") and t.endswith("documents") else "")(
        w.title_of(wid)), w.SETTLE_WAIT)
    w.check(bool(landed), f"{WHAT}: Gearbox lands from its file ({w.title_of(wid)!r})")
    folder = os.path.join(program.folder, "app", "agent")
    pid = str(program.proc.pid)
    socket = os.path.join(folder, pid + ".sock")
    token_file = os.path.join(folder, "token")
    if not w.check(bool(w.wait_for(lambda: os.path.exists(socket) and os.path.exists(token_file), 60)),
                   f"{WHAT}: the window listens on {pid}.sock"):
        edit.finish(program, wid, WHAT)
        return
    with open(token_file) as f:
        token = f.read().strip()
    env = {"PATH": "/usr/bin:/bin", "OMBRIC_DIR": folder, "OMBRIC_WINDOW": pid, "OMBRIC_TOKEN": token,
           "OMBRIC_SESSION": "t1", "OMBRIC_AGENT": "claude"}

    # The assembly reads back: the one fixed block, then the free count and the revision.
    code, out = ombric(env, "tree", "-d", "Gearbox", cwd=docs)
    parts = placed_lines(out)
    w.check(code == 0 and len(parts) == 1 and parts[0].startswith("c1 ") and parts[0].endswith(" fixed")
            and re.search(r"\n\d+ free \u00b7 @\d+\n$", out) is not None,
            f"{WHAT}: ombric tree lists the fixed block ({code}: {out!r})")
    # A part line on the assembly names its twin there.
    code, out = ombric(env, "do", "-d", "Gearbox", "body.hide ids=b2.0", cwd=docs)
    w.check(code == 2 and out == "refused: line 1 of 1: body.hide works on a part; Gearbox is an assembly: asm.hide "
                                 "there\nnext: ombric do 'asm.hide ids=c2,c3'\n",
            f"{WHAT}: body.hide on the assembly is refused with asm.hide ({code}: {out!r})")

    # An insert from the shell: one step, shown in the window, which now reads Edited.
    calm = w.shoot(program, WHAT + " calm", area=w.CANVAS)
    _, before = w.part_box(calm)
    code, out = ombric(env, "do", "-d", "Gearbox", "asm.insert design=Bracket.part at=0,0,15", cwd=docs)
    w.check(code == 0 and re.fullmatch(r'ok @\d+ Gearbox "Insert": [^\n]+\n\d+ free in Gearbox\n', out) is not None,
            f"{WHAT}: ombric do asm.insert places the block ({code}: {out!r})")
    edited = w.wait_for(lambda: w.title_of(wid).endswith("Edited"), w.SETTLE_WAIT)
    w.check(bool(edited), f"{WHAT}: the title reads Edited ({w.title_of(wid)!r})")
    shown = w.shoot(program, WHAT + " inserted", unlike=calm, area=w.CANVAS)
    _, after = w.part_box(shown)
    w.check(after > before, f"{WHAT}: the window shows the second block ({before} -> {after} part pixels)")
    code, out = ombric(env, "tree", "-d", "Gearbox", cwd=docs)
    w.check(code == 0 and len(placed_lines(out)) == 2, f"{WHAT}: ombric tree lists both blocks ({code}: {out!r})")

    # ⌘Z in the window takes the agent's step back.
    w.run(["xdotool", "key", "--window", str(wid), "ctrl+z"])
    back = w.wait_for(lambda: len(placed_lines(ombric(env, "tree", "-d", "Gearbox", cwd=docs)[1])) == 1, 20)
    w.check(bool(back), f"{WHAT}: ctrl+z in the window takes the insert back "
                        f"({ombric(env, 'tree', '-d', 'Gearbox', cwd=docs)!r})")
    w.check(bool(w.wait_for(lambda: not w.title_of(wid).endswith("Edited"), w.SETTLE_WAIT)),
            f"{WHAT}: the title no longer reads Edited ({w.title_of(wid)!r})")

    # The Enclosure starter saved beside it, read from the shell while the screen stays as it was.
    code, out = ombric(env, "new", "part", "Enclosure", "--from", "Enclosure", cwd=docs)
    w.check(code == 0 and re.fullmatch(r"new Enclosure d\d+ at .*/Enclosure\.part \u00b7 using it\n", out) is not None,
            f"{WHAT}: ombric new part --from Enclosure ({code}: {out!r})")
    w.check(os.path.isfile(os.path.join(docs, "Enclosure.part")), f"{WHAT}: Enclosure.part is written")
    code, out = ombric(env, "wait", "settled", "--timeout", "60", cwd=docs)
    w.check(code == 0, f"{WHAT}: ombric wait settled ({code}: {out!r})")
    before = w.shoot(program, WHAT + " before reads")
    code, out = ombric(env, "find", "top", cwd=docs)
    w.check(code == 0 and re.search(r"^r1 (face|edge) ", out, re.M) is not None,
            f"{WHAT}: ombric find top answers r ids on the Enclosure ({code}: {out!r})")
    code, out = ombric(env, "show", "r1", cwd=docs)
    w.check(code == 0 and re.match(r"r1 (face|edge) ", out) is not None,
            f"{WHAT}: ombric show r1 reads it back ({code}: {out!r})")
    after = w.grab(program, WHAT + " after reads")
    moved = w.differing(before, after)
    w.check(moved is not None and moved <= w.STILL, f"{WHAT}: the reads leave the screen as it was ({moved} pixels)")

    def dont_save():
        # Should the window still ask about its designs, Don't Save (⌘⌫) lets the program end.
        if not w.wait_for(lambda: program.proc.poll() is not None, 2):
            w.run(["xdotool", "key", "--window", str(wid), "ctrl+BackSpace"])

    program.close(wid, WHAT, keep=bool(w.FAILURES), before_wait=dont_save)
    if w.FAILURES:
        print(f"note {WHAT}: pictures kept in {program.folder}")


if __name__ == "__main__":
    with w.own_server():
        agent_on_assembly()
    w.verdict()
