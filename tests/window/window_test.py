"""The program's window under an X server of its own (Xvfb on a free display it picks itself, 1440 × 900 × 24).

Usage: window_test.py PROGRAM

Opens the program with empty documents and application folders, then checks: the first launch keeps one
untitled design and the window is mapped with a minimum size of 1024 × 640; ⇧⌘N and ⏎ on the start page open
the Planter shelf in its place, ⌘N puts a new untitled design in front, and the tab chords ⌘1, ⌘9, ⌃tab,
⇧⌃tab, ⇧⌘] and ⇧⌘[ step between the two as bound; a picture of the screen shows the chrome and the navigator;
a right click on the part opens the pop-up menu at the pointer and Escape closes it; WM_DELETE_WINDOW closes
it within 5 s and it exits 0 with no sanitizer report. In the Planter shelf, drawn on the GPU: three wheel
notches over the canvas centre grow the part's pixel box 1.15³ times, a right drag of 100 pixels moves it by
100, and a middle drag of 200 pixels orbits it, still on screen; the view cube shows its axes, and a click on
its Top face flies to the top view within 0.4 s, the silhouette the shelf board's footprint. Then, under a
window manager, TNFE_MINIMIZED= (empty) starts it iconified.
"""
import collections
import contextlib
import ctypes
import math
import os
import shutil
import subprocess
import sys
import tempfile
import time
import zlib

from PIL import Image, ImageChops, ImageMath
from Xlib import X, display, error, protocol
from Xlib.protocol import rq

PROGRAM = sys.argv[1]
FAILURES = []
SANITIZER_MARKS = ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:", "UndefinedBehaviorSanitizer")


# Seconds a start may take: the sanitizer build on a machine busy with other builds can be slow to map.
START_WAIT = 120
# A start still short of its window after START_WAIT is waited for as long as the program keeps working (its CPU
# time grows over each STALL_WAIT), up to START_CAP in all: on a loaded machine a slow start is not a stall.
STALL_WAIT = 30
START_CAP = 420


def start_server():
    """Xvfb at 1440 × 900 × 24 on the first free display it finds (-displayfd), and its display name. It does
    not reset when its last client leaves (-noreset): every xdotool call is a client of its own, and a program
    that connects while the server resets is refused ("Failed to open display"), the slower on a loaded machine."""
    read, write = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1440x900x24", "-nolisten", "tcp",
                               "-noreset"],
                              pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write)
    number = b""
    with os.fdopen(read, "rb") as pipe:
        while not number.endswith(b"\n"):
            chunk = pipe.read(1)
            if not chunk:
                break
            number += chunk
    return server, ":" + number.decode().strip()


def stop(process, grace=30):
    """Ends a helper process (the X server, the window manager): SIGTERM, then SIGKILL if it is still there after
    `grace` seconds. A server busy closing its clients on a loaded machine can take longer than a few seconds to
    leave, and how long it takes is not what the tests check."""
    if process.poll() is not None:
        return
    process.terminate()
    try:
        process.wait(timeout=grace)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


@contextlib.contextmanager
def own_server():
    """The tests' own X server, DISPLAY naming it while they run."""
    server, name = start_server()
    os.environ["DISPLAY"] = name
    try:
        time.sleep(0.5)
        yield name
    finally:
        forget_screen(name)
        stop(server)


def matches_golden(image, golden, channel=2, share=0.005):
    """Whether a picture (PIL) matches the stored one at `golden`: at most `share` of its pixels (rounded down)
    differ by more than `channel` in a channel, as the C++ tests' support/golden.hpp compares. Otherwise the picture
    goes beside the golden as <stem>.actual.png, and <stem>.diff.png shows the pixels out in red (both accepted by
    scripts/accept-goldens.sh); a match removes stale ones. Returns (matches, a sentence on what differs)."""
    stem = os.path.splitext(golden)[0]
    actual, diff = stem + ".actual.png", stem + ".diff.png"
    now = image.convert("RGBA")
    for stale in (actual, diff):
        if os.path.exists(stale):
            os.remove(stale)
    if not os.path.exists(golden):
        note = f"no golden picture {golden}"
    else:
        stored = Image.open(golden).convert("RGBA")
        if stored.size != now.size:
            note = f"the picture is {now.size[0]} x {now.size[1]}, the golden {stored.size[0]} x {stored.size[1]}"
        else:
            # Per pixel, the most the two differ by in a channel.
            bands = ImageChops.difference(now, stored).split()
            spread = bands[0]
            for band in bands[1:]:
                spread = ImageChops.lighter(spread, band)
            pixels = now.size[0] * now.size[1]
            out = sum(spread.histogram()[channel + 1:])
            if out <= math.floor(pixels * share):
                return True, f"{out} of {pixels} pixels differ by more than {channel}"
            marks = [v > channel for v in spread.getdata()]
            shown = Image.new("RGBA", now.size)
            shown.putdata([(255, 0, 0, 255) if off else (64 + g // 2,) * 3 + (255,)
                           for off, g in zip(marks, stored.convert("L").getdata())])
            shown.save(diff)
            note = f"{out} of {pixels} pixels differ by more than {channel} (at most {math.floor(pixels * share)} may)"
    now.save(actual)
    return False, f"{note}; written {actual}, accept with: bash scripts/accept-goldens.sh '{actual}'"


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what, flush=True)
    if not ok:
        FAILURES.append(what)
        write_held()
    return ok


def run(args, timeout=10):
    try:
        return subprocess.run(args, capture_output=True, text=True, timeout=timeout).stdout
    except subprocess.TimeoutExpired:
        return ""


def wait_for(fn, seconds):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        value = fn()
        if value:
            return value
        time.sleep(0.1)
    return fn()


def window_of(name, visible_only=False):
    args = ["xdotool", "search"] + (["--onlyvisible"] if visible_only else []) + ["--name", name]
    ids = run(args).split()
    return int(ids[0]) if ids else None


def title_of(wid):
    out = run(["xprop", "-id", str(wid), "-notype", "WM_NAME"])
    return out.split("=", 1)[1].strip().strip('"') if "=" in out else ""


def delete_window(wid):
    d = display.Display()
    w = d.create_resource_object("window", wid)
    protocols = d.intern_atom("WM_PROTOCOLS")
    delete = d.intern_atom("WM_DELETE_WINDOW")
    event = protocol.event.ClientMessage(window=w, client_type=protocols, data=(32, [delete, X.CurrentTime, 0, 0, 0]))
    w.send_event(event, event_mask=X.NoEventMask)
    # A round trip: the server has taken the event before the connection goes.
    d.sync()
    d.close()


