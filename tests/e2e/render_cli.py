#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Tests of the headless renderer, chromapane-render, as a program: what it
writes, where the view stands, the cell dump in both modes and encodings, filtering lines with
a query, and how it reports failures.

Usage: render_cli.py --renderer PATH
"""
import argparse
import gzip
import json
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pictures  # noqa: E402

BRIGHT_RED = (255, 0, 0)
BRIGHT_GREEN = (0, 255, 0)
WHITE = (255, 255, 255)
FAILURES = []


def check(condition, message):
    if not condition:
        FAILURES.append(message)
        print("FAILED: " + message, file=sys.stderr)


def render(renderer, *arguments):
    env = dict(os.environ)
    env.pop("QT_QPA_PLATFORM", None)  # the renderer picks offscreen by itself
    return subprocess.run([renderer, *arguments], env=env, capture_output=True, text=True,
                          timeout=120)


def count(picture, colour, rows=None):
    rows = range(picture.height) if rows is None else rows
    return sum(1 for y in rows for x in range(picture.width) if picture.pixel(x, y) == colour)


def dump_cells(renderer, document, *arguments):
    """The renderer's --cells output as a list of parsed lines, or None."""
    result = render(renderer, document, "--cells", *arguments)
    check(result.returncode == 0, f"--cells {arguments} exited {result.returncode}: {result.stderr}")
    try:
        return [json.loads(line) for line in result.stdout.splitlines()]
    except ValueError as error:
        check(False, f"--cells {arguments} wrote no JSON lines: {error}: {result.stdout!r}")
        return None


def run(start, length, fg, bg=None, flags=""):
    return [start, length, fg, bg, flags]


# A colour code, a reset, a line that starts with ':', and a colour left open
# at a line's end: the two modes read these differently.
CELL_DOCUMENT = b"\x1b[31mred\x1b[0m ok\n:teal\n\x1b[31mcarry\nnext\n"
# The classic reading: a leading ':' is teal, every line starts in the font's
# white, backgrounds are not drawn.
CLASSIC_CELLS = [
    {"text": "red ok", "runs": [run(0, 3, "#800000"), run(3, 3, "#ffffff")]},
    {"text": ":teal", "runs": [run(0, 5, "#008080")]},
    {"text": "carry", "runs": [run(0, 5, "#800000")]},
    {"text": "next", "runs": [run(0, 4, "#ffffff")]},
]
# The terminal reading, in xterm's colours: the pen carries to the next line.
TERMINAL_CELLS = [
    {"text": "red ok", "runs": [run(0, 3, "#cd0000"), run(3, 3, "#ffffff")]},
    {"text": ":teal", "runs": [run(0, 5, "#ffffff")]},
    {"text": "carry", "runs": [run(0, 5, "#cd0000")]},
    {"text": "next", "runs": [run(0, 4, "#cd0000")]},
]
# Terminal only: a direct colour in bold, then blanks on a background, which
# the dump keeps.
TERMINAL_EXTRA_DOCUMENT = b"\x1b[1;38;2;1;2;3mrgb\x1b[0;44m  \x1b[0m\n"
TERMINAL_EXTRA_CELLS = [
    {"text": "rgb  ", "runs": [run(0, 3, "#010203", None, "b"), run(3, 2, "#ffffff", "#0000ee")]},
]


# UTF-8 text in the view's own colours: one cell per character when read as
# UTF-8, one per byte as code page 1251 (the default).
UTF8_WORDS = ["Привет мир", "красный"]
UTF8_DOCUMENT = f"{UTF8_WORDS[0]}\n\x1b[31m{UTF8_WORDS[1]}\x1b[0m\n".encode("utf-8")


def utf8_cells(read):
    """The classic cells of UTF8_DOCUMENT with its text passed through read."""
    first, second = (read(word) for word in UTF8_WORDS)
    return [{"text": first, "runs": [run(0, len(first), "#ffffff")]},
            {"text": second, "runs": [run(0, len(second), "#800000")]}]


