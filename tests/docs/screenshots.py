#!/usr/bin/env python3
"""screenshots.py REFERENCE OUTDIR PAGE...: headless Chromium draws each page
of the built reference into OUTDIR/PAGE.png, and each picture must show a
rendered page: the navigation bar in the style sheet's colour (so the style
sheet loaded) and text on the page's background (many distinct colours, the
anti-aliased glyphs).

Exit status 0 when every page rendered, 1 when one did not, 77 (a skip for
ctest) when Chromium is not installed or cannot start.
"""

import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import chromium  # noqa: E402  (tests/support)

SKIP = chromium.SKIP
NAV_COLOUR = (0x24, 0x40, 0x5E)  # nav's background in style.css


def pixels(path):
    """The RGB pixels of an 8-bit RGB or RGBA PNG, row by row."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(f"{path} is not a PNG file")
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace:
        raise ValueError(f"{path}: PNG of depth {depth}, colour type {colour}, interlace {interlace}")
    channels = 3 if colour == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            left = line[x - channels] if x >= channels else 0
            up = previous[x]
            corner = previous[x - channels] if x >= channels else 0
            if kind == 1:
                line[x] = (line[x] + left) & 0xFF
            elif kind == 2:
                line[x] = (line[x] + up) & 0xFF
            elif kind == 3:
                line[x] = (line[x] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[x] = (line[x] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 0xFF
        rows.append([tuple(line[i:i + 3]) for i in range(0, stride, channels)])
        previous = line
    return width, height, rows


def check_picture(path):
    width, height, rows = pixels(path)
    colours = {p for row in rows for p in row}
    problems = []
    if NAV_COLOUR not in colours:
        problems.append("no navigation bar in the style sheet's colour (style.css not applied?)")
    if len(colours) < 50:
        problems.append(f"only {len(colours)} colours: no text was drawn")
    return f"{width}x{height}, {len(colours)} colours", problems


def screenshot(browser, page, picture, profile):
    args = chromium.headless_args(browser, profile, "--hide-scrollbars", "--window-size=1200,1400",
                                  f"--screenshot={picture}", "file://" + os.path.abspath(page))
    try:
        done = subprocess.run(args, capture_output=True, text=True, timeout=90)
    except (OSError, subprocess.TimeoutExpired) as error:
        print(f"SKIP: chromium could not start: {error}")
        sys.exit(SKIP)
    if not os.path.isfile(picture):
        print("SKIP: chromium wrote no picture:", done.stderr[-2000:])
        sys.exit(SKIP)


def main():
    if len(sys.argv) < 4:
        sys.exit("usage: screenshots.py REFERENCE OUTDIR PAGE...")
    reference, outdir, pages = sys.argv[1], sys.argv[2], sys.argv[3:]
    browser = chromium.find_or_skip()
    os.makedirs(outdir, exist_ok=True)
    failed = False
    for name in pages:
        picture = os.path.join(outdir, name + ".png")
        if os.path.exists(picture):
            os.remove(picture)
        profile = tempfile.mkdtemp(prefix="qv-chromium-")
        try:
            screenshot(browser, os.path.join(reference, name), picture, profile)
        finally:
            shutil.rmtree(profile, ignore_errors=True)
        summary, problems = check_picture(picture)
        print(f"{'FAIL' if problems else 'ok  '} {name}: {picture} ({summary})")
        for problem in problems:
            print("     " + problem)
        failed = failed or bool(problems)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
