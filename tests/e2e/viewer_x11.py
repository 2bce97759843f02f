#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""End-to-end test of the viewer program in a real X server.

Starts Xvfb on a free display, runs chromapane-demo on a coloured document,
finds its window by caption, and checks from screenshots that the window opens
where its layout says, that the tiled background picture shows, that coloured
text shows in its colour, that Page Down and Right move the view, and that
File > Exit, chosen by its access letters, ends the program. Every
wait is a wait for a condition with a generous limit; all processes are ended
on the way out. Exits 77 (skipped) when the X tools are missing.

Usage: viewer_x11.py --viewer PATH --background PATH
"""
import argparse
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pictures  # noqa: E402
from x11session import (SKIPPED, WINDOW, BRIGHT_RED, check, colour_pixels, find_window,  # noqa: E402
                        run, run_main, screenshot, tile_origin, tools_missing, wait_for, x11_session)

BRIGHT_GREEN = (0, 255, 0)
RED_LINES = 10


def write_document(folder):
    """Ten bright red lines, then bright green ones; short lines keep the right
    side of the view free of text, one long line gives a horizontal range."""
    lines = [f"\x1b[1;31mRED {index:03d} ########\x1b[0m" for index in range(RED_LINES)]
    lines += [f"\x1b[1;32mGREEN {index:03d} ######\x1b[0m" for index in range(RED_LINES, 200)]
    lines.append("\x1b[1;32m" + "=" * 150 + "\x1b[0m")
    path = os.path.join(folder, "colours.txt")
    with open(path, "wb") as file:
        file.write("\r\n".join(lines).encode("cp1251"))
    return path


def window_geometry(window, env):
    result = run(["xdotool", "getwindowgeometry", "--shell", window], env)
    values = dict(line.split("=", 1) for line in result.stdout.decode().split())
    return tuple(int(values[key]) for key in ("X", "Y", "WIDTH", "HEIGHT"))


def leftward_shift(before, after):
    """How far the text moved to the left between two sets of its pixels: the
    shift under which nearly all of them line up, or None when it did not move."""
    after = set(after)
    if not after or after == set(before):
        return None
    for shift in range(1, 30):
        moved = {(x - shift, y) for x, y in before}
        if len(moved & after) >= 0.9 * len(after):
            return shift
    return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--viewer", required=True)
    parser.add_argument("--background", required=True)
    options = parser.parse_args()

    if tools_missing("Xvfb", "xdotool", "import"):
        return SKIPPED
    with open(options.background, "rb") as file:
        tile = pictures.read_bmp8(file.read())

    with x11_session(limit=240) as session:
        env = session.env
        document = write_document(session.folder)
        viewer = session.start([options.viewer, document], log="viewer.log")
        window = find_window(env)
        check(window_geometry(window, env) == WINDOW,
              f"window at {window_geometry(window, env)}, expected {WINDOW}")
        left, top, width, height = WINDOW
        run(["xdotool", "windowfocus", "--sync", window], env)

        # The document shows once it is loaded: red text in the upper rows.
        view = (left, top, left + width - 20, top + height - 20)
        shot = wait_for(lambda: (lambda s: s if colour_pixels(s, BRIGHT_RED, view) else None)(
            screenshot(env)), "red text")
        origin = tile_origin(shot, tile, left, top)
        check(origin is not None, "the tiled background picture does not show")
        green_before = colour_pixels(shot, BRIGHT_GREEN, view)
        check(green_before, "no green text below the red lines")

        # Page Down: the red lines leave the view, the background stays put.
        run(["xdotool", "key", "Next"], env)
        shot = wait_for(lambda: (lambda s: s if not colour_pixels(s, BRIGHT_RED, view) else None)(
            screenshot(env)), "Page Down to scroll the red lines away")
        check(tile_origin(shot, tile, left, top) == origin, "the background moved with the text")
        green_paged = colour_pixels(shot, BRIGHT_GREEN, view)
        check(green_paged, "no text after Page Down")

        # Right: the text moves one column to the left.
        run(["xdotool", "key", "Right"], env)
        shift = wait_for(lambda: leftward_shift(green_paged, colour_pixels(
            screenshot(env), BRIGHT_GREEN, view)), "Right to move the text left")
        print(f"Right moved the text {shift} pixels to the left")

        check(viewer.poll() is None, "the viewer ended by itself")

        # File > Exit by its access letters ends the program at once, without a question.
        # Should the letter outrun the opening menu, the menu is closed and opened again.
        for pause in (0.3, 1.0, 3.0):
            run(["xdotool", "key", "alt+f"], env)
            time.sleep(pause)
            run(["xdotool", "key", "x"], env)
            try:
                wait_for(lambda: viewer.poll() is not None, "File > Exit", limit=5)
                break
            except AssertionError:
                run(["xdotool", "key", "Escape", "Escape"], env)
        check(viewer.poll() is not None, "File > Exit did not end the viewer")
        check(viewer.returncode == 0, f"the viewer exited with {viewer.returncode}")
        print("viewer end-to-end test passed")
        return 0


if __name__ == "__main__":
    run_main(main)
