// Camera-path handle of a stream: sliding data windows of the rotation-path program, its weights and buffers,
// the 2-D results and the owned per-frame objects of the 2-D path; with its start and per-step records.
#ifndef RUVOV3_CORE_EIS_CAMERA_PATH_SOURCE_EISCAMERAPATH_H
#define RUVOV3_CORE_EIS_CAMERA_PATH_SOURCE_EISCAMERAPATH_H

#include <cstdint>
#include <vector>

#include "core/EngineFacts.h"
#include "core/STBHeaderNewParam.h"
#include "core/StreamRecords.h"
#include "core/eis/FrameFeatureInfo.h"
#include "core/eis/QptParam.h"
#include "core/eis/camera_path/numerical/nd_array.h"
#include "core/eis/camera_path/source/QptTranslationWork.h"

constexpr int kPathHistoryFrames = 6;  // history frames at the head of every window
constexpr int kPathCornerRecords = 7;  // crop-corner records: one per window frame at one new frame per step
constexpr int kPathGridRows = kGridRows;
constexpr int kPathCostEntries = 22500;  // stored entries of the rotation-path cost matrix
constexpr int kPathConstraintEntries = 180000;
constexpr int kPathColumnStarts = 151;  // 150 variables + 1
constexpr int kPathMaxVariables = 150;  // rotation-path solver: variables (3 axes x window)
constexpr int kPathMaxRows = 1200;      // rotation-path solver: constraint rows

// Rotation-path program weights.
struct QprWeightsTag {
    float qrX;
    float qrY;
    float qrZ;
    float wq1;
    float wq2;
    float wq3;
    float wq4;
    int32_t wf;
};

// The 22 image-geometry windows: 19 of int32, 3 of doubles.
struct ImagSizeListTag {
    explicit ImagSizeListTag(unsigned segLen);
    ~ImagSizeListTag() = default;

    zuvi::NdimArray<int32_t> inW;
    zuvi::NdimArray<int32_t> inH;
    zuvi::NdimArray<int32_t> outW;
    zuvi::NdimArray<int32_t> outH;
    zuvi::NdimArray<int32_t> outX;
    zuvi::NdimArray<int32_t> outY;
    zuvi::NdimArray<double> focalLength;
    zuvi::NdimArray<double> cropRatioH;
    zuvi::NdimArray<double> cropRatioW;
    zuvi::NdimArray<int32_t> padCutW;
    zuvi::NdimArray<int32_t> padCutH;
    zuvi::NdimArray<int32_t> isTwiceCropOn;
    zuvi::NdimArray<int32_t> roiX;
    zuvi::NdimArray<int32_t> roiY;
    zuvi::NdimArray<int32_t> roiW;
    zuvi::NdimArray<int32_t> roiH;
    zuvi::NdimArray<int32_t> padLeft3d;
    zuvi::NdimArray<int32_t> padRight3d;
    zuvi::NdimArray<int32_t> padTop3d;
    zuvi::NdimArray<int32_t> padBottom3d;
    zuvi::NdimArray<int32_t> extraPadW;
    zuvi::NdimArray<int32_t> extraPadH;
};

