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

// RotationPathProgram (EisCameraPath.h): the assembled program, held by the handle from frame to frame.

// Weights (PrepareQprParam), cost, corner rows and equalities of the handle's current window. 0, or -1 when
// the corner constraints fail.
int32_t AssembleRotationPathProgram(_stb_header_t* stb, EisPathHandleInfoTag* handle, RotationPathProgram& program);

// The 3.0 program step: of the program, which it leaves unsolved, it forms only what other steps read (the
// weights, the axis weights, the window frames' corner entries; AssembleRotationPathProgram's lines and answers),
// and writes the block smoother's rotation at window index 6 into smoothedCenterRot (x, y, z) and the new frames'
// values into smoothedNewRot (at most 2 per axis); updates lastSmo30Rot from the second step on and the six-value
// histories. 0, or -1 when the corner constraints or a copy fail. The bool is not read.
int32_t EisPathFit(_stb_header_t* stb, EisPathHandleInfoTag* handle, double* smoothedCenterRot, bool unused,
                   double (*smoothedNewRot)[kPathRecordSlots]);

// G (22n x 3n) and h (1 x 22n) of the window's crop corners; entry i of cornerParams for window frame i.
// 0, or -1 (window longer than the corner list, a window without storage, a failed copy).
int32_t SolvingBoundaryCoeffe(EisPathHandleInfoTag* handle, zuvi::NdimArray<double>& G, zuvi::NdimArray<double>& h,
                              int32_t isOrcEnable);
// The same with one window frame's corner rows formed in gc and hc, which keep their storage from call to call.
int32_t SolvingBoundaryCoeffe(EisPathHandleInfoTag* handle, zuvi::NdimArray<double>& G, zuvi::NdimArray<double>& h,
                              int32_t isOrcEnable, zuvi::NdimArray<double>& gc, zuvi::NdimArray<double>& hc);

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
