#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The renderer reads compressed logs: the same coloured log as plain text and
compressed by the real gzip, bzip2, xz and zstd programs (one stream and
several) gives the same cell dump in both modes, and a truncated archive gives
the text up to the damage and says where it broke.

Usage: compressed_cells.py --renderer PATH
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from render_cli import FAILURES, check  # noqa: E402

LINES = 20000  # enough for several blocks and frames of every format


def render(renderer, *arguments):
    """The renderer's run, its output as bytes (the archives' text is UTF-8)."""
    env = dict(os.environ)
    env.pop("QT_QPA_PLATFORM", None)
    return subprocess.run([renderer, *arguments], env=env, capture_output=True, timeout=300)


def coloured_log():
    return b"".join(b"\x1b[3%dmline %05d\x1b[0m of the log, \xd1\x82\xd0\xb5\xd0\xba\xd1\x81\xd1\x82\n"
                    % (index % 8, index) for index in range(LINES))


def compress(folder, plain, name, command):
    """Runs command (a shell pipeline reading plain on stdin) into folder/name."""
    target = os.path.join(folder, name)
    with open(plain, "rb") as source, open(target, "wb") as out:
        subprocess.run(command, stdin=source, stdout=out, check=True)
    return target


def two_streams(folder, plain, name, command):
    """The first half and the second half compressed apart and joined, as
    parallel compressors and rotation tools make them."""
    with open(plain, "rb") as file:
        data = file.read()
    middle = data.index(b"\n", len(data) // 2) + 1
    parts = [subprocess.run(command, input=half, capture_output=True, check=True).stdout
             for half in (data[:middle], data[middle:])]
    target = os.path.join(folder, name)
    with open(target, "wb") as out:
        out.write(b"".join(parts))
    return target


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--renderer", required=True)
    options = parser.parse_args()
    missing = [tool for tool in ("gzip", "bzip2", "xz", "zstd") if not shutil.which(tool)]
    if missing:
        print("missing: " + " ".join(missing))
        return 77

    with tempfile.TemporaryDirectory() as folder:
        plain = os.path.join(folder, "log.txt")
        with open(plain, "wb") as file:
            file.write(coloured_log())
        archives = [
            compress(folder, plain, "log.gz", ["gzip", "-c"]),
            two_streams(folder, plain, "two.gz", ["gzip", "-c"]),
            compress(folder, plain, "log.bz2", ["bzip2", "-c"]),
            two_streams(folder, plain, "two.bz2", ["bzip2", "-c"]),
            compress(folder, plain, "log.xz", ["xz", "-c"]),
            compress(folder, plain, "blocks.xz", ["xz", "-c", "--block-size=64KiB"]),
            compress(folder, plain, "log.zst", ["zstd", "-q", "-c"]),
            two_streams(folder, plain, "two.zst", ["zstd", "-q", "-c"]),
        ]
        for mode in ("classic", "terminal"):
            view = ["--cells", "--mode", mode, "--encoding", "utf-8", "--top", "12345"]
            expected = render(options.renderer, plain, *view)
            check(expected.returncode == 0, f"plain {mode}: {expected.stderr!r}")
            for archive in archives:
                got = render(options.renderer, archive, *view)
                name = os.path.basename(archive)
                check(got.returncode == 0, f"{name} {mode}: exit {got.returncode} {got.stderr!r}")
                check(got.stdout == expected.stdout, f"{name} {mode}: cells differ from plain")

        # Cut short: the text up to the damage, and a message naming the place.
        whole = os.path.join(folder, "log.gz")
        cut = os.path.join(folder, "cut.gz")
        with open(whole, "rb") as file, open(cut, "wb") as out:
            out.write(file.read()[: os.path.getsize(whole) // 2])
        got = render(options.renderer, cut, "--filter", "line", "--count")
        lines = int(got.stdout.decode().strip() or "0")
        check(0 < lines < LINES, f"truncated gzip: {lines} lines")
        check(b"byte" in got.stderr or b"offset" in got.stderr,
              f"truncated gzip: no place of the damage in {got.stderr!r}")

    if FAILURES:
        return 1
    print("compressed cells end-to-end test passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
