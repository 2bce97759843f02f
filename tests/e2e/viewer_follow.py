#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""End-to-end test of following a file and of Ctrl+G in the everyday viewer under Xvfb.

Starts chromapane with --follow on a log of cyan lines and then green ones,
so that it shows the green end; appends a yellow line to the file and waits for
yellow to show without any key pressed; then Ctrl+G with line 1 brings the cyan
lines back to the top. Bright colours that keep their contrast on the viewer's
dark background show unchanged. Exits 77 (skipped) when the X tools are missing.

Usage: viewer_follow.py --viewer PATH
"""
import argparse
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from x11session import (SKIPPED, WINDOW, check, colour_pixels, find_window, run,  # noqa: E402
                        run_main, screenshot, tools_missing, wait_for, x11_session)

BRIGHT_YELLOW = (255, 255, 0)
BRIGHT_CYAN = (0, 255, 255)
CAPTION = "app.log \u2014 chromapane"


def shows(colour, view, env):
    return lambda: bool(colour_pixels(screenshot(env), colour, view))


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
            file.write(b"".join(b"\x1b[96mCYAN %03d\x1b[0m\n" % i for i in range(10)))
            file.write(b"".join(b"\x1b[92mGREEN %03d\x1b[0m\n" % i for i in range(100)))
        viewer = session.start([options.viewer, "--follow", log_path], log="viewer.log")
        window = find_window(env, CAPTION)
        run(["xdotool", "windowfocus", "--sync", window], env)
        left, top, width, height = WINDOW
        view = (left, top, left + width - 20, top + height - 20)

        # Following starts at the end: the cyan lines at the top are out of view.
        time.sleep(1.0)
        check(not shows(BRIGHT_CYAN, view, env)(), "the view did not start at the end")
        with open(log_path, "ab") as file:
            file.write(b"\x1b[93mYELLOW appended\x1b[0m\n")
        appended = time.monotonic()
        wait_for(shows(BRIGHT_YELLOW, view, env), "the appended line", limit=10)
        print(f"the appended line showed after {time.monotonic() - appended:.2f} s")

        # Ctrl+G, line 1: the cyan lines come back to the top.
        for pause in (0.5, 1.5, 3.0):
            run(["xdotool", "key", "ctrl+g"], env)
            time.sleep(pause)
            run(["xdotool", "key", "ctrl+a"], env)
            run(["xdotool", "type", "1"], env)
            run(["xdotool", "key", "Return"], env)
            try:
                wait_for(shows(BRIGHT_CYAN, view, env), "Ctrl+G to line 1", limit=5)
                break
            except AssertionError:
                run(["xdotool", "key", "Escape"], env)
        check(shows(BRIGHT_CYAN, view, env)(), "Ctrl+G did not go to line 1")
        check(viewer.poll() is None, "the viewer ended by itself")
        print("viewer follow end-to-end test passed")
        return 0


if __name__ == "__main__":
    run_main(main)
