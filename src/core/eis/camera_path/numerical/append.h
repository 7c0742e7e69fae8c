// Appending one array to another: flattened, by rows or by columns.
#ifndef RUVOV3_CORE_EIS_CAMERA_PATH_NUMERICAL_APPEND_H
#define RUVOV3_CORE_EIS_CAMERA_PATH_NUMERICAL_APPEND_H

#include <cstdint>

#include "core/eis/camera_path/numerical/nd_array.h"

namespace zuvi {

enum Axis : int32_t {
    AXIS_FLAT = 0,  // both arrays flattened into one row
    AXIS_ROW = 1,   // b's rows below a's
    AXIS_COL = 2,   // b's columns right of a's
};

// A new array; empty when the shapes do not fit the axis, the axis is unknown or a copy fails.
NdimArray<double> append(const NdimArray<double>& a, const NdimArray<double>& b, Axis axis);

}  // namespace zuvi

#endif