// The assembled program: minimise 1/2 x'Px + q'x subject to G x <= h and AA x = bb; x holds 3n values,
// axis-major (x of frames 0 .. n-1, then y, then z), in the path's axis order. The members hold 1 x 1
// placeholders until the program is assembled; every assembly rewrites them, keeping their storage where the
// shapes stay.
struct RotationPathProgram {
    zuvi::NdimArray<double> P = zuvi::NdimArray<double>(1u, 1u);   // 3n x 3n
    zuvi::NdimArray<double> q = zuvi::NdimArray<double>(1u, 1u);   // 1 x 3n
    zuvi::NdimArray<double> G = zuvi::NdimArray<double>(1u, 1u);   // 22n x 3n
    zuvi::NdimArray<double> h = zuvi::NdimArray<double>(1u, 1u);   // 1 x 22n
    zuvi::NdimArray<double> AA = zuvi::NdimArray<double>(1u, 1u);  // 6 x 3n
    zuvi::NdimArray<double> bb = zuvi::NdimArray<double>(1u, 1u);  // 6 x 1 (first step) or 1 x 6
    double axisWeight[3] = {0.0, 0.0, 0.0};
    // Scratch of the assembly, kept with the program: the three axes' cost blocks (3n x 3n), the difference
    // penalties (n x n) and one window frame's corner rows (22 x 3 and 22 x 1).
    zuvi::NdimArray<double> blocks[3] = {zuvi::NdimArray<double>(1u, 1u), zuvi::NdimArray<double>(1u, 1u),
                                         zuvi::NdimArray<double>(1u, 1u)};
    zuvi::NdimArray<double> penalty[4] = {zuvi::NdimArray<double>(1u, 1u), zuvi::NdimArray<double>(1u, 1u),
                                          zuvi::NdimArray<double>(1u, 1u), zuvi::NdimArray<double>(1u, 1u)};
    zuvi::NdimArray<double> cornerA = zuvi::NdimArray<double>(1u, 1u);
    zuvi::NdimArray<double> cornerB = zuvi::NdimArray<double>(1u, 1u);
    // What each axis's block was formed from (the weights' bits and the window length), while blockHeld says
    // that blocks[axis] holds it: a block of the same inputs is formed once.
    struct BlockInputs {
        float qr;
        float wq[4];
        int32_t n;
    };
    BlockInputs blockInputs[3] = {};
    bool blockHeld[3] = {false, false, false};
    // The corner entries of the last step's window frames and what each was formed from (the frame's geometry,
    // its first OIS record and the ORC switch, by bits), while cornerHeld says the entry holds them and its forming
    // wrote no error line. The windows slide by one frame a step: frame i of a step is frame i + 1 of the step
    // before.
    struct CornerInputs {
        double values[4];  // focal length, then the OIS record's ox, oy and theta
        int32_t ints[20];  // the 19 geometry values in ImgInfoTag's order, then the ORC switch
    };
    CornerInputs cornerInputs[kPathCornerRecords] = {};
    ConnerParamTag cornerKept[kPathCornerRecords] = {};
    bool cornerHeld[kPathCornerRecords] = {};
};

static_assert(sizeof(RotationPathProgram::CornerInputs) == 112, "corner inputs have no padding");

// Every window is 1 x (inputFrameNum + 6): values 0 .. 5 the history frames, then the new frames of the step.
struct EisPathHandleInfoTag {
    explicit EisPathHandleInfoTag(unsigned segLen);
    ~EisPathHandleInfoTag() = default;
    EisPathHandleInfoTag(const EisPathHandleInfoTag&) = delete;
    EisPathHandleInfoTag& operator=(const EisPathHandleInfoTag&) = delete;

