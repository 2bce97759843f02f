#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""End-to-end test of word wrap in the everyday viewer, in a real X server.

Opens a document whose first line is a long run of bright green words: it
shows on one row, running off to the right. Alt+Z wraps it onto several rows
(found by their green pixels); a drag from the first row into the second,
Ctrl+C and xclip must give one piece of that line, with no line break where
the rows meet. Exits 77 (skipped) when the X tools are missing.

Usage: wrap_x11.py --viewer PATH
"""
import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from x11session import (SKIPPED, WINDOW, check, colour_pixels, drag, read_selection,  # noqa: E402
                        run, run_main, screenshot, tools_missing, wait_for, wait_window,
                        x11_session)

BRIGHT_GREEN = (0, 255, 0)  # the xterm palette's bright green, the viewer's default
LONG_LINE = " ".join(f"word{index:03d}" for index in range(120))
# Pixel rows of one text row lie closer than this; rows lie further apart.
ROW_GAP = 4
DOCUMENT = "\x1b[92m" + LONG_LINE + "\x1b[0m\nsecond line\nthird line\n"


def view_box():
    left, top, width, height = WINDOW
    return (left, top, left + width - 20, top + height - 20)


def green_bands(env):
    """The rows that show green text: (top, bottom, left, right) of each band
    of consecutive pixel rows that hold a green pixel."""
    pixels = colour_pixels(screenshot(env), BRIGHT_GREEN, view_box())
    bands = []
    for y in sorted({y for _, y in pixels}):
        if bands and y <= bands[-1][1] + ROW_GAP:
            bands[-1][1] = y
        else:
            bands.append([y, y])
    return [(top, bottom, min(x for x, y in pixels if top <= y <= bottom),
             max(x for x, y in pixels if top <= y <= bottom)) for top, bottom in bands]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--viewer", required=True)
    options = parser.parse_args()
    if tools_missing("Xvfb", "xdotool", "xclip", "import"):
        return SKIPPED

    with x11_session(limit=240) as session:
        env = session.env
        document = os.path.join(session.folder, "long.log")
        with open(document, "w", encoding="utf-8") as file:
            file.write(DOCUMENT)
        session.start([options.viewer, document], log="viewer.log")
        wait_window(env, "long.log \u2014 chromapane")
        bands = wait_for(lambda: green_bands(env) or None, "the green line")
        check(len(bands) == 1, f"unwrapped, the long line shows on {len(bands)} rows, not 1")

        run(["xdotool", "key", "alt+z"], env)
        bands = wait_for(lambda: (lambda found: found if len(found) >= 2 else None)(
            green_bands(env)), "the long line wrapped onto several rows")
        print(f"wrapped onto {len(bands)} rows")
        first, second = bands[0], bands[1]
        check(first[2] == second[2], "a continuation row starts where the line's first row does")

        start = (first[2] + 1, (first[0] + first[1]) // 2)
        end = ((second[2] + second[3]) // 2, (second[0] + second[1]) // 2)
        drag(env, start, end)
        run(["xdotool", "key", "ctrl+c"], env)
        copied = wait_for(lambda: (lambda text: text if text and len(text) > 20 else None)(
            read_selection(env, "clipboard")), "the dragged text on the clipboard")
        check("\n" not in copied, f"a line break was copied where the rows meet: {copied!r}")
        check(copied in LONG_LINE and copied.startswith("word000"),
              f"the copy is not one piece of the long line from its start: {copied!r}")
        print(f"copied {len(copied)} characters across the wrap")
        return 0


if __name__ == "__main__":
    run_main(main)
