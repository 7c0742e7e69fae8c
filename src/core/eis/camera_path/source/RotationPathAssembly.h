// Rotation-path program over the handle's window: cost, crop-corner inequalities and continuity equalities;
// the step hands on the block smoother's rotation. The solver driver has no caller on the per-frame road.
#ifndef RUVOV3_CORE_EIS_CAMERA_PATH_SOURCE_ROTATIONPATHASSEMBLY_H
#define RUVOV3_CORE_EIS_CAMERA_PATH_SOURCE_ROTATIONPATHASSEMBLY_H

#include <cstdint>

#include "core/eis/camera_path/numerical/nd_array.h"
#include "core/eis/camera_path/source/EisCameraPath.h"

struct _stb_header_t;

// Window index of the step's first new frame (indexes 0 .. 5 are the history frames).
constexpr int32_t kPathFirstNewFrame = 6;

// The assembled program: minimise 1/2 x'Px + q'x subject to G x <= h and AA x = bb; x holds 3n values,
// axis-major (x of frames 0 .. n-1, then y, then z), in the path's axis order. The members hold 1 x 1
// placeholders until the program is assembled.
struct RotationPathProgram {
    zuvi::NdimArray<double> P = zuvi::NdimArray<double>(1u, 1u);   // 3n x 3n
    zuvi::NdimArray<double> q = zuvi::NdimArray<double>(1u, 1u);   // 1 x 3n
    zuvi::NdimArray<double> G = zuvi::NdimArray<double>(1u, 1u);   // 22n x 3n
    zuvi::NdimArray<double> h = zuvi::NdimArray<double>(1u, 1u);   // 1 x 22n
    zuvi::NdimArray<double> AA = zuvi::NdimArray<double>(1u, 1u);  // 6 x 3n
    zuvi::NdimArray<double> bb = zuvi::NdimArray<double>(1u, 1u);  // 6 x 1 (first step) or 1 x 6
    double axisWeight[3] = {0.0, 0.0, 0.0};
};

// Weights (PrepareQprParam), cost, corner rows and equalities of the handle's current window. 0, or -1 when
// the corner constraints fail.
int32_t AssembleRotationPathProgram(_stb_header_t* stb, EisPathHandleInfoTag* handle, RotationPathProgram& program);

// The 3.0 program step: assembles the program (released unsolved) and writes the block smoother's rotation
// at window index 6 into smoothedCenterRot (x, y, z) and the new frames' values into smoothedNewRot (at most
// 2 per axis); updates lastSmo30Rot from the second step on and the six-value histories. 0, or -1 when the
// corner constraints or a copy fail. The bool is not read.
int32_t EisPathFit(_stb_header_t* stb, EisPathHandleInfoTag* handle, double* smoothedCenterRot, bool unused,
                   double (*smoothedNewRot)[kPathRecordSlots]);

// G (22n x 3n) and h (1 x 22n) of the window's crop corners; entry i of cornerParams for window frame i.
// 0, or -1 (window longer than the corner list, a window without storage, a failed copy).
int32_t SolvingBoundaryCoeffe(EisPathHandleInfoTag* handle, zuvi::NdimArray<double>& G, zuvi::NdimArray<double>& h,
                              int32_t isOrcEnable);

// Solves the program with the handle's compressed-column buffers and warm start. j is the step number:
// equalities from 1, warm start from 2. Answers 1 x 3 nB values: the solution when the solve is solved,
// solved inaccurately or stopped at the iteration limit with finite values; otherwise (setup failure, any
// other status, a program beyond the buffers) the rotCur arrays. copyResult receives a failed copy's code.
zuvi::NdimArray<double> OsqpRun(EisPathHandleInfoTag* handle, zuvi::NdimArray<double>& P, zuvi::NdimArray<double>& q,
                                zuvi::NdimArray<double>& G, zuvi::NdimArray<double>& h, zuvi::NdimArray<double>* AA,
                                zuvi::NdimArray<double>* bb, int32_t j, zuvi::NdimArray<double>& rotCurX,
                                zuvi::NdimArray<double>& rotCurY, zuvi::NdimArray<double>& rotCurZ,
                                int32_t& copyResult);

// Dense row-major to compressed columns: columns in order, rows ascending, exact zeros dropped (NaN kept);
// colStart gets cols + 1 values. Answers the stored count. The _uppertri form keeps row <= column only.
int64_t matrix2csc(int64_t rows, int64_t cols, double* dense, double* values, int64_t* rowIndex, int64_t* colStart);
int64_t matrix2csc_uppertri(int64_t rows, int64_t cols, double* dense, double* values, int64_t* rowIndex,
                            int64_t* colStart);

// True for i = 0, or when frame i differs from frame i - 1 in focal length (NaN counts), input or output
// size or output offset.
bool ImgSizeIsChange(ImagSizeListTag* sizes, int32_t i);

#endif
