# SPDX-License-Identifier: MIT
"""Small readers for the pictures the end-to-end tests look at: PPM screenshots,
PNG files written by the renderer and the 8-bit BMP background. Standard
library only."""
import struct
import zlib


class Picture:
    """Pixels as (red, green, blue) tuples, row by row from the top."""

    def __init__(self, width, height, rows):
        self.width = width
        self.height = height
        self.rows = rows

    def pixel(self, x, y):
        return self.rows[y][x]


class PackedPicture(Picture):
    """Pixels kept as packed RGB bytes, read one at a time (screenshots are big)."""

    def __init__(self, width, height, data, offset):
        super().__init__(width, height, None)
        self.data = data
        self.offset = offset

    def pixel(self, x, y):
        at = self.offset + (y * self.width + x) * 3
        return tuple(self.data[at:at + 3])


def read_ppm(data):
    """A binary PPM (P6) with 8-bit samples, as ImageMagick writes it."""
    fields = []
    at = 0
    while len(fields) < 4:
        while data[at:at + 1].isspace():
            at += 1
        if data[at:at + 1] == b"#":
            at = data.index(b"\n", at) + 1
            continue
        end = at
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[at:end])
        at = end
    at += 1  # the single blank after the maximum value
    if fields[0] != b"P6" or int(fields[3]) != 255:
        raise ValueError("not an 8-bit binary PPM")
    return PackedPicture(int(fields[1]), int(fields[2]), data, at)


def read_png(data):
    """An 8-bit RGB or RGBA PNG without interlacing."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG")
    at = 8
    compressed = b""
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8: at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or colour not in (2, 6) or interlace:
                raise ValueError("unsupported PNG")
        elif kind == b"IDAT":
            compressed += body
        at += 12 + length
    channels = 3 if colour == 2 else 4
    raw = zlib.decompress(compressed)
    stride = width * channels
    previous = bytearray(stride)
    rows = []
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1: (y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                predictor = left if pa <= pb and pa <= pc else (up if pb <= pc else corner)
                line[i] = (line[i] + predictor) & 0xFF
        rows.append([tuple(line[x * channels: x * channels + 3]) for x in range(width)])
        previous = line
    return Picture(width, height, rows)


def read_bmp8(data):
    """An uncompressed 8-bit palette BMP, bottom-up rows."""
    offset = struct.unpack_from("<I", data, 10)[0]
    width, height = struct.unpack_from("<ii", data, 18)
    colours = struct.unpack_from("<I", data, 46)[0] or 256
    palette = [tuple(reversed(data[54 + 4 * i: 54 + 4 * i + 3])) for i in range(colours)]
    stride = (width + 3) // 4 * 4
    rows = []
    for y in range(height):
        stored = height - 1 - y
        row = data[offset + stored * stride: offset + stored * stride + width]
        rows.append([palette[index] for index in row])
    return Picture(width, height, rows)
