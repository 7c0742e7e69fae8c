#!/usr/bin/env python3
"""Independent row exposure times and rotations of the row-motion tests (constant rate).

Frame: 1920 x 1080 source, 22 grid rows of 64 pixels, exposure 10 ms, rolling shutter 30 ms, full readout,
frame time 2.0 s, gyro offset 0; ring samples every 5 ms from 1.9 s with rotation = rate x (t - 1.9).
Run: python3 tests/core/eis/row_motion_reference.py
"""
H, CELL, N, E, F, RS = 1080, 64, 22, 10.0, 1.0, 30.0
FRAME, T0 = 2.0, 1.9
RATE = (0.2, -0.1, 0.05)  # rad/s

l = CELL * (N - 1) / H
first = 0.001 * (-E / 2 + F * RS * (1 - l) / 2 + RS * (1 - F) / 2)
stride = 0.001 * F * RS * l / (N - 1)
print(f"spanned {l:.9f} firstLineOffset {first:.9f} lineStride {stride:.9f}")
for r in (0, 1, 11, 21):
    t = FRAME + first + r * stride
    rot = [w * (t - T0) for w in RATE]
    print(f"row {r}: time {t:.9f} rot ({rot[0]:.9f}, {rot[1]:.9f}, {rot[2]:.9f})")
