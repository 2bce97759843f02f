#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""End-to-end test of the everyday viewer chromapane under Xvfb: a 2 GB log
chosen from File > Recent Files is indexed in the background, and the window
answers the keys while it is.

Writes a log of about 2 GB (one block of green lines written again and again,
then a red last line) into a scratch folder, turns View > Terminal colours off
(a choice the viewer keeps), opens the log once and a small file after it, then
chooses the log by Alt+F, F, 2. While the status bar still shows the indexing
progress, Ctrl+G must show the Go to Line dialog; once the indexing has ended,
Ctrl+End must show the red last line. Then the same again with terminal colours
on, which index the log in the background too, and once more as terminal
colours are turned off while the log is shown, which reads it again in the
background. The log is deleted afterwards.
Exits 77 (skipped) when the X tools are missing.

Usage: viewer_large_recent.py --viewer PATH
"""
import argparse
import contextlib
import os
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pictures  # noqa: E402
from x11session import (SKIPPED, WINDOW, check, colour_pixels, quit_viewer, run,  # noqa: E402
                        run_main, screenshot, tools_missing, wait_for, wait_window,
                        window_named, x11_session)

LOG_BYTES = 2 << 30
BLOCK_LINES = 100_000
STEP_PAUSE = 0.5  # seconds for a menu to take a key
STATUS_BAR_HEIGHT = 20  # pixels at the bottom of the window that hold the status bar
# The progress bar's empty part is white, a colour nothing else in the status
# bar shows; a bar shows when a good part of it is there.
WHITE = (255, 255, 255)
PROGRESS_PIXELS = 200
# The red of the last line, however the minimum contrast lightens it.
RED_LEAD = 80
INDEXING_LIMIT = 120  # seconds for the whole log to be indexed
# The viewers that index run on one core, sharing it with their window as on a
# busy machine: the indexing then lasts long enough to be seen on a fast one.
ONE_CORE = ["taskset", "-c", "0"] if shutil.which("taskset") else []


def write_large_log(path):
    """About LOG_BYTES of green numbered lines, then a red last line; fast,
    as one block is written again and again."""
    block = b"".join(b"\x1b[1;32mGREEN line %06d of the large log\x1b[0m\n" % index
                     for index in range(BLOCK_LINES))
    with open(path, "wb") as file:
        for _ in range(max(1, LOG_BYTES // len(block))):
            file.write(block)
        file.write(b"\x1b[1;31mLAST LINE\x1b[0m\n")


def view_box():
    """The view's text, above its scroll bar and the status bar."""
    left, top, width, height = WINDOW
    return (left, top + 20, left + width - 20, top + height - 60)


def status_bar_box():
    left, top, width, height = WINDOW
    return (left, top + height - STATUS_BAR_HEIGHT, left + width, top + height)


def shows_progress(shot, box=None):
    return len(colour_pixels(shot, WHITE, box or status_bar_box())) >= PROGRESS_PIXELS


def progress_shows_now(env):
    """shows_progress on a picture of the status bar alone, taken in a fraction
    of the time a picture of the screen takes."""
    left, top, right, bottom = status_bar_box()
    width, height = right - left, bottom - top
    result = run(["import", "-window", "root", "-crop", f"{width}x{height}+{left}+{top}",
                  "+repage", "-depth", "8", "ppm:-"], env)
    check(result.returncode == 0, "import failed: " + result.stderr.decode(errors="replace"))
    return shows_progress(pictures.read_ppm(result.stdout), (0, 0, width, height))


@contextlib.contextmanager
def busy_core():
    """A busy loop on the viewer's core while it indexes, as another program
    would run there: the indexing then lasts long enough to be seen however
    fast the machine."""
    if not ONE_CORE:
        yield
        return
    hog = subprocess.Popen(ONE_CORE + [sys.executable, "-c", "while True: pass"])
    try:
        yield
    finally:
        hog.kill()
        hog.wait()


