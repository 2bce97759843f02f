#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""End-to-end test of the viewer's stored size under a window manager.

The layout's 512 x 362 is the size of the window with its frame. Under Xvfb
with twm (which draws a title bar and a border), the frame window that twm
puts around the viewer must measure 512 x 362, border included, and the inside
less. Exits 77 (skipped) when the X tools or twm are missing.

Usage: viewer_frame.py --viewer PATH
"""
import argparse
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from x11session import (SKIPPED, find_window, run, run_main, tools_missing, wait_for,  # noqa: E402
                        x11_session)

FRAME_SIZE = (512, 362)


def window_info(window, env):
    """Width, height and border width of an X window, and its parent's id."""
    info = run(["xwininfo", "-id", window], env).stdout.decode()
    values = {}
    for line in info.splitlines():
        key, _, value = line.strip().partition(":")
        values[key] = value.strip()
    tree = run(["xwininfo", "-tree", "-id", window], env).stdout.decode()
    parent = next(line.split()[3] for line in tree.splitlines() if "Parent window id" in line)
    return int(values["Width"]), int(values["Height"]), int(values["Border width"]), parent


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--viewer", required=True)
    options = parser.parse_args()
    if tools_missing("Xvfb", "xdotool", "xwininfo", "twm"):
        return SKIPPED
    with x11_session(limit=120) as session:
        env = session.env
        session.start(["twm"])
        time.sleep(1.0)
        session.start([options.viewer])
        window = find_window(env)

        def frame_fits():
            width, height, _, parent = window_info(window, env)
            frame_width, frame_height, border, _ = window_info(parent, env)
            outer = (frame_width + 2 * border, frame_height + 2 * border)
            # Until twm has framed the window, its parent is not a frame.
            framed = height < frame_height
            return (outer, (width, height)) if framed and outer == FRAME_SIZE else None
        outer, inner = wait_for(frame_fits, f"a frame of {FRAME_SIZE} around a smaller inside",
                                limit=10)
        print(f"frame {outer}, inside {inner}: viewer frame end-to-end test passed")
        return 0


if __name__ == "__main__":
    run_main(main)
