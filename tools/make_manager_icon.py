#!/usr/bin/env python3

# SPDX-FileCopyrightText: 2026 Velmora maintainers
#
# SPDX-License-Identifier: GPL-3.0-or-later

"""Draws the manager's icon into manager/resources/tikora.png: the monitor's alarm clock with a
task sheet in front of its lower right, so that the two programs can be told apart.

Uses the drawing of tools/make_icons.py. Run from the repository root; the result is committed.
"""
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import make_icons  # noqa: E402

SHEET = (255, 255, 255)
EDGE = (90, 90, 90)
LINE = (224, 112, 42)
clock = make_icons.colour_at


def colour_at(x, y):
    # The sheet: 30 x 34 units with a 2-unit edge, three lines of text.
    left, top, right, bottom = 32.0, 28.0, 62.0, 62.0
    if left <= x <= right and top <= y <= bottom:
        if x < left + 2 or x > right - 2 or y < top + 2 or y > bottom - 2:
            return EDGE + (255,)
        for row in (36.0, 44.0, 52.0):
            if row <= y <= row + 3 and left + 6 <= x <= right - 6:
                return LINE + (255,)
        return SHEET + (255,)
    return clock(x, y)


def main():
    make_icons.colour_at = colour_at
    size = make_icons.SIZE
    rows = [[make_icons.pixel(x, y) for x in range(size)] for y in range(size)]
    out = Path("manager/resources/tikora.png")
    out.parent.mkdir(parents=True, exist_ok=True)
    out.write_bytes(make_icons.png(size, size, rows))
    print(f"wrote {out}")


if __name__ == "__main__":
    main()
