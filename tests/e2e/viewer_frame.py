#!/usr/bin/env python3
"""End-to-end test of the viewer's stored size under a window manager.

The layout's 512 x 362 is the size of the window with its frame. Under Xvfb
with twm (which draws a title bar and a border), the frame window that twm
puts around the viewer must measure 512 x 362, border included, and the inside
less. Exits 77 (skipped) when the X tools or twm are missing.

Usage: viewer_frame.py --viewer PATH
"""
import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from viewer_x11 import SKIPPED, check, find_window, on_alarm, run, start_xvfb, wait_for  # noqa: E402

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
    missing = [tool for tool in ("Xvfb", "xdotool", "xwininfo", "twm") if not shutil.which(tool)]
    if missing:
        print("skipped: missing " + ", ".join(missing))
        return SKIPPED
    signal.signal(signal.SIGALRM, on_alarm)
    signal.alarm(120)
    with tempfile.TemporaryDirectory() as folder:
        server, display = start_xvfb()
        processes = [server]
        try:
            env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb", HOME=folder,
                       XDG_RUNTIME_DIR=folder, XDG_CONFIG_HOME=folder)
            env.pop("WAYLAND_DISPLAY", None)
            processes.append(subprocess.Popen(["twm"], env=env, stdout=subprocess.DEVNULL,
                                              stderr=subprocess.DEVNULL))
            time.sleep(1.0)
            processes.append(subprocess.Popen([options.viewer], env=env, stdout=subprocess.DEVNULL,
                                              stderr=subprocess.DEVNULL))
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
        finally:
            for process in reversed(processes):
                if process.poll() is None:
                    process.terminate()
                    try:
                        process.wait(timeout=10)
                    except subprocess.TimeoutExpired:
                        process.kill()
                        process.wait()
            signal.alarm(0)


if __name__ == "__main__":
    try:
        sys.exit(main())
    except (AssertionError, TimeoutError, subprocess.TimeoutExpired) as error:
        print(f"FAILED: {error}", file=sys.stderr)
        sys.exit(1)
