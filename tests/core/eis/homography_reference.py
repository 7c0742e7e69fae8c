#!/usr/bin/env python3
"""Independent camera-model homography of the homography tests: f K_out R K_in^-1, R the Rodrigues rotation of
(-ry, -rx, -rz), normalised by its last entry.

Run: python3 tests/core/eis/homography_reference.py
"""
import math


def matmul(a, b):
    return [[sum(a[i][k] * b[k][j] for k in range(3)) for j in range(3)] for i in range(3)]


def rodrigues(v):
    th = math.sqrt(sum(c * c for c in v))
    if th < 2.220446e-16:
        return [[1, 0, 0], [0, 1, 0], [0, 0, 1]]
    k = [c / th for c in v]
    c, s = math.cos(th), math.sin(th)
    cross = [[0, -k[2], k[1]], [k[2], 0, -k[0]], [-k[1], k[0], 0]]
    return [[c * (i == j) + (1 - c) * k[i] * k[j] + s * cross[i][j] for j in range(3)] for i in range(3)]


def rot_mat_ois(rx, ry, rz, ox, oy, w, h, f):
    r = rodrigues((-ry, -rx, -rz))
    k_out = [[f, 0, w / 2 + ox], [0, f, h / 2 + oy], [0, 0, 1]]
    k_in_inv = [[1 / f, 0, -w / 2 / f], [0, 1 / f, -h / 2 / f], [0, 0, 1]]
    m = matmul(matmul(k_out, r), k_in_inv)
    return [[f * x for x in row] for row in m]


m = rot_mat_ois(0.03, -0.02, 0.05, 3, -2, 4000, 3000, 2800)
n = [[x / m[2][2] for x in row] for row in m]
for row in n:
    print(" ".join(f"{x:.9g}" for x in row))
