#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""How chromapane-render --cells reads documents in each encoding: byte-order
marks, UTF-16, invalid UTF-8 (one replacement per maximal subpart), wide characters,
combining marks, code page 1251 told apart from UTF-8, colours over multi-byte
text in terminal mode, and one line far longer than a row can hold.

Usage: encoding_cells.py --renderer PATH
"""
import argparse
import json
import os
import subprocess
import sys
import tempfile

FAILURES = []
BOTH_MODES = ("classic", "terminal")
REPLACEMENT = "\ufffd"
# A row holds at most this many cells, however long its line.
MAX_ROW_CELLS = 65536
HUGE_LINE_BYTES = 200 << 20


def check(condition, message):
    if not condition:
        FAILURES.append(message)
        print("FAILED: " + message, file=sys.stderr)


def dump_cells(renderer, document, encoding, mode):
    """The renderer's --cells output as a list of parsed lines, or None."""
    arguments = [renderer, document, "--cells", "--mode", mode]
    if encoding is not None:
        arguments += ["--encoding", encoding]
    env = dict(os.environ)
    env.pop("QT_QPA_PLATFORM", None)  # the renderer picks offscreen by itself
    result = subprocess.run(arguments, env=env, capture_output=True, timeout=600)
    label = f"{os.path.basename(document)} {encoding} {mode}"
    check(result.returncode == 0, f"{label}: exited {result.returncode}: {result.stderr!r}")
    try:
        return [json.loads(line) for line in result.stdout.decode("utf-8").splitlines()]
    except ValueError as error:
        check(False, f"{label}: no JSON lines: {error}: {result.stdout[:200]!r}")
        return None


def cell_count(line):
    """The cells a dumped line shows: its runs' lengths, checked to follow on."""
    position = 0
    for start, length, *_ in line["runs"]:
        if start != position or length <= 0:
            return -1
        position += length
    return position


def utf16(text, codec, bom):
    return bom + text.encode(codec)


# (name, bytes, --encoding, modes, [(text, cells) for every line]).
CASES = [
    ("UTF-8 byte-order mark not shown", b"\xef\xbb\xbfh\xc3\xa9llo\n", "auto", BOTH_MODES,
     [("héllo", 5)]),
    ("UTF-16 LE with a mark", utf16("plain ASCII\r\nA\U0001F600B\n", "utf-16-le", b"\xff\xfe"),
     "auto", BOTH_MODES, [("plain ASCII", 11), ("A\U0001F600B", 4)]),
    ("UTF-16 BE with a mark", utf16("plain ASCII\r\nA\U0001F600B\n", "utf-16-be", b"\xfe\xff"),
     "auto", BOTH_MODES, [("plain ASCII", 11), ("A\U0001F600B", 4)]),
    ("UTF-8 cut off at the line's end", b"ab\xe4\xb8\nnext\n", "utf-8", BOTH_MODES,
     [("ab" + REPLACEMENT, 3), ("next", 4)]),
    ("overlong C0 80", b"x\xc0\x80y\n", "utf-8", BOTH_MODES, [("x" + REPLACEMENT * 2 + "y", 4)]),
    ("encoded surrogate ED A0 80", b"x\xed\xa0\x80y\n", "utf-8", BOTH_MODES,
     [("x" + REPLACEMENT * 3 + "y", 5)]),
    ("above U+10FFFF F4 90 80 80", b"x\xf4\x90\x80\x80y\n", "utf-8", BOTH_MODES,
     [("x" + REPLACEMENT * 4 + "y", 6)]),
    ("lone continuation bytes", b"\x80a\xbf\xbf\n", "utf-8", BOTH_MODES,
     [(REPLACEMENT + "a" + REPLACEMENT * 2, 4)]),
    ("bad bytes in an auto document read as 1251", b"\xc0\x80\n", "auto", BOTH_MODES,
     [("\u0410\u0402", 2)]),
    ("wide CJK", "a中文b\n".encode("utf-8"), "utf-8", BOTH_MODES, [("a中文b", 6)]),
    ("combining acute with its e", "e\u0301x\n".encode("utf-8"), "utf-8", BOTH_MODES,
     [("e\u0301x", 2)]),
    ("emoji", "\U0001F600!\n".encode("utf-8"), "auto", BOTH_MODES, [("\U0001F600!", 3)]),
    ("1251 letters that are valid UTF-8, auto", "Рџ\n".encode("cp1251"), "auto", BOTH_MODES,
     [("П", 1)]),
    ("1251 letters that are valid UTF-8, windows-1251", "Рџ\n".encode("cp1251"),
     "windows-1251", BOTH_MODES, [("Рџ", 2)]),
    ("plain 1251 Cyrillic, auto", "Привет, мир\n".encode("cp1251"), "auto", BOTH_MODES,
     [("Привет, мир", 11)]),
]


