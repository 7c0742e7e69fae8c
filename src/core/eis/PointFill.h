// Point lists filled with one value: v.assign(n, p) with the stores two points wide.
#ifndef RUVOV3_CORE_EIS_POINTFILL_H
#define RUVOV3_CORE_EIS_POINTFILL_H

#include <cstddef>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/eis/OrbResult.h"

// The list becomes n copies of p, as v.assign(n, p) leaves it; a list without the room takes assign's path.
inline void AssignPoints(std::vector<FeaturePoint>& v, size_t n, const FeaturePoint& p) {
    if (n > v.capacity()) {
        v.assign(n, p);
        return;
    }
    v.resize(n);
    FeaturePoint* const d = v.data();
    size_t i = 0;
#if defined(__SSE2__)
    const __m128 two = _mm_setr_ps(p.x, p.y, p.x, p.y);
    for (; i + 4 <= n; i += 4) {
        _mm_storeu_ps(&d[i].x, two);
        _mm_storeu_ps(&d[i + 2].x, two);
    }
#endif
    for (; i < n; ++i) d[i] = p;
}

#endif
