// Test helpers for dense arrays: an array filled from a list, and an array's elements as a vector.
#ifndef RUVOV3_TESTS_CORE_EIS_CAMERA_PATH_NUMERICAL_ARRAYTESTVALUES_H
#define RUVOV3_TESTS_CORE_EIS_CAMERA_PATH_NUMERICAL_ARRAYTESTVALUES_H

#include <cstddef>
#include <vector>

#include "core/eis/camera_path/numerical/nd_array.h"

namespace arraytest {

// rows x cols, row-major from values (elements past the list stay as allocated).
inline zuvi::NdimArray<double> Make(unsigned rows, unsigned cols, const std::vector<double>& values) {
    zuvi::NdimArray<double> a(rows, cols);
    for (size_t i = 0; i < values.size() && i < a.mSize; ++i) a.mData[i] = values[i];
    return a;
}

// The elements in storage order; empty for an array without storage.
inline std::vector<double> Values(const zuvi::NdimArray<double>& a) {
    return a.mData == nullptr ? std::vector<double>() : std::vector<double>(a.mData, a.mData + a.mSize);
}

}  // namespace arraytest

#endif