def check_encodings(renderer, folder):
    document = os.path.join(folder, "utf8.txt")
    with open(document, "wb") as file:
        file.write(UTF8_DOCUMENT)
    as_utf8 = utf8_cells(lambda word: word)
    as_cp1251 = utf8_cells(lambda word: word.encode("utf-8").decode("cp1251"))
    for arguments, expected in ((), as_cp1251), (("--encoding", "windows-1251"), as_cp1251), \
            (("--encoding", "utf-8"), as_utf8), (("--encoding", "auto"), as_utf8):
        cells = dump_cells(renderer, document, *arguments)
        check(cells == expected, f"--cells {arguments} of UTF-8 text gave {cells}")

    output = os.path.join(folder, "utf8.png")
    result = render(renderer, document, "-o", output, "--encoding", "utf-8")
    check(result.returncode == 0, f"--encoding utf-8 to PNG exited {result.returncode}")
    for value in "utf-16", "", "cp1251":
        result = render(renderer, document, "--cells", "--encoding", value)
        check(result.returncode == 1, f"--encoding {value!r} exited {result.returncode}")
        check(result.stdout == "", f"--encoding {value!r} wrote {result.stdout!r}")


def check_device_pixel_ratio(renderer, folder):
    """At a device pixel ratio of 2 the picture has twice the pixels and text is
    drawn at that resolution: not a picture of half the size blown up, whose
    pixels would come in equal 2 x 2 blocks."""
    document = os.path.join(folder, "sharp.txt")
    with open(document, "wb") as file:
        file.write("Sharp text, \u0448\u0440\u0438\u0444\u0442 \u4e2d\u6587\n".encode("utf-8"))
    output = os.path.join(folder, "sharp.png")
    env = dict(os.environ, QT_SCALE_FACTOR="2")
    env.pop("QT_QPA_PLATFORM", None)
    result = subprocess.run([renderer, document, "-o", output, "--size", "200x40", "--encoding",
                             "utf-8"], env=env, capture_output=True, text=True, timeout=120)
    check(result.returncode == 0, f"render at scale 2 exited {result.returncode}: {result.stderr}")
    with open(output, "rb") as file:
        shot = pictures.read_png(file.read())
    check((shot.width, shot.height) == (400, 80), f"scale 2 size {shot.width}x{shot.height}")
    split_blocks = sum(
        1 for y in range(0, 40, 2) for x in range(0, 200, 2)
        if len({shot.pixel(x + dx, y + dy) for dx in (0, 1) for dy in (0, 1)}) > 1)
    check(split_blocks > 100, f"only {split_blocks} 2x2 blocks of the text hold finer detail")


def check_cells(renderer, folder):
    document = os.path.join(folder, "cells.txt")
    with open(document, "wb") as file:
        file.write(CELL_DOCUMENT)
    for arguments, expected in ((), CLASSIC_CELLS), (("--mode", "classic"), CLASSIC_CELLS), \
            (("--mode", "terminal"), TERMINAL_CELLS):
        cells = dump_cells(renderer, document, *arguments)
        check(cells == expected, f"--cells {arguments} gave {cells}")

    extra = os.path.join(folder, "extra.txt")
    with open(extra, "wb") as file:
        file.write(TERMINAL_EXTRA_DOCUMENT)
    cells = dump_cells(renderer, extra, "--mode", "terminal")
    check(cells == TERMINAL_EXTRA_CELLS, f"terminal --cells of the extra line gave {cells}")

    output = os.path.join(folder, "cells.png")
    for arguments in (["--cells", "--mode", "modern"], ["--cells", "--palette", "no-such"],
                      ["--cells", "--min-contrast", "0.5"], ["--cells", "--min-contrast", "x"],
                      ["--cells", "-o", output]):
        result = render(renderer, document, *arguments)
        check(result.returncode == 1, f"{arguments} exited {result.returncode}")
        check(result.stdout == "", f"{arguments} wrote {result.stdout!r}")


