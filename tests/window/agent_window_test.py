"""The window's agent socket, reached by the built `ombric` client from a plain shell.

Usage: agent_window_test.py PROGRAM CLIENT

Starts the program under an X server of its own with a saved design in its documents folder (the last
session names it), waits for its socket in the application folder's "agent" folder, and checks the modes
(folder 0700, socket and token 0600, 64 lower-case digits) and the link to the client under bin/<pid>. Then
`ombric` with OMBRIC_TOKEN read from the token file, OMBRIC_DIR and OMBRIC_WINDOW and nothing else in its
environment gets the window's answers: ls lists the design with its path relative to the caller's folder,
wait settled waits for its rebuild, status gives its three lines, measure of an id never minted is refused
with code 2; a shot writes a PNG in the window's shots folder; a do call draws a sketch and extrudes it as one step, find and show read its faces back without
changing the window, and ⌃Z in the window takes the step back; new part opens a tab behind the user's
without changing the window's title, and a section view cuts it; a wrong
token is refused with code 3, and no token at all too, before any socket is tried. Closing
the window removes its socket.
"""
import os
import re
import shutil
import stat
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_test as w  # noqa: E402

CLIENT = sys.argv[2]


def mode(path):
    return stat.S_IMODE(os.lstat(path).st_mode)


def ombric(env, *words, cwd=None):
    done = subprocess.run([CLIENT, *words], env=env, capture_output=True, text=True, timeout=120, cwd=cwd)
    return done.returncode, done.stdout


DESIGN = "PART 2\nNEXT 2\nF 1 datum\n"


