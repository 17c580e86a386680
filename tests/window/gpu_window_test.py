"""The 3D view on the GPU in the program's window, under an X server of its own (Xvfb on a free display it picks
itself, 1440 × 900 × 24; Mesa's llvmpipe without a GPU).

Usage: gpu_window_test.py PROGRAM WINDOW_TESTS

Runs WINDOW_TESTS (the shell driven in-process: the Enclosure drawn on the GPU against the scene painter's
picture, outline and shading, a face click and a box drag through the id texture against the CPU scene, 20 tabs
opened and closed with the renderer's GL objects counted, a context lost mid-run, ⌘. stopping and ⌘B continuing
the rebuild of a slow design). Then the program itself: it reports on stderr that the 3D view is drawn
on the GPU; started where the shared context is refused (Mesa without clip control), it says once that the view
is painted in software, paints the Planter shelf (⇧⌘N, ⏎) and exits 0.
"""
import os
import subprocess
import sys

import window_test as wt

WINDOW_TESTS = sys.argv[2]
GPU_LINE = "tarnel-fe: the 3D view is drawn on the GPU"
SOFTWARE_LINE = "tarnel-fe: the 3D view is painted in software"


def stderr_of(program):
    program.log.flush()
    program.log.seek(0)
    text = program.log.read()
    program.log.seek(0, os.SEEK_END)
    return text


def in_process_tests():
    done = subprocess.run([WINDOW_TESTS], capture_output=True, text=True, timeout=800)
    if not wt.check(done.returncode == 0, f"the window's GPU tests pass (exit {done.returncode})"):
        print(done.stdout[-8000:])
        print(done.stderr[-4000:])
    else:
        print("\n".join(line for line in done.stdout.splitlines() if line.startswith("[       OK ]")))


def gpu_path():
    program = wt.Program({})
    wid = program.window("Untitled", "gpu path")
    if not wt.check(wid is not None, "gpu path: the window is mapped"):
        program.finish("gpu path")
        return
    errors = stderr_of(program)
    wt.check(GPU_LINE in errors and SOFTWARE_LINE not in errors,
             f"gpu path: the program reports the GPU path ({errors.strip()[:300]!r})")
    program.close(wid, "gpu path")


def software_path():
    """Mesa told to offer OpenGL 3.3 without clip control: the window's context still opens, the renderer's is
    refused."""
    program = wt.Program({"MESA_GL_VERSION_OVERRIDE": "3.3", "MESA_EXTENSION_OVERRIDE": "-GL_ARB_clip_control"})
    wid = program.window("Untitled", "software path")
    if not wt.check(wid is not None, "software path: the window is mapped"):
        program.finish("software path")
        return
    run = wt.run
    wt.check(wt.open_planter(wid), f"software path: the Planter shelf opens ({wt.title_of(wid)!r})")
    run(["xdotool", "mousemove", str(wt.CANVAS[0] + 40), str(wt.CANVAS[3] - 40)])
    box = wt.wait_for(lambda: wt.part_box(wt.shoot(program, "software"))[0], wt.START_WAIT)
    wt.check(box is not None, f"software path: the scene painter shows the Planter shelf ({box})")
    errors = stderr_of(program)
    lines = [line for line in errors.splitlines() if line.startswith(SOFTWARE_LINE)]
    wt.check(len(lines) == 1 and GPU_LINE not in errors,
             f"software path: one line says the view is painted in software ({lines})")
    wt.check("GL error" not in errors, "software path: no GL errors")
    program.close(wid, "software path")


if __name__ == "__main__":
    with wt.own_server():
        in_process_tests()
        gpu_path()
        software_path()
    wt.verdict()