def check_html(renderer, folder):
    """--html writes the page the viewer's export writes: escaped text in coloured spans."""
    document = os.path.join(folder, "page.txt")
    with open(document, "wb") as file:
        file.write(b"a <b> & \x1b[31mred\x1b[0m\n\x1b[38;2;255;128;0mor\x1b[0m")
    result = render(renderer, document, "--html")
    check(result.returncode == 0, f"--html exited {result.returncode}: {result.stderr}")
    page = result.stdout
    check(page.startswith("<!DOCTYPE html>"), f"--html wrote {page[:40]!r}")
    check("a &lt;b&gt; &amp; <span class=\"c0\">red</span>" in page, f"--html body: {page!r}")
    result = render(renderer, document, "--html", "--mode", "terminal")
    check("{color:#ff8000;}" in result.stdout, f"terminal --html: {result.stdout!r}")
    result = render(renderer, document, "--html", "--cells")
    check(result.returncode == 1, f"--html with --cells exited {result.returncode}")


# Lines with text, colours and bold for queries; every colour is reset on its
# own line, so both modes read the same colours.
FILTER_LINES = [
    "\x1b[31mERROR\x1b[0m disk full",
    "plain line one",
    "\x1b[1mbold warning\x1b[0m",
    "another error here",
    "filler",
    "filler",
    "filler",
    "\x1b[34mblue\x1b[0m note 42",
    "last error",
]
# Query, matching line count in classic mode, in terminal mode. The classic
# reading has no bold: its code 1 only brightens colours.
FILTER_COUNTS = [
    ("error", 3, 3),
    ("case:ERROR", 1, 1),
    ('"disk full"', 1, 1),
    ("/note [0-9]+$/", 1, 1),
    ("/^LAST/i", 1, 1),
    ("fg:red", 1, 1),
    ("fg:red or fg:blue", 2, 2),
    ("bold", 0, 1),
    ("not error", 6, 6),
    ("error not fg:red", 2, 2),
    ("(warning or note) not bold", 2, 1),
    ("nowhere", 0, 0),
    # Colours as the view draws them: its own palette's red, in both modes.
    ("fg:#800000", 1, 1),
    ("fg:#cd0000", 0, 0),
]


def messages(result):
    """Standard error's lines, without Qt's notes about the session."""
    return [line for line in result.stderr.splitlines() if not line.startswith("QStandardPaths:")]


def filtered_cells(renderer, document, *arguments):
    """Exit status and parsed lines of --cells --filter."""
    result = render(renderer, document, "--cells", "--filter", *arguments)
    try:
        return result.returncode, [json.loads(line) for line in result.stdout.splitlines()]
    except ValueError as error:
        check(False, f"--filter {arguments} wrote no JSON lines: {error}: {result.stdout!r}")
        return result.returncode, []


def listed_lines(objects):
    """The "line" numbers of a filtered dump, "--" for each separator."""
    return ["--" if item.get("separator") else item["line"] for item in objects]


def check_filter_modes(renderer, folder):
    document = os.path.join(folder, "filter.txt")
    with open(document, "wb") as file:
        file.write("\n".join(FILTER_LINES).encode("cp1251"))
    for mode in "classic", "terminal":
        for query, classic, terminal in FILTER_COUNTS:
            expected = classic if mode == "classic" else terminal
            result = render(renderer, document, "--mode", mode, "--filter", query, "--count")
            check(result.stdout == f"{expected}\n",
                  f"{mode} --count {query!r} printed {result.stdout!r}, not {expected}")
            status = 0 if expected else 1
            check(result.returncode == status,
                  f"{mode} --count {query!r} exited {result.returncode}: {result.stderr}")

        # The kept lines are the unfiltered dump's lines, each with its number.
        everything = dump_cells(renderer, document, "--mode", mode)
        for context, lines in ((None, [1, "--", 4, "--", 9]),
                               ("0", [1, "--", 4, "--", 9]),
                               ("1", [1, 2, 3, 4, 5, "--", 8, 9]),
                               ("9", list(range(1, 10)))):
            extra = ("--context", context) if context else ()
            status, objects = filtered_cells(renderer, document, "error", "--mode", mode, *extra)
            check(status == 0, f"{mode} --cells --filter error {extra} exited {status}")
            check(listed_lines(objects) == lines,
                  f"{mode} --context {context} showed {listed_lines(objects)}, not {lines}")
            for item in objects:
                if "line" in item:
                    rest = {key: value for key, value in item.items() if key != "line"}
                    check(everything and rest == everything[item["line"] - 1],
                          f"{mode} filtered line {item['line']} is {rest}")
        # Another palette: in terminal mode xterm's red is the one drawn; the
        # classic reading's colours do not go through the palette.
        terminal = mode == "terminal"
        for query, expected in (("fg:#cd0000", f"{int(terminal)}\n"),
                                ("fg:#800000", f"{int(not terminal)}\n")):
            result = render(renderer, document, "--mode", mode, "--palette", "xterm", "--filter",
                            query, "--count")
            check(result.stdout == expected, f"{mode} xterm palette {query}: {result.stdout!r}")
        status, objects = filtered_cells(renderer, document, "fg:blue", "--mode", mode)
        check(listed_lines(objects) == [8], f"{mode} fg:blue showed {listed_lines(objects)}")
        status, objects = filtered_cells(renderer, document, "nowhere", "--mode", mode)
        check((status, objects) == (1, []), f"{mode} no match: exit {status}, {objects}")