def shows_red(shot):
    left, top, right, bottom = view_box()
    return any(red > green + RED_LEAD and red > blue + RED_LEAD
               for red, green, blue in (shot.pixel(x, y) for y in range(top, bottom)
                                        for x in range(left, right)))


def end_shows_red(env):
    """Ctrl+End, then whether the red last line shows. The progress bar's white
    part is too small to be seen in the last percents of the indexing, so the
    key may come before the last lines: it is pressed again until they show."""
    run(["xdotool", "key", "ctrl+End"], env)
    return shows_red(screenshot(env))


def keys(env, *names):
    for name in names:
        run(["xdotool", "key", name], env)
        time.sleep(STEP_PAUSE)


def toggle_terminal_colours(env):
    """View > Terminal colours: the everyday viewer starts with them on."""
    keys(env, "alt+v", "t")


def choose_second_recent_file(env):
    keys(env, "alt+f", "f")
    run(["xdotool", "key", "2"], env)


def answers_while_indexing(env, viewer, start=choose_second_recent_file):
    """Starts the large log's indexing (by default by choosing it as the second
    recent file); the window must take keys while it indexes, and show the
    log's end once it is done."""
    with busy_core():
        start(env)
        # Ctrl+G at once: a window that indexed on its own thread would take it
        # only once the indexing had ended.
        run(["xdotool", "key", "ctrl+g"], env)
        wait_window(env, "Go to Line", limit=10)
        check(progress_shows_now(env),
              "the Go to Line dialog came only after the indexing had ended")
        # The dialog has the keys: Escape closes it, not the indexing.
        run(["xdotool", "key", "Escape"], env)
        wait_for(lambda: not window_named(env, "Go to Line"), "the dialog to close", limit=10)

    wait_for(lambda: not shows_progress(screenshot(env)), "the end of the indexing",
             limit=INDEXING_LIMIT)
    wait_window(env, "large.log \u2014 chromapane")
    wait_for(lambda: end_shows_red(env), "the red last line after Ctrl+End", limit=20)
    check(viewer.poll() is None, "the viewer ended by itself")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--viewer", required=True)
    options = parser.parse_args()
    if tools_missing("Xvfb", "xdotool", "import"):
        return SKIPPED

    with x11_session(limit=400) as session:
        env = session.env
        large = os.path.join(session.folder, "large.log")
        small = os.path.join(session.folder, "small.log")
        with open(small, "wb") as file:
            file.write(b"\x1b[1;32mGREEN small file\x1b[0m\n")
        try:
            write_large_log(large)

            # Classic colours from now on, then the large log and the small
            # file opened in turn: the large log is the second recent file.
            viewer = session.start([options.viewer, small], log="first.txt")
            wait_window(env, "small.log \u2014 chromapane")
            toggle_terminal_colours(env)  # off
            quit_viewer(env, viewer)
            viewer = session.start([options.viewer, large], log="large.txt")
            wait_window(env, "large.log \u2014 chromapane")
            quit_viewer(env, viewer)
            viewer = session.start(ONE_CORE + [options.viewer, small], log="recent.txt")
            wait_window(env, "small.log \u2014 chromapane")

            answers_while_indexing(env, viewer)

            # Terminal colours on again, from a small file: the large log is
            # the second recent file once more.
            quit_viewer(env, viewer)
            viewer = session.start(ONE_CORE + [options.viewer, small], log="terminal.txt")
            wait_window(env, "small.log \u2014 chromapane")
            toggle_terminal_colours(env)  # on
            answers_while_indexing(env, viewer)

            # Terminal colours off while the large log is shown: it is read
            # again in the background, and the window answers meanwhile.
            answers_while_indexing(env, viewer, start=toggle_terminal_colours)
        finally:
            if os.path.exists(large):
                os.remove(large)
        print("large recent file end-to-end test passed")
        return 0


if __name__ == "__main__":
    run_main(main)