def check_case(renderer, folder, name, data, encoding, modes, expected):
    document = os.path.join(folder, "case.txt")
    with open(document, "wb") as file:
        file.write(data)
    for mode in modes:
        lines = dump_cells(renderer, document, encoding, mode)
        if lines is None:
            continue
        shown = [(line["text"], cell_count(line)) for line in lines]
        check(shown == expected, f"{name} ({mode}): gave {shown!r}, expected {expected!r}")


def check_colours_over_multibyte(renderer, folder):
    """Colour changes between multi-byte characters colour the right cells."""
    document = os.path.join(folder, "colours.txt")
    with open(document, "wb") as file:
        file.write("\x1b[31m中\x1b[0mé\x1b[1;32m\U0001F600\x1b[0me\u0301\x1b[44mж\x1b[0m\n"
                   .encode("utf-8"))
    lines = dump_cells(renderer, document, "utf-8", "terminal")
    expected = [{"text": "中é\U0001F600e\u0301ж", "runs": [
        [0, 2, "#cd0000", None, ""], [2, 1, "#ffffff", None, ""], [3, 2, "#00ff00", None, "b"],
        [5, 1, "#ffffff", None, ""], [6, 1, "#ffffff", "#0000ee", ""]]}]
    check(lines == expected, f"colours over multi-byte text gave {lines!r}")


def check_huge_line(renderer, folder):
    """A 200 MB line of wide characters: the dump ends with a row no longer
    than a row can be, each character in it whole."""
    document = os.path.join(folder, "huge.txt")
    piece = "中".encode("utf-8")
    with open(document, "wb") as file:
        file.write(b"head " + piece * ((HUGE_LINE_BYTES - 5) // len(piece)) + b"\nafter\n")
    try:
        for mode in BOTH_MODES:
            lines = dump_cells(renderer, document, "auto", mode)
            if lines is None:
                continue
            check(len(lines) == 2, f"huge line ({mode}): {len(lines)} lines")
            first = lines[0]
            check(first["text"].startswith("head 中中中"),
                  f"huge line ({mode}) starts {first['text'][:20]!r}")
            cells = cell_count(first)
            check(0 < cells <= MAX_ROW_CELLS, f"huge line ({mode}): {cells} cells")
            # No wide character is cut in half at the row's end.
            wide = len(first["text"]) - len("head ")
            check(cells == len("head ") + 2 * wide,
                  f"huge line ({mode}): {wide} wide characters in {cells} cells")
            check(lines[-1]["text"] == "after", f"huge line ({mode}): last line {lines[-1]!r}")
    finally:
        os.remove(document)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--renderer", required=True)
    renderer = parser.parse_args().renderer
    with tempfile.TemporaryDirectory() as folder:
        for case in CASES:
            check_case(renderer, folder, *case)
        check_colours_over_multibyte(renderer, folder)
        check_huge_line(renderer, folder)
    if FAILURES:
        return 1
    print("encoding cell tests passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
