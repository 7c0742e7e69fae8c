#!/usr/bin/env python3
"""Reference boundary keeping for BoundaryKeep_test.cpp, on its 4000 x 3000 frame with a 3600 x 2700 window,
9 grid rows, focal 2800 and pads 200, 200, 150, 150. Row homographies in double (f K R K^-1, R the Rodrigues
rotation of (-dy, -dx, -dz)); the rotation and its steps in float as the engine keeps them. Prints, per case,
the kept rotation, the steps taken per stage and the hit margins around the stopping step."""
import math
import struct

W, H, OW, OH, F, ROWS = 4000.0, 3000.0, 3600, 2700, 2800.0, 9
PADS = (200.0, 200.0, 150.0, 150.0)  # left, right, top, bottom


def f32(x):
    return struct.unpack("f", struct.pack("f", x))[0]


def homography(d):
    v = [-d[1], -d[0], -d[2]]
    t = math.sqrt(sum(a * a for a in v))
    if t == 0.0:
        r = [[1.0 * (i == j) for j in range(3)] for i in range(3)]
    else:
        k = [a / t for a in v]
        c, s = math.cos(t), math.sin(t)
        cr = [[0, -k[2], k[1]], [k[2], 0, -k[0]], [-k[1], k[0], 0]]
        r = [[c * (i == j) + (1 - c) * k[i] * k[j] + s * cr[i][j] for j in range(3)] for i in range(3)]
    ko = [[F, 0, W / 2], [0, F, H / 2], [0, 0, 1]]
    ki = [[1 / F, 0, -W / 2 / F], [0, 1 / F, -H / 2 / F], [0, 0, 1]]
    mul = lambda a, b: [[sum(a[i][m] * b[m][j] for m in range(3)) for j in range(3)] for i in range(3)]
    return mul(mul(ko, r), ki)


def corners(rot, rows):
    """hitRatioX, hitRatioY of the window's corners on grid rows 0 and n - 1."""
    xc, yc = (W - OW) // 2, (H - OH) // 2
    step = OH // (ROWS - 1)
    pl, pr, pt, pb = PADS
    hx = hy = 0.0
    for row in (0, ROWS - 1):
        h = homography([rot[a] - rows[a] for a in range(3)])
        y = yc + step * row
        for x in (xc, xc + OW):
            w = h[2][0] * x + h[2][1] * y + h[2][2]
            u = (h[0][0] * x + h[0][1] * y + h[0][2]) / w - x
            v = (h[1][0] * x + h[1][1] * y + h[1][2]) / w - y
            ox = (abs(u) - pr) / pr if u > pr else ((abs(u) - pl) / pl if u < -pl else 0.0)
            oy = (abs(v) - pb) / pb if v > pb else ((abs(v) - pt) / pt if v < -pt else 0.0)
            hx, hy = max(hx, ox), max(hy, oy)
    return hx, hy


def default(rot, raw, rows, log):
    rot = [f32(a) for a in rot]
    f = [f32(a) for a in raw]
    hx, hy = corners(rot, rows)
    if hx == 0 and hy == 0:
        return rot
    for axis, which in ((0, 0), (1, 1)):
        if corners(rot, rows)[which] == 0:
            continue
        sa = f32(0.01 * f32(f[axis] - rot[axis]))
        sz = f32(0.005 * f32(f[2] - rot[2]))
        n = 0
        for _ in range(100):
            rot[axis] = f32(rot[axis] + sa)
            rot[2] = f32(rot[2] + sz)
            n += 1
            if corners(rot, rows)[which] == 0:
                break
        log.append(("xy"[axis], n, corners([rot[0] - (sa if axis == 0 else 0), rot[1] - (sa if axis == 1 else 0),
                                             rot[2] - sz], rows)[which]))
    hx, hy = corners(rot, rows)
    if hx == 0 and hy == 0:
        return rot
    sz = f32(0.01 * f32(f[2] - rot[2]))
    n = 0
    for _ in range(100):
        rot[2] = f32(rot[2] + sz)
        n += 1
        if corners(rot, rows) == (0.0, 0.0):
            break
    log.append(("z", n, corners([rot[0], rot[1], rot[2] - sz], rows)))
    return rot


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


def slerp(rot, raw, rows, log):
    """Small angles only (no wrap, the first Euler triple always consistent)."""
    if corners(rot, rows) == (0.0, 0.0):
        return rot
    t0, f0 = [f32(a) for a in rot], [f32(a) for a in raw]
    lo = [min(a, b) for a, b in zip(t0, f0)]
    hi = [max(a, b) for a, b in zip(t0, f0)]
    qt, qf = to_q(t0), to_q(f0)
    dot = sum(a * b for a, b in zip(qt, qf))
    s = math.sqrt(1 - dot * dot)
    th = math.atan2(s, dot)
    cur = t0
    for i in range(1, 200):
        t = 0.005 * i
        wa, wb = (1 - t, t) if dot > 0.9995 else (math.sin((1 - t) * th) / s, math.sin(t * th) / s)
        c = euler1([wa * a + wb * b for a, b in zip(qt, qf)])
        out = [min(c[a] - lo[a], hi[a] - c[a]) for a in range(3)]
        if min(out) < 0:
            log.append(("slerp left the box at step", i, out))
            return default(cur, raw, rows, log)
        cur = c
        if corners(cur, rows) == (0.0, 0.0):
            log.append(("slerp fits at step", i, corners(to_euler_back(qt, qf, th, s, dot, i - 1), rows)))
            return cur
    return cur


def to_euler_back(qt, qf, th, s, dot, i):
    t = 0.005 * i
    wa, wb = (1 - t, t) if dot > 0.9995 else (math.sin((1 - t) * th) / s, math.sin(t * th) / s)
    return euler1([wa * a + wb * b for a, b in zip(qt, qf)])


CASES = [
    # name, routine, proposed rotation, raw centre rotation (every row at it)
    ("XBranch", default, (0.09, 0.004, 0.05), (0.01, 0.0, -0.02)),
    ("YBranchRollStep", default, (0.0, 0.1, 0.03), (0.0, 0.0, -0.01)),
    ("RollOnlyStage", default, (0.02, 0.01, 0.5), (0.01, -0.005, 0.0)),
    ("SlerpFits", slerp, (0.03, 0.1, 0.06), (0.0, 0.0, 0.0)),
    ("SlerpFallsBack", slerp, (0.12, 0.0, 0.0), (0.0, 0.0, 0.04)),
    # y leaves its narrow range at the first step and would come back later: the slerp still ends there.
    ("SlerpLeavesAndWouldReturn", slerp, (0.12, 0.0, 0.0), (0.0, 0.002, 0.04)),
]

for name, fn, rot, raw in CASES:
    log = []
    out = fn(list(rot), raw, raw, log)
    print("%-20s kept (%.9g, %.9g, %.9g)  %s" % (name, out[0], out[1], out[2], log))
