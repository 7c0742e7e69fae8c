#!/usr/bin/env python3
"""Reference of the block smoother on a frame whose window hits its pads, for Eis20Smoother_test.cpp: a 1000 x 800
frame with an 800 x 640 window, 9 grid rows, pads 100, 100, 80, 80, focal 3000. The first frame rests; the second
turns to Q = (0.06, 0, 0) at once. The sigmoid's step leaves the window outside, the corner pull moves x by 0.2
times the overshoot share of the gap, and the first boundary keeping slerps toward Q until the window fits.
Prints the values of each stage and the margins around the slerp's stopping step."""
import math

W, H, OW, OH, F, ROWS = 1000.0, 800.0, 800, 640, 3000.0, 9
PADS = (100.0, 100.0, 80.0, 80.0)
Q = (0.06, 0.0, 0.0)


def homography(d):
    v = [-d[1], -d[0], -d[2]]
    t = math.sqrt(sum(a * a for a in v))
    if t == 0.0:
        return [[F, 0, 0], [0, F, 0], [0, 0, F]]
    k = [a / t for a in v]
    c, s = math.cos(t), math.sin(t)
    cr = [[0, -k[2], k[1]], [k[2], 0, -k[0]], [-k[1], k[0], 0]]
    r = [[c * (i == j) + (1 - c) * k[i] * k[j] + s * cr[i][j] for j in range(3)] for i in range(3)]
    ko = [[F, 0, W / 2], [0, F, H / 2], [0, 0, 1]]
    ki = [[1 / F, 0, -W / 2 / F], [0, 1 / F, -H / 2 / F], [0, 0, 1]]
    mul = lambda a, b: [[sum(a[i][m] * b[m][j] for m in range(3)) for j in range(3)] for i in range(3)]
    return mul(mul(ko, r), ki)


def corners(rot):
    xc, yc = (W - OW) // 2, (H - OH) // 2
    step = OH // (ROWS - 1)
    pl, pr, pt, pb = PADS
    hx = hy = 0.0
    h = homography([rot[a] - Q[a] for a in range(3)])
    for row in (0, ROWS - 1):
        y = yc + step * row
        for x in (xc, xc + OW):
            w = h[2][0] * x + h[2][1] * y + h[2][2]
            u = (h[0][0] * x + h[0][1] * y + h[0][2]) / w - x
            v = (h[1][0] * x + h[1][1] * y + h[1][2]) / w - y
            ox = (abs(u) - pr) / pr if u > pr else ((abs(u) - pl) / pl if u < -pl else 0.0)
            oy = (abs(v) - pb) / pb if v > pb else ((abs(v) - pt) / pt if v < -pt else 0.0)
            hx, hy = max(hx, ox), max(hy, oy)
    return hx, hy


g = 0.1 / (math.exp(35.0 * (0.04 - 0.06)) + 1.0)
s = [g * q for q in Q]
print("sigmoid: %.10g" % s[0])
hx, hy = corners(s)
h = min(hx, 5.0)
s[0] += 0.2 * h * (Q[0] - s[0])
print("overshoot %.10g, after the corner pull: %.10g" % (hx, s[0]))


def to_q(e):
    a, b, c = e[0] / 2, e[1] / 2, e[2] / 2
    ca, sa, cb, sb, cc, sc = math.cos(a), math.sin(a), math.cos(b), math.sin(b), math.cos(c), math.sin(c)
    return [ca * cb * cc + sa * sb * sc, ca * cb * sc - sa * sb * cc, ca * sb * cc + sa * cb * sc,
            sa * cb * cc - ca * sb * sc]


def euler1(q):
    e2 = math.atan2(2 * (q[0] * q[1] + q[2] * q[3]), 1 - 2 * (q[1] ** 2 + q[2] ** 2))
    e1 = math.asin(max(-1.0, min(1.0, 2 * (q[0] * q[2] - q[1] * q[3]))))
    e0 = math.atan2(2 * (q[0] * q[3] + q[1] * q[2]), 1 - 2 * (q[2] ** 2 + q[3] ** 2))
    return [e0, e1, e2]


# No offset or roll blend yet on the second frame: the target is the corner-pulled value. The first boundary
# keeping interpolates the two quaternions (linearly: they lie within 0.9995 of each other).
qt, qf = to_q(s), to_q(Q)
dot = sum(a * b for a, b in zip(qt, qf))
assert dot > 0.9995
prev = s
for i in range(1, 200):
    t = 0.005 * i
    e = euler1([(1 - t) * a + t * b for a, b in zip(qt, qf)])
    if corners(e) == (0.0, 0.0):
        print("boundary keeping fits at step %d: %.10g (overshoot one step before: %.6g)" % (i, e[0], corners(prev)[0]))
        break
    prev = e

# A turn of 0.25 about x with a roll of 0.02: the overshoot is above 5, so the pull takes x all the way to the raw
# rotation and the roll half way; the window then fits without boundary keeping.
Q = (0.25, 0.0, 0.02)
s = [0.1 / (math.exp(35.0 * (0.04 - abs(q))) + 1.0) * q for q in Q]
hx0, hy = corners(s)
hx = min(hx0, 5.0)
s[0] += 0.2 * hx * (Q[0] - s[0])
s[2] += 0.1 * hx * (Q[2] - s[2])
if hy > 0:
    h = min(hy, 5.0)
    s[1] += 0.2 * h * (Q[1] - s[1])
    s[2] += 0.1 * h * (Q[2] - s[2])
print("large turn: overshoot (%.6g, %.6g), pulled to (%.10g, %.10g, %.10g), window then %s" %
      (hx0, hy, s[0], s[1], s[2], corners(s)))
# No drift offset yet; x and y now equal the raw rotation, so both offset shares count as 1 and the roll blends
# half way (0.25 x 2) toward the raw roll.
print("large turn delivered roll: %.10g" % (0.5 * s[2] + 0.5 * Q[2]))
