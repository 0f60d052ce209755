#!/usr/bin/env python3

# SPDX-FileCopyrightText: 2026 Velmora maintainers
#
# SPDX-License-Identifier: GPL-3.0-or-later

"""Draws the monitor's and the manager's icons at every size of the desktop's icon theme into
packaging/icons/NxN/ (com.velmora.TikoraJk.png and com.velmora.Tikora.png), for the package.

Uses the drawings of tools/make_icons.py and tools/make_manager_icon.py, sampled afresh at each
size (4x4 samples a pixel), so that small sizes stay sharp. Run from the repository root; the
results are committed.
"""
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import make_icons  # noqa: E402
import make_manager_icon  # noqa: E402

SIZES = (16, 22, 24, 32, 48, 64, 128, 256)
SAMPLES = 4
ICONS = {
    "com.velmora.TikoraJk": make_icons.colour_at,
    "com.velmora.Tikora": make_manager_icon.colour_at,
}


def render(colour_at, size):
    scale = make_icons.SIZE / size
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    c = colour_at((px + (sx + 0.5) / SAMPLES) * scale,
                                  (py + (sy + 0.5) / SAMPLES) * scale)
                    for i in range(3):
                        acc[i] += c[i] * c[3]
                    acc[3] += c[3]
            alpha = acc[3] / (SAMPLES * SAMPLES)
            if alpha == 0:
                row.append((0, 0, 0, 0))
            else:
                row.append(tuple(int(round(acc[i] / acc[3])) for i in range(3))
                           + (int(round(alpha)),))
        rows.append(row)
    return make_icons.png(size, size, rows)


def main():
    for size in SIZES:
        folder = Path(f"packaging/icons/{size}x{size}")
        folder.mkdir(parents=True, exist_ok=True)
        for name, colour_at in ICONS.items():
            out = folder / f"{name}.png"
            out.write_bytes(render(colour_at, size))
            print(f"wrote {out}")


if __name__ == "__main__":
    main()
