#!/usr/bin/env python3
# Exact optima of the engine-shaped 7-frame translation programs of qpt_test.cpp, by CVXOPT's interior-point qp.
# Rerun: /usr/bin/python3 tests/core/eis/camera_path/source/qpt_reference.py   (Debian python3-cvxopt, python3-numpy)
# and copy the printed optima into ReferenceCases() of qpt_test.cpp. CI does not run it.
import numpy as np
from cvxopt import matrix, solvers

L = 7

# Programs: raw path, (left, right) pads per frame, weights (qr, q1, q2, q3), equality rows (column, value).
CASES = [
    ("FirstPeriod", [0.0, 1.5, 2.25, 4.0, 4.5, 6.75, 7.0], [(2.0, 2.0)] * L, (1.0, 10.0, 50.0, 200.0), []),
    ("Continuity", [0.0, 1.5, 2.25, 4.0, 4.5, 6.75, 7.0], [(2.0, 2.0)] * L, (1.0, 10.0, 50.0, 200.0),
     [(4, 4.75), (5, 5.5)]),
    ("ContinuityAndFixed", [0.0, 1.5, 2.25, 4.0, 4.5, 6.75, 7.0], [(2.0, 2.0)] * L, (1.0, 10.0, 50.0, 200.0),
     [(4, 4.75), (5, 5.5), (2, 2.25)]),
    ("PadsBind", [0.0, 0.0, 0.0, 0.0, 2.0, 2.0, 2.0], [(0.75, 0.25)] * L, (1.0, 10.0, 50.0, 200.0), []),
    ("PadsBindWithContinuity", [0.0, 0.0, 0.0, 0.0, 2.0, 2.0, 2.0], [(0.75, 0.25)] * L, (1.0, 10.0, 50.0, 200.0),
     [(4, 1.9), (5, 2.1)]),
]


def penalty(k):
    d = np.diff(np.eye(L), n=k, axis=0)
    return d.T @ d


def solve(raw, pads, w, eq):
    raw = np.array(raw)
    P = 2.0 * (w[0] * np.eye(L) + w[1] * penalty(1) + w[2] * penalty(2) + w[3] * penalty(3))
    q = -2.0 * w[0] * raw
    G = np.zeros((2 * L, L))
    h = np.zeros(2 * L)
    for j, (left, right) in enumerate(pads):
        G[2 * j, j] = 1.0
        G[2 * j + 1, j] = -1.0
        h[2 * j] = raw[j] + left
        h[2 * j + 1] = -(raw[j] - right)
    opts = {"show_progress": False, "abstol": 1e-12, "reltol": 1e-12, "feastol": 1e-12, "maxiters": 200}
    args = [matrix(P), matrix(q), matrix(G), matrix(h)]
    if eq:
        Aeq = np.zeros((len(eq), L))
        for r, (col, _) in enumerate(eq):
            Aeq[r, col] = 1.0
        args += [matrix(Aeq), matrix(np.array([v for _, v in eq]))]
    sol = solvers.qp(*args, options=opts)
    assert sol["status"] == "optimal", sol["status"]
    x = np.array(sol["x"]).ravel()
    active = int(np.sum(np.abs(G @ x - h) < 1e-7))
    return x, active


for name, raw, pads, w, eq in CASES:
    x, active = solve(raw, pads, w, eq)
    print("    {\"%s\", {%s}},  // %d bound rows active" % (name, ", ".join("%.9f" % v for v in x), active))
