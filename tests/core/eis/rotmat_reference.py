#!/usr/bin/env python3
"""Reference row homography for BoundaryKeep_test.cpp: f K_out R K_in^-1 in double precision, normalised by its
last element, R the Rodrigues rotation of (-ry, -rx, -rz). Prints the nine values the test compares with."""
import math

rx, ry, rz = 0.03, -0.02, 0.05
ox, oy = 3.0, -2.0
w, h, f = 4000.0, 3000.0, 2800.0

v = [-ry, -rx, -rz]
t = math.sqrt(sum(a * a for a in v))
k = [a / t for a in v]
c, s = math.cos(t), math.sin(t)
cross = [[0, -k[2], k[1]], [k[2], 0, -k[0]], [-k[1], k[0], 0]]
r = [[c * (i == j) + (1 - c) * k[i] * k[j] + s * cross[i][j] for j in range(3)] for i in range(3)]


def mul(a, b):
    return [[sum(a[i][m] * b[m][j] for m in range(3)) for j in range(3)] for i in range(3)]


k_out = [[f, 0, w / 2 + ox], [0, f, h / 2 + oy], [0, 0, 1]]
k_in_inv = [[1 / f, 0, -w / 2 / f], [0, 1 / f, -h / 2 / f], [0, 0, 1]]
m = mul(mul(k_out, r), k_in_inv)
print(", ".join("%.10g" % (x / m[2][2]) for row in m for x in row))
