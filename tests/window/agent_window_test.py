"""The window's agent socket, reached by the built `ombric` client from a plain shell.

Usage: agent_window_test.py PROGRAM CLIENT

Starts the program under an X server of its own over empty folders, waits for its socket in the application
folder's "agent" folder, and checks the modes (folder 0700, socket and token 0600, 64 lower-case digits) and
the link to the client under bin/<pid>. Then `ombric ls` with OMBRIC_TOKEN read from the token file,
OMBRIC_DIR and OMBRIC_WINDOW and nothing else in its environment gets the window's answer (the commands come
in a later build: code 2), a wrong token is refused with code 3, and no token at all too, before any socket
is tried. Closing the window removes its socket.
"""
import os
import re
import shutil
import stat
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_test as w  # noqa: E402

CLIENT = sys.argv[2]


def mode(path):
    return stat.S_IMODE(os.lstat(path).st_mode)


def ombric(env, *words):
    done = subprocess.run([CLIENT, *words], env=env, capture_output=True, text=True, timeout=120)
    return done.returncode, done.stdout


def main():
    with w.own_server():
        program = w.Program({})
        wid = w.wait_for(lambda: w.window_of("Untitled"), w.START_WAIT)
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
        code, out = ombric(dict(plain, OMBRIC_TOKEN=token), "ls")
        w.check(code == 2 and out == "refused: `ls` comes in a later build of OMBRIC\n",
                f"ombric ls gets the window's answer (code {code}: {out!r})")
        code, out = ombric(dict(plain, OMBRIC_TOKEN=token), "--json", "status", "--json")
        w.check(code == 2 and "`status`" in out, f"ombric --json status --json reaches the window ({code}: {out!r})")
        code, out = ombric(dict(plain, OMBRIC_TOKEN="0" * 64), "ls")
        w.check(code == 3 and out.startswith("refused: ombric works only in OMBRIC's terminal\n"),
                f"a wrong token is refused with code 3 ({code}: {out!r})")
        code, out = ombric(plain, "ls")
        w.check(code == 3 and "next: open the terminal in OMBRIC" in out, f"no token: refused at once ({code})")
        w.check(token not in open(os.path.join(program.folder, "stderr.txt")).read(), "the token is not logged")
        program.close(wid, "agent", retry=True, keep=True)
        w.check(not os.path.exists(socket), "closing the window removes its socket")
        shutil.rmtree(program.folder, ignore_errors=True)


if __name__ == "__main__":
    main()
    if w.FAILURES:
        print(f"{len(w.FAILURES)} failed")
        sys.exit(1)
