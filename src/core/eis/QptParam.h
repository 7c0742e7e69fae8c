// State of the 2-D translation and curve programs: window sizes, weights, curve records, sliding windows.
#ifndef RUVOV3_CORE_EIS_QPTPARAM_H
#define RUVOV3_CORE_EIS_QPTPARAM_H

#include <cstdint>
#include <vector>

#include "core/STBHeaderNewParam.h"
#include "core/motion/MotionDetect.h"

// One box of a subject-box curve.
struct BboxUXInfo {
    float width;
    float height;
    float centerX;
    float centerY;
    int32_t isTracked;
};

// Curve parameters of the 2-D translation program; rows are (left, right, top, bottom) pads per window frame.
struct HandheldCurveQptParam {
    HandheldCurveQptParam() = default;
    HandheldCurveQptParam(const HandheldCurveQptParam& other) = default;
    HandheldCurveQptParam& operator=(const HandheldCurveQptParam& other) = default;
    ~HandheldCurveQptParam() = default;

    float qrU = 0.0f;  // data weights per axis
    float qrV = 0.0f;
    float q1U = 0.0f;  // first-difference weights per axis
    float q1V = 0.0f;
    float q2 = 0.0f;
    float q3 = 0.0f;
    int32_t nB = 0;
    int32_t lenSeg = 0;
    float pad = 0.0f;
    std::vector<int32_t> isTransFixeds;
    std::vector<std::vector<float>> handheldFixPadding;
};

// Curve parameters of the four subject-box programs (U, V, W, H); rows are the room (below, above) of U and W in
// entries 0, 1 and of V and H in entries 2, 3 per window position.
struct TrackingCurveQptParam {
    TrackingCurveQptParam() = default;
    TrackingCurveQptParam(const TrackingCurveQptParam& other);  // every scalar, both lists element by element
    TrackingCurveQptParam& operator=(const TrackingCurveQptParam& other) = default;
    ~TrackingCurveQptParam() = default;

    float qrU = 0.0f;
    float qrV = 0.0f;
    float qrW = 0.0f;
    float qrH = 0.0f;
    float q1U = 0.0f;
    float q1V = 0.0f;
    float q1W = 0.0f;
    float q1H = 0.0f;
    float q2 = 0.0f;
    float q3 = 0.0f;
    int32_t nB = 0;
    int32_t lenSeg = 0;
    float pad = 0.0f;
    std::vector<uint32_t> isTransFixeds;
    std::vector<std::vector<float>> trackingFixPadding;
};

// Curve parameters of the image-angle program.
struct ImageThetaCurveQptParam {
    float qr = 0.0f;
    float q1 = 0.0f;
    float q2 = 0.0f;
    float q3 = 0.0f;
    int32_t nB = 0;
    int32_t lenSeg = 0;
    float pad = 0.0f;
    std::vector<int32_t> isTransFixeds;
    std::vector<std::vector<float>> thetaFixPadding;
};

// Windows hold lenSeg = nB + osqpInput entries, oldest first: nB history frames, then the frames of the step.
// Frame idx of the step (0 = oldest) lives at nB + n_f + idx; idx >= n_r, or any update while is1stQptSeg is
// set, slides the window by one instead.
class QptParam {
  public:
    static constexpr int kAccumHistLen = 33;   // rawAccumTransVec, rawDeltaTransVec
    static constexpr int kSceneQueueLen = 40;  // isStaticQueue, isPannQueue
    static constexpr int kPadRowLen = 4;

    QptParam(int32_t nBIn, int32_t nFIn, int32_t osqpInputIn, int32_t osqpStepIn, int32_t nJIn, bool isSuperModeIn);
    ~QptParam() = default;

    void UpdateQptConfigParam(const STBHeaderNewParamTag* param);
    void UpdateMotionParam(int32_t firstTransToPannX, int32_t firstTransToPannY, MotionParam mx, MotionParam my);
    void UpdateHandheldCurveQptParam(HandheldCurveQptParam p);
    void UpdateLastHandheldQptParam(HandheldCurveQptParam p);
    void UpdateTrackingCurveQptParam(TrackingCurveQptParam p);
    void UpdateQpthetaParam(ImageThetaCurveQptParam p);
    void UpdateLastQpThetaParam(ImageThetaCurveQptParam p);
    void UpdateRawDeltaTrans(const std::vector<double>& delta, int32_t idx, int32_t isFixed,
                             const std::vector<float>& pads);
    void UpdateRawDeltaTransLastInFirstOut(const std::vector<double>& delta, int32_t isFixed,
                                           const std::vector<float>& pads);
    void UpdateTrackingDoc(const std::vector<double>& doc);
    void UpdateTrackingDocFirstTime(const std::vector<double>& doc);
    void UpdateAccumImgTheta(double value, int32_t curIdx);
    void UpdateAccumImgThetaLastInFirstOut(double value);

