#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""End-to-end test of the everyday viewer chromapane under Xvfb.

Reads --version with no display at all; opens a UTF-8 log of git with its
default settings and finds the window by the file's name in the caption and a
cell in git's yellow; chooses the second entry of File > Recent Files by its
access letters (Alt+F, F, 2); and starts with --follow on a log whose last line
must show at once, then shows a line appended to it. Exits 77 (skipped) when
the X tools are missing.

Usage: viewer_everyday.py --viewer PATH
"""
import argparse
import os
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from x11session import (SKIPPED, WINDOW, check, colour_pixels, quit_viewer, run,  # noqa: E402
                        run_main, screenshot, tools_missing, wait_for, wait_window,
                        x11_session)

# The xterm palette's colours, which the everyday viewer starts with; each is
# above its minimum contrast on the dark background, so it shows unchanged.
XTERM_YELLOW = (205, 205, 0)
BRIGHT_GREEN = (0, 255, 0)
BRIGHT_YELLOW = (255, 255, 0)
BRIGHT_CYAN = (0, 255, 255)
STEP_PAUSE = 0.5  # seconds for a menu to take a key


def view_box():
    left, top, width, height = WINDOW
    return (left, top, left + width - 20, top + height - 20)


def shows(colour, env):
    return lambda: bool(colour_pixels(screenshot(env), colour, view_box()))


def version_without_display(viewer):
    env = {key: value for key, value in os.environ.items()
           if key not in ("DISPLAY", "WAYLAND_DISPLAY")}
    env["QT_QPA_PLATFORM"] = "xcb"
    result = subprocess.run([viewer, "--version"], env=env, capture_output=True, timeout=60)
    check(result.returncode == 0,
          f"--version without a display exited {result.returncode}: {result.stderr!r}")
    check(result.stdout.startswith(b"chromapane "), f"--version printed {result.stdout!r}")


def git_log(folder):
    """A real git log with git's colours and UTF-8 text; a stand-in of the same
    bytes when git is missing."""
    log = os.path.join(folder, "git.log")
    if shutil.which("git"):
        repo = os.path.join(folder, "repo")
        os.mkdir(repo)
        git = ["git", "-C", repo, "-c", "user.name=Zoë Tester", "-c", "user.email=z@example.org"]
        subprocess.run(git[:3] + ["init", "-q"], check=True)
        subprocess.run(git + ["commit", "-q", "--allow-empty", "-m", "Café déjà vu"], check=True)
        text = subprocess.run(git + ["log", "--color=always"], check=True,
                              capture_output=True).stdout
    else:
        text = "\x1b[33mcommit 0123456789abcdef\x1b[m\nAuthor: Zoë\n\n    Café déjà vu\n".encode()
    with open(log, "wb") as file:
        file.write(text)
    return log


def choose_second_recent_file(env, caption):
    for pause in (0.3, 1.0, 3.0):
        run(["xdotool", "key", "alt+f"], env)
        time.sleep(pause)
        run(["xdotool", "key", "f"], env)
        time.sleep(STEP_PAUSE)
        run(["xdotool", "key", "2"], env)
        try:
            return wait_window(env, caption)
        except AssertionError:
            run(["xdotool", "key", "Escape", "Escape", "Escape"], env)
    check(False, "Alt+F, F, 2 did not open the second recent file")


def write_lines(path, colour_code, word, count):
    with open(path, "wb") as file:
        file.write(b"".join(b"\x1b[%dm%s %03d\x1b[0m\n" % (colour_code, word, i)
                            for i in range(count)))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--viewer", required=True)
    options = parser.parse_args()
    version_without_display(options.viewer)
    if tools_missing("Xvfb", "xdotool", "import"):
        return SKIPPED

    with x11_session(limit=240) as session:
        env = session.env
        # A git log, as it is, with the viewer's defaults.
        log = git_log(session.folder)
        viewer = session.start([options.viewer, log], log="git.txt")
        wait_window(env, "git.log \u2014 chromapane")
        wait_for(shows(XTERM_YELLOW, env), "git's yellow commit line", limit=10)
        quit_viewer(env, viewer)

        # Recent files: cyan, then green; the second entry is the cyan file.
        cyan = os.path.join(session.folder, "cyan.log")
        green = os.path.join(session.folder, "green.log")
        write_lines(cyan, 96, b"CYAN", 5)
        write_lines(green, 92, b"GREEN", 5)
        viewer = session.start([options.viewer, cyan], log="cyan.txt")
        wait_window(env, "cyan.log \u2014 chromapane")
        quit_viewer(env, viewer)
        viewer = session.start([options.viewer, green], log="green.txt")
        wait_window(env, "green.log \u2014 chromapane")
        wait_for(shows(BRIGHT_GREEN, env), "the green file")
        choose_second_recent_file(env, "cyan.log \u2014 chromapane")
        wait_for(shows(BRIGHT_CYAN, env), "the cyan file chosen from Recent Files", limit=10)
        quit_viewer(env, viewer)

        # Following from the start: the last line shows at once, then what is appended.
        grow = os.path.join(session.folder, "grow.log")
        write_lines(grow, 92, b"GREEN", 200)
        with open(grow, "ab") as file:
            file.write(b"\x1b[96mLAST LINE\x1b[0m\n")
        viewer = session.start([options.viewer, "--follow", grow], log="grow.txt")
        wait_window(env, "grow.log \u2014 chromapane")
        wait_for(shows(BRIGHT_CYAN, env), "the last line of the followed file", limit=10)
        with open(grow, "ab") as file:
            file.write(b"\x1b[93mAPPENDED\x1b[0m\n")
        wait_for(shows(BRIGHT_YELLOW, env), "the appended line", limit=10)
        check(viewer.poll() is None, "the viewer ended by itself")
        print("everyday viewer end-to-end test passed")
        return 0


if __name__ == "__main__":
    run_main(main)
