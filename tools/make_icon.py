#!/usr/bin/env python3
"""Draws kanaro's application icon and writes it as a Windows .ico file.

Usage: make_icon.py OUTPUT.ico

The icon is a sheet of paper with the kanji 木 on it and three red dots
above it, the ruby that kanaro reads. It holds two 16-colour images,
32 x 32 and 16 x 16 pixels, in the standard Windows palette, each with its
transparency mask. The output is the same byte for byte on every run.
"""
import struct
import sys

# The 16 colours of the standard Windows palette, as (red, green, blue).
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
GRAY, NAVY, RED, WHITE = 8, 4, 9, 15


def draw(size):
    """The picture at `size` pixels square: a list of rows, top first, of
    palette indices, None where the icon is transparent."""
    s = size / 32  # the drawing is made for 32 pixels and scaled
    grid = [[None] * size for _ in range(size)]

    def span(a, b):
        # At least one pixel, and none outside the image.
        start = min(int(a * s), size - 1)
        return range(start, min(max(int(b * s), start + 1), size))

    def fill(x0, y0, x1, y1, colour):
        for y in span(y0, y1):
            for x in span(x0, x1):
                grid[y][x] = colour

    # The sheet, with a gray edge and a shadow on the right and below.
    fill(4, 1, 28, 31, GRAY)
    fill(5, 2, 27, 30, WHITE)
    fill(28, 3, 29, 32, GRAY)
    fill(6, 31, 29, 32, GRAY)
    # The ruby: three red dots above the kanji.
    for x in (10, 15, 20):
        fill(x, 4, x + 2, 6, RED)
    # 木: a cross bar, a stem and two strokes sweeping down from the crossing.
    fill(8, 12, 24, 14, NAVY)
    fill(15, 8, 17, 29, NAVY)
    for step in range(12):
        y = 14 + step
        fill(14 - step * 0.6, y, 15 - step * 0.6 + 1, y + 1, NAVY)
        fill(17 + step * 0.6, y, 18 + step * 0.6 + 1, y + 1, NAVY)
    return grid


def image(size):
    """One image of the icon: a BITMAPINFOHEADER, the palette, the colour
    pixels (4 bits each) and the transparency mask (1 bit each), rows
    bottom first, each row padded to four bytes."""
    grid = draw(size)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 4, 0, 0, 0, 0, 16, 0)
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in PALETTE)
    colour_row = (size * 4 + 31) // 32 * 4
    mask_row = (size + 31) // 32 * 4
    pixels = bytearray()
    mask = bytearray()
    for row in reversed(grid):
        line = bytearray(colour_row)
        bits = bytearray(mask_row)
        for x, colour in enumerate(row):
            if colour is None:
                bits[x // 8] |= 0x80 >> (x % 8)
                colour = 0
            line[x // 2] |= colour << (4 if x % 2 == 0 else 0)
        pixels += line
        mask += bits
    return header + palette + bytes(pixels) + bytes(mask)


def icon(sizes):
    """The .ico file: its header, one directory entry per image, the images."""
    images = [image(size) for size in sizes]
    data = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, body in zip(sizes, images):
        data += struct.pack("<BBBBHHII", size, size, 16, 0, 1, 4, len(body), offset)
        offset += len(body)
    return data + b"".join(images)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    with open(sys.argv[1], "wb") as out:
        out.write(icon([32, 16]))


if __name__ == "__main__":
    main()