def check_filter_errors(renderer, folder):
    document = os.path.join(folder, "errors.txt")
    with open(document, "wb") as file:
        file.write(b"alpha one\n" + b"a" * 40 + b"!\naaa\n")
    # A malformed query: where it is wrong, under the query; nothing written.
    # Columns count characters: the Cyrillic word is 6 characters in 12 bytes.
    for query, column in (("(alpha", 1), ("fg:nocolour", 4), ("/unclosed", 1), ("alpha and", 10),
                          ("\u043e\u0448\u0438\u0431\u043a\u0430 and", 11)):
        for output in "--count", "--cells":
            result = render(renderer, document, "--filter", query, output)
            check(result.returncode == 2, f"malformed {query!r} exited {result.returncode}")
            check(result.stdout == "", f"malformed {query!r} wrote {result.stdout!r}")
            lines = messages(result)
            check(len(lines) == 3 and lines[0].startswith("chromapane-render: error: query: ")
                  and lines[0].endswith(f" at column {column}") and lines[1] == "  " + query
                  and lines[2] == " " * (column + 1) + "^",
                  f"malformed {query!r} reported {result.stderr!r}")
    # A regular expression that backtracks too much gives up on its line only.
    result = render(renderer, document, "--filter", "/(a+)+$/", "--count")
    check((result.returncode, result.stdout) == (0, "1\n"),
          f"backtracking regex: exit {result.returncode}, {result.stdout!r}")
    check(len(messages(result)) == 1 and "warning" in result.stderr
          and "gave up on 1 line" in result.stderr, f"backtracking regex warned {result.stderr!r}")
    result = render(renderer, document, "--filter", "alpha", "--count")
    check(messages(result) == [], f"a plain query warned {result.stderr!r}")
    # Options that do not go together.
    for arguments in (["--filter", "alpha"], ["--filter", "alpha", "-o", "out.png"]):
        result = render(renderer, document, *arguments)
        check("error: --filter needs --cells or --count" in result.stderr,
              f"{arguments} reported {result.stderr!r}")
    for arguments in (["--filter", "alpha"], ["--filter", "alpha", "--html"],
                      ["--count"], ["--cells", "--context", "1"],
                      ["--filter", "alpha", "--count", "--cells"],
                      ["--filter", "alpha", "--cells", "--context", "10"],
                      ["--filter", "alpha", "--cells", "--context", "-1"]):
        result = render(renderer, document, *arguments)
        check(result.returncode == 1 and "chromapane-render: error:" in result.stderr,
              f"{arguments} exited {result.returncode}: {result.stderr!r}")
        check(result.stdout == "", f"{arguments} wrote {result.stdout!r}")


