#!/usr/bin/env python3
"""Exact optimum of the seven-frame rotation-path program of RotationPathProgram_test.cpp.

Rerun: python3 tests/core/eis/camera_path/source/rotation_path_reference.py   (standard library only)
and copy the printed values into kReferenceOptimum of the test. CI does not run it.

The program is rebuilt here from its definition (difference penalties as products of difference matrices,
corner rows in their compact form, box rows) in rational arithmetic and solved by a primal active-set method;
the answer is checked against the KKT conditions exactly before it is printed.
"""
from fractions import Fraction as F
import struct


def f32(v):
    return F(struct.unpack("f", struct.pack("f", v))[0])


N = 7
RAW = [  # path axis order x, y, z; per window frame
    ["0.00", "0.06", "-0.05", "0.08", "-0.04", "0.07", "-0.06"],
    ["0.01", "-0.03", "0.05", "-0.02", "0.04", "-0.05", "0.03"],
    ["0.0", "0.02", "-0.02", "0.03", "-0.01", "0.02", "-0.03"],
]
RAW = [[F(v) for v in axis] for axis in RAW]
TOP_OFFSET = [F("0.001"), F("-0.001"), F(0)]
BOTTOM_OFFSET = [F("-0.001"), F("0.001"), F(0)]
PINS = {4: [F("-0.02"), F("0.03"), F("-0.005")], 5: [F("0.04"), F("-0.03"), F("0.012")]}  # lastSmo30Rot
QR = f32(0.1)
WQ = [F(10), F(10), F(5), F(0)]
FOCAL, CX, CY = F(3000), 2000, 1500
PAD_X, PAD_Y = F(200), F(150)  # min of the 3-D pads per axis, no extra pad
CORNERS = [(400, 300), (3600, 300), (3600, 2700), (400, 2700)]
BOX = f32(0.07)


def penalty(k):
    d = [[F(1) if i == j else F(0) for j in range(N)] for i in range(N)]
    for _ in range(k):
        d = [[d[r + 1][c] - d[r][c] for c in range(N)] for r in range(len(d) - 1)]
    return [[sum(row[a] * row[b] for row in d) for b in range(N)] for a in range(N)]


def corner_rows(u, v):
    f, K, U = FOCAL, (CY - F(v)) / FOCAL, (F(u) - CX) / FOCAL
    pw, ph = PAD_X, PAD_Y
    return [([K * (CX + pw - u), U * (CX + pw - u) - f, -f * K], pw),
            ([K * (u + pw - CX), U * (u + pw - CX) + f, f * K], pw),
            ([K * (CY + ph - v) + f, U * (CY + ph - v), -f * U], ph),
            ([K * (v + ph - CY) - f, U * (v + ph - CY), f * U], ph)]


def frame_rows():
    rows = []
    for u, v in CORNERS:
        rows += corner_rows(u, v)
    for r in range(6):
        a = [F(0)] * 3
        a[r % 3] = F(1) if r < 3 else F(-1)
        rows.append((a, BOX))
    return rows


def build():
    n3 = 3 * N
    P = [[F(0)] * n3 for _ in range(n3)]
    q = [F(0)] * n3
    Q = [penalty(k) for k in (1, 2, 3, 4)]
    for a in range(3):
        for i in range(N):
            for j in range(N):
                v = (QR if i == j else F(0)) + sum(WQ[k] * Q[k][i][j] for k in range(4))
                P[a * N + i][a * N + j] = 2 * v
            q[a * N + i] = -2 * QR * RAW[a][i]
    G, h = [], []
    rows = frame_rows()
    for i in range(N):
        centre = [RAW[a][i] for a in range(3)]
        top = [centre[a] + TOP_OFFSET[a] for a in range(3)]
        bottom = [centre[a] + BOTTOM_OFFSET[a] for a in range(3)]
        for r, (coef, bound) in enumerate(rows):
            V = top if r < 8 else (bottom if r < 16 else centre)
            g = [F(0)] * n3
            for a in range(3):
                g[a * N + i] = coef[a]
            G.append(g)
            h.append(bound + sum(c * x for c, x in zip(coef, V)))
    E, e = [], []
    for frame, values in sorted(PINS.items()):
        for a in range(3):
            row = [F(0)] * n3
            row[a * N + frame] = F(1)
            E.append(row)
            e.append(values[a])
    return P, q, G, h, E, e


def solve_linear(M, b):
    n = len(M)
    A = [row[:] + [b[i]] for i, row in enumerate(M)]
    for c in range(n):
        p = next((r for r in range(c, n) if A[r][c] != 0), None)
        if p is None:
            return None
        A[c], A[p] = A[p], A[c]
        for r in range(n):
            if r != c and A[r][c] != 0:
                k = A[r][c] / A[c][c]
                A[r] = [x - k * y for x, y in zip(A[r], A[c])]
    return [A[i][n] / A[i][i] for i in range(n)]


def dot(a, b):
    return sum(x * y for x, y in zip(a, b))


def eqp(P, g, rows):
    """min 1/2 p'Pp + g'p subject to rows . p = 0: the step p and the multipliers of the rows."""
    n, k = len(g), len(rows)
    K = [P[i] + [rows[j][i] for j in range(k)] for i in range(n)]
    K += [rows[j] + [F(0)] * k for j in range(k)]
    sol = solve_linear(K, [-v for v in g] + [F(0)] * k)
    return sol[:n], sol[n:]


def active_set(P, q, G, h, E, e, x):
    work = [i for i in range(len(G)) if dot(G[i], x) == h[i]]
    for _ in range(500):
        g = [dot(P[i], x) + q[i] for i in range(len(x))]
        p, lam = eqp(P, g, E + [G[i] for i in work])
        if all(v == 0 for v in p):
            mult = lam[len(E):]
            if not mult or min(mult) >= 0:
                return x, work, lam
            work.pop(mult.index(min(mult)))
            continue
        alpha, block = F(1), None
        for i in range(len(G)):
            if i in work:
                continue
            gp = dot(G[i], p)
            if gp > 0:
                t = (h[i] - dot(G[i], x)) / gp
                if t < alpha:
                    alpha, block = t, i
        x = [a + alpha * b for a, b in zip(x, p)]
        if block is not None:
            work.append(block)
    raise RuntimeError("no convergence")


P, q, G, h, E, e = build()
x0 = [RAW[a][i] for a in range(3) for i in range(N)]
for frame, values in PINS.items():
    for a in range(3):
        x0[a * N + frame] = values[a]
assert all(dot(G[i], x0) <= h[i] for i in range(len(G))), "start point infeasible"
x, work, lam = active_set(P, q, G, h, E, e, x0)
# Exact KKT check: stationarity with the multipliers, feasibility, complementarity, dual signs.
rows = E + [G[i] for i in work]
grad = [dot(P[i], x) + q[i] + sum(l * r[i] for l, r in zip(lam, rows)) for i in range(len(x))]
assert all(v == 0 for v in grad)
assert all(dot(G[i], x) <= h[i] for i in range(len(G)))
assert all(dot(E[j], x) == e[j] for j in range(len(E)))
assert all(v >= 0 for v in lam[len(E):])
print("// %d inequality rows active: %s" % (len(work), sorted(work)))
for a, name in enumerate("xyz"):
    print("    // %s" % name)
    print("    " + ", ".join("%.12f" % float(v) for v in x[a * N:(a + 1) * N]) + ",")
