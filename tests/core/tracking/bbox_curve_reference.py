#!/usr/bin/env python3
# Exact optima of the subject-box programs of bbox_smooth_test.cpp, by exact rational arithmetic: every
# combination of bounds held at their lower or upper limit or left free is solved as an equality-constrained
# program, and the one meeting all the optimality conditions is the optimum (the programs are strictly convex).
# Plain python3, no packages. Rerun:  python3 tests/core/tracking/bbox_curve_reference.py
# and copy the printed optima into ReferenceCases() of bbox_smooth_test.cpp. CI does not run it.
import itertools
import struct
from fractions import Fraction as F

L = 7
NB = 5
NJ = 2


def f32(x):
    return F(struct.unpack("f", struct.pack("f", x))[0])


def penalty(k):
    # Rows of D_k: binomial coefficients with alternating signs.
    coeffs = {1: [-1, 1], 2: [1, -2, 1], 3: [-1, 3, -3, 1]}[k]
    d = [[0] * L for _ in range(L - k)]
    for r in range(L - k):
        for j, c in enumerate(coeffs):
            d[r][r + j] = c
    return [[sum(d[r][a] * d[r][b] for r in range(L - k)) for b in range(L)] for a in range(L)]


Q = {k: penalty(k) for k in (1, 2, 3)}


def solve_linear(m, rhs):
    n = len(rhs)
    a = [row[:] + [rhs[i]] for i, row in enumerate(m)]
    for c in range(n):
        p = next(r for r in range(c, n) if a[r][c] != 0)
        a[c], a[p] = a[p], a[c]
        for r in range(n):
            if r != c and a[r][c] != 0:
                f = a[r][c] / a[c][c]
                a[r] = [x - f * y for x, y in zip(a[r], a[c])]
    return [a[i][n] / a[i][i] for i in range(n)]


def optimum(raw, lower, upper, w, fixed):
    """min 1/2 x'Px + q'x, P = 2 (w0 I + w1 Q1 + w2 Q2 + w3 Q3), q = -2 w0 raw; lower <= x <= upper; x[c] = v."""
    P = [[2 * ((w[0] if a == b else 0) + w[1] * Q[1][a][b] + w[2] * Q[2][a][b] + w[3] * Q[3][a][b])
          for b in range(L)] for a in range(L)]
    q = [-2 * w[0] * r for r in raw]
    others = [i for i in range(L) if i not in fixed]
    for states in itertools.product((0, 1, 2), repeat=len(others)):  # 0 free, 1 at lower, 2 at upper
        x = [None] * L
        for c, v in fixed.items():
            x[c] = v
        for i, s in zip(others, states):
            if s == 1:
                x[i] = lower[i]
            elif s == 2:
                x[i] = upper[i]
        free = [i for i, s in zip(others, states) if s == 0]
        if free:
            m = [[P[a][b] for b in free] for a in free]
            rhs = [-q[a] - sum(P[a][b] * x[b] for b in range(L) if x[b] is not None) for a in free]
            for i, v in zip(free, solve_linear(m, rhs)):
                x[i] = v
        if any(x[i] < lower[i] or x[i] > upper[i] for i in others):
            continue
        g = [sum(P[a][b] * x[b] for b in range(L)) + q[a] for a in range(L)]
        if all((s == 0 and g[i] == 0) or (s == 1 and g[i] >= 0) or (s == 2 and g[i] <= 0)
               for i, s in zip(others, states)):
            return x
    raise RuntimeError("no optimum")


# Cases as the test builds them: raw boxes (centre x, centre y, width, height) of the 7 window positions, the
# room rows (below U/W, above U/W, below V/H, above V/H), weights (qrU, qrV, qrW, qrH, q1U, q1V, q1W, q1H, q2, q3),
# first period, super mode with its pad, fixed positions, and the last two smoothed boxes for the continuity rows.
MOVING = [(1000.0, 600.0, 300.0, 500.0), (1004.0, 601.0, 302.0, 498.0), (1009.0, 603.5, 301.0, 503.0),
          (1015.0, 602.0, 305.0, 501.0), (1022.0, 606.0, 304.0, 506.0), (1030.0, 605.0, 308.0, 504.0),
          (1039.0, 609.5, 307.0, 509.0)]
JUMP = [(1000.0, 600.0, 300.0, 500.0)] * 4 + [(1030.0, 590.0, 320.0, 480.0)] * 3
WIDE = [(60.0, 60.0, 60.0, 60.0)] * L
TIGHT = [(2.0, 6.0, 1.5, 5.0)] * L
START = (1.4, 1.1, 0.2, 0.2, 5.0, 5.0, 12.0, 12.0, 10.0, 5.0)
PREV = [(1013.0, 602.5, 304.0, 500.5), (1020.5, 604.0, 303.5, 505.0)]

CASES = [
    ("FirstPeriod", MOVING, WIDE, START, True, None, [], None),
    ("Continuity", MOVING, WIDE, START, False, None, [], PREV),
    ("ContinuityAndFixed", MOVING, WIDE, START, False, None, [1], PREV),
    ("PadsBind", JUMP, TIGHT, START, True, None, [], None),
    ("SuperModePad", JUMP, WIDE, START, True, 4.0, [], None),
]

for name, boxes, rooms, w, first, superPad, fixedPos, prev in CASES:
    curves = []
    for c in range(4):  # U, V, W, H
        raw = [f32(b[c]) for b in boxes]
        low = 0 if c in (0, 2) else 2
        weights = (f32(w[c]), f32(w[4 + c]), f32(w[8]), f32(w[9]))
        if superPad is not None:
            below = above = [f32(superPad)] * L
        else:
            below = [f32(r[low]) for r in rooms]
            above = [f32(r[low + 1]) for r in rooms]
        lower = [raw[i] - below[i] for i in range(L)]
        upper = [raw[i] + above[i] for i in range(L)]
        fixed = {}
        if not first:
            for j in range(NJ):
                fixed[NB - NJ + j] = f32(prev[j][c])
        for i in fixedPos:
            fixed[i] = raw[i]
        curves.append(optimum(raw, lower, upper, weights, fixed))
    text = ", ".join("{%s}" % ", ".join("%.6f" % float(v) for v in x) for x in curves)
    print("    {\"%s\", {%s}}," % (name, text))
