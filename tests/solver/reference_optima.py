#!/usr/bin/env python3
"""Exact optima of the solver tests' programs, by active-set enumeration in rational arithmetic.

Rerun: python3 tests/solver/reference_optima.py   (standard library only; prints the values kept in the tests)

Each program: minimise 1/2 x'Px + q'x subject to G x <= h and E x = f. Every choice of active inequality rows
whose KKT system is regular is solved exactly; the unique choice that is feasible with non-negative multipliers
gives the optimum.
"""
from fractions import Fraction as F
from itertools import combinations


def solve(M, b):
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
                A[r] = [a - k * e for a, e in zip(A[r], A[c])]
    return [A[i][n] / A[i][i] for i in range(n)]


def optimum(P, q, G, h, E, f):
    n = len(q)
    for size in range(0, n - len(E) + 1):
        for act in combinations(range(len(G)), size):
            rows = [G[i] for i in act] + E
            rhs = [h[i] for i in act] + f
            k = len(rows)
            K = [P[i] + [rows[j][i] for j in range(k)] for i in range(n)]
            K += [rows[j] + [F(0)] * k for j in range(k)]
            sol = solve(K, [-v for v in q] + rhs)
            if sol is None:
                continue
            x, lam = sol[:n], sol[n:]
            if any(lam[j] < 0 for j in range(size)):
                continue
            if any(sum(g * v for g, v in zip(G[i], x)) > h[i] for i in range(len(G))):
                continue
            obj = sum(x[i] * P[i][j] * x[j] for i in range(n) for j in range(n)) / 2 + sum(a * b for a, b in zip(q, x))
            return x, obj
    raise RuntimeError("no optimum")


def show(name, x, obj):
    print(name, "x =", ", ".join("%.10f" % float(v) for v in x), " objective = %.10f" % float(obj))


# Demo program: P = [[4, 1], [1, 2]], q = (1, 1), x1 + x2 = 1, 0 <= x <= 0.7.
P = [[F(4), F(1)], [F(1), F(2)]]
G = [[F(1), F(0)], [F(0), F(1)], [F(-1), F(0)], [F(0), F(-1)]]
show("A", *optimum(P, [F(1), F(1)], G, [F("0.7"), F("0.7"), F(0), F(0)], [[F(1), F(1)]], [F(1)]))

# Three-variable program, upper bounds only.
P = [[F(2), F(1), F(1)], [F(1), F(2), F(1)], [F(1), F(1), F(2)]]
G = [[F(1), F(0), F(0)], [F(0), F(1), F(0)], [F(0), F(0), F(1)], [F("-0.7"), F("0.5"), F(0)],
     [F("0.5"), F(-1), F(0)], [F(0), F("0.13"), F(-1)], [F("0.1"), F(-3), F("-1.3")]]
h = [F(10), F(10), F(10), F("1.7"), F("-7.1"), F("-3.31"), F("2.59")]
show("B", *optimum(P, [F("1.2"), F("2.5"), F(-10)], G, h, [], []))



def seven_frame(pad, pins):
    """Weights 1, 10, 50, 200 on closeness and the first three differences, pads around the raw path, pins
    {frame: value} as equality rows."""
    raw = [F(0), F("1.5"), F("2.7"), F("4.9"), F("5.1"), F("7.8"), F(8)]
    w = [F(1), F(10), F(50), F(200)]
    n = 7
    P = [[F(0)] * n for _ in range(n)]
    for i in range(n):
        P[i][i] += 2 * w[0]
    for order, coeffs in ((1, [-1, 1]), (2, [1, -2, 1]), (3, [-1, 3, -3, 1])):
        for r in range(n - order):
            for a, ca in enumerate(coeffs):
                for b, cb in enumerate(coeffs):
                    P[r + a][r + b] += 2 * w[order] * ca * cb
    q = [-2 * w[0] * v for v in raw]
    G, h = [], []
    for i in range(n):
        e = [F(0)] * n
        e[i] = F(1)
        G.append(e)
        h.append(raw[i] + pad)
        G.append([-v for v in e])
        h.append(-(raw[i] - pad))
    E = [[F(1) if j == k else F(0) for j in range(n)] for k in pins]
    return optimum(P, q, G, h, E, list(pins.values()))


# Pads of 1 that bind at frames 0, 3 and 6; frames 4 and 5 pinned.
show("C", *seven_frame(F(1), {4: F(5), 5: F(7)}))
# Pads of 2, frames 0 and 1 pinned away from the raw path: runs past the first step-size update.
show("D", *seven_frame(F(2), {0: F("0.3"), 1: F("1.9")}))
# Equality row alone on the demo cost: x1 + x2 = 1.
show("E", *optimum([[F(4), F(1)], [F(1), F(2)]], [F(1), F(1)], [], [], [[F(1), F(1)]], [F(1)]))
