// Array factories: zero-filled arrays and the identity matrix.
#ifndef RUVOV3_CORE_EIS_CAMERA_PATH_NUMERICAL_ZEROS_H
#define RUVOV3_CORE_EIS_CAMERA_PATH_NUMERICAL_ZEROS_H

#include "core/eis/camera_path/numerical/nd_array.h"

namespace zuvi {

// rows x cols zeros; an empty array when the zero fill fails, which includes every zero-sized request.
NdimArray<double> zeros(unsigned rows, unsigned cols);
// dst as rows x cols zeros: its storage is kept when it already has that shape, else as zeros(rows, cols).
void zerosInPlace(NdimArray<double>& dst, unsigned rows, unsigned cols);
// n x n identity.
NdimArray<double> identity(unsigned n);

}  // namespace zuvi

#endif
