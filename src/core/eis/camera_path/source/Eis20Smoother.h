// EIS 2.0 block smoother: recursive rotation smoothing with a sigmoid gain by motion, a drift offset, a
// look-ahead filter and two boundary keepings against the crop pads.
#ifndef RUVOV3_CORE_EIS_CAMERA_PATH_SOURCE_EIS20SMOOTHER_H
#define RUVOV3_CORE_EIS_CAMERA_PATH_SOURCE_EIS20SMOOTHER_H

struct _stb_header_t;
struct Eis20Param;

// Summed motion strength of the last 10 frames above which a frame counts as strong.
constexpr float kEis20StrongSum = 3.0f;
// Calm frames that end the fast state.
constexpr int kEis20FastHoldFrames = 90;

// Gain of one axis: min(1, scaleSig / (exp(steepness (x0 - |d|)) + 1)), in single precision; d is the
// difference between the raw rotation and the previous smoothed one, radians.
float Eis20SigmoidGain(float scaleSig, float steepness, float x0, float d);

// One frame: smooths the rotation of the frame oisDelayNum back, writes rot_old, the delayed frame's
// smo20CetRot and cetRotFor2d, smoothTraj and, through the row homographies, T2b.
void CameraPathEstimationBlock(_stb_header_t* stb);
// Sets the three sigmoid amplitudes from the scene state, at most +0.01 or -0.02 per call.
void AdjustSigmoidParamByMotion(_stb_header_t* stb, Eis20Param* param);
// First n entries of Gaussian_filter_matrix: exp(-(i - h)^2 / (2 sigma^2)), h = (n - 1) / 2 in integers,
// normalised to sum 1. Nothing for n < 1 or beyond the buffer's capacity (error line).
void GaussianFilterKernel(_stb_header_t* stb, int n, double sigma);
// xStd and yStd from the current 7-frame windows.
void GetMotionState(_stb_header_t* stb);
// 1 for the sports configuration (productID 16, cameraId 0, sensorId 4), else 0.
int IsSportOptimize(_stb_header_t* stb);

#endif
