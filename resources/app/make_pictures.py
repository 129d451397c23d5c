#!/usr/bin/env python3
"""Draws the program's pictures and writes them as BMP and ICO files.

    python3 resources/app/make_pictures.py

Writes shredder.bmp (46 x 51, the main window's picture, drawn on a magenta
key colour that the picture control makes transparent), glyph.bmp (16 x 17,
the list entries' small blue glyph) and zentrill.ico (the program icon at
16, 32 and 48 pixels). The files are committed; run this again after a change.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
KEY = (255, 0, 255)


def canvas(w, h, fill=KEY):
    return [[fill for _ in range(w)] for _ in range(h)]


def rect(px, x0, y0, x1, y1, c):
    for y in range(max(0, y0), min(len(px), y1 + 1)):
        for x in range(max(0, x0), min(len(px[0]), x1 + 1)):
            px[y][x] = c


def shredder(w, h):
    """A sheet of paper going into a shredder, strips coming out below."""
    px = canvas(w, h)
    sx = lambda v: round(v * w / 46)
    sy = lambda v: round(v * h / 51)
    # the sheet going in, with a few lines of text
    rect(px, sx(12), sy(1), sx(33), sy(18), (255, 255, 255))
    rect(px, sx(12), sy(1), sx(12), sy(18), (150, 150, 150))
    rect(px, sx(33), sy(1), sx(33), sy(18), (150, 150, 150))
    rect(px, sx(12), sy(1), sx(33), sy(1), (150, 150, 150))
    for ty in (5, 8, 11, 14):
        rect(px, sx(15), sy(ty), sx(30), sy(ty), (60, 90, 160))
    # the body
    rect(px, sx(3), sy(17), sx(42), sy(34), (70, 78, 92))
    rect(px, sx(4), sy(18), sx(41), sy(20), (120, 130, 148))
    rect(px, sx(9), sy(19), sx(36), sy(19), (20, 20, 24))          # the slot
    rect(px, sx(3), sy(34), sx(42), sy(35), (40, 44, 52))
    rect(px, sx(35), sy(26), sx(38), sy(29), (53, 146, 238))        # the power light
    # strips coming out
    for i, x in enumerate(range(sx(10), sx(36), max(2, sx(4)))):
        length = sy(44 + (i % 3) * 3)
        rect(px, x, sy(36), x + max(1, sx(2)) - 1, min(length, h - 1), (255, 255, 255))
        rect(px, x, sy(36), x, min(length, h - 1), (170, 170, 170))
    return px


def glyph(w, h):
    """A small blue document."""
    px = canvas(w, h)
    blue, dark, light = (40, 110, 220), (20, 60, 150), (200, 225, 255)
    rect(px, 2, 1, 12, 15, blue)
    rect(px, 2, 1, 12, 1, dark); rect(px, 2, 15, 12, 15, dark)
    rect(px, 2, 1, 2, 15, dark); rect(px, 12, 4, 12, 15, dark)
    rect(px, 10, 1, 12, 3, KEY); rect(px, 10, 1, 10, 4, dark); rect(px, 10, 4, 12, 4, dark)
    for y in (6, 9, 12):
        rect(px, 4, y, 10, y, light)
    return px


def bmp24(px):
    h, w = len(px), len(px[0])
    row = (w * 3 + 3) & ~3
    data = bytearray()
    for y in range(h - 1, -1, -1):
        line = bytearray()
        for r, g, b in px[y]:
            line += bytes((b, g, r))
        data += line + b"\0" * (row - len(line))
    header = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    return header, bytes(data)


def write_bmp(name, px):
    info, data = bmp24(px)
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(b"BM" + struct.pack("<IHHI", 14 + len(info) + len(data), 0, 0, 14 + len(info)))
        f.write(info + data)


def icon_image(size):
    px = shredder(size, size)
    h, w = size, size
    xor = bytearray()
    for y in range(h - 1, -1, -1):
        for c in px[y]:
            r, g, b = c
            xor += bytes((b, g, r, 0 if c == KEY else 255))
    mask_row = ((w + 31) // 32) * 4
    mask = bytearray()
    for y in range(h - 1, -1, -1):
        bits = bytearray(mask_row)
        for x, c in enumerate(px[y]):
            if c == KEY:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    header = struct.pack("<IiiHHIIiiII", 40, w, h * 2, 1, 32, 0, len(xor) + len(mask), 0, 0, 0, 0)
    return header + xor + mask


def write_ico(name, sizes):
    images = [icon_image(s) for s in sizes]
    out = bytearray(struct.pack("<HHH", 0, 1, len(images)))
    offset = 6 + 16 * len(images)
    for s, img in zip(sizes, images):
        out += struct.pack("<BBBBHHII", s % 256, s % 256, 0, 0, 1, 32, len(img), offset)
        offset += len(img)
    for img in images:
        out += img
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(out)


if __name__ == "__main__":
    write_bmp("shredder.bmp", shredder(46, 51))
    write_bmp("glyph.bmp", glyph(16, 17))
    write_ico("zentrill.ico", [16, 32, 48])
