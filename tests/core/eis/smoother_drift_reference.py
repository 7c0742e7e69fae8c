#!/usr/bin/env python3
"""Reference drift offset of the block smoother for Eis20Smoother_test.cpp (no look-ahead, window inside its
pads): 99 calls at rest, then the raw rotation Q from call 100 on. The drift gain is 0 through call 100 and
0.02 from call 101; an axis whose smoothed value is within 0.02 of the raw one has its offset damped by 0.4;
roll blends toward the raw roll by 0.25 times the summed offset shares. Prints the smoothed results."""
import math

Q = (0.05, -0.015, 0.01)


def gain(d):
    return min(1.0, 0.1 / (math.exp(35.0 * (0.04 - abs(d))) + 1.0))


# Call 100: d is the mean over this frame and the one before (at rest) of raw minus previous (0).
s100 = [gain(q / 2) * q for q in Q]
# Call 101: both frames at Q.
s = [p + gain(q - p) * (q - p) for p, q in zip(s100, Q)]
off = []
for a in range(2):
    o = 0.02 * (Q[a] - s100[a])  # drift residual against the last delivered rotation
    if abs(s[a] - Q[a]) < 0.02:
        o *= 0.4
    off.append(o)
share = [min(abs(off[a] / (Q[a] - s[a])), 1.0) for a in range(2)]
beta = 0.25 * (share[0] + share[1])
t = [s[0] + off[0], s[1] + off[1], (1 - beta) * s[2] + beta * Q[2]]
print("call 100: %.10g, %.10g, %.10g" % tuple(s100))
print("call 101 sigmoid: %.10g, %.10g, %.10g" % tuple(s))
print("call 101 offsets: %.10g, %.10g  beta %.10g" % (off[0], off[1], beta))
print("call 101 result: %.10g, %.10g, %.10g" % tuple(t))

# Call 102: the kept offsets (the delivered rotation minus the sigmoid's) decay by 0.6 before the new residual.
p = t
s2 = [pp + gain(q - pp) * (q - pp) for pp, q in zip(p, Q)]
off2 = []
for a in range(2):
    o = 0.6 * (t[a] - s[a]) + 0.02 * (Q[a] - t[a])
    if abs(s2[a] - Q[a]) < 0.02:
        o *= 0.4
    off2.append(o)
share = [min(abs(off2[a] / (Q[a] - s2[a])), 1.0) for a in range(2)]
beta = 0.25 * (share[0] + share[1])
t2 = [s2[0] + off2[0], s2[1] + off2[1], (1 - beta) * s2[2] + beta * Q[2]]
print("call 102 result: %.10g, %.10g, %.10g" % tuple(t2))