def check_spool_limit(renderer, folder):
    """A stream longer than the spool's limit (set small here) is rendered as
    far as it was kept, with a warning: standard input, and a gzip file whose
    text is far longer than the file (as a decompression bomb's)."""
    lines = b"".join(b"line %d\n" % index for index in range(2000))
    limit = 100
    env = dict(os.environ, CHROMAPANE_SPOOL_LIMIT=str(limit))
    env.pop("QT_QPA_PLATFORM", None)
    bomb = os.path.join(folder, "bomb.log.gz")
    with gzip.open(bomb, "wb") as file:
        file.write(lines)
    for arguments, stdin in ((["-"], lines), ([bomb], b"")):
        result = subprocess.run([renderer, *arguments, "--filter", "line", "--count"], env=env,
                                input=stdin, capture_output=True, timeout=120)
        kept = lines[:limit].count(b"\n") + (0 if lines[:limit].endswith(b"\n") else 1)
        check(result.returncode == 0 and result.stdout == b"%d\n" % kept,
              f"{arguments} past the limit: {result.stdout!r} exit {result.returncode}")
        check(b"warning: " in result.stderr and b"limit of 100 bytes" in result.stderr,
              f"{arguments} past the limit: stderr {result.stderr!r}")


def check_filter_program_output(renderer, folder):
    """Real programs' coloured output: the query counts the lines the programs
    coloured, and text counts agree with grep's."""
    plain = os.path.join(folder, "plain.txt")
    words = ["Warning: low", "all good", "WARNING again", "warned", "a warning", "fine", "warn"]
    with open(plain, "w") as file:
        file.write("\n".join(words * 5) + "\n")
    for word in "warning", "warn", "good", "absent":
        grep = subprocess.run(["grep", "-c", "-i", word, plain], capture_output=True, text=True)
        result = render(renderer, plain, "--filter", word, "--count")
        check(result.stdout == grep.stdout and result.returncode == grep.returncode,
              f"--count {word}: {result.stdout!r} exit {result.returncode}, grep -c -i "
              f"{grep.stdout!r} exit {grep.returncode}")

    # grep colours the file name magenta and each match bold red.
    env = {key: value for key, value in os.environ.items() if key != "GREP_COLORS"}
    grep = subprocess.run(["grep", "-H", "--color=always", "-i", "warning", plain], env=env,
                          capture_output=True)
    coloured = os.path.join(folder, "grep.txt")
    with open(coloured, "wb") as file:
        file.write(grep.stdout + b"no colour here\n")
    matches = grep.stdout.count(b"\n")
    for mode in "classic", "terminal":
        for query, expected in (("fg:red", matches), ("fg:magenta", matches),
                                ("fg:red bold", matches if mode == "terminal" else None),
                                ("not fg:red", 1), ("fg:green", 0)):
            if expected is None:
                continue
            result = render(renderer, coloured, "--mode", mode, "--filter", query, "--count")
            check(result.stdout == f"{expected}\n",
                  f"{mode} grep output {query!r}: {result.stdout!r}, not {expected}")

    # gcc writes "error:" labels in red; the line count matches its plain output's.
    source = os.path.join(folder, "broken.c")
    with open(source, "w") as file:
        file.write("int main(void) {\n  int x = ;\n  return y;\n}\n")
    try:
        runs = [subprocess.run(["gcc", f"-fdiagnostics-color={colour}", "-c", source, "-o",
                                os.devnull], capture_output=True, timeout=60)
                for colour in ("always", "never")]
    except (OSError, subprocess.TimeoutExpired):
        print("gcc not available: its diagnostics are not checked")
        return
    errors = sum(1 for line in runs[1].stderr.decode().splitlines() if " error: " in line)
    check(errors >= 2, f"gcc reported {errors} errors")
    diagnostics = os.path.join(folder, "gcc.txt")
    with open(diagnostics, "wb") as file:
        file.write(runs[0].stderr)
    result = render(renderer, diagnostics, "--mode", "terminal", "--filter", "fg:red error",
                    "--count")
    check(result.stdout == f"{errors}\n", f"gcc red errors: {result.stdout!r}, not {errors}")


def render_picture(renderer, document, output, *arguments):
    """The picture the renderer makes of document with arguments, or None."""
    result = render(renderer, document, "-o", output, *arguments)
    check(result.returncode == 0, f"render {arguments} exited {result.returncode}: {result.stderr}")
    if result.returncode != 0:
        return None
    with open(output, "rb") as file:
        return pictures.read_png(file.read())


def same_pixels(first, second):
    return (first is not None and second is not None and first.width == second.width
            and first.height == second.height and first.rows == second.rows)


