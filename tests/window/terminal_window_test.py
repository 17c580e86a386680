"""The window's terminal sessions in the running program.

Usage: terminal_window_test.py PROGRAM

Starts the program under an X server of its own, opens a design that lies in a project folder holding ".git",
and shows the terminal with ⌃` (Super+grave). The program then runs the user's login shell (SHELL=/bin/sh,
argument zero "-sh") as its child, in the project folder, with the session's variables (OMBRIC_SESSION t1 once
the agent socket listens, TERM xterm-256color). Closing the window hangs the shell up: no process of it is left.
"""
import os
import shutil
import sys
import time


sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_test as w  # noqa: E402

DESIGN = "PART 2\nNEXT 1\nU mm\n"


def children(pid):
    out = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            if int(fields[1]) == pid:
                out.append(int(entry))
        except (OSError, IndexError, ValueError):
            pass
    return out


def argv(pid):
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            return [a.decode("utf-8", "replace") for a in f.read().split(b"\0") if a]
    except OSError:
        return []


def environ(pid):
    try:
        with open(f"/proc/{pid}/environ", "rb") as f:
            pairs = [a.decode("utf-8", "replace").split("=", 1) for a in f.read().split(b"\0") if b"=" in a]
        return dict(pairs)
    except OSError:
        return {}


def login_shell(pid):
    for child in children(pid):
        if argv(child)[:1] == ["-sh"]:
            return child
    return None


def alive(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def dock_area(path):
    """The right dock's content on a screen picture: the 440 points at the right, under the window's top bars."""
    width, height = w.picture(path).size
    return (width - 440 + 14, 100, width - 14, height - 40)


def typed_in_dock(program, wid):
    """The dock shows the shell: typed text and its echoed answer change the dock's pixels."""
    time.sleep(2)
    before = w.shoot(program, "dock-before")
    area = dock_area(before)
    w.run(["xdotool", "type", "--window", str(wid), "--delay", "30", "echo hi"])
    w.run(["xdotool", "key", "--window", str(wid), "Return"])
    after = w.shoot(program, "dock-after", unlike=before, area=area)
    changed = w.differing(before, after, area) or 0
    w.check(changed > 40, f"terminal: the typed line and its answer show in the dock ({changed} pixels changed)")


def main():
    with w.own_server():
        program = w.Program({"SHELL": "/bin/sh"})
        project = os.path.join(program.folder, "documents", "project")
        os.makedirs(os.path.join(project, ".git"))
        os.makedirs(os.path.join(project, "parts"))
        plate = os.path.join(project, "parts", "Plate.part")
        with open(plate, "w") as f:
            f.write(DESIGN)
        wid = program.window("Untitled", "terminal")
        if not w.check(wid is not None, "terminal: the window maps"):
            program.finish("terminal")
            return
        w.run(["xdotool", "key", "--window", str(wid), "ctrl+o"])
        time.sleep(1)
        w.run(["xdotool", "key", "--window", str(wid), "ctrl+a"])
        w.run(["xdotool", "type", "--delay", "15", plate])
        w.run(["xdotool", "key", "--window", str(wid), "Return"])
        opened = w.wait_for(lambda: w.title_of(wid).startswith("Plate \u2014"), w.SETTLE_WAIT)
        if not w.check(bool(opened), f"terminal: the design opens ({w.title_of(wid)!r})"):
            program.close(wid, "terminal")
            return
        # The agent socket listens first, so that the session gets its variables.
        socket = os.path.join(program.folder, "app", "agent", f"{program.proc.pid}.sock")
        w.wait_for(lambda: os.path.exists(socket), 60)
        w.run(["xdotool", "key", "--window", str(wid), "super+grave"])
        shell = w.wait_for(lambda: login_shell(program.proc.pid), w.SETTLE_WAIT)
        if w.check(shell is not None, "terminal: ⌃` starts a login shell as the program's child"):
            w.check(os.path.realpath(f"/proc/{shell}/cwd") == os.path.realpath(project),
                    f"terminal: the shell starts in the project folder ({os.path.realpath(f'/proc/{shell}/cwd')})")
            env = environ(shell)
            w.check(env.get("OMBRIC_SESSION") == "t1", f"terminal: the session is t1 ({env.get('OMBRIC_SESSION')!r})")
            w.check(env.get("TERM") == "xterm-256color", f"terminal: TERM is xterm-256color ({env.get('TERM')!r})")
            typed_in_dock(program, wid)
        program.close(wid, "terminal", keep=True)
        if shell is not None:
            w.check(bool(w.wait_for(lambda: not alive(shell), 30)), "terminal: closing the window hangs the shell up")
        shutil.rmtree(program.folder, ignore_errors=True)


if __name__ == "__main__":
    main()
    if w.FAILURES:
        print(f"{len(w.FAILURES)} failed")
        sys.exit(1)
