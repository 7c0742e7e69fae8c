#!/usr/bin/env python3
"""Reference 3-D feature warp for Eis2dFeatureWarp_test.cpp: a 1920 x 1080 frame, focal 1500, every grid row
measured at rest and the frame smoothed to S. Its rows' homography is H = f K R K^-1 with R the Rodrigues rotation
of (-S_y, -S_x, -S_z). The host's points go to the output frame through H^-1 (the backward grid warp); the crop
corners go through H, and the pads are their distances to the borders, clamped to the room 320 x 180.
Prints the residual of pairs that moved by (2.5, -1.5), the pads and the warped box centre."""
import math

W, H, F = 1920.0, 1080.0, 1500.0
S = (0.01, -0.005, 0.008)


def homography(d):
    v = [-d[1], -d[0], -d[2]]
    t = math.sqrt(sum(a * a for a in v))
    k = [a / t for a in v]
    c, s = math.cos(t), math.sin(t)
    cr = [[0, -k[2], k[1]], [k[2], 0, -k[0]], [-k[1], k[0], 0]]
    r = [[c * (i == j) + (1 - c) * k[i] * k[j] + s * cr[i][j] for j in range(3)] for i in range(3)]
    ko = [[F, 0, W / 2], [0, F, H / 2], [0, 0, 1]]
    ki = [[1 / F, 0, -W / 2 / F], [0, 1 / F, -H / 2 / F], [0, 0, 1]]
    mul = lambda a, b: [[sum(a[i][m] * b[m][j] for m in range(3)) for j in range(3)] for i in range(3)]
    return mul(mul(ko, r), ki)


def apply(h, p):
    w = h[2][0] * p[0] + h[2][1] * p[1] + h[2][2]
    return ((h[0][0] * p[0] + h[0][1] * p[1] + h[0][2]) / w, (h[1][0] * p[0] + h[1][1] * p[1] + h[1][2]) / w)


def inverse(m):
    a, b, c = m[0]
    d, e, f = m[1]
    g, h, i = m[2]
    return [[e * i - f * h, c * h - b * i, b * f - c * e], [f * g - d * i, a * i - c * g, c * d - a * f],
            [d * h - e * g, b * g - a * h, a * e - b * d]]


h = homography(S)
hi = inverse(h)
kp1 = [(300.0 + 50.0 * i, 200.0 + 25.0 * (i % 5)) for i in range(24)]
kp2 = [(x + 2.5, y - 1.5) for x, y in kp1]
res = [apply(hi, q) for q in kp2]
dx = sum(r[0] - p[0] for r, p in zip(res, kp1)) / len(kp1)
dy = sum(r[1] - p[1] for r, p in zip(res, kp1)) / len(kp1)
print("residual: %.6f, %.6f" % (dx, dy))
lt, rt, lb, rb = [apply(h, p) for p in [(160, 90), (1760, 90), (160, 990), (1760, 990)]]
clamp = lambda v, hi_: max(0.0, min(hi_, v))
pads = (clamp(min(lt[0], lb[0]), 320), clamp(W - max(rt[0], rb[0]), 320), clamp(min(lt[1], rt[1]), 180),
        clamp(H - max(lb[1], rb[1]), 180))
print("pads: %.4f, %.4f, %.4f, %.4f" % pads)
print("box centre (1200, 400) -> %.4f, %.4f" % apply(hi, (1200.0, 400.0)))

# A turn of 0.2 about x: the corners leave the room on one side and the pads clamp.
h = homography((0.2, 0.0, 0.0))
lt, rt, lb, rb = [apply(h, p) for p in [(160, 90), (1760, 90), (160, 990), (1760, 990)]]
print("large turn pads: %.4f, %.4f, %.4f, %.4f" % (clamp(min(lt[0], lb[0]), 320), clamp(W - max(rt[0], rb[0]), 320),
                                                   clamp(min(lt[1], rt[1]), 180), clamp(H - max(lb[1], rb[1]), 180)))
