#!/usr/bin/env python3
"""Reference corners for frame_setters_test.cpp: a 640 x 480 source with a 512 x 384 window, 15 x 13 grid points
of 64-pixel cells (the grid overhangs by 128 and 144 pixels), and a displacement of its own at every grid point.
Each corner of the window reads the grid bilinearly inside its cell; the corner is minus that displacement."""
import math

W, H, OW, OH, CELL, COLS, ROWS = 640, 480, 512, 384, 64, 15, 13


def point(r, c):
    return (0.25 * c - 0.5 * r + 0.03 * r * c + math.sin(r + 2 * c), -0.2 * c + 0.4 * r - 0.01 * c * c)


def read(x, y):
    col = x + (W - OW) // 2 + ((COLS - 1) * CELL - W) // 2
    row = y + (H - OH) // 2 + ((ROWS - 1) * CELL - H) // 2
    c, r = int(col // CELL), int(row // CELL)
    ic, ir = col - c * CELL, row - r * CELL
    ico, iro = CELL - ic, CELL - ir
    out = []
    for k in range(2):
        v = (point(r + 1, c + 1)[k] * ic * ir + point(r + 1, c)[k] * ico * ir + point(r, c + 1)[k] * ic * iro +
             point(r, c)[k] * ico * iro) / (CELL * CELL)
        out.append(-v)
    return out


for x, y in [(0, 0), (OW - 1, 0), (OW - 1, OH - 1), (0, OH - 1)]:
    print("(%d, %d): %.9g, %.9g" % ((x, y) + tuple(read(x, y))))
