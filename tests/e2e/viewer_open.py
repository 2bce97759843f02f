#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""End-to-end test of File > Open in the viewer under Xvfb, by keyboard only,
on a file whose name is not UTF-8.

Writes a red line into "café.txt" spelled with the Latin-1 byte E9, starts
chromapane-demo without a document, opens File > Open by its access letters,
types the file's folder into the name box and presses Enter (which enters the
folder), moves into the list with Shift+Tab (which makes the only file current)
and presses Enter; the red line must then show in the view. Exits 77 (skipped)
when the X tools are missing.

Usage: viewer_open.py --viewer PATH
"""
import argparse
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from x11session import (SKIPPED, WINDOW, BRIGHT_RED, check, colour_pixels, find_window,  # noqa: E402
                        run, run_main, screenshot, tools_missing, wait_for, window_named,
                        x11_session)

LATIN1_NAME = b"caf\xe9.txt"
DIALOG_CAPTION = "Open Text File"
STEP_PAUSE = 0.5  # seconds for the dialog to take a key


def keys(env, *names):
    for name in names:
        run(["xdotool", "key", name], env)
        time.sleep(STEP_PAUSE)


def dialog_shown(env):
    return window_named(env, DIALOG_CAPTION) is not None


def open_dialog(env):
    """File > Open by its access letters. Should the letter outrun the opening
    menu, the menu is closed and opened again."""
    for pause in (0.3, 1.0, 3.0):
        run(["xdotool", "key", "alt+f"], env)
        time.sleep(pause)
        run(["xdotool", "key", "o"], env)
        try:
            wait_for(lambda: dialog_shown(env), "the open dialog", limit=5)
            return
        except AssertionError:
            run(["xdotool", "key", "Escape", "Escape"], env)
    check(dialog_shown(env), "File > Open did not show the open dialog")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--viewer", required=True)
    options = parser.parse_args()
    if tools_missing("Xvfb", "xdotool", "import"):
        return SKIPPED

    with x11_session(limit=120) as session:
        env = session.env
        folder = os.path.join(session.folder, "documents")
        os.mkdir(folder)
        with open(os.path.join(os.fsencode(folder), LATIN1_NAME), "wb") as file:
            file.write(b"\x1b[1;31mRED LINE ##########\x1b[0m\r\n")
        viewer = session.start([options.viewer], log="viewer.log")
        window = find_window(env)
        run(["xdotool", "windowfocus", "--sync", window], env)
        left, top, width, height = WINDOW
        view = (left, top, left + width - 20, top + height - 20)

        open_dialog(env)
        run(["xdotool", "type", "--delay", "20", folder], env)
        keys(env, "Return", "shift+Tab", "Return")
        wait_for(lambda: colour_pixels(screenshot(env), BRIGHT_RED, view),
                 "the red line of the file chosen in the open dialog", limit=10)
        check(viewer.poll() is None, "the viewer ended by itself")
        print("viewer open end-to-end test passed")
        return 0


if __name__ == "__main__":
    run_main(main)
