#!/usr/bin/env python3

# SPDX-FileCopyrightText: 2026 Velmora maintainers
#
# SPDX-License-Identifier: GPL-3.0-or-later

"""Draws the analog clock's face pictures into monitor/resources/widgets/.

BMPCLOCK.png        100 x 100, the control's default face on a magenta (255, 0, 255) surround.
TableClockFace.png  150 x 150, the desktop clock's white face with the numerals 1-12 and a dark
                    rim on a uniform grey (74, 74, 74) surround.

The surround is exactly its colour, fully opaque, so that the clock can key it out. The pixels on
the face's outer edge carry the rim colour with the edge's coverage as their opacity: a window
with per-pixel alpha shows a smooth edge, a window shape keeps the pixels at least half covered.
Plain Python, no imaging library: each pixel is sampled 4 x 4 times. Run from the repository root;
the results are committed.
"""
import math
import struct
import zlib
from pathlib import Path

SAMPLES = 4

# Numerals as strokes in a 0..1 by 0..1 box (x right, y down).
STROKES = {
    "0": [[(0, 0), (1, 0), (1, 1), (0, 1), (0, 0)]],
    "1": [[(0.3, 0.2), (0.6, 0), (0.6, 1)]],
    "2": [[(0, 0), (1, 0), (1, 0.5), (0, 0.5), (0, 1), (1, 1)]],
    "3": [[(0, 0), (1, 0), (1, 1), (0, 1)], [(0.2, 0.5), (1, 0.5)]],
    "4": [[(0, 0), (0, 0.6), (1, 0.6)], [(0.75, 0.2), (0.75, 1)]],
    "5": [[(1, 0), (0, 0), (0, 0.5), (1, 0.5), (1, 1), (0, 1)]],
    "6": [[(1, 0), (0, 0), (0, 1), (1, 1), (1, 0.5), (0, 0.5)]],
    "7": [[(0, 0), (1, 0), (0.4, 1)]],
    "8": [[(0, 0), (1, 0), (1, 1), (0, 1), (0, 0)], [(0, 0.5), (1, 0.5)]],
    "9": [[(0, 1), (1, 1), (1, 0), (0, 0), (0, 0.5), (1, 0.5)]],
}


def segment_distance(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    length = dx * dx + dy * dy
    t = 0.0 if length == 0 else max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / length))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))


def numeral_segments(size, ring, height, width, gap):
    """Line segments of the numerals 1-12 placed round the centre."""
    c = size / 2
    result = []
    for n in range(1, 13):
        a = math.radians(n * 30)
        mx, my = c + ring * math.sin(a), c - ring * math.cos(a)
        text = str(n)
        total = len(text) * width + (len(text) - 1) * gap
        for i, ch in enumerate(text):
            left = mx - total / 2 + i * (width + gap)
            top = my - height / 2
            for stroke in STROKES[ch]:
                for (x0, y0), (x1, y1) in zip(stroke, stroke[1:]):
                    result.append((left + x0 * width, top + y0 * height,
                                   left + x1 * width, top + y1 * height))
    return result


def draw(size, surround, face, rim, rim_width, ticks, numerals, stroke):
    """Rows of (r, g, b, a)."""
    c = size / 2
    outer = size / 2 - 1
    inner = outer - rim_width
    segments = numerals or []
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            inside = 0
            acc = [0.0, 0.0, 0.0]
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    px = x + (sx + 0.5) / SAMPLES
                    py = y + (sy + 0.5) / SAMPLES
                    r = math.hypot(px - c, py - c)
                    if r > outer:
                        continue
                    inside += 1
                    colour = face
                    if r > inner:
                        colour = rim
                    else:
                        angle = math.degrees(math.atan2(px - c, c - py)) % 360
                        nearest = round(angle / 6) * 6
                        off = abs(angle - nearest) * math.pi / 180 * r
                        hour = nearest % 30 == 0
                        length = ticks[1] if hour else ticks[0]
                        if inner - length < r and off < (1.2 if hour else 0.6):
                            colour = rim
                        elif any(segment_distance(px, py, *s) <= stroke for s in segments):
                            colour = rim
                    for i in range(3):
                        acc[i] += colour[i]
            if inside == 0:
                row.append(surround + (255,))
            else:
                coverage = inside / (SAMPLES * SAMPLES)
                pixel = tuple(int(round(v / inside)) for v in acc)
                row.append(pixel + (int(round(255 * coverage)),))
        rows.append(row)
    return rows


def write_png(path, rows):
    height, width = len(rows), len(rows[0])
    raw = b"".join(b"\x00" + bytes(v for px in row for v in px) for row in rows)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9))
    png += chunk(b"IEND", b"")
    path.write_bytes(png)


def main():
    out = Path("monitor/resources/widgets")
    out.mkdir(parents=True, exist_ok=True)
    write_png(out / "BMPCLOCK.png",
              draw(100, (255, 0, 255), (250, 250, 245), (40, 40, 60), 3, (3, 7), None, 0))
    write_png(out / "TableClockFace.png",
              draw(150, (74, 74, 74), (255, 255, 255), (34, 34, 38), 5, (3, 6),
                   numeral_segments(150, 53, 9, 5, 1.5), 0.8))


if __name__ == "__main__":
    main()
