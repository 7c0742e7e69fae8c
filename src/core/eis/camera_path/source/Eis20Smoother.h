// EIS 2.0 block smoother: recursive rotation smoothing with a sigmoid gain by motion, a drift offset, a
// look-ahead filter and two boundary keepings against the crop pads.
#ifndef RUVOV3_CORE_EIS_CAMERA_PATH_SOURCE_EIS20SMOOTHER_H
#define RUVOV3_CORE_EIS_CAMERA_PATH_SOURCE_EIS20SMOOTHER_H

struct _stb_header_t;
struct Eis20Param;
struct StbFrameInfo;

// Summed motion strength of the last 10 frames above which a frame counts as strong.
constexpr float kEis20StrongSum = 3.0f;
// Calm frames that end the fast state.
constexpr int kEis20FastHoldFrames = 90;

// Gain of one axis: min(1, scaleSig / (exp(steepness (x0 - |d|)) + 1)), in single precision; d is the
// difference between the raw rotation and the previous smoothed one, radians.
float Eis20SigmoidGain(float scaleSig, float steepness, float x0, float d);

// What the steps of one block-smoother call hand each other.
struct BlockSmootherStep {
    StbFrameInfo* cur;  // the frame oisDelayNum back, whose rotation is smoothed
    StbFrameInfo* del;  // the frame img_num back, whose grid is handed out
    bool sports;        // the sports configuration
    bool noLeak;        // the product without offset leak
    float prev[3];      // previous smoothed rotation, then the last sigmoid pass's result
    float input[3];     // the raw rotation (a 4-frame mean on a front camera with img_num >= 4)
    float smoothed[3];  // after the sigmoid passes and their corner pulls
    float lastGainX;    // x gain of the last pass, for the dump
    float target[3];    // smoothed plus the drift offset (x, y) and the roll blended toward the input
    float offsetUsed[2];
    float kept[3];       // target after the first boundary keeping
    int lookAhead;       // look-ahead frames of the filter, 0 .. 139
    int first;           // first window entry of the filter's run
    int runLen;          // entries of the run
    int outPos;          // window entry of the delivered frame
    bool fits;           // the run and outPos lie inside the window
    bool gaussian;       // Gaussian weights (else the mean)
    float filtered[3];   // look-ahead filter's output
    float delivered[3];  // after the second boundary keeping: the delayed frame's smoothed rotation
};

// Bookkeeping of the delayed frame, the motion strength, the seeding of every window on the first call and the
// input rotation.
BlockSmootherStep BeginBlockSmoother(_stb_header_t* stb);
// Recursive sigmoid-gain passes from the frame 3 (at most img_num) back to the current one, each followed by the
// corner pull.
void BlockSigmoidPasses(_stb_header_t* stb, BlockSmootherStep& step);
// The drift offset of x and y (rotOffset) and the target rotation.
void BlockDriftOffset(_stb_header_t* stb, BlockSmootherStep& step);
// Boundary keeping of the target on the current frame; rot_old, the delayed frame's smo20CetRot, smoothTraj and
// the window's newest entry take it.
void BlockFirstBoundaryKeep(_stb_header_t* stb, BlockSmootherStep& step);
// The look-ahead filter over the window (Gaussian weights or the mean), its output at the delivered frame's entry.
void BlockLookAheadFilter(_stb_header_t* stb, BlockSmootherStep& step);
// Boundary keeping on the delayed frame, its correction back into the window, and the delivered rotation into
// the histories, rot_old and the delayed frame.
void BlockSecondBoundaryKeep(_stb_header_t* stb, BlockSmootherStep& step);

// One frame: smooths the rotation of the frame oisDelayNum back, writes rot_old, the delayed frame's
// smo20CetRot and cetRotFor2d, smoothTraj and, through the row homographies, T2b.
void CameraPathEstimationBlock(_stb_header_t* stb);
// The same step for a caller that rewrites the delayed frame's row homographies before anything reads T2b: the
// step leaves those rows of T2b unfinished (while the general log is off, which prints them).
void CameraPathEstimationBlockBeforeRowRewrite(_stb_header_t* stb);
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
