#!/usr/bin/env python3
"""Draws the program's pictures and writes them beside this script.

The emblem is line art: a ring with a tail, like a magnifying glass or a Q, around a stack of
discs standing for a database. Outputs:
  emblem.bmp    156 x 207, 24 bits per pixel, black on near-white (the splash picture)
  mainicon.ico  32 x 32, 16 colours: the emblem and the maker's name (application icon)
  about.ico     32 x 32, 16 colours: the emblem alone (About window)
  quervo.png    32 x 32, the main icon for desktop menus
Only the Python standard library is used; run it again after changing the drawing.
"""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
PAPER = (250, 250, 246)  # near-white
INK = (0, 0, 0)


def coverage(width, height, shapes, samples=4):
    """Fraction of each pixel that the shapes cover, by supersampling."""
    grid = []
    step = 1.0 / samples
    for y in range(height):
        row = []
        for x in range(width):
            hits = 0
            for sy in range(samples):
                for sx in range(samples):
                    px = x + (sx + 0.5) * step
                    py = y + (sy + 0.5) * step
                    if any(shape(px, py) for shape in shapes):
                        hits += 1
            row.append(hits / (samples * samples))
        grid.append(row)
    return grid


def ring(cx, cy, r, t):
    return lambda x, y: abs(math.hypot(x - cx, y - cy) - r) <= t / 2


def ellipse_arc(cx, cy, rx, ry, t, lower_only=False):
    def inside(x, y):
        if lower_only and y < cy:
            return False
        d = math.hypot((x - cx) / rx, (y - cy) / ry)
        return abs(d - 1) * min(rx, ry) <= t / 2
    return inside


def segment(x0, y0, x1, y1, t):
    def inside(x, y):
        dx, dy = x1 - x0, y1 - y0
        k = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / (dx * dx + dy * dy)))
        return math.hypot(x - (x0 + k * dx), y - (y0 + k * dy)) <= t / 2
    return inside


def emblem(cx, cy, r, t):
    """The emblem's shapes, centred at cx, cy with ring radius r and line thickness t."""
    rx, ry = r * 0.46, r * 0.16  # the discs
    top, gap = cy - r * 0.42, r * 0.36
    shapes = [ring(cx, cy, r, t),
              segment(cx + r * 0.72, cy + r * 0.72, cx + r * 1.12, cy + r * 1.12, t * 1.6),  # the tail
              ellipse_arc(cx, top, rx, ry, t * 0.8),
              segment(cx - rx, top, cx - rx, top + 2 * gap, t * 0.8),
              segment(cx + rx, top, cx + rx, top + 2 * gap, t * 0.8)]
    for i in (1, 2):
        shapes.append(ellipse_arc(cx, top + i * gap, rx, ry, t * 0.8, lower_only=True))
    return shapes


# A 3 x 5 pixel font for the name on the small icon.
FONT = {
    'K': ["1.1", "1.1", "11.", "1.1", "1.1"],
    'O': ["111", "1.1", "1.1", "1.1", "111"],
    'R': ["11.", "1.1", "11.", "1.1", "1.1"],
    'V': ["1.1", "1.1", "1.1", "1.1", ".1."],
    'E': ["111", "1..", "11.", "1..", "111"],
    'L': ["1..", "1..", "1..", "1..", "111"],
}


def letters(text, left, top):
    cells = set()
    for i, ch in enumerate(text):
        for dy, line in enumerate(FONT[ch]):
            for dx, bit in enumerate(line):
                if bit == '1':
                    cells.add((left + 4 * i + dx, top + dy))
    return lambda x, y: (int(x), int(y)) in cells


def shade(c):
    """Paper to ink by coverage."""
    return tuple(round(p + (i - p) * c) for p, i in zip(PAPER, INK))


def write_bmp(path, pixels):
    height, width = len(pixels), len(pixels[0])
    stride = (width * 3 + 3) & ~3
    body = bytearray()
    for row in reversed(pixels):  # bottom-up
        line = bytearray()
        for r, g, b in row:
            line += bytes((b, g, r))
        body += line + b'\0' * (stride - len(line))
    header = struct.pack('<2sIHHI', b'BM', 14 + 40 + len(body), 0, 0, 14 + 40)
    info = struct.pack('<IiiHHIIiiII', 40, width, height, 1, 24, 0, len(body), 2835, 2835, 0, 0)
    with open(path, 'wb') as f:
        f.write(header + info + body)


# The standard 16-colour palette; the icons use its black, greys and white.
PALETTE16 = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128),
             (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255),
             (255, 0, 255), (0, 255, 255), (255, 255, 255)]


def nearest16(rgb):
    return min(range(16), key=lambda i: sum((a - b) ** 2 for a, b in zip(PALETTE16[i], rgb)))


def write_ico16(path, pixels):
    size = len(pixels)
    xor = bytearray()
    for row in reversed(pixels):
        idx = [nearest16(p) for p in row]
        xor += bytes((idx[i] << 4) | idx[i + 1] for i in range(0, size, 2))
    mask = bytes(((size + 31) // 32) * 4 * size)  # every pixel opaque
    palette = b''.join(bytes((b, g, r, 0)) for r, g, b in PALETTE16)
    info = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 4, 0, len(xor) + len(mask), 0, 0, 16, 0)
    image = info + palette + xor + mask
    directory = struct.pack('<HHH', 0, 1, 1) + struct.pack('<BBBBHHII', size, size, 16, 0, 1, 4, len(image), 22)
    with open(path, 'wb') as f:
        f.write(directory + image)


def write_png(path, pixels):
    height, width = len(pixels), len(pixels[0])
    raw = b''.join(b'\0' + bytes(c for p in row for c in p) for row in pixels)

    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff)
    png = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0))
    png += chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b'')
    with open(path, 'wb') as f:
        f.write(png)


def picture(width, height, shapes):
    return [[shade(c) for c in row] for row in coverage(width, height, shapes)]


def icon_picture(shapes):
    # Four levels only, so that each pixel maps onto the palette's black, greys or white.
    levels = [PALETTE16[15], PALETTE16[7], PALETTE16[8], PALETTE16[0]]
    return [[levels[min(3, int(c * 4))] for c in row] for row in coverage(32, 32, shapes)]


def main():
    # The splash picture: the emblem in the upper part, the lower band left blank for the name.
    write_bmp(os.path.join(HERE, 'emblem.bmp'), picture(156, 207, emblem(72, 74, 50, 4)))
    main_icon = icon_picture(emblem(14, 11, 8.5, 2) + [letters('KORVELO', 2, 25)])
    write_ico16(os.path.join(HERE, 'mainicon.ico'), main_icon)
    write_png(os.path.join(HERE, 'quervo.png'), main_icon)
    write_ico16(os.path.join(HERE, 'about.ico'), icon_picture(emblem(14.5, 14.5, 10.5, 2)))


if __name__ == '__main__':
    main()
