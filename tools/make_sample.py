#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the viewer's sample document, demo/sample/sample.txt.

The document is code page 1251 text with CR LF line ends: a coloured log with
resets, bright and background colours, a Cyrillic paragraph, quoted lines that
start with '>' and ':', and a few lines wider than the window, about 130 lines
in all, so that both scroll bars have somewhere to go. The output is the same
on every run.

Usage: tools/make_sample.py [OUTPUT]
"""
import os
import random
import sys

ESC = "\x1b"
RESET = ESC + "[0m"


def sgr(*codes):
    return ESC + "[" + ";".join(str(code) for code in codes) + "m"


LEVELS = [
    ("INFO ", sgr(32)),
    ("DEBUG", sgr(36)),
    ("WARN ", sgr(1, 33)),
    ("ERROR", sgr(1, 31)),
    ("TRACE", sgr(34)),
]

EVENTS = [
    "connection accepted from 10.0.{a}.{b}:{port}",
    "request GET /catalog/items?page={a} answered in {ms} ms",
    "cache hit ratio {a}.{b}%",
    "worker {a} picked up job #{port}",
    "disk usage on /var at {a}%",
    "retrying upload of chunk {b} ({ms} bytes)",
    "session {port} closed by peer",
    "configuration reloaded, {a} entries",
]

CYRILLIC = [
    "Съешь же ещё этих мягких французских булок, да выпей чаю.",
    "Широкая электрификация южных губерний даст мощный толчок",
    "подъёму сельского хозяйства. В чащах юга жил бы цитрус?",
    "Да, но фальшивый экземпляр! Эх, чужак, общий съём цен шляп",
    "(юфть) - вдрызг! ЁЛКА, ёжик и ЪЕЛ: заглавные и строчные.",
]

QUOTES = [
    "> Did the nightly build pass?",
    "> It did, but the report was late again.",
    ">> Late by how much?",
    ": Twenty minutes; the mirror was slow.",
    ":: Then we move the mirror, not the build.",
]


def log_lines(rng, count, start_second):
    lines = []
    for index in range(count):
        level, colour = LEVELS[rng.randrange(len(LEVELS))]
        second = start_second + index * 7
        stamp = f"2024-03-{11 + second // 86400:02d} {second // 3600 % 24:02d}:" \
                f"{second // 60 % 60:02d}:{second % 60:02d}"
        event = rng.choice(EVENTS).format(a=rng.randrange(1, 99), b=rng.randrange(0, 99),
                                          port=rng.randrange(1024, 65535),
                                          ms=rng.randrange(1, 900))
        lines.append(f"{sgr(1, 30)}{stamp}{RESET} {colour}{level}{RESET} {event}")
    return lines


def banner():
    colours = [31, 33, 32, 36, 34, 35]
    bar = "".join(sgr(1, colour) + "=" * 10 for colour in colours) + RESET
    return [
        bar,
        sgr(1, 37) + "  Sample document for the colour text viewer" + RESET,
        "  Plain text, " + sgr(31) + "red" + RESET + ", " + sgr(1, 31) + "bright red" + RESET +
        ", " + sgr(32) + "green" + RESET + ", " + sgr(1, 34) + "bright blue" + RESET + ", " +
        sgr(7) + "reversed" + RESET + ", " + sgr(41, 7) + "red by reverse video" + RESET + ".",
        bar,
        "",
    ]


def palette_table():
    lines = ["Normal and bright foreground colours:"]
    normal = " ".join(sgr(30 + code) + f"  3{code}  " for code in range(8)) + RESET
    bright = " ".join(sgr(1, 30 + code) + f" 1;3{code} " for code in range(8)) + RESET
    backgrounds = " ".join(sgr(40 + code, 7) + f" 4{code};7 " + RESET for code in range(8))
    lines += [normal, bright, "Background attributes, shown by reverse video:", backgrounds, ""]
    return lines


def wide_lines():
    ruler = "".join(f"{column:<10}" for column in range(0, 200, 10))
    return [
        "Wide lines (scroll right to read them to the end):",
        ruler,
        sgr(1, 32) + "-" * 60 + sgr(1, 33) + "-" * 60 + sgr(1, 31) + "-" * 60 + RESET + " end",
        "",
    ]


def document():
    rng = random.Random(1251)
    lines = banner() + palette_table()
    lines += ["Service log, first part:"] + log_lines(rng, 40, 8 * 3600) + [""]
    lines += [sgr(1, 36) + "Русский абзац (кодовая страница 1251):" + RESET] + CYRILLIC + [""]
    lines += ["Mail thread:"] + QUOTES + [""]
    lines += wide_lines()
    lines += ["Service log, second part:"] + log_lines(rng, 50, 14 * 3600) + [""]
    lines += [sgr(1, 32) + "End of the sample." + RESET]
    return lines


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    output = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "demo", "sample",
                                                                "sample.txt")
    data = "\r\n".join(document()).encode("cp1251") + b"\r\n"
    with open(output, "wb") as file:
        file.write(data)
    line_count = data.count(b"\n")
    print(f"wrote {output} ({line_count} lines, {len(data)} bytes)")


if __name__ == "__main__":
    main()
