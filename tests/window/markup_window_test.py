"""Markup for the agent in the running program.

Usage: markup_window_test.py PROGRAM CLIENT

A saved design gets a block from a plain shell's `ombric do`; the terminal (⌃`) runs a stub agent (a process named
claude) that turns bracketed paste on and keeps what it reads. ⇧⌘M turns markup on, a pen drag over the part
changes the view where it was drawn, and ⌘L with the canvas focused sends: the prompt arrives as one
bracketed paste naming m1.png and the pen's face, and m1.png is written in the window's shots folder.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_test as w  # noqa: E402

CLIENT = sys.argv[2]
DESIGN = "PART 2\nNEXT 1\nU mm\n"
STUB = """#!/bin/sh
printf '\\033[?2004h'
stty -icanon -echo
exec perl -e '$0 = "claude"; open(my $out, ">", $ARGV[0]) or die; while (sysread(STDIN, my $bytes, 4096)) { syswrite($out, $bytes) }' "$1"
"""


def main():
    with w.own_server():
        folder = tempfile.mkdtemp(prefix="ombric-window-")
        docs = os.path.join(folder, "documents")
        os.makedirs(os.path.join(docs, ".git"))
        os.makedirs(os.path.join(folder, "app"))
        design = os.path.join(docs, "Bracket.part")
        with open(design, "w") as f:
            f.write(DESIGN)
        with open(os.path.join(folder, "app", "session"), "w") as f:
            f.write(f"file\t{design}\nactive\t0\n")
        stub = os.path.join(folder, "claude")
        with open(stub, "w") as f:
            f.write(STUB)
        os.chmod(stub, 0o755)
        received = os.path.join(folder, "received")
        program = w.Program({"SHELL": "/bin/sh"}, folder)
        wid = program.window("Bracket", "markup")
        if not w.check(wid is not None, "markup: the window maps"):
            program.finish("markup")
            return
        agent = os.path.join(program.folder, "app", "agent")
        pid = str(program.proc.pid)
        w.wait_for(lambda: os.path.exists(os.path.join(agent, pid + ".sock")), 60)
        with open(os.path.join(agent, "token")) as f:
            token = f.read().strip()
        env = {"PATH": "/usr/bin:/bin", "OMBRIC_DIR": agent, "OMBRIC_WINDOW": pid, "OMBRIC_TOKEN": token,
               "OMBRIC_SESSION": "t9"}
        done = subprocess.run([CLIENT, "do", "part.sketch plane=Top",
                               "sketch.rectangle corner=-30,-20 width=60 mm height=40 mm",
                               "part.extrude profile=$1 depth=10 mm"], env=env, capture_output=True, text=True,
                              timeout=120, cwd=docs)
        w.check(done.returncode == 0, f"markup: the block is built ({done.stdout!r})")
        w.run(["xdotool", "key", "--window", str(wid), "super+grave"])
        time.sleep(3)
        w.run(["xdotool", "type", "--window", str(wid), "--delay", "30", f"exec {stub} {received}"])
        w.run(["xdotool", "key", "--window", str(wid), "Return"])
        w.wait_for(lambda: os.path.exists(received), 20)
        time.sleep(2)
        plain = w.shoot(program, "markup-plain")
        # The canvas: the part lies at its middle, left of the dock.
        cx, cy = (1440 - 440) // 2, 900 // 2
        w.run(["xdotool", "mousemove", str(cx - 200), str(cy + 250)])
        w.run(["xdotool", "click", "1"])
        w.run(["xdotool", "key", "--window", str(wid), "ctrl+shift+m"])
        bar = w.shoot(program, "markup-bar", unlike=plain)
        w.run(["xdotool", "mousemove", str(cx - 30), str(cy - 10)])
        w.run(["xdotool", "mousedown", "1"])
        for k in range(1, 13):
            w.run(["xdotool", "mousemove", str(cx - 30 + 5 * k), str(cy - 10 + (k % 3))])
            time.sleep(0.05)
        w.run(["xdotool", "mouseup", "1"])
        marked = w.shoot(program, "markup-marked", unlike=bar)
        stroke = (cx - 45, cy - 25, cx + 45, cy + 15)
        moved = w.differing(bar, marked, stroke) or 0
        w.check(moved > 40, f"markup: the pen's mark shows where it was drawn ({moved} pixels)")
        w.run(["xdotool", "key", "--window", str(wid), "ctrl+l"])
        picture = os.path.join(agent, "shots", pid, "m1.png")
        w.check(bool(w.wait_for(lambda: os.path.isfile(picture), 30)), f"markup: {picture} is written")

        def got():
            with open(received, "rb") as f:
                return f.read()

        w.wait_for(lambda: b"\x1b[201~" in got(), 20)
        text = got()
        pasted = re.fullmatch(rb"\x1b\[200~\[looking at (\S+) \xc2\xb7 marked: pen over (r\d+|nothing) \xc2\xb7 "
                              rb"design Bracket d\d+\] \x1b\[201~", text)
        w.check(pasted is not None and pasted.group(1).decode() == picture,
                f"markup: the prompt arrives as one bracketed paste ({text!r})")
        def dont_save():
            # The design the block changed: Don't Save (⌘⌫) lets the program end.
            if not w.wait_for(lambda: program.proc.poll() is not None, 2):
                w.run(["xdotool", "key", "--window", str(wid), "ctrl+BackSpace"])

        program.close(wid, "markup", keep=True, before_wait=dont_save)
        shutil.rmtree(program.folder, ignore_errors=True)


if __name__ == "__main__":
    main()
    if w.FAILURES:
        print(f"{len(w.FAILURES)} failed")
        sys.exit(1)