def check_top(renderer, folder):
    """--top N shows line N at the top: the picture of the document shown from line
    N is the picture of its lines from N shown from the start, for a short document
    and for a far line of a long one."""
    output = os.path.join(folder, "top.png")
    short = [f"\x1b[1;3{1 + index % 6}mline {index:02d} ####" for index in range(60)]
    long_count = 2_000_000
    # The view cannot scroll past its last page: the far line is taken from the middle.
    cases = [("short", short, 5),
             ("long", [f"line {index:07d}" for index in range(long_count)], long_count // 2)]
    shown_lines = 100  # more than a view's page
    for name, lines, top in cases:
        whole = os.path.join(folder, f"{name}-whole.txt")
        tail = os.path.join(folder, f"{name}-tail.txt")
        with open(whole, "wb") as file:
            file.write("\n".join(lines).encode("cp1251"))
        with open(tail, "wb") as file:
            file.write("\n".join(lines[top:top + shown_lines]).encode("cp1251"))
        scrolled = render_picture(renderer, whole, output, "--top", str(top))
        from_start = render_picture(renderer, tail, output)
        check(same_pixels(scrolled, from_start),
              f"{name} document at --top {top} differs from its lines from {top} at the top")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--renderer", required=True)
    renderer = parser.parse_args().renderer

    with tempfile.TemporaryDirectory() as folder:
        check_device_pixel_ratio(renderer, folder)
        check_html(renderer, folder)
        document = os.path.join(folder, "doc.txt")
        lines = [f"\x1b[1;31mred {index:02d} ####" for index in range(10)]
        lines += [f"\x1b[1;32mgreen {index:02d} ####" for index in range(10, 60)]
        with open(document, "wb") as file:
            file.write("\n".join(lines).encode("cp1251"))
        output = os.path.join(folder, "out.png")

        # Defaults: the view's client area is 504 x 316, the document at its top.
        result = render(renderer, document, "-o", output)
        check(result.returncode == 0, f"default render exited {result.returncode}: {result.stderr}")
        with open(output, "rb") as file:
            shot = pictures.read_png(file.read())
        check((shot.width, shot.height) == (504, 316), f"size {shot.width}x{shot.height}")
        check(count(shot, BRIGHT_RED, range(0, 30)) > 0, "no red text in the first rows")

        # Scrolled past the red lines, in a smaller view.
        result = render(renderer, document, "-o", output, "--size", "300x200", "--top", "10")
        check(result.returncode == 0, f"scrolled render exited {result.returncode}: {result.stderr}")
        with open(output, "rb") as file:
            shot = pictures.read_png(file.read())
        check((shot.width, shot.height) == (300, 200), f"size {shot.width}x{shot.height}")
        check(count(shot, BRIGHT_RED) == 0, "red text shows after --top 10")
        check(count(shot, BRIGHT_GREEN, range(0, 15)) > 0, "no green text in the first row")

        # With page markers the first row is the page-1 marker, drawn in the font's white.
        result = render(renderer, document, "-o", output, "--pages")
        check(result.returncode == 0, f"pages render exited {result.returncode}: {result.stderr}")
        with open(output, "rb") as file:
            shot = pictures.read_png(file.read())
        check(count(shot, WHITE, range(0, 15)) > 100, "no white marker line at the top")

        # A missing document: the view's message box goes to standard error.
        missing = os.path.join(folder, "missing.txt")
        os.remove(output)
        result = render(renderer, missing, "-o", output)
        check(result.returncode == 1, f"missing document exited {result.returncode}")
        check("Error: Can`t load document from file !" in result.stderr,
              f"stderr was {result.stderr!r}")
        check(not os.path.exists(output), "an image was written for a failed render")

        # Wrong arguments.
        for arguments in ([document], [document, "-o", output, "--size", "0x10"],
                          [document, "-o", output, "--top", "x"]):
            result = render(renderer, *arguments)
            check(result.returncode == 1, f"{arguments} exited {result.returncode}")

        check_cells(renderer, folder)
        check_encodings(renderer, folder)
        check_filter_modes(renderer, folder)
        check_filter_errors(renderer, folder)
        check_filter_program_output(renderer, folder)
        check_spool_limit(renderer, folder)
        check_top(renderer, folder)

    if FAILURES:
        return 1
    print("renderer tests passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
