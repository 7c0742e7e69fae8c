// Rotation-path program: step weights, difference-penalty matrices, axis weights and the weight schedules.
#ifndef RUVOV3_CORE_EIS_CAMERA_PATH_SOURCE_ROTATIONPATHQP_H
#define RUVOV3_CORE_EIS_CAMERA_PATH_SOURCE_ROTATIONPATHQP_H

#include <cstdint>

#include "core/eis/camera_path/numerical/nd_array.h"

struct _stb_header_t;
struct EisPathHandleInfoTag;

// Parameter block of the two-window axis weights; only the mode is read.
struct QParametersTag {
    int32_t weightMode;
};

// Weight block of the two weight schedules (first five fields used).
struct GyroCurveQprParam {
    float qrX;
    float qrY;
    float qrZ;
    float wq1;
    float wq2;
};

// Spread of the window's input rotation below which the adaptive weights smooth harder: the single-precision
// 0.006 widened.
constexpr double kQprSpreadThreshold = static_cast<double>(0.006f);

// Sets the handle's step weights curQprWeights, its spread value qprRmse, and copies the weights into
// lastQprWeights. The bool is not read.
void PrepareQprParam(_stb_header_t* stb, EisPathHandleInfoTag* handle, bool unused);

// Population standard deviation over the window of the squared rotation magnitude x^2 + y^2 + z^2.
// An empty window answers 0 with an error line.
double CalRMSE(zuvi::NdimArray<double>& x, zuvi::NdimArray<double>& y, zuvi::NdimArray<double>& z);
// Population standard deviation of a; an empty array answers 0 with an error line.
double CalRMSE(zuvi::NdimArray<double>& a);

// Qk = Dk' Dk for n samples, Dk the (n - k) x n forward difference of order k: writes the non-zero entries
// into Q (n x n, zeroed by the caller) and leaves every other entry; nothing for n < 1. Any window length.
void SetQ1(zuvi::NdimArray<double>& Q, int32_t n);
void SetQ2(zuvi::NdimArray<double>& Q, int32_t n);
void SetQ3(zuvi::NdimArray<double>& Q, int32_t n);
void SetQ4(zuvi::NdimArray<double>& Q, int32_t n);

// 3n x 3n zeros with qr I + wq1 Q1 + wq2 Q2 + wq3 Q3 + wq4 Q4 (summed left to right in double) in the diagonal
// block of axis (0 x, 1 y, 2 z). periodId does not change the answer.
zuvi::NdimArray<double> BuildDisrectizedMatrix(float qr, float wq1, float wq2, float wq3, float wq4, int32_t n,
                                               int32_t periodId, int32_t axis);
// The same block into out, with the four difference penalties formed in penalty: both keep their storage from
// call to call. False (out left as it is) where BuildDisrectizedMatrix refuses or storage cannot be had.
bool BuildDisrectizedMatrixInto(float qr, float wq1, float wq2, float wq3, float wq4, int32_t n, int32_t axis,
                                zuvi::NdimArray<double> (&penalty)[4], zuvi::NdimArray<double>& out);

// Strict peaks and strict valleys of a.
int32_t FindPeaks(zuvi::NdimArray<double>& a);
// Largest and smallest element (the first of equal ones); 0 with an error line for an array without storage.
double mc_max(zuvi::NdimArray<double>& a);
double mc_min(zuvi::NdimArray<double>& a);

// One weight per axis from the windows' ranges and turning points; modes 1 .. 6, others leave the outputs.
void DetermineWeights(zuvi::NdimArray<double>& x, zuvi::NdimArray<double>& y, zuvi::NdimArray<double>& z, double& wx,
                      double& wy, double& wz, int32_t mode);
// The two-window variant; modes 1 .. 5.
void DetermineWeightsExt(zuvi::NdimArray<double>& a, zuvi::NdimArray<double>& b, QParametersTag& params, double& wa,
                         double& wb);

// Limits each weight's change against its last value: up by at most 1.2 (2.0 fast), down to 0.7 (0.4 fast)
// of it; weights within 0.01 of their last value stay. stb is not read.
void AdjustQprParamByLastTimes(_stb_header_t* stb, float& qrA, float& qrB, float lastA, float lastB, bool fastUp,
                               bool fastDown);
// qr x, y, z = 50 and the adaptive wq1, wq2 from gyroStd and last; stb is not read.
void UpdateQpr30ParamByGyroStd(_stb_header_t* stb, double gyroStd, GyroCurveQprParam* cur,
                               const GyroCurveQprParam* last);
// qr x and y by zoom and the panning stage of the frame oisDelayNum back; the handle is not read.
void UpdateQpr30ParamByMotion(_stb_header_t* stb, const EisPathHandleInfoTag* handle, GyroCurveQprParam* cur,
                              const GyroCurveQprParam* last);

#endif
