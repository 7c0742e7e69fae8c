// Rounding a double to single precision where the result goes on in double arithmetic.
#ifndef RUVOV3_CORE_EIS_SINGLEPRECISION_H
#define RUVOV3_CORE_EIS_SINGLEPRECISION_H

namespace qpt {

// The store through volatile keeps the rounding: GCC before 13 folds (double)(float)x back to x in C++.
inline float ToSingle(double x) {
    volatile float f = static_cast<float>(x);
    return f;
}

}  // namespace qpt

#endif
