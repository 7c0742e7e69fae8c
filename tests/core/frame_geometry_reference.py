#!/usr/bin/env python3
"""Independent grid geometry of the frame-geometry table: counts, exponents, header offsets and pads.

Run: python3 tests/core/frame_geometry_reference.py
"""
import math

CASES = [(640, 480, 512, 384), (1920, 1080, 1536, 864), (4000, 3000, 3200, 2400), (3840, 2160, 3072, 1728)]


def axis(src, dst):
    extent = max(src + 256, 2 * src - dst)
    for e in range(6, 10):
        cells = math.ceil(extent / 2 ** e)
        if cells < 32:
            return e, cells + 1
    return 0, 1


for sw, sh, dw, dh in CASES:
    eh, wnum = axis(sw, dw)
    ev, hnum = axis(sh, dh)
    gw, gh = 2 ** eh * (wnum - 1), 2 ** ev * (hnum - 1)
    ox, oy = (sw - dw) // 2, (sh - dh) // 2
    off_h, off_v = ox + (gw - sw) // 2, oy + (gh - sh) // 2
    pads = (ox, sw - dw - ox, oy, sh - dh - oy)
    print(f"{sw}x{sh}->{dw}x{dh}: wnum {wnum} hnum {hnum} exp_h {eh} exp_v {ev} grid {gw}x{gh} "
          f"offset ({off_h},{off_v}) pads {pads} step ({sw / (wnum - 1):.6f},{sh / (hnum - 1):.6f})")
