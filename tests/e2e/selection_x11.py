#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""End-to-end test of selecting and copying in the viewer, in a real X server.

Starts Xvfb, runs chromapane-demo on a document of plain lines, drags the
mouse from the start of the first line to beyond the end of a later one,
presses Ctrl+C and reads the clipboard with xclip; the X primary selection
must hold the same text without any key. Exits 77 (skipped) when the X tools
are missing.

Usage: selection_x11.py --viewer PATH --background PATH
"""
import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pictures  # noqa: E402
from x11session import (SKIPPED, WINDOW, check, drag, find_window, read_selection,  # noqa: E402
                        run, run_main, screenshot, tile_origin, tools_missing, wait_for,
                        x11_session)

LINES = [f"line {index:02d} alpha beta" for index in range(30)]
DRAG_DEPTH = 40  # pixels below the first row's top: the drag ends a few rows down


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--viewer", required=True)
    parser.add_argument("--background", required=True)
    options = parser.parse_args()
    if tools_missing("Xvfb", "xdotool", "xclip", "import"):
        return SKIPPED
    with open(options.background, "rb") as file:
        tile = pictures.read_bmp8(file.read())

    with x11_session(limit=240) as session:
        env = session.env
        document = os.path.join(session.folder, "lines.txt")
        with open(document, "wb") as file:
            file.write("\r\n".join(LINES).encode("cp1251"))
        viewer = session.start([options.viewer, document], log="viewer.log")
        window = find_window(env)
        run(["xdotool", "windowfocus", "--sync", window], env)
        left, top, width, _ = WINDOW
        # The view's top: where the background picture starts its tiling.
        view_top = wait_for(lambda: tile_origin(screenshot(env), tile, left, top),
                            "the view's background")

        drag(env, (left + 1, view_top + 3), (left + width - 40, view_top + DRAG_DEPTH))
        run(["xdotool", "key", "ctrl+c"], env)
        joined = ["\n".join(LINES[:count]) for count in range(2, 6)]
        copied = wait_for(lambda: (lambda text: text if text in joined else None)(
            read_selection(env, "clipboard")), "the dragged lines on the clipboard")
        print(f"copied {copied.count(chr(10)) + 1} lines by dragging")
        primary = read_selection(env, "primary")
        check(primary == copied, f"the primary selection holds {primary!r}, not {copied!r}")
        check(viewer.poll() is None, "the viewer ended by itself")
        print("selection end-to-end test passed")
        return 0


if __name__ == "__main__":
    run_main(main)
