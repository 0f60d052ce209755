#!/usr/bin/env python3

# SPDX-FileCopyrightText: 2026 Velmora maintainers
#
# SPDX-License-Identifier: GPL-3.0-or-later

"""Draws the monitor's tray icon (an alarm clock) into monitor/resources/icons/tray.png.

Plain Python, no imaging library: each pixel is sampled 4x4 times for smooth edges.
Run from the repository root; the result is committed.
"""
import math
import struct
import zlib
from pathlib import Path

SIZE = 64
SAMPLES = 4
ACCENT = (224, 112, 42)
FACE = (255, 250, 240)
HAND = (60, 60, 60)


def segment_distance(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))


def colour_at(x, y):
    """Colour (r, g, b, a) of one sample point, in icon units 0..64."""
    cx, cy = 32.0, 35.0
    r = math.hypot(x - cx, y - cy)
    # Hands: ten past ten.
    for angle, length, width in ((-60, 13, 2.6), (60, 18, 2.0)):
        a = math.radians(angle)
        ex, ey = cx + length * math.sin(a), cy - length * math.cos(a)
        if segment_distance(x, y, cx, cy, ex, ey) <= width and r < 24:
            return HAND + (255,)
    if r <= 2.8:
        return ACCENT + (255,)
    if r <= 21.5:
        return FACE + (255,)
    if r <= 27:
        return ACCENT + (255,)
    # Two bells on top and two feet below.
    for bx in (13.0, 51.0):
        if math.hypot(x - bx, y - 12.0) <= 9.0 and y <= 14.0:
            return ACCENT + (255,)
    for fx, fy in ((15.0, 60.0), (49.0, 60.0)):
        if segment_distance(x, y, cx + (fx - cx) * 0.6, 55.0, fx, fy) <= 2.4:
            return ACCENT + (255,)
    return (0, 0, 0, 0)


def pixel(px, py):
    acc = [0.0, 0.0, 0.0, 0.0]
    for sy in range(SAMPLES):
        for sx in range(SAMPLES):
            c = colour_at(px + (sx + 0.5) / SAMPLES, py + (sy + 0.5) / SAMPLES)
            for i in range(3):
                acc[i] += c[i] * c[3]
            acc[3] += c[3]
    n = SAMPLES * SAMPLES
    alpha = acc[3] / n
    if alpha == 0:
        return (0, 0, 0, 0)
    return tuple(int(round(acc[i] / acc[3])) for i in range(3)) + (int(round(alpha)),)


def png(width, height, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    raw = b"".join(b"\x00" + bytes(v for p in row for v in p) for row in rows)
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def main():
    rows = [[pixel(x, y) for x in range(SIZE)] for y in range(SIZE)]
    out = Path("monitor/resources/icons/tray.png")
    out.parent.mkdir(parents=True, exist_ok=True)
    out.write_bytes(png(SIZE, SIZE, rows))
    print(f"wrote {out}")


if __name__ == "__main__":
    main()
