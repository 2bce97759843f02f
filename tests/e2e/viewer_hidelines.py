#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""End-to-end test of hiding lines in the everyday viewer under Xvfb.

Opens a log whose cyan info lines and yellow error lines alternate. Ctrl+Shift+H
with nothing to hide yet asks what to hide; showing only "error" leaves the
yellow lines alone in the view. Ctrl+Shift+H shows the cyan lines again, and
once more hides them without asking. Exits 77 (skipped) when the X tools are
missing.

Usage: viewer_hidelines.py --viewer PATH
"""
import argparse
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from x11session import (SKIPPED, WINDOW, check, colour_pixels, find_window, run,  # noqa: E402
                        run_main, screenshot, tools_missing, wait_for, wait_window, x11_session)

BRIGHT_YELLOW = (255, 255, 0)
BRIGHT_CYAN = (0, 255, 255)
CAPTION = "app.log \u2014 chromapane"
TOGGLE = "ctrl+shift+h"


def shows(colour, view, env):
    return lambda: bool(colour_pixels(screenshot(env), colour, view))


def hides(colour, view, env):
    return lambda: not colour_pixels(screenshot(env), colour, view)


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
            for i in range(200):
                file.write(b"\x1b[96minfo %03d\x1b[0m\n" % i if i % 2 else
                           b"\x1b[93merror %03d\x1b[0m\n" % i)
        viewer = session.start([options.viewer, log_path], log="viewer.log")
        window = find_window(env, CAPTION)
        run(["xdotool", "windowfocus", "--sync", window], env)
        left, top, width, height = WINDOW
        view = (left, top, left + width - 20, top + height - 20)
        wait_for(shows(BRIGHT_CYAN, view, env), "the info lines")

        # Nothing to hide yet: the toggle asks.
        run(["xdotool", "key", TOGGLE], env)
        wait_window(env, "Hide Lines")
        time.sleep(0.3)
        run(["xdotool", "type", "error"], env)
        run(["xdotool", "key", "Return"], env)
        wait_for(hides(BRIGHT_CYAN, view, env), "the info lines to be hidden", limit=10)
        check(shows(BRIGHT_YELLOW, view, env)(), "the error lines went too")

        run(["xdotool", "windowfocus", "--sync", window], env)
        run(["xdotool", "key", TOGGLE], env)
        wait_for(shows(BRIGHT_CYAN, view, env), "the info lines to show again", limit=10)
        run(["xdotool", "key", TOGGLE], env)
        wait_for(hides(BRIGHT_CYAN, view, env), "the info lines to be hidden again", limit=10)
        check(no_hide_dialog(env), "the toggle asked again")
        check(viewer.poll() is None, "the viewer ended by itself")
        print("viewer hidden lines end-to-end test passed")
        return 0


def no_hide_dialog(env):
    """No Hide Lines dialog is open."""
    result = run(["xdotool", "search", "--onlyvisible", "--name", "^Hide Lines$"], env)
    return not result.stdout.split()


if __name__ == "__main__":
    run_main(main)
