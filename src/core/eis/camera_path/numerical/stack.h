// Stacking of arrays: rows below each other (vstack) or columns side by side (hstack).
#ifndef RUVOV3_CORE_EIS_CAMERA_PATH_NUMERICAL_STACK_H
#define RUVOV3_CORE_EIS_CAMERA_PATH_NUMERICAL_STACK_H

#include <vector>

#include "core/eis/camera_path/numerical/nd_array.h"

namespace zuvi {

// Every array must have the reference column count (taken from the first array, and again from each later
// array met while no rows have been counted); the first that differs is answered as a copy. An empty list
// answers an empty array.
NdimArray<double> vstack(const std::vector<NdimArray<double>>& list);
// The same with rows and columns exchanged.
NdimArray<double> hstack(const std::vector<NdimArray<double>>& list);

}  // namespace zuvi

#endif
