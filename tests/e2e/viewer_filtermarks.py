#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""End-to-end test of the filtered view and marks in the everyday viewer under Xvfb.

Opens a log of plain lines where line 150 holds a bright green "needle" and
line 151 is bright yellow. Ctrl+Shift+F and the query "needle" list line 150
in the filtered view, under the main view; a click on it moves the main view
there, which the yellow line below it shows. Ctrl+M marks the line (a blue bar
in the line-number gutter); after File > Exit and a new start on the same
file, F2 goes to the mark, which shows again. Exits 77 (skipped) when the X
tools are missing.

Usage: viewer_filtermarks.py --viewer PATH
"""
import argparse
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from x11session import (SKIPPED, WINDOW, check, colour_pixels, quit_viewer, run,  # noqa: E402
                        run_main, screenshot, tools_missing, wait_for, wait_window, x11_session)

BRIGHT_GREEN = (0, 255, 0)
BRIGHT_YELLOW = (255, 255, 0)
MARK_BLUE = (0, 112, 208)  # the gutter's bar on a marked line
CAPTION = "app.log \u2014 chromapane"
NEEDLE_LINE = 150


def window_box():
    left, top, width, height = WINDOW
    return (left, top, left + width, top + height)


def pixels(env, colour):
    return colour_pixels(screenshot(env), colour, window_box())


def start_viewer(session, program, log_path):
    viewer = session.start([program, log_path], log="viewer.log")
    wait_window(session.env, CAPTION)
    time.sleep(0.5)
    return viewer


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--viewer", required=True)
    options = parser.parse_args()
    if tools_missing("Xvfb", "xdotool", "import"):
        return SKIPPED

    with x11_session(limit=240) as session:
        env = session.env
        log_path = os.path.join(session.folder, "app.log")
        with open(log_path, "wb") as file:
            for number in range(1, 201):
                if number == NEEDLE_LINE:
                    file.write(b"\x1b[92mthe needle is here\x1b[0m\n")
                elif number == NEEDLE_LINE + 1:
                    file.write(b"\x1b[93mright after the needle\x1b[0m\n")
                else:
                    file.write(b"plain line %03d\n" % number)
        # Line numbers on, as a user who chose them in an earlier run.
        os.makedirs(os.path.join(session.folder, "chromapane"), exist_ok=True)
        with open(os.path.join(session.folder, "chromapane", "chromapane.conf"), "w") as file:
            file.write("[view]\nlineNumbers=true\n")

        viewer = start_viewer(session, options.viewer, log_path)
        check(not pixels(env, BRIGHT_YELLOW), "line 151 shows before any jump")
        run(["xdotool", "key", "ctrl+shift+f"], env)
        time.sleep(0.5)
        run(["xdotool", "type", "needle"], env)
        run(["xdotool", "key", "Return"], env)
        listed = wait_for(lambda: pixels(env, BRIGHT_GREEN), "the needle in the filtered view")
        x, y = listed[len(listed) // 2]
        run(["xdotool", "mousemove", str(x), str(y), "click", "1"], env)
        wait_for(lambda: pixels(env, BRIGHT_YELLOW), "the main view at the needle's line")
        check(not pixels(env, MARK_BLUE), "a mark shows before any was made")

        run(["xdotool", "key", "ctrl+m"], env)
        wait_for(lambda: pixels(env, MARK_BLUE), "the mark in the gutter")
        quit_viewer(env, viewer)

        viewer = start_viewer(session, options.viewer, log_path)
        check(not pixels(env, MARK_BLUE), "the top of the file shows a mark")
        run(["xdotool", "key", "F2"], env)
        wait_for(lambda: pixels(env, MARK_BLUE), "the kept mark after a restart")
        check(viewer.poll() is None, "the viewer ended by itself")
        print("filtered view and marks end-to-end test passed")
        return 0


if __name__ == "__main__":
    run_main(main)
