#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""End-to-end test of streams in the everyday viewer under Xvfb.

A pipe from a real program (git log --color=always of a repository made here)
as standard input: the caption says stdin and git's yellow shows; the same
pipe through chromapane-render - dumps the same cells as the file. A pipe
written while the viewer shows it: lines show as they come. ls --color=auto
through a pipe shows no colour, and under --exec (a pseudo-terminal) shows
its colours. --exec of a program that does not exist shows an error box; a
program killed by a signal leaves its output shown; Ctrl+C reaches a running
program. The spool files are gone once the viewers have quit. Exits 77
(skipped) when the X tools are missing.

Usage: viewer_streams.py --viewer PATH --renderer PATH
"""
import argparse
import glob
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from x11session import (SKIPPED, WINDOW, check, quit_viewer, run, run_main,  # noqa: E402
                        screenshot, tools_missing, wait_for, wait_window, window_named,
                        x11_session)

XTERM_YELLOW = (205, 205, 0)
BRIGHT_GREEN = (0, 255, 0)
BRIGHT_YELLOW = (255, 255, 0)
DASH = "\u2014"
# ls shows an executable file in bold green (01;32): xterm's green, or its
# bright green should bold brighten it.
LS_EXECUTABLE = ((0, 205, 0), BRIGHT_GREEN)


def view_box():
    left, top, width, height = WINDOW
    return (left, top, left + width - 20, top + height - 40)


def shows_any(colours, env):
    def condition():
        shot = screenshot(env)
        left, top, right, bottom = view_box()
        return any(shot.pixel(x, y) in colours
                   for y in range(top, bottom) for x in range(left, right))
    return condition


def shows(colour, env):
    return shows_any((colour,), env)


def git_log(folder):
    """git log --color=always of a repository made here, as bytes."""
    repo = os.path.join(folder, "repo")
    os.mkdir(repo)
    git = ["git", "-C", repo, "-c", "user.name=Tester", "-c", "user.email=t@example.org"]
    subprocess.run(git[:3] + ["init", "-q"], check=True)
    for number in range(3):
        subprocess.run(git + ["commit", "-q", "--allow-empty", "-m", f"change {number}"],
                       check=True)
    return git + ["log", "--color=always"]


def git_pipe(session, options):
    """git's coloured log piped into the viewer with no FILE, and into the renderer's -."""
    env = session.env
    log_command = git_log(session.folder)
    git = subprocess.Popen(log_command, stdout=subprocess.PIPE)
    viewer = session.start([options.viewer], log="git-pipe.txt", stdin=git.stdout)
    git.stdout.close()
    wait_window(env, f"stdin {DASH} chromapane")
    wait_for(shows(XTERM_YELLOW, env), "git's yellow commit lines from the pipe", limit=10)
    quit_viewer(env, viewer)
    git.wait()

    log_bytes = subprocess.run(log_command, check=True, capture_output=True).stdout
    log_path = os.path.join(session.folder, "git.log")
    with open(log_path, "wb") as file:
        file.write(log_bytes)
    from_file = subprocess.run([options.renderer, log_path, "--cells", "--mode", "terminal"],
                               capture_output=True, timeout=60)
    from_pipe = subprocess.run([options.renderer, "-", "--cells", "--mode", "terminal"],
                               input=log_bytes, capture_output=True, timeout=60)
    check(from_pipe.returncode == 0, f"render - exited {from_pipe.returncode}")
    check(from_pipe.stdout == from_file.stdout and b"commit" in from_pipe.stdout,
          "chromapane-render - dumped other cells than the file")


def live_pipe(session, options):
    """Lines written while the viewer shows the pipe appear as they come."""
    env = session.env
    viewer = session.start([options.viewer, "-"], log="live.txt", stdin=subprocess.PIPE)
    wait_window(env, f"stdin {DASH} chromapane")
    viewer.stdin.write(b"".join(b"\x1b[92mGREEN %03d\x1b[0m\n" % i for i in range(100)))
    viewer.stdin.flush()
    wait_for(shows(BRIGHT_GREEN, env), "the first lines through the pipe", limit=10)
    viewer.stdin.write(b"\x1b[93mYELLOW at the end\x1b[0m\n")
    viewer.stdin.flush()
    wait_for(shows(BRIGHT_YELLOW, env), "a line written later, at the end", limit=10)
    viewer.stdin.close()
    quit_viewer(env, viewer)


def ls_colours(session, options):
    """ls colours only for a terminal: none through a pipe, some under --exec."""
    env = session.env
    folder = os.path.join(session.folder, "listing")
    os.makedirs(os.path.join(folder, "subfolder"))
    with open(os.path.join(folder, "script.sh"), "w") as file:
        file.write("#!/bin/sh\n")
    os.chmod(os.path.join(folder, "script.sh"), 0o755)
    ls = ["ls", "--color=auto", folder]
    piped = subprocess.Popen(ls, stdout=subprocess.PIPE)
    viewer = session.start([options.viewer], log="ls-pipe.txt", stdin=piped.stdout)
    piped.stdout.close()
    wait_window(env, f"stdin {DASH} chromapane")
    time.sleep(1.0)
    check(not shows_any(LS_EXECUTABLE, env)(), "ls through a pipe showed colours")
    quit_viewer(env, viewer)
    piped.wait()

    viewer = session.start([options.viewer, "--exec"] + ls, log="ls-exec.txt")
    wait_window(env, f"ls --color=auto {folder} {DASH} chromapane")
    wait_for(shows_any(LS_EXECUTABLE, env), "ls's colours under a pseudo-terminal", limit=10)
    quit_viewer(env, viewer)


def failing_programs(session, options):
    """A program that does not exist: an error box; one killed: its output stays."""
    env = session.env
    viewer = session.start([options.viewer, "--exec", "no-such-program-here"], log="none.txt")
    wait_window(env, "Error")
    run(["xdotool", "key", "Return"], env)
    wait_for(lambda: window_named(env, "Error") is None, "the error box to close")
    wait_window(env, "chromapane")
    quit_viewer(env, viewer)

    script = write_script(session, "killed.sh",
                          'printf "\\033[92mbefore the signal\\033[0m\\n"; kill -9 $$\n')
    viewer = session.start([options.viewer, "--exec", "sh", script], log="killed.txt")
    wait_window(env, f"sh {script} {DASH} chromapane")
    wait_for(shows(BRIGHT_GREEN, env), "the output of the killed program", limit=10)
    time.sleep(0.5)
    check(viewer.poll() is None, "the viewer ended with its program")
    quit_viewer(env, viewer)


def ctrl_c(session, options):
    """Ctrl+C in the viewer sends SIGINT to the running program."""
    env = session.env
    script = write_script(session, "ctrlc.sh",
                          'trap \'printf "\\033[93minterrupted\\033[0m\\n"; exit 130\' INT\n'
                          'printf "\\033[92mready\\033[0m\\n"\n'
                          'while :; do sleep 0.2; done\n')
    viewer = session.start([options.viewer, "--exec", "sh", script], log="ctrlc.txt")
    window = wait_window(env, f"sh {script} {DASH} chromapane")
    wait_for(shows(BRIGHT_GREEN, env), "the running program's first line", limit=10)
    run(["xdotool", "windowfocus", "--sync", window], env)
    run(["xdotool", "key", "ctrl+c"], env)
    wait_for(shows(BRIGHT_YELLOW, env), "the program's answer to SIGINT", limit=10)
    quit_viewer(env, viewer)


def write_script(session, name, text):
    """A shell script in the session's folder (whose path needs no quoting in a
    caption, where a script given with sh -c would)."""
    path = os.path.join(session.folder, name)
    with open(path, "w") as file:
        file.write(text)
    return path


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--viewer", required=True)
    parser.add_argument("--renderer", required=True)
    options = parser.parse_args()
    if tools_missing("Xvfb", "xdotool", "import", "git", "ls"):
        return SKIPPED

    with x11_session(limit=280) as session:
        spools = os.path.join(session.folder, "spools")
        os.mkdir(spools)
        session.env["TMPDIR"] = spools
        for step in (git_pipe, live_pipe, ls_colours, failing_programs, ctrl_c):
            step(session, options)
            print(f"{step.__name__}: passed")
        left = glob.glob(os.path.join(spools, "chromapane-spool-*"))
        check(not left, f"spool files left behind: {left}")
        print("viewer streams end-to-end test passed")
        return 0


if __name__ == "__main__":
    run_main(main)