def main():
    with w.own_server():
        folder = tempfile.mkdtemp(prefix="ombric-window-")
        docs = os.path.join(folder, "documents")
        os.makedirs(docs)
        os.makedirs(os.path.join(folder, "app"))
        with open(os.path.join(docs, "Bracket.part"), "w") as f:
            f.write(DESIGN)
        with open(os.path.join(folder, "app", "session"), "w") as f:
            f.write(f"file\t{os.path.join(docs, 'Bracket.part')}\nactive\t0\n")
        program = w.Program({}, folder)
        wid = program.window("Bracket", "agent")
        if not w.check(wid is not None, "the window maps"):
            program.finish("agent")
            return
        folder = os.path.join(program.folder, "app", "agent")
        pid = str(program.proc.pid)
        socket = os.path.join(folder, pid + ".sock")
        w.check(bool(w.wait_for(lambda: os.path.exists(socket), 60)), f"the window listens on {pid}.sock")
        w.check(mode(folder) == 0o700, f"the agent folder is 0700 ({oct(mode(folder))})")
        w.check(stat.S_ISSOCK(os.lstat(socket).st_mode) and mode(socket) == 0o600,
                f"the socket is 0600 ({oct(mode(socket))})")
        token_file = os.path.join(folder, "token")
        w.check(mode(token_file) == 0o600, f"the token is 0600 ({oct(mode(token_file))})")
        with open(token_file) as f:
            token = f.read().strip()
        w.check(re.fullmatch(r"[0-9a-f]{64}", token) is not None, "the token is 64 lower-case hex digits")
        link = os.path.join(folder, "bin", pid, "ombric")
        w.check(os.path.islink(link) and os.path.realpath(link) == os.path.realpath(CLIENT),
                "bin/<pid>/ombric links the client beside the program")
        plain = {"PATH": "/usr/bin:/bin", "OMBRIC_DIR": folder, "OMBRIC_WINDOW": pid}
        good = dict(plain, OMBRIC_TOKEN=token, OMBRIC_SESSION="t1")
        code, out = ombric(good, "ls", cwd=docs)
        w.check(code == 0 and re.fullmatch(r"w1\* \(this window\)\n  d(\d+)\* Bracket  Bracket\.part @\d+\n", out),
                f"ombric ls lists the design relative to the caller's folder (code {code}: {out!r})")
        listed = re.search(r"d(\d+)\*", out)
        doc = listed.group(1) if listed else "?"
        code, out = ombric(good, "ls", cwd=os.path.join(program.folder, "app"))
        w.check(code == 0 and f"  d{doc}* Bracket  {os.path.realpath(docs)}/Bracket.part @" in out,
                f"from a folder beside it the path is whole ({out!r})")
        code, out = ombric(good, "wait", "settled", "--timeout", "60", cwd=docs)
        w.check(code == 0 and out == "Bracket is settled\n", f"ombric wait settled ({code}: {out!r})")
        code, out = ombric(good, "status", cwd=docs)
        w.check(code == 0 and re.fullmatch(rf"Bracket d{doc} @\d+\nuser: idle\nrebuild: ok\n", out),
                f"ombric status answers three lines ({code}: {out!r})")
        # A do call from a plain shell: the sketch opened on Top, its rectangle, and the extrude of that sketch
        # land as one step, answered once the design has rebuilt; ⌃Z in the window takes it back.
        claude = dict(good, OMBRIC_AGENT="claude")
        code, out = ombric(claude, "do", "part.sketch plane=Top", "sketch.rectangle corner=0,0 width=60 mm height=40 mm",
                           "part.extrude profile=$1 depth=10 mm", cwd=docs)
        w.check(code == 0 and re.match(r'ok @\d+ Bracket "Sketch, Extrude": \+f(\d+) [^,\n]+, \+f\d+ Extrude\n'
                                       r'f\1 [^\n]+ on Top: \$2=e[^\n]*\n$', out) is not None,
                f"ombric do draws the sketch and extrudes it in one call ({code}: {out!r})")
        code, out = ombric(claude, "log", cwd=docs)
        w.check(code == 0 and out == '-1 Claude "Sketch, Extrude"\n', f"the call is one step by Claude ({code}: {out!r})")
        # The reads from a plain shell: find gives an r id, show reads it back; the window's picture stays.
        before = w.shoot(program, "agent_before_reads")
        code, out = ombric(claude, "find", "cap", cwd=docs)
        found = re.match(r"(r\d+) face ", out)
        w.check(code == 0 and found is not None, f"ombric find cap answers faces with r ids ({code}: {out!r})")
        if found:
            code, out = ombric(claude, "show", found.group(1), cwd=docs)
            w.check(code == 0 and out.startswith(found.group(1) + " face "), f"ombric show reads it ({code}: {out!r})")
        # A shot from a plain shell: a PNG of the design in the window's shots folder, the window untouched.
        code, out = ombric(claude, "shot", "--size", "64x48", cwd=docs)
        shot = re.fullmatch(r"s1 (\S+/shots/" + pid + r"/s1\.png) 64x48 Bracket @\d+ iso\n", out)
        w.check(code == 0 and shot is not None and os.path.isfile(shot.group(1)),
                f"ombric shot writes the picture in the window's shots folder ({code}: {out!r})")
        after = w.grab(program, "agent_after_reads")
        moved = w.differing(before, after)
        w.check(moved is not None and moved <= w.STILL, f"the reads leave the window as it was ({moved} pixels)")
        code, out = ombric(claude, "do", "sketch.line from=0,0 to=1,1", cwd=docs)
        w.check(code == 2 and out.startswith("refused: line 1 of 1: sketch.line needs an open sketch"),
                f"a sketch line without a sketch is refused ({code}: {out!r})")
        w.run(["xdotool", "mousemove", "--window", str(wid), "400", "300"])
        w.run(["xdotool", "key", "--window", str(wid), "ctrl+z"])
        undone = w.wait_for(lambda: ombric(claude, "log", cwd=docs) == (0, "no steps yet\n"), 20)
        w.check(bool(undone), f"ctrl+z in the window takes the call back ({ombric(claude, 'log', cwd=docs)!r})")
        # A new part from a plain shell opens in a tab behind the user's: the window keeps its title, the file is
        # written, and the session's next calls (a section view) work on it.
        title = w.title_of(wid)
        code, out = ombric(claude, "new", "part", "Hinge", cwd=docs)
        w.check(code == 0 and re.fullmatch(r"new Hinge d\d+ at .*/Hinge\.part \u00b7 using it\n", out) is not None,
                f"ombric new part Hinge ({code}: {out!r})")
        w.check(os.path.isfile(os.path.join(docs, "Hinge.part")), "Hinge.part is written in the caller's folder")
        w.check(w.title_of(wid) == title, f"the window keeps its title ({w.title_of(wid)!r}, was {title!r})")
        code, out = ombric(claude, "view", "section", "Front", "10mm", cwd=docs)
        w.check(code == 0 and out.startswith("view: ") and "section Front plane offset 10 " in out,
                f"ombric view section Front 10mm cuts the new part ({code}: {out!r})")
        code, out = ombric(claude, "new", "part", "Hinge", cwd=docs)
        w.check(code == 2 and out.startswith("refused: Hinge.part is there already: new never writes over a file\n"),
                f"new never writes over a file ({code}: {out!r})")
        code, out = ombric(good, "--json", "stats", "--json")
        w.check(code == 2 and out == "refused: No command stats: did you mean status?\nnext: ombric status\n",
                f"ombric --json stats --json reaches the window ({code}: {out!r})")
        code, out = ombric(good, "measure", "r1", "r2")
        w.check(code == 2 and out.startswith("refused: r1: measure takes r ids\n"),
                f"measure with ids the new part never minted is refused ({code}: {out!r})")
        with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "golden", "agent_help.txt"),
                  encoding="utf-8") as f:
            golden = f.read()
        for words in ((), ("help",)):
            code, out = ombric(good, *words)
            w.check(code == 0 and out == golden, f"ombric {' '.join(words)} prints the 31-line help ({code}: {out!r})")
        code, out = ombric(good, "help", "part.pattern.mirror")
        w.check(code == 0 and out == "part.pattern.mirror: Mirror\n  e.g. part.pattern.mirror features=f5,f6 plane=Right\n",
                f"ombric help part.pattern.mirror ({code}: {out!r})")
        code, out = ombric(good, "cmds", "--find", "inches")
        w.check(code == 0 and out == "ombric do 'design.units units=in'  \u00b7 units=mm|cm|m|in (a design with no feature yet)\n",
                f"ombric cmds --find inches ({code}: {out!r})")
        code, out = ombric(good, "help", "the")
        w.check(code == 2 and out == "refused: No help for the\nnext: ombric help, or ombric cmds for the verbs\n",
                f"ombric help the is refused ({code}: {out!r})")
        code, out = ombric(dict(plain, OMBRIC_TOKEN="0" * 64), "ls")
        w.check(code == 3 and out.startswith("refused: ombric works only in OMBRIC's terminal\n"),
                f"a wrong token is refused with code 3 ({code}: {out!r})")
        code, out = ombric(plain, "ls")
        w.check(code == 3 and "next: open the terminal in OMBRIC" in out, f"no token: refused at once ({code})")
        w.check(token not in open(os.path.join(program.folder, "stderr.txt")).read(), "the token is not logged")
        def dont_save():
            # Should the window still ask about the design, Don't Save (⌘⌫) lets the program end.
            if not w.wait_for(lambda: program.proc.poll() is not None, 2):
                w.run(["xdotool", "key", "--window", str(wid), "ctrl+BackSpace"])

        program.close(wid, "agent", keep=True, before_wait=dont_save)
        w.check(not os.path.exists(socket), "closing the window removes its socket")
        shutil.rmtree(program.folder, ignore_errors=True)


if __name__ == "__main__":
    main()
    if w.FAILURES:
        print(f"{len(w.FAILURES)} failed")
        sys.exit(1)