    uint8_t is1stQptSeg = 1;  // cleared by the path smoothing after the first period
    int32_t osqpStep;
    int32_t osqpInput;  // frames per step
    uint8_t isSuperMode;
    int32_t nB;  // history frames of the window
    int32_t n_f;
    int32_t n_r;  // osqpInput - n_f
    int32_t n_j;
    int32_t lenSeg;  // nB + osqpInput
    float qptWqr[2];
    float qptWqrX;
    float qptWqrY;
    float qptWq1;
    float qptWq2;
    float qptWq3;
    float baseQrU;
    float baseQrV;
    float baseQ1U = 5.0f;
    float baseQ1V = 5.0f;
    float feedbackX = 1.0f;
    float feedbackY = 1.0f;
    int32_t strengthMode = 1;
    float strengthBase = 0.6f;
    float padFadeRate[4] = {};
    int32_t smoDirectX = 0;
    int32_t smoDirectY = 0;
    int32_t smoTK_directX = 0;
    int32_t smoTK_directY = 0;
    uint8_t is1stToTrackLocked = 1;
    int32_t trackStage = 0;
    float qpt_pad = 120.0f;  // pixels
    float reservedFloat = 0.0f;
    int32_t reservedInt = 0;
    TrackingCurveQptParam trackingCurveQptParam;
    HandheldCurveQptParam handheldQptParam;      // current parameters
    HandheldCurveQptParam lastHandheldQptParam;  // parameters of the previous step
    ImageThetaCurveQptParam thetaQptParam;
    ImageThetaCurveQptParam lastThetaQptParam;
    std::vector<MotionParam> motionParams;  // entry 0 x axis, 1 y axis
    float stdBboxCetSmoX = 0.0f;
    float stdBboxCetSmoY = 0.0f;
    float stdBboxW = 0.0f;
    float stdBboxH = 0.0f;
    uint8_t needClipU = 0;
    uint8_t needClipV = 0;
    // Scene-state words of the path smoothing; non-zero means set.
    int32_t sceneStateA[7] = {};
    int32_t isInstantStatic = 0;
    int32_t sceneStateB = 0;
    int32_t isMoveFast = 0;
    // Windows of lenSeg entries.
    std::vector<std::vector<float>> qptPads;         // 4 pads per frame
    std::vector<std::vector<double>> rawDeltaTrans;  // residual translation (x, y)
    std::vector<std::vector<double>> rawAccumTrans;
    std::vector<std::vector<double>> smoAccumTrans;
    std::vector<std::vector<double>> smoAccumTransAll;
    std::vector<std::vector<double>> trackingDoc;
    std::vector<BboxUXInfo> bboxCenterRawpath;
    std::vector<BboxUXInfo> bboxCenterSmopath;
    std::vector<std::vector<double>> trackingGuideLine;
    std::vector<std::vector<double>> trackingAuxPath;
    std::vector<std::vector<float>> trackingAuxFloat;
    std::vector<std::vector<double>> rawAccumTransVec;  // kAccumHistLen entries
    std::vector<std::vector<double>> rawDeltaTransVec;  // kAccumHistLen entries
    std::vector<int32_t> isStaticQueue;                 // kSceneQueueLen entries, newest last
    std::vector<int32_t> isPannQueue;                   // kSceneQueueLen entries, newest last
    std::vector<std::vector<double>> boundX;            // (upper, lower)
    std::vector<std::vector<double>> boundY;
    std::vector<std::vector<double>> boundAuxX;
    std::vector<std::vector<double>> boundAuxY;
    std::vector<double> accumImgTheta;
    std::vector<double> imgDeltaTheta;
    std::vector<double> imgSmoothTheta;
    std::vector<int32_t> isTransFixeds;
    // Output windows of n_f entries: their heads are the frame's smoothed translation and fixed flag.
    std::vector<std::vector<double>> transOlds;
    std::vector<int32_t> isTransFixedOlds;
};

// len pad rows of kPadRowLen, reusing the rows already there.
void ShapePadRows(std::vector<std::vector<float>>& rows, size_t len);
// Side side of pad row i, or 0 where the rows do not hold it.
inline float PadRowAt(const std::vector<std::vector<float>>& rows, size_t i, int side) {
    return i < rows.size() && rows[i].size() > static_cast<size_t>(side) ? rows[i][static_cast<size_t>(side)] : 0.0f;
}
// The weights, window and pad of src into dst, and src's pad rows into dst's rows as far as both hold; dst's rows
// keep their shape.
void CopyHandheldCurve(const HandheldCurveQptParam& src, HandheldCurveQptParam& dst);

#endif
