# SPDX-License-Identifier: MIT
"""What the end-to-end tests of the viewer's window share: an X session under
Xvfb that ends every process it started, waits for conditions, screenshots,
the viewer's window, and the wrapper that turns a failed check into exit 1.
Standard library only.
"""
import contextlib
import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

import pictures

SKIPPED = 77
CAPTION = "Example of using TChromapane"
WINDOW = (128, 103, 512, 362)  # stored left, top, width, height; no window manager draws a frame
BRIGHT_RED = (255, 0, 0)
STOP_WAIT = 10  # seconds a process gets to end after SIGTERM before it is killed


def wait_for(condition, what, limit=20.0):
    deadline = time.monotonic() + limit
    while True:
        result = condition()
        if result:
            return result
        if time.monotonic() > deadline:
            raise AssertionError(f"gave up waiting for {what}")
        time.sleep(0.1)


def check(condition, message):
    if not condition:
        raise AssertionError(message)


def run(arguments, env, limit=20):
    return subprocess.run(arguments, env=env, capture_output=True, text=False, timeout=limit)


def tools_missing(*tools):
    """Says which of the tools are not installed; True when any is missing."""
    missing = [tool for tool in tools if not shutil.which(tool)]
    if missing:
        print("skipped: missing " + ", ".join(missing))
    return bool(missing)


def start_xvfb():
    """Xvfb on a display that it picks itself (-displayfd): no races over numbers.
    -noreset keeps the server as it is when its last client leaves: a reset then
    refuses a viewer started right after the previous one has quit."""
    read_end, write_end = os.pipe()
    server = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
         "-noreset"],
        pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    deadline = time.monotonic() + 20
    while not number.endswith(b"\n"):
        ready, _, _ = select.select([read_end], [], [], max(0.0, deadline - time.monotonic()))
        chunk = os.read(read_end, 16) if ready else b""
        if not chunk:
            server.kill()
            raise AssertionError("Xvfb did not start")
        number += chunk
    os.close(read_end)
    return server, ":" + number.decode().strip()


def stop(process):
    """Ends a process that still runs: SIGTERM, then SIGKILL if it lingers."""
    if process.poll() is not None:
        return
    process.terminate()
    try:
        process.wait(timeout=STOP_WAIT)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def print_log(path):
    """Copies a program's output to stderr, so that a failed run shows it."""
    with open(path, "rb") as file:
        sys.stderr.write(file.read().decode(errors="replace"))


def on_alarm(_signal, _frame):
    raise TimeoutError("the test ran too long")


class Session:
    """A running X server: its environment, a scratch folder, and the programs
    started in it, which the session ends when it closes."""

    def __init__(self, folder, display):
        self.folder = folder
        self.env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb", HOME=folder,
                        XDG_RUNTIME_DIR=folder, XDG_CONFIG_HOME=folder)
        self.env.pop("WAYLAND_DISPLAY", None)
        self.processes = []
        self.logs = []

    def start(self, arguments, log=None, stdin=subprocess.DEVNULL):
        """Starts a program on the display; its output goes to the file named
        log in the folder (printed should the test fail), or nowhere. Its
        standard input is stdin: nothing unless given, since the everyday
        viewer reads a pipe or a file there when it names no document."""
        if log is None:
            process = subprocess.Popen(arguments, env=self.env, stdin=stdin,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        else:
            path = os.path.join(self.folder, log)
            with open(path, "wb") as output:
                process = subprocess.Popen(arguments, env=self.env, stdin=stdin, stdout=output,
                                           stderr=subprocess.STDOUT)
            self.logs.append(path)
        self.processes.append(process)
        return process


@contextlib.contextmanager
def x11_session(limit):
    """Xvfb in a scratch folder, for at most limit seconds. On the way out the
    programs started in the session end, last started first, then the server;
    on a failure their logs are printed first."""
    # A last guard: whatever hangs, the session still ends the processes.
    signal.signal(signal.SIGALRM, on_alarm)
    signal.alarm(limit)
    with tempfile.TemporaryDirectory() as folder:
        server, display = start_xvfb()
        session = Session(folder, display)
        try:
            yield session
        except BaseException:
            for path in session.logs:
                print_log(path)
            raise
        finally:
            for process in reversed(session.processes):
                stop(process)
            stop(server)
            signal.alarm(0)


def quit_viewer(env, process):
    """Ends a viewer through File > Exit, as a person would, retrying while a
    menu or dialog is still opening."""
    for pause in (0.3, 1.0, 3.0):
        run(["xdotool", "key", "alt+f"], env)
        time.sleep(pause)
        run(["xdotool", "key", "x"], env)
        try:
            wait_for(lambda: process.poll() is not None, "the viewer to end", limit=5)
            return
        except AssertionError:
            run(["xdotool", "key", "Escape", "Escape"], env)
    check(process.poll() is not None, "File > Exit did not end the viewer")


def screenshot(env):
    result = run(["import", "-window", "root", "-depth", "8", "ppm:-"], env)
    check(result.returncode == 0, "import failed: " + result.stderr.decode(errors="replace"))
    return pictures.read_ppm(result.stdout)


def window_named(env, caption):
    """The id of a visible window captioned exactly caption, or None."""
    result = run(["xdotool", "search", "--onlyvisible", "--name", "^" + caption + "$"], env)
    ids = result.stdout.split()
    return ids[0].decode() if result.returncode == 0 and ids else None


def find_window(env, caption=CAPTION):
    return wait_for(lambda: window_named(env, caption), "the viewer's window")


def wait_window(env, caption, limit=20):
    """Waits for the window captioned caption and gives it the focus."""
    window = wait_for(lambda: window_named(env, caption), f"a window captioned {caption!r}",
                      limit=limit)
    run(["xdotool", "windowfocus", "--sync", window], env)
    return window


def tile_origin(shot, tile, left, top):
    """The top of the view: the row from which the screen shows the background
    picture tiled from the view's corner, judged on a text-free strip at the
    right of the view."""
    samples = [(x, y) for x in range(left + 400, left + 480, 7) for y in range(top + 30, top + 300, 11)]
    for origin in range(top, top + 80):
        if all(shot.pixel(x, y) == tile.pixel((x - left) % tile.width, (y - origin) % tile.height)
               for x, y in samples):
            return origin
    return None


def read_selection(env, which):
    """The text of the X selection which ("clipboard" or "primary"), or None."""
    result = run(["xclip", "-o", "-selection", which], env)
    return result.stdout.decode("utf-8", errors="replace") if result.returncode == 0 else None


def drag(env, start, end, steps=8):
    """Drags the mouse with its left button from start to end in steps, as a hand would."""
    run(["xdotool", "mousemove", str(start[0]), str(start[1])], env)
    run(["xdotool", "mousedown", "1"], env)
    time.sleep(0.2)
    for step in range(1, steps + 1):
        x = start[0] + (end[0] - start[0]) * step // steps
        y = start[1] + (end[1] - start[1]) * step // steps
        run(["xdotool", "mousemove", str(x), str(y)], env)
        time.sleep(0.05)
    run(["xdotool", "mouseup", "1"], env)


def colour_pixels(shot, colour, box):
    left, top, right, bottom = box
    return [(x, y) for y in range(top, bottom) for x in range(left, right)
            if shot.pixel(x, y) == colour]


def run_main(main):
    """Exits with main's status; a failed check or a time-out prints FAILED and exits 1."""
    try:
        sys.exit(main())
    except (AssertionError, TimeoutError, subprocess.TimeoutExpired) as error:
        print(f"FAILED: {error}", file=sys.stderr)
        sys.exit(1)