    int32_t periodId = 0;  // 0 during the first path step
    int32_t inputFrameNum = 0;
    uint8_t superEisCornerMode = 0;
    int32_t osqpStatus = 0;
    // Warm start of the rotation-path solve, kept per handle: primal values shifted by one frame; the dual
    // start stays zero.
    double osqpWarmStartX[kPathMaxVariables] = {};
    double osqpWarmStartY[kPathMaxRows] = {};
    // Values 1 .. 6 of the history windows, kept by the rotation-path builder at the end of each step.
    double inputCetRotXHist[kPathHistoryFrames] = {};
    double inputCetRotYHist[kPathHistoryFrames] = {};
    double inputCetRotZHist[kPathHistoryFrames] = {};
    double smo20CetRotXHist[kPathHistoryFrames] = {};
    double smo20CetRotYHist[kPathHistoryFrames] = {};
    double smo20CetRotZHist[kPathHistoryFrames] = {};
    double refRotXHist[kPathHistoryFrames] = {};
    double refRotYHist[kPathHistoryFrames] = {};
    double refRotZHist[kPathHistoryFrames] = {};
    double frontPass4Hist[kPathHistoryFrames] = {};
    double frontPass5Hist[kPathHistoryFrames] = {};
    double epsilonU = 0.0;
    double epsilonV = 0.0;
    std::vector<std::vector<double>> lastSmo30Rot;
    QprWeightsTag curQprWeights = {};
    QprWeightsTag lastQprWeights = {};
    zuvi::NdimArray<double> inputCetRotX;
    zuvi::NdimArray<double> inputCetRotY;
    zuvi::NdimArray<double> inputCetRotZ;
    zuvi::NdimArray<double> smo20CetRotX;
    zuvi::NdimArray<double> smo20CetRotY;
    zuvi::NdimArray<double> smo20CetRotZ;
    zuvi::NdimArray<double> topRotX;
    zuvi::NdimArray<double> topRotY;
    zuvi::NdimArray<double> topRotZ;
    zuvi::NdimArray<double> bottomRotX;
    zuvi::NdimArray<double> bottomRotY;
    zuvi::NdimArray<double> bottomRotZ;
    zuvi::NdimArray<double> refRotX;
    zuvi::NdimArray<double> refRotY;
    zuvi::NdimArray<double> refRotZ;
    zuvi::NdimArray<double> frontPass1;
    zuvi::NdimArray<double> frontPass2;
    zuvi::NdimArray<double> frontPass3;
    zuvi::NdimArray<double> topOisX;
    zuvi::NdimArray<double> topOisY;
    zuvi::NdimArray<double> topOisAngle;
    zuvi::NdimArray<double> bottomOisX;
    zuvi::NdimArray<double> bottomOisY;
    zuvi::NdimArray<double> bottomOisAngle;
    ImagSizeListTag imagSizeList;
    zuvi::NdimArray<double> frontPass4;
    zuvi::NdimArray<double> frontPass5;
    zuvi::NdimArray<double> frontPassTargetU;
    zuvi::NdimArray<double> frontPassTargetV;
    std::vector<ConnerParamTag> cornerParams;  // kPathCornerRecords entries
    double* P_x = nullptr;                     // kPathCostEntries
    int64_t* P_i = nullptr;                    // kPathCostEntries
    int64_t* P_p = nullptr;                    // kPathColumnStarts
    double* A_x = nullptr;                     // kPathConstraintEntries
    int64_t* A_i = nullptr;                    // kPathConstraintEntries
    int64_t* A_p = nullptr;                    // kPathColumnStarts
    double qprRmse = 0.0;
    FrameFeatureInfo* featureInfoCur = nullptr;  // owned
    FrameFeatureInfo* featureInfoAux = nullptr;  // owned; only its ring table is used
    QptParam* qptParam = nullptr;                // owned, shared by both feature buffers
    double deltaTransOldGridStep[kPathGridRows][2] = {};
    double TransCur[2] = {};
    double TransOld[2] = {};
    double imgDeltaTheta = 0.0;
    double imgAccumTheta = 0.0;
    double imgSmoothTheta = 0.0;
    int32_t weightModeCopy = 0;
    // Copies the 3-D step takes from its record.
    uint8_t isTeleWindow = 0;
    int32_t cameraId = 0;
    float baseWqr = 0.0f;
    float reservedFloat = 0.0f;
    uint8_t reservedFlag = 0;
    qpt::QptTranslationWork qptWork;  // storage of the 2-D translation programs, made by the first solve
    // Storage of the subject-box programs, made by their first solve; used by worker 3 alone.
    qpt::QptTranslationWork bboxWork;
    RotationPathProgram pathProgram;  // the rotation-path program of the current step and its scratch
};

static_assert(sizeof(QprWeightsTag) == 32, "weight block is seven floats and one int32");

// 0 with the handle in initParam->handle; -1 with it null.
int32_t EisCameraPathInit(EisCameraPathInitParamTag* initParam, const STBHeaderNewParamTag* stbParam);
// Releases the handle and everything it owns; null only logs.
void EisCameraPathDestroy(EisPathHandleInfoTag* handle);
// Slides every window by one frame and appends the record's new frames; 0, or -1 after a failed copy.
int32_t PreprocessData(const EisCameraPathProcessParamTag* param, EisPathHandleInfoTag* handle);
int32_t PreprocessDataFrontPassTargetUV(const EisCameraPathProcessParamTag* param, EisPathHandleInfoTag* handle);

#endif
