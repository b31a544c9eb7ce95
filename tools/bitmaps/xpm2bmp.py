#!/usr/bin/env python3
"""xpm2bmp.py INPUT.xpm OUTPUT.bmp

Turns one of the module's source images (src/com/bitmaps/*.xpm) into the
24-bit BMP file that QuorvelUtil.rc embeds as a BITMAP resource.

The sources are XPM text: a header "WIDTH HEIGHT COLOURS 1", then one line
per colour ("CHAR c #RRGGBB") and one string per pixel row, top row first.
Only that subset is read: one character per pixel and #RRGGBB colours.

The output is a bottom-up BITMAPINFOHEADER bitmap, 24 bits per pixel, with
each row padded to a multiple of four bytes, as LoadBitmap expects.
"""
import re
import struct
import sys


def read_xpm(path):
    with open(path, encoding="ascii") as source:
        strings = re.findall(r'"([^"]*)"', source.read())
    if not strings:
        raise ValueError(f"{path}: no XPM strings")
    width, height, colours, per_pixel = (int(v) for v in strings[0].split()[:4])
    if per_pixel != 1:
        raise ValueError(f"{path}: only one character per pixel is supported")
    palette = {}
    for line in strings[1:1 + colours]:
        match = re.fullmatch(r"(.) c #([0-9A-Fa-f]{6})", line)
        if match is None:
            raise ValueError(f"{path}: colour line {line!r} is not 'C c #RRGGBB'")
        palette[match.group(1)] = bytes.fromhex(match.group(2))
    rows = strings[1 + colours:]
    if len(rows) != height or any(len(row) != width for row in rows):
        raise ValueError(f"{path}: expected {height} rows of {width} pixels")
    unknown = {c for row in rows for c in row} - palette.keys()
    if unknown:
        raise ValueError(f"{path}: pixels of undeclared colours {sorted(unknown)}")
    return width, height, [[palette[c] for c in row] for row in rows]


def bmp_bytes(width, height, rows):
    stride = (width * 3 + 3) & ~3
    pixels = bytearray()
    for row in reversed(rows):  # bottom-up
        for rgb in row:
            pixels += bytes((rgb[2], rgb[1], rgb[0]))  # stored as blue, green, red
        pixels += bytes(stride - width * 3)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 3780, 3780, 0, 0)
    offset = 14 + len(info)
    header = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    return header + info + bytes(pixels)


def main(argv):
    if len(argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    width, height, rows = read_xpm(argv[1])
    with open(argv[2], "wb") as output:
        output.write(bmp_bytes(width, height, rows))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