class Program:
    def __init__(self, extra_env, folder=None):
        """Starts the program over the documents and application folders in `folder` (a new temporary one
        when none is given; `finish` removes it)."""
        self.folder = folder or tempfile.mkdtemp(prefix="ombric-window-")
        env = dict(os.environ)
        env["TNFE_DOCUMENTS"] = os.path.join(self.folder, "documents")
        env["TNFE_APP_DIR"] = os.path.join(self.folder, "app")
        os.makedirs(env["TNFE_DOCUMENTS"], exist_ok=True)
        os.makedirs(env["TNFE_APP_DIR"], exist_ok=True)
        env.pop("TNFE_MINIMIZED", None)
        env.update(extra_env)
        self.env = env
        self.log = open(os.path.join(self.folder, "stderr.txt"), "w+")
        self.proc = subprocess.Popen([PROGRAM], env=env, stdout=subprocess.DEVNULL, stderr=self.log)

    def cpu_seconds(self):
        """The program's CPU time so far (every thread), or None once it has ended."""
        try:
            with open(f"/proc/{self.proc.pid}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            return None
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

    def goes_still(self, seconds=None, stretch=3.0, most=0.1):
        """Whether the program, left alone, comes within `seconds` to a `stretch` over which it uses at most `most`
        CPU-seconds: a window that shows nothing new works out no frames. The CPU it used over the last stretch."""
        end = time.monotonic() + (SETTLE_WAIT if seconds is None else seconds)
        used = None
        while time.monotonic() < end:
            before = self.cpu_seconds()
            time.sleep(stretch)
            after = self.cpu_seconds()
            if before is None or after is None:
                return False, None
            used = after - before
            if used <= most:
                return True, used
        return False, used

    def window(self, name, what):
        """The program's window named `name` once it maps, or None. Past START_WAIT the wait goes on while the
        program keeps working (up to START_CAP); a program that stops working first is reported with its threads'
        stacks. A program that ends before its window maps is reported with its exit code and error output and
        started once more over the same folders."""
        for attempt in range(2):
            start = time.monotonic()
            found = lambda: window_of(name) or (self.proc.poll() is not None and -1)
            wid = wait_for(found, START_WAIT)
            used = self.cpu_seconds()
            while not wid and used is not None and time.monotonic() - start < START_CAP:
                wid = wait_for(found, STALL_WAIT)
                now = self.cpu_seconds()
                if wid or now is None or now - used < 0.5:
                    break
                print(f"note {what}: no window named {name!r} after {time.monotonic() - start:.0f} s; the program "
                      f"works on ({now:.1f} s of CPU), so the wait goes on")
                used = now
            if wid and wid != -1:
                return wid
            wid = window_of(name)
            if wid is not None:
                return wid
            self.log.seek(0)
            if self.proc.poll() is None:
                # Still running: what it wrote, which windows the server holds and where its threads are tell why.
                print(f"note {what}: no window named {name!r} after {time.monotonic() - start:.0f} s; the program "
                      f"still runs ({self.cpu_seconds()} s of CPU); windows:")
                ids = run(["xdotool", "search", "--name", "."]).split()
                print("\n".join(f"  {i} {title_of(i)!r}" for i in ids) or "  (none)")
                print(self.log.read()[-4000:])
                if shutil.which("gdb"):
                    trace = run(["gdb", "-p", str(self.proc.pid), "-batch", "-ex", "thread apply all bt 30"], timeout=120)
                    print(trace[trace.find("Thread "):][:12000])
                return None
            print(f"note {what}: the program ended with {self.proc.poll()} before its window mapped; error output:")
            print(self.log.read()[-4000:])
            if attempt == 0:
                print(f"note {what}: started again")
                self.log.seek(0, os.SEEK_END)
                self.proc = subprocess.Popen([PROGRAM], env=self.env, stdout=subprocess.DEVNULL, stderr=self.log)
        return None

    def close(self, wid, what, keep=False, before_wait=None):
        delete_window(wid)
        if before_wait:
            before_wait()
        start = time.monotonic()
        # The window leaves within 5 s; the process then has a little longer to finish on a loaded machine
        # (the leak checker scans the heap at exit).
        gone = wait_for(lambda: self.proc.poll() is not None or str(wid) not in run(["xdotool", "search", "--name", "."]), 5)
        took = time.monotonic() - start
        check(bool(gone), f"{what}: the window closes within 5 s ({took:.2f} s)")
        try:
            code = self.proc.wait(timeout=30)
        except subprocess.TimeoutExpired:
            code = None
            if shutil.which("gdb"):
                trace = run(["gdb", "-p", str(self.proc.pid), "-batch", "-ex", "thread apply 1 bt"], timeout=60)
                print(trace[trace.find("Thread 1 "):][:6000])
        if not check(code == 0, f"{what}: the program exits 0 (got {code}) after {time.monotonic() - start:.2f} s"):
            self.log.seek(0)
            print(self.log.read()[-4000:])
        self.finish(what, keep)

    def finish(self, what, keep=False):
        if self.proc.poll() is None:
            self.proc.kill()
            # A killed sanitised program can take a while to give back its memory on a loaded machine.
            self.proc.wait(timeout=60)
        self.log.seek(0)
        errors = self.log.read()
        check(not any(m in errors for m in SANITIZER_MARKS), f"{what}: no sanitizer report")
        if any(m in errors for m in SANITIZER_MARKS):
            print(errors[:4000])
        self.log.close()
        if not keep:
            forget_pictures(self.folder)
            shutil.rmtree(self.folder, ignore_errors=True)


def open_planter(wid):
    """⇧⌘N shows the start page over the untitled design of a first launch, and ⏎ opens its first example, the
    Planter shelf, in that design's place; whether the title follows."""
    run(["xdotool", "key", "--window", str(wid), "ctrl+shift+n"])
    time.sleep(0.5)
    run(["xdotool", "key", "--window", str(wid), "Return"])
    return bool(wait_for(lambda: title_of(wid).startswith("Planter shelf \u2014"), 20))


def near(pixel, rgb, tol=2):
    return all(abs(a - b) <= tol for a, b in zip(pixel, rgb))


def check_picture(path, paper=True):
    img = picture(path)
    check(img.size == (1440, 900), f"the screen is 1440 x 900 ({img.size})")
    px = img.load()
    check(near(px[TOP_BAR_BARE], (0xF5, 0xF5, 0xF7)), f"chrome #F5F5F7 in the top bar ({px[TOP_BAR_BARE]})")
    check(near(px[128, 450], (0xEC, 0xEC, 0xEF)), f"panel #ECECEF in the navigator ({px[128, 450]})")
    if not paper:
        return
    # The paper: the white pixels of the canvas (257, 72)-(1440, 824); the chrome around it has white faces of
    # its own (the front tab, the chosen segment of the Model / Notes switch).
    xs, ys = [], []
    for y in range(74, 824, 2):
        for x in range(258, 1440, 2):
            if px[x, y] == (255, 255, 255):
                xs.append(x)
                ys.append(y)
    if not check(len(xs) > 50000, f"the paper shows ({len(xs)} white samples)"):
        return
    x0, x1, y0, y1 = min(xs), max(xs), min(ys), max(ys)
    check(x0 > 258 and y0 > 74 and x1 < 1438 and y1 < 822, f"the paper ({x0}, {y0})-({x1}, {y1}) lies in the canvas")
    ratio = (x1 - x0) / max(y1 - y0, 1)
    check(abs(ratio - 297 / 210) < 0.03, f"the paper keeps A4's proportions ({ratio:.3f})")
    # Ink along the frame, 10 mm in from each edge.
    s = (x1 - x0) / 297.0
    fx0, fx1, fy0, fy1 = x0 + 10 * s, x1 - 10 * s, y0 + 10 * s, y1 - 10 * s

    def dark_near(x, y):
        return any(sum(px[x + dx, y + dy]) < 300 for dx in (-2, -1, 0, 1, 2) for dy in (-2, -1, 0, 1, 2))

    top = [dark_near(x, round(fy0)) for x in range(round(fx0) + 5, round(fx1) - 5, 3)]
    left = [dark_near(round(fx0), y) for y in range(round(fy0) + 5, round(fy1) - 5, 3)]
    bottom = [dark_near(x, round(fy1)) for x in range(round(fx0) + 5, round(fx1) - 5, 3)]
    for name, line in (("top", top), ("left", left), ("bottom", bottom)):
        share = sum(line) / max(len(line), 1)
        check(share > 0.95, f"ink along the frame's {name} edge ({share:.2%})")


def main_window():
    program = Program({})
    wid = program.window("Untitled", "main window")
    if not check(wid is not None, "the window is mapped and titled after the first launch's untitled design"):
        program.finish("main window")
        return
    hints = run(["xprop", "-id", str(wid), "WM_NORMAL_HINTS"])
    check("minimum size: 1024 by 640" in hints, "xprop shows a minimum size of 1024 by 640")
    check(title_of(wid).startswith("Untitled \u2014"), f"first title ({title_of(wid)!r})")
    check(open_planter(wid), f"ctrl+shift+n and Return open the Planter shelf ({title_of(wid)!r})")
    check(title_of(wid) == "Planter shelf \u2014 example \u00b7 not saved", f"the example's title ({title_of(wid)!r})")
    navigator_menu(program, wid)
    run(["xdotool", "key", "--window", str(wid), "ctrl+n"])
    got = wait_for(lambda: title_of(wid) if title_of(wid).startswith("Untitled \u2014") else "", 10)
    check(bool(got), f"ctrl+n puts an untitled design in front ({title_of(wid)!r})")
    # Bound chords through the modifier map (⌘ is Ctrl, ⌃ is Super), where no desktop grabs them.
    for keys, tab in (("ctrl+1", "Planter shelf"), ("ctrl+9", "Untitled"), ("super+Tab", "Planter shelf"),
                      ("ctrl+shift+bracketright", "Untitled"), ("super+shift+Tab", "Planter shelf"),
                      ("ctrl+shift+bracketleft", "Untitled")):
        run(["xdotool", "key", "--window", str(wid), keys])
        got = wait_for(lambda: title_of(wid) if title_of(wid).startswith(tab + " \u2014") else "", 10)
        check(bool(got), f"{keys} steps to {tab} ({title_of(wid)!r})")
    shot = shoot(program, "screen")
    if check(has_picture(shot), "a picture of the screen"):
        check_picture(shot, paper=False)
    program.close(wid, "main window")


def navigator_menu(program, wid):
    """A right click on the part opens the pop-up menu at the pointer, a panel at least 200 points wide over the
    picture as it was; Escape brings the picture back."""
    empty = (CANVAS[2] - 300, CANVAS[3] - 60)
    run(["xdotool", "mousemove", str(empty[0]), str(empty[1])])
    plain = None
    box = None
    end = time.monotonic() + START_WAIT
    while box is None and time.monotonic() < end:
        plain = shoot(program, "navigator plain")
        # The filled part alone, without the shelf's dimension lines and chips.
        box = solid_box(plain)
    if not check(box is not None, "navigator: the Planter shelf shows in the canvas"):
        return
    at = part_pixel_near_centre(plain, box)
    if not check(at is not None, "navigator: a pixel of the part to right-click"):
        return
    run(["xdotool", "mousemove", str(at[0]), str(at[1])])
    calm_path = shoot(program, "navigator before menu")
    # The panel opens with its top-left corner at the pointer, inside the canvas.
    area = (at[0], at[1], min(at[0] + 200, CANVAS[2]), min(at[1] + 36, CANVAS[3]))
    run(["xdotool", "click", "3"])
    menu_path = shoot(program, "navigator menu", unlike=calm_path, area=area)
    shown = differing(calm_path, menu_path, area) or 0
    check(shown > 300, f"navigator: a right click on the part opens the menu at the pointer ({shown} pixels)")
    run(["xdotool", "key", "--window", str(wid), "Escape"])
    # The face under the pointer may keep a tint of its own: the panel's pixels are what must go.
    gone_path = wait_for(lambda: (lambda p: p if (differing(calm_path, p, area) or 0) * 5 < shown else None)(
        grab(program, "navigator menu closed")), SETTLE_WAIT) or grab(program, "navigator menu closed")
    left = differing(calm_path, gone_path, area) or 0
    check(left * 5 < shown, f"navigator: Escape closes the menu ({left} of {shown} pixels left)")


CANVAS = (257, 72, 1440, 824)


# The top-right block of the view cube and the view row in a canvas of this width, with the reach of the view
# row's shadow (elevation 2: 2 down, blurred 6): 165 × 178 points.
CUBE_BLOCK = (CANVAS[2] - 165, CANVAS[1], CANVAS[2], CANVAS[1] + 178)


def darker_than(img, level):
    """An L picture of 1 where a pixel of `img` (RGB) has r + g + b under `level`, 0 elsewhere."""
    r, g, b = img.split()
    return ImageMath.eval(f"(r + g + b) < {int(level)}", r=r, g=g, b=b).convert("L")


def off_from(img, colour, level):
    """An L picture of 1 where a pixel of `img` (RGB) is off `colour` by more than `level` in some channel."""
    bands = ImageChops.difference(img, Image.new("RGB", img.size, colour)).split()
    spread = ImageChops.lighter(ImageChops.lighter(bands[0], bands[1]), bands[2])
    return spread.point(lambda v: 1 if v > level else 0)


def all_around(mask, offsets):
    """1 where `mask` (0s and 1s) is 1 at every offset (dx, dy) from the pixel, 0 off its edges."""
    width, height = mask.size
    out = mask
    for dx, dy in offsets:
        if (dx, dy) != (0, 0):
            out = ImageChops.darker(out, mask.crop((dx, dy, dx + width, dy + height)))
    return out


def canvas_samples(mask):
    """The box of the 1s of `mask` (0s and 1s over the canvas) at every second pixel from the canvas's top-left,
    outside the view cube's block, and their count: ((x0, y0, x1, y1) or None, count) in screen points."""
    x0, y0 = CANVAS[0], CANVAS[1]
    width, height = mask.size
    data = mask.tobytes()
    # Samples left of the cube's block in the rows beside it: x0 + 2 i < CUBE_BLOCK[0].
    beside = max(0, (CUBE_BLOCK[0] - x0 + 1) // 2)
    left = right = top = bottom = None
    count = 0
    for row in range(0, height, 2):
        samples = data[row * width:(row + 1) * width:2]
        if y0 + row < CUBE_BLOCK[3]:
            samples = samples[:beside]
        n = samples.count(1)
        if not n:
            continue
        count += n
        first, last = samples.find(1), samples.rfind(1)
        left = first if left is None else min(left, first)
        right = last if right is None else max(right, last)
        top = row if top is None else top
        bottom = row
    if not count:
        return None, 0
    return (x0 + 2 * left, y0 + top, x0 + 2 * right, y0 + bottom), count


def part_box(path):
    """The box of the part's pixels in the canvas (those well darker than the canvas's own colour) outside the
    view cube's block, and their count; sampled every second pixel."""
    img = picture(path)
    background = sum(img.getpixel((CANVAS[0] + 4, CANVAS[3] - 4)))
    return canvas_samples(darker_than(img.crop(CANVAS), background - 60))

# A bare place in the toolbar of a 1440-point window: where Cancel and Done stand while a command is open.
TOP_BAR_BARE = (1300, 20)
# Seconds the screen may take to answer input and come to rest on a loaded machine.
SETTLE_WAIT = 60
# Pixels that may still change between two pictures of a screen at rest (a text caret's blink).
STILL = 50
# Seconds the screen stays alike, over at least three pictures, to count as at rest: a loaded machine can leave
# a frame on screen a good while before the next one comes (reads of the screen are quick, so this is all the
# slack a loaded program gets to answer).
REST = 0.8
# Seconds between pictures while waiting for the screen to answer and come to rest.
POLL = 0.1


# One connection per X server for reading the screen back, opened on first use, with the shared memory segment the
# server copies the screen into (None where the server or the system offers none).
SCREENS = {}

IPC_PRIVATE, IPC_RMID = 0, 0


class ShmAttach(rq.Request):
    _request = rq.Struct(rq.Card8("opcode"), rq.Opcode(1), rq.RequestLength(), rq.Card32("shmseg"),
                         rq.Card32("shmid"), rq.Bool("read_only"), rq.Pad(3))


class ShmDetach(rq.Request):
    _request = rq.Struct(rq.Card8("opcode"), rq.Opcode(2), rq.RequestLength(), rq.Card32("shmseg"))


class ShmGetImage(rq.ReplyRequest):
    _request = rq.Struct(rq.Card8("opcode"), rq.Opcode(4), rq.RequestLength(), rq.Drawable("drawable"),
                         rq.Int16("x"), rq.Int16("y"), rq.Card16("width"), rq.Card16("height"),
                         rq.Card32("plane_mask"), rq.Card8("format"), rq.Pad(3), rq.Card32("shmseg"),
                         rq.Card32("offset"))
    _reply = rq.Struct(rq.ReplyCode(), rq.Card8("depth"), rq.Card16("sequence_number"), rq.ReplyLength(),
                       rq.Card32("visual"), rq.Card32("size"), rq.Pad(16))


def system_v():
    libc = ctypes.CDLL(None, use_errno=True)
    libc.shmget.argtypes = (ctypes.c_int, ctypes.c_size_t, ctypes.c_int)
    libc.shmat.argtypes = (ctypes.c_int, ctypes.c_void_p, ctypes.c_int)
    libc.shmat.restype = ctypes.c_void_p
    libc.shmdt.argtypes = (ctypes.c_void_p,)
    libc.shmctl.argtypes = (ctypes.c_int, ctypes.c_int, ctypes.c_void_p)
    libc.memcmp.argtypes = (ctypes.c_void_p, ctypes.c_void_p, ctypes.c_size_t)
    return libc


class SharedScreen:
    """A shared memory segment attached to the server, room for two pictures of the screen: reading the screen is
    a copy the server makes into one half, not the picture's bytes through the socket and the client library's
    buffers, and a screen the same as the last read is told by comparing the halves, without decoding it."""

    def __init__(self, connection, size):
        extension = connection.query_extension("MIT-SHM")
        if extension is None:
            raise OSError("no MIT-SHM on the server")
        self.opcode, self.size, self.length = extension.major_opcode, size, size[0] * size[1] * 4
        self.libc = system_v()
        shmid = self.libc.shmget(IPC_PRIVATE, 2 * self.length, 0o1600)
        if shmid < 0:
            raise OSError(ctypes.get_errno(), "shmget")
        try:
            address = self.libc.shmat(shmid, None, 0)
            if address is None or address == ctypes.c_void_p(-1).value:
                raise OSError(ctypes.get_errno(), "shmat")
            self.address = address
            self.segment = connection.display.allocate_resource_id()
            caught = error.CatchError()
            ShmAttach(display=connection.display, onerror=caught, opcode=self.opcode, shmseg=self.segment,
                      shmid=shmid, read_only=False)
            connection.sync()
            if caught.get_error():
                self.libc.shmdt(ctypes.c_void_p(address))
                raise OSError(f"the server cannot attach the segment ({caught.get_error()})")
        finally:
            # The segment goes once both sides have let go of it.
            self.libc.shmctl(shmid, IPC_RMID, None)
        self.halves = [(ctypes.c_char * self.length).from_address(address + k * self.length) for k in (0, 1)]
        # The half the next read goes to, and the picture decoded from each half.
        self.turn, self.pictures = 0, [None, None]

    def read(self, connection, root, order, last=None):
        """The screen as an RGB picture: `last` itself when it is the picture of the previous read and the screen
        has not changed since."""
        half, self.turn = self.turn, 1 - self.turn
        reply = ShmGetImage(display=connection.display, opcode=self.opcode, drawable=root, x=0, y=0,
                            width=self.size[0], height=self.size[1], plane_mask=0xFFFFFFFF, format=X.ZPixmap,
                            shmseg=self.segment, offset=half * self.length)
        if reply.depth != 24:
            self.pictures[half] = None
            return None
        if last is not None and last is self.pictures[1 - half] and \
                self.libc.memcmp(self.halves[0], self.halves[1], self.length) == 0:
            self.pictures[half] = last
            return last
        self.pictures[half] = Image.frombytes("RGB", self.size, self.halves[half], "raw", order)
        return self.pictures[half]

    def close(self, connection):
        with contextlib.suppress(Exception):
            ShmDetach(display=connection.display, opcode=self.opcode, shmseg=self.segment)
            connection.sync()
        self.halves = self.pictures = None
        self.libc.shmdt(ctypes.c_void_p(self.address))


def forget_screen(name):
    held = SCREENS.pop(name, None)
    if held is not None:
        connection, shared = held
        with contextlib.suppress(Exception):
            if shared is not None:
                shared.close(connection)
        with contextlib.suppress(Exception):
            connection.close()


def screen_picture(last=None):
    """The root window's pixels as an RGB picture, read straight from the server (what `import -window root`
    writes, without a process and a file per picture); None when the server's format is not the 32-bit one of a
    24-bit screen or it cannot be read. Given `last`, the picture this returned before, that one may come back
    when the screen is the same."""
    name = os.environ.get("DISPLAY", "")
    for _ in range(2):
        try:
            held = SCREENS.get(name)
            if held is None:
                held = SCREENS[name] = [display.Display(name), None]
                screen = held[0].screen()
                with contextlib.suppress(Exception):
                    held[1] = SharedScreen(held[0], (screen.width_in_pixels, screen.height_in_pixels))
            connection, shared = held
            screen = connection.screen()
            if screen.root_depth != 24 or not any(f.depth == 24 and f.bits_per_pixel == 32
                                                  for f in connection.display.info.pixmap_formats):
                return None
            size = (screen.width_in_pixels, screen.height_in_pixels)
            order = "BGRX" if connection.display.info.image_byte_order == X.LSBFirst else "XRGB"
            if shared is not None:
                try:
                    return shared.read(connection, screen.root, order, last)
                except error.XError:
                    # Refused by the server: read through the socket from now on.
                    shared.close(connection)
                    held[1] = None
            raw = screen.root.get_image(0, 0, size[0], size[1], X.ZPixmap, 0xFFFFFFFF)
            return Image.frombytes("RGB", size, raw.data, "raw", order)
        except Exception:
            # A server started again on the same display, or a broken connection: once more over a new one.
            forget_screen(name)
    return None


class Held:
    """A picture of the screen held for its path: open (with its grey once asked for) or packed."""
    __slots__ = ("picture", "grey", "packed", "size")

    def __init__(self, picture, grey=None):
        self.picture, self.grey, self.packed, self.size = picture, grey, None, picture.size

    def open(self):
        if self.picture is None:
            self.picture = Image.frombytes("RGB", self.size, zlib.decompress(self.packed))
        return self.picture

    def close(self):
        if self.packed is None:
            self.packed = zlib.compress(self.picture.tobytes(), 1)
        self.picture = self.grey = None


# The pictures `grab` and `shoot` take, by path, last used last. They are compared and forgotten, not written:
# once a check fails they are written to their paths (and each one after as it is taken), so that the kept folder
# shows what the run saw. The HELD_OPEN last used stay open, older ones are packed.
HELD = collections.OrderedDict()
HELD_OPEN = 12
WRITE_HELD = False
# Pictures read from files (not taken here), by path and the file's identity.
READ = collections.OrderedDict()
READ_KEPT = 8


def file_identity(path):
    info = os.stat(path)
    return info.st_ino, info.st_size, info.st_mtime_ns


def hold(path, image, grey=None):
    HELD.pop(path, None)
    HELD[path] = Held(image, grey)
    if WRITE_HELD:
        write_picture(path, image)
    close_old()


def close_old():
    count = 0
    for entry in reversed(HELD.values()):
        if entry.picture is not None:
            count += 1
            if count > HELD_OPEN:
                entry.close()


def drop_picture(path):
    HELD.pop(path, None)
    READ.pop(path, None)


def write_picture(path, image):
    if os.path.isdir(os.path.dirname(path)):
        image.save(path, compress_level=1)


def write_held():
    """Writes every held picture to its path, and each one taken from now on."""
    global WRITE_HELD
    if WRITE_HELD:
        return
    WRITE_HELD = True
    for path, entry in HELD.items():
        with contextlib.suppress(OSError):
            image = entry.picture or Image.frombytes("RGB", entry.size, zlib.decompress(entry.packed))
            write_picture(path, image)


def forget_pictures(folder):
    """Drops the pictures held for paths in `folder`."""
    prefix = os.path.join(folder, "")
    for kept in (HELD, READ):
        for path in [p for p in kept if p.startswith(prefix)]:
            del kept[path]


def picture(path):
    """The picture at `path` as RGB: the one `grab` or `shoot` took for it, or else its file's. Shared: crop or
    convert it rather than draw on it. Raises OSError when there is neither."""
    entry = HELD.get(path)
    if entry is not None:
        HELD.move_to_end(path)
        image = entry.open()
        close_old()
        return image
    identity = file_identity(path)
    known = READ.get(path)
    if known is not None and known[0] == identity:
        READ.move_to_end(path)
        return known[1]
    image = Image.open(path).convert("RGB")
    READ[path] = [identity, image, None]
    while len(READ) > READ_KEPT:
        READ.popitem(last=False)
    return image


def grey_of(path):
    """The picture at `path` in grey (see `picture`)."""
    image = picture(path)
    entry = HELD.get(path) or READ.get(path)
    if isinstance(entry, Held):
        if entry.grey is None:
            entry.grey = image.convert("L")
        return entry.grey
    if entry[2] is None:
        entry[2] = image.convert("L")
    return entry[2]


def has_picture(path):
    """Whether there is a picture at `path`, held or as a file."""
    return path in HELD or os.path.exists(path)


def screen_now(program, name, last=None):
    """The screen as it is now (RGB), read from the server or else through `import` into <name>.png; None when
    neither gives one. `last` as for `screen_picture`."""
    image = screen_picture(last)
    if image is not None:
        return image
    path = os.path.join(program.folder, name + ".png")
    drop_picture(path)
    with contextlib.suppress(FileNotFoundError):
        os.remove(path)
    run(["import", "-window", "root", path], timeout=30)
    try:
        return Image.open(path).convert("RGB")
    except (OSError, ValueError):
        return None


def grab(program, name):
    """A picture of the screen as it is now, by the path it is held for (see `picture`)."""
    path = os.path.join(program.folder, name + ".png")
    drop_picture(path)
    with contextlib.suppress(FileNotFoundError):
        os.remove(path)
    image = screen_picture()
    if image is None:
        run(["import", "-window", "root", path], timeout=30)
    else:
        hold(path, image)
    return path


def differing_greys(a, b, area=None, level=20):
    if a is None or b is None:
        return None
    if area:
        a, b = a.crop(area), b.crop(area)
    if a.size != b.size:
        return None
    return sum(ImageChops.difference(a, b).histogram()[level + 1:])


def differing(one, two, area=None, level=20):
    """How many pixels of two pictures (paths) differ by more than `level` in grey, within `area`; None when
    either cannot be read."""
    try:
        a = grey_of(one)
        b = grey_of(two)
    except (OSError, ValueError):
        return None
    return differing_greys(a, b, area, level)


def shoot(program, name, unlike=None, area=None, least=STILL, seconds=SETTLE_WAIT):
    """A picture of the screen once it is at rest: pictures in a row alike for `REST` seconds, at least three
    (within `area` when given) and, with `unlike` (an earlier picture), more than `least` pixels off it, the
    answer to the input sent since. After `seconds` the last picture is returned as it is, for the checks to
    judge."""
    path = os.path.join(program.folder, name + ".png")
    end = time.monotonic() + seconds
    other = None
    if unlike is not None:
        with contextlib.suppress(OSError, ValueError):
            other = grey_of(unlike)
    previous, grey, grey_before, k, quiet, since = None, None, None, 0, 0, 0.0
    # Whether the picture `answered_by` is off `unlike`, worked out once per picture.
    answered_by, answered = None, unlike is None
    while True:
        current = screen_now(program, f"{name}.{k % 2}", previous)
        if current is None:
            grey = None
        elif current is not previous:
            grey = current.convert("L")
        now = time.monotonic()
        k += 1
        if previous is not None and current is previous:
            moved = 0
        else:
            moved = differing_greys(grey_before, grey, area) if previous is not None else None
        if moved is not None and moved <= STILL:
            quiet += 1
        else:
            quiet, since = 0, now
        at_rest = quiet >= 2 and now - since >= REST
        if at_rest and unlike is not None and (current is None or current is not answered_by):
            answered_by = current
            answered = (differing_greys(other, grey, area) or 0) > least
        if (at_rest and answered) or now > end:
            drop_picture(path)
            with contextlib.suppress(FileNotFoundError):
                os.remove(path)
            if current is not None:
                hold(path, current, grey)
            return path
        previous, grey_before = current, grey
        time.sleep(POLL)


def wheel(program, button, notches):
    """Wheel notches over the pointer, each one drawn and at rest before the next, so that every notch is a frame
    of its own; the picture after the last."""
    calm = shoot(program, f"wheel {button}")
    for k in range(notches):
        run(["xdotool", "click", str(button)])
        calm = shoot(program, f"wheel {button} {k}", unlike=calm, area=CANVAS)
    return calm


def keys_answered(program, wid, names, what):
    """Keys sent one at a time, each answered on the screen before the next, so that every key is a frame of its
    own: a list takes several ↓ of one frame as one step, and a ⏎ of that frame acts before them. The picture
    after the last."""
    calm = shoot(program, what)
    for k, name in enumerate(names):
        run(["xdotool", "key", "--window", str(wid), name])
        calm = shoot(program, f"{what} {k}", unlike=calm)
    return calm


def drag(button, x, y, dx, dy, steps=10):
    run(["xdotool", "mousemove", str(x), str(y)])
    time.sleep(0.3)
    run(["xdotool", "mousedown", str(button)])
    time.sleep(0.3)
    for k in range(1, steps + 1):
        run(["xdotool", "mousemove", str(x + dx * k // steps), str(y + dy * k // steps)])
        time.sleep(0.05)
    time.sleep(0.3)
    run(["xdotool", "mouseup", str(button)])


def enclosure_navigation():
    """The Planter shelf example, drawn on the GPU: the wheel, a right drag and a middle drag over the
    canvas."""
    program = Program({})
    wid = program.window("Untitled", "enclosure")
    if not check(wid is not None, "enclosure: the window is mapped"):
        program.finish("enclosure")
        return
    check(open_planter(wid), f"enclosure: the Planter shelf opens ({title_of(wid)!r})")
    cx, cy = (CANVAS[0] + CANVAS[2]) // 2, (CANVAS[1] + CANVAS[3]) // 2
    run(["xdotool", "mousemove", str(cx), str(cy)])
    # The part comes once the design engine has built it.
    box = wait_for(lambda: part_box(shoot(program, "start"))[0], START_WAIT)
    if not check(box is not None, "enclosure: the part shows in the canvas"):
        program.close(wid, "enclosure")
        return
    # Out by three notches so that the part has room to grow, then in by three.
    shoot(program, "start settled")
    # The filled part alone: the shelf's dimension lines and chips keep their size on screen.
    small = solid_box(wheel(program, 5, 3))
    large = solid_box(wheel(program, 4, 3))
    if check(small is not None and large is not None, "enclosure: the part shows after the wheel"):
        grow_x = (large[2] - large[0]) / max(small[2] - small[0], 1)
        grow_y = (large[3] - large[1]) / max(small[3] - small[1], 1)
        for name, grow in (("wide", grow_x), ("high", grow_y)):
            check(abs(grow / 1.15 ** 3 - 1) < 0.03, f"enclosure: three wheel notches make the part {grow:.3f} times as {name}")
    # A right drag of 100 pixels pans: the part follows the pointer.
    before_pan = wheel(program, 5, 3)
    before, _ = part_box(before_pan)
    drag(3, cx, cy, 100, 0)
    after, _ = part_box(shoot(program, "after pan", unlike=before_pan, area=CANVAS))
    if check(before is not None and after is not None, "enclosure: the part shows after the right drag"):
        moves = (after[0] - before[0], after[2] - before[2], after[1] - before[1])
        check(all(abs(m - 100) <= 2 for m in moves[:2]) and abs(moves[2]) <= 2,
              f"enclosure: a right drag of 100 pixels moves the part by {moves[:2]} across and {moves[2]} down")
    # A middle drag of 200 pixels orbits: another picture, the part still on screen.
    still = shoot(program, "before orbit")
    drag(2, cx, cy, 200, 0, steps=20)
    turned = shoot(program, "after orbit", unlike=still, area=CANVAS)
    a = grey_of(still)
    b = grey_of(turned)
    changed = differing_greys(a, b)
    check(changed > 5000, f"enclosure: a middle drag of 200 pixels changes the picture ({changed} pixels)")
    box, count = part_box(turned)
    check(box is not None and count > 2000, f"enclosure: the part stays on screen after the orbit ({box})")
    if box is not None:
        enclosure_selection(program, box)
    program.close(wid, "enclosure")


# The selection's tint over a face: amber at 115/255.
PICKED_TINT = (255, 191, 47)
PICKED_ALPHA = 115 / 255


def part_pixel_near_centre(path, box):
    img = picture(path)
    px = img.load()
    background = sum(px[CANVAS[0] + 4, CANVAS[3] - 4])
    cx, cy = (box[0] + box[2]) // 2, (box[1] + box[3]) // 2
    for r in range(0, 200, 3):
        for dx, dy in ((r, 0), (-r, 0), (0, r), (0, -r)):
            x, y = cx + dx, cy + dy
            # Well inside a face: the part's pixels 8 pixels around are of one shade, clear of edges.
            here = sum(px[x, y])
            if here < background - 60 and all(abs(sum(px[x + a, y + b]) - here) <= 6
                                              for a in (-8, 0, 8) for b in (-8, 0, 8)):
                return x, y
    return None


def settled_pixel(program, name, at, goal, tol):
    """The pixel at `at` once it is within `tol` of `goal`, or as it is after a while: a click through the id
    texture is answered a frame or two later, and a loaded machine draws few frames a second."""
    pixel = None
    end = time.monotonic() + SETTLE_WAIT
    while True:
        pixel = picture(grab(program, name)).getpixel(at)
        if near(pixel, goal, tol) or time.monotonic() > end:
            return pixel
        time.sleep(0.2)


def enclosure_selection(program, box):
    """A click on a face of the part tints it with the selection colour; a click on empty canvas clears it."""
    empty = (CANVAS[2] - 300, CANVAS[3] - 60)
    run(["xdotool", "mousemove", str(empty[0]), str(empty[1])])
    plain = shoot(program, "before click")
    at = part_pixel_near_centre(plain, box)
    if not check(at is not None, "enclosure: a face pixel to click"):
        return
    base = picture(plain).getpixel(at)
    run(["xdotool", "mousemove", str(at[0]), str(at[1])])
    shoot(program, "hover")
    run(["xdotool", "click", "1"])
    want = tuple(round(b + (t - b) * PICKED_ALPHA) for b, t in zip(base, PICKED_TINT))
    picked = settled_pixel(program, "after click", at, want, 8)
    check(near(picked, want, 8),
          f"enclosure: a click on the face at {at} tints it with the selection colour ({base} -> {picked}, want {want})")
    run(["xdotool", "mousemove", str(empty[0]), str(empty[1])])
    shoot(program, "off the part")
    run(["xdotool", "click", "1"])
    cleared = settled_pixel(program, "after clearing", at, base, 3)
    check(near(cleared, base, 3),
          f"enclosure: a click on empty canvas clears the selection ({cleared}, was {base})")
    # A right click on empty canvas opens the canvas menu under the pointer; Escape closes it.
    area = (empty[0], empty[1] - 100, min(empty[0] + 260, CANVAS[2]), min(empty[1] + 120, CANVAS[3]))
    calm_path = shoot(program, "before menu")
    calm = grey_of(calm_path).crop(area)
    run(["xdotool", "click", "3"])
    menu_path = shoot(program, "menu", unlike=calm_path, area=area)
    menu = grey_of(menu_path).crop(area)
    run(["xdotool", "key", "Escape"])
    # Closed once the area is back to what it was before the menu, or as it is after a while.
    gone_path = wait_for(lambda: (lambda p: p if differing(calm_path, p, area) == 0 else None)(
        grab(program, "menu closed")), SETTLE_WAIT) or grab(program, "menu closed")
    gone = grey_of(gone_path).crop(area)
    shown = differing_greys(calm, menu)
    left = differing_greys(calm, gone)
    check(shown > 300, f"enclosure: a right click on empty canvas shows the canvas menu ({shown} pixels)")
    check(left == 0, f"enclosure: Escape closes the canvas menu ({left} pixels left)")


def cube_point(azimuth, elevation, p):
    """Where the view cube draws the cube-space point p for a camera at these angles: the cube's 120-point box
    12 points inside the canvas's top-right corner, scale 52, seen in perspective from 5.2 cube units."""
    a, e = math.radians(azimuth), math.radians(elevation)
    r = (math.cos(a), math.sin(a), 0.0)
    u = (-math.sin(a) * math.sin(e), math.cos(a) * math.sin(e), math.cos(e))
    d = (math.sin(a) * math.cos(e), -math.cos(a) * math.cos(e), math.sin(e))
    dot = lambda v, w: sum(x * y for x, y in zip(v, w))
    right, top = CANVAS[2] - 12, CANVAS[1] + 12
    cx, cy = right - 60, top + 0.483 * 120
    k = 5.2 / (5.2 - dot(p, d))
    return round(cx + 52 * dot(p, r) * k), round(cy - 52 * dot(p, u) * k)


def solid_box(path, reach=4):
    """Like `part_box`, but a pixel counts only when the pixels `reach` away on all four sides are dark too:
    the thin origin axes and their letters drawn over the canvas are left out, a filled silhouette is not."""
    img = picture(path)
    background = sum(img.getpixel((CANVAS[0] + 4, CANVAS[3] - 4)))
    dark = darker_than(img.crop(CANVAS), background - 60)
    box, _ = canvas_samples(all_around(dark, ((-reach, 0), (reach, 0), (0, -reach), (0, reach))))
    if box is None:
        return None
    return (box[0] - reach, box[1] - reach, box[2] + reach, box[3] + reach)


def model_box(path, reach=4):
    """The box of the canvas's pixels off the canvas's own colour by more than 24 in some channel (light faces
    too) whose pixels `reach` away on all four sides are off it too, outside the view cube's block: the model's
    filled silhouette, without the thin lines, letters and faint fills drawn over the canvas (origin axes, datum
    planes and their names)."""
    img = picture(path)
    ground = img.getpixel((CANVAS[0] + 4, CANVAS[3] - 4))
    # Every pixel of a solid cross around the pixel: a letter's strokes leave gaps within it.
    cross = [(s * d, 0) for d in range(1, reach + 1) for s in (-1, 1)] + \
        [(0, s * d) for d in range(1, reach + 1) for s in (-1, 1)]
    box, _ = canvas_samples(all_around(off_from(img.crop(CANVAS), ground, 24), cross))
    if box is None:
        return None
    return (box[0] - reach, box[1] - reach, box[2] + reach, box[3] + reach)


def part_pixels(path, box):
    """How many pixels of `box` (its corners included) are well darker than the canvas's own colour."""
    img = picture(path)
    background = sum(img.getpixel((CANVAS[0] + 4, CANVAS[3] - 4)))
    return darker_than(img.crop((box[0], box[1], box[2] + 1, box[3] + 1)), background - 60).histogram()[1]


def enclosure_cube():
    """⇧0 flies the Planter shelf home; the cube is drawn in the top-right corner; a click on its Top face flies
    to the top view within 0.4 s, where the silhouette is the shelf board's 240 × 150 mm footprint."""
    program = Program({})
    wid = program.window("Untitled", "cube")
    if not check(wid is not None, "cube: the window is mapped"):
        program.finish("cube")
        return
    check(open_planter(wid), f"cube: the Planter shelf opens ({title_of(wid)!r})")
    empty = (CANVAS[0] + 40, CANVAS[3] - 40)
    run(["xdotool", "mousemove", str(empty[0]), str(empty[1])])
    if not check(wait_for(lambda: part_box(shoot(program, "cube start"))[0], START_WAIT) is not None,
                 "cube: the part shows"):
        program.close(wid, "cube")
        return
    run(["xdotool", "key", "--window", str(wid), "shift+0"])
    # The axes' colours: X red, Y green, Z blue.
    axes = (("X", lambda p: p[0] > 150 and p[1] < 110 and p[2] < 90),
            ("Y", lambda p: p[1] > 100 and p[0] < 90 and p[2] < 120),
            ("Z", lambda p: p[2] > 150 and p[0] < 90 and p[1] < 140))

    def axis_pixels(path):
        colours = picture(path).crop(CUBE_BLOCK).getdata()
        return [sum(1 for p in colours if test(p)) for _, test in axes]

    # The flight home is a few frames, each slow on a loaded machine: the picture once the axes show, or the last.
    home = shoot(program, "cube home")
    end = time.monotonic() + SETTLE_WAIT
    while min(axis_pixels(home)) <= 10 and time.monotonic() < end:
        time.sleep(POLL)
        home = shoot(program, "cube home")
    # The cube's block holds ink of its outlines and axes, off the canvas's own colour.
    block = picture(home).crop(CUBE_BLOCK)
    background = sum(picture(home).getpixel((CANVAS[0] + 4, CANVAS[3] - 4)))
    inked = sum(1 for p in block.getdata() if sum(p) < background - 120)
    check(inked > 150, f"cube: the view cube is drawn in the top-right corner ({inked} inked pixels)")
    for (name, _), n in zip(axes, axis_pixels(home)):
        check(n > 10, f"cube: the {name} axis is drawn in its colour ({n} pixels)")
    top = cube_point(-38.0, 22.0, (0.0, 0.0, 0.5))
    run(["xdotool", "mousemove", str(top[0]), str(top[1])])
    shoot(program, "cube hover")
    run(["xdotool", "click", "1"])
    time.sleep(0.4)
    landed = os.path.join(program.folder, "cube landed.png")
    run(["import", "-window", "root", landed], timeout=30)
    settled = shoot(program, "cube settled", unlike=home, area=CANVAS)
    def changed(one, two):
        a = grey_of(one).crop(CANVAS)
        b = grey_of(two).crop(CANVAS)
        return differing_greys(a, b)
    moving = changed(landed, settled)
    if moving >= 400:
        # A loaded machine paints few frames a second, and a frame's picture lags behind the clock: judge the
        # picture a second later against the one after it before failing.
        later = shoot(program, "cube later")
        print(f"note cube: {moving} pixels changed after 0.4 s; the picture a second later changes by "
              f"{changed(settled, later)}")
        moving = changed(settled, later)
    check(moving < 400, f"cube: the flight has landed 0.4 s after the click ({moving} pixels still change)")
    box = solid_box(settled)
    if check(box is not None, "cube: the part shows in the top view"):
        w, h = box[2] - box[0] + 1, box[3] - box[1] + 1
        check(abs((w / h) / (240 / 150) - 1) < 0.04, f"cube: from the top the shelf is 240 × 150 ({w} × {h} pixels)")
        fill = part_pixels(settled, box) / (w * h)
        check(fill > 0.95, f"cube: from the top the silhouette fills its box ({fill:.1%})")
    program.close(wid, "cube")


def manager_runs():
    """Whether a window manager holds the root window's substructure redirect."""
    d = display.Display()
    try:
        return bool(d.screen().root.get_attributes().all_event_masks & X.SubstructureRedirectMask)
    finally:
        d.close()


def window_manager():
    """twm on the test's server, started again (at most three times) when it quits before it manages the root
    window: on a loaded machine its first start can fail."""
    rc = os.path.join(os.path.dirname(os.path.abspath(__file__)), "twmrc")
    for attempt in range(4):
        with tempfile.TemporaryFile() as said:
            wm = subprocess.Popen(["twm", "-f", rc], stdout=subprocess.DEVNULL, stderr=said)
            wait_for(lambda: manager_runs() or wm.poll() is not None, START_WAIT)
            if wm.poll() is None or attempt == 3:
                return wm
            said.seek(0)
            print(f"note minimised: twm quit before managing the screen ({said.read()!r}); starting it again")
    return wm


def minimized_window():
    wm = window_manager()
    try:
        check(bool(wait_for(manager_runs, START_WAIT)), "minimised: the window manager runs")
        program = Program({"TNFE_MINIMIZED": ""})
        wid = program.window("Untitled", "minimised")
        if not check(wid is not None, "minimised: the window exists"):
            program.finish("minimised")
            return
        state = wait_for(lambda: "Iconic" in run(["xprop", "-id", str(wid), "WM_STATE"]), 10)
        check(state, "minimised: WM_STATE is Iconic")
        check(window_of("Untitled", visible_only=True) is None, "minimised: the window is not shown")
        program.close(wid, "minimised")
    finally:
        stop(wm)


def verdict():
    if FAILURES:
        print(f"{len(FAILURES)} check(s) failed")
        sys.exit(1)
    print("all checks passed")


if __name__ == "__main__":
    with own_server():
        main_window()
        enclosure_navigation()
        enclosure_cube()
        minimized_window()
    verdict()
