#!/usr/bin/env python3
"""Reference backward warps for EisWarp_test.cpp: one hand-made cell with a displacement of its own at each
corner, points at uneven positions of both triangles, and a 2 x 3 grid with an outside point extrapolated
from three grid points. Prints each point's backward-warped position."""


def area(a, b, c):
    return abs((b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0])) / 2


def blend(p, corners, diffs, weights):
    s = sum(weights)
    return tuple(p[k] - sum(w * d[k] for w, d in zip(weights, diffs)) / s for k in range(2))


def cell(p, warp, diff):
    tl, tr, bl, br = warp
    dtl, dtr, dbl, dbr = diff
    w1 = [area(tr, br, p), area(tl, br, p), area(tl, tr, p)]
    if abs(area(tl, tr, br) - sum(w1)) <= 0.01:
        return "triangle 1", blend(p, None, [dtl, dtr, dbr], w1)
    w2 = [area(br, bl, p), area(bl, tl, p), area(tl, br, p)]
    if abs(area(tl, br, bl) - sum(w2)) <= 0.01:
        return "triangle 2", blend(p, None, [dtl, dbr, dbl], w2)
    return "outside", None


# Corners TL, TR, BL, BR of the cell (warped positions) and their displacements.
WARP = [(0.0, 0.0), (12.0, 1.0), (-1.0, 10.0), (13.0, 11.0)]
DIFF = [(1.0, -0.5), (2.5, 0.25), (-3.0, 1.5), (0.5, 2.0)]
for p in [(8.0, 2.0), (11.0, 6.5), (2.0, 7.0), (0.5, 8.5)]:
    print("cell", p, *cell(p, WARP, DIFF))

# 2 x 3 grid: warped positions and displacements, row by row.
GW = [[(0.0, 0.0), (16.0, 1.0), (33.0, 0.0)], [(-1.0, 16.0), (17.0, 17.0), (32.0, 18.0)]]
GD = [[(0.5, -1.0), (2.0, 0.75), (-1.5, 0.25)], [(3.0, 1.0), (-0.5, -2.0), (1.0, 1.5)]]


def three_points(p):
    best, r0, c0 = 1e9, 0, 0
    for r in (0, 1):
        for c in range(3):
            d = (GW[r][c][0] - p[0]) ** 2 + (GW[r][c][1] - p[1]) ** 2
            if d < 1e9 and d < best:
                best, r0, c0 = d, r, c
    dist = lambda c: 1e9 if c < 0 or c > 2 else (GW[r0][c][0] - p[0]) ** 2 + (GW[r0][c][1] - p[1]) ** 2
    c1 = c0 - 1 if dist(c0 - 1) < dist(c0 + 1) else c0 + 1
    r2 = r0 + 1 if r0 == 0 else r0 - 1
    clamp = lambda v, hi: max(0, min(hi, v))
    return (clamp(r0, 1), clamp(c0, 2)), (clamp(r0, 1), clamp(c1, 2)), (clamp(r2, 1), clamp(c0, 2))


for p in [(26.0, -6.0), (-7.0, 11.0)]:
    a, b, c = three_points(p)
    wa, wb, wc = [area(GW[b[0]][b[1]], GW[c[0]][c[1]], p), area(GW[a[0]][a[1]], GW[c[0]][c[1]], p),
                  area(GW[a[0]][a[1]], GW[b[0]][b[1]], p)]
    out = blend(p, None, [GD[a[0]][a[1]], GD[b[0]][b[1]], GD[c[0]][c[1]]], [wa, wb, wc])
    print("extrapolated", p, "from", a, b, c, "->", "(%.9g, %.9g)" % out)
