#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the viewer's background picture, demo/background.bmp.

The picture is a 160 x 160, 8-bit, 256-colour uncompressed BMP (26678 bytes): a
dark, muted blue-grey texture that tiles without seams and keeps white text
readable. Its average colour is about red 81, green 81, blue 121. The output is
the same on every run (the noise is seeded).

Usage: tools/make_background.py [OUTPUT]
"""
import math
import os
import random
import struct
import sys

SIZE = 160
SEED = 1251
# The palette is a ramp between these two colours; its middle is the target
# average (81, 81, 121).
DARK = (52, 52, 88)
LIGHT = (110, 110, 154)


def periodic_noise(rng, cells):
    """Smooth value noise on a SIZE x SIZE grid that wraps at the edges."""
    lattice = [[rng.random() for _ in range(cells)] for _ in range(cells)]
    step = SIZE / cells

    def smooth(t):
        return t * t * (3 - 2 * t)

    field = []
    for y in range(SIZE):
        gy, fy = divmod(y / step, 1)
        y0, y1 = int(gy) % cells, (int(gy) + 1) % cells
        row = []
        for x in range(SIZE):
            gx, fx = divmod(x / step, 1)
            x0, x1 = int(gx) % cells, (int(gx) + 1) % cells
            sx, sy = smooth(fx), smooth(fy)
            top = lattice[y0][x0] * (1 - sx) + lattice[y0][x1] * sx
            bottom = lattice[y1][x0] * (1 - sx) + lattice[y1][x1] * sx
            row.append(top * (1 - sy) + bottom * sy)
        field.append(row)
    return field


def texture():
    """Brightness 0..255 for every pixel, top row first, averaging about 127.5."""
    rng = random.Random(SEED)
    octaves = [(4, 0.5), (8, 0.3), (20, 0.15), (40, 0.05)]
    fields = [(periodic_noise(rng, cells), weight) for cells, weight in octaves]
    values = []
    for y in range(SIZE):
        for x in range(SIZE):
            v = sum(field[y][x] * weight for field, weight in fields)
            # A faint diagonal weave gives the surface a cloth-like grain.
            v += 0.04 * math.sin(2 * math.pi * (x + y) / 8) * math.sin(2 * math.pi * (x - y) / 8)
            values.append(v)
    low, high = min(values), max(values)
    scaled = [(v - low) / (high - low) for v in values]
    shift = 0.5 - sum(scaled) / len(scaled)
    return [max(0, min(255, round((v + shift) * 255))) for v in scaled]


def palette():
    entries = []
    for index in range(256):
        t = index / 255
        r, g, b = (round(d + (l - d) * t) for d, l in zip(DARK, LIGHT))
        entries.append(struct.pack("<BBBB", b, g, r, 0))
    return b"".join(entries)


def bmp(indices):
    pixels = bytearray()
    for y in range(SIZE - 1, -1, -1):  # rows are stored bottom-up
        pixels += bytes(indices[y * SIZE:(y + 1) * SIZE])
    offset = 14 + 40 + 256 * 4
    file_size = offset + len(pixels)
    header = struct.pack("<2sIHHI", b"BM", file_size, 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE, 1, 8, 0, len(pixels), 0, 0, 256, 0)
    return header + info + palette() + bytes(pixels)


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    output = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "demo", "background.bmp")
    data = bmp(texture())
    assert len(data) == 26678, len(data)
    with open(output, "wb") as file:
        file.write(data)
    print(f"wrote {output} ({len(data)} bytes)")


if __name__ == "__main__":
    main()
