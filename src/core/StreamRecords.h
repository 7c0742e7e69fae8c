// Small records the stream record embeds and the stages exchange through it; they depend on no stage.
#ifndef RUVOV3_CORE_STREAMRECORDS_H
#define RUVOV3_CORE_STREAMRECORDS_H

#include <cstdint>

constexpr int kPathRecordSlots = 2;  // per-frame slots of the path step record

struct EisPathHandleInfoTag;
struct StbFrameInfo;
class QptParam;

// Motion state of one axis of one frame; each frame holds one for x and one for y.
struct MotionParam {
    float gTStdDelay;   // population std of the axis over the last 6 frame rotations
    float gTStdCur;     // population std over the last 36 integrated rotations, / 0.015
    float gVSum;        // sum of the axis over the last 12 gyro rates
    int32_t shakeNum;   // sign changes of the axis rate within the frame
    int32_t pannStage;  // 0 none, 1 panning in, 2 panning, 3 panning exit
    float panningInCounter;
    float panningExitCounter;
    float ratio2;     // 0 .. 1
    float unitRatio;  // always 1.0
    float stepRatio;  // 0 .. 1
    float inStepRatio;
    int32_t reservedWord;      // not written by motion detection
    int32_t direction;         // +1 when gVSum > 0, else -1
    int32_t firstTransToPann;  // not written by motion detection
    uint8_t reservedByte;      // 0
};

// Start record of the handle, kept inside the stream.
struct EisCameraPathInitParamTag {
    EisPathHandleInfoTag* handle;  // out: the new handle, or null
    int32_t inputFrameNum;         // img_num - oisDelayNum + 1
    int32_t img_num;
    int32_t oisDelayNum;
    uint8_t isSuperMode;  // the stream's cameraScene is 9
    uint8_t isRansacOn;   // not read by the handle
};

// Per-step record between the motion core and the camera path, kept inside the stream. Per-frame arrays hold
// kPathRecordSlots slots: the frame i back goes to slot img_num - i. Rotations are in the path's axis order:
// x = -rotation y, y = -rotation x, z = -rotation z.
struct EisCameraPathProcessParamTag {
    EisPathHandleInfoTag* handle;
    uint8_t isTeleWindow;  // every frame of the window has frameSensorId 8 or 16
    uint8_t secondFlag;    // no step sets it
    int32_t srcWidth[kPathRecordSlots];
    int32_t srcHeight[kPathRecordSlots];
    int32_t outWidth[kPathRecordSlots];
    int32_t outHeight[kPathRecordSlots];
    int32_t dstCropX[kPathRecordSlots];  // output-window corner
    int32_t dstCropY[kPathRecordSlots];
    double focal[kPathRecordSlots];
    double cropRatioH[kPathRecordSlots];
    double cropRatioW[kPathRecordSlots];
    int32_t padLeft3d[kPathRecordSlots];
    int32_t padRight3d[kPathRecordSlots];
    int32_t padTop3d[kPathRecordSlots];
    int32_t padBottom3d[kPathRecordSlots];
    int32_t extraPadW[kPathRecordSlots];  // the two frame words after oisMoveX, oisMoveY
    int32_t extraPadH[kPathRecordSlots];
    double topRot_x[kPathRecordSlots];
    double topRot_y[kPathRecordSlots];
    double topRot_z[kPathRecordSlots];
    double input_cetRot_x[kPathRecordSlots];
    double input_cetRot_y[kPathRecordSlots];
    double input_cetRot_z[kPathRecordSlots];
    double smo20_cetRot_x[kPathRecordSlots];
    double smo20_cetRot_y[kPathRecordSlots];
    double smo20_cetRot_z[kPathRecordSlots];
    double bottomRot_x[kPathRecordSlots];
    double bottomRot_y[kPathRecordSlots];
    double bottomRot_z[kPathRecordSlots];
    double refRot_x[kPathRecordSlots];  // no writer
    double refRot_y[kPathRecordSlots];
    double refRot_z[kPathRecordSlots];
    int32_t padCutW[kPathRecordSlots];  // no writer
    int32_t padCutH[kPathRecordSlots];
    int32_t isTwiceCropOn[kPathRecordSlots];  // written 0
    int32_t roiX[kPathRecordSlots];
    int32_t roiY[kPathRecordSlots];
    int32_t roiW[kPathRecordSlots];
    int32_t roiH[kPathRecordSlots];
    double smoothedCenterRot[3];                      // out
    double smoothedAllFrameRot[3][kPathRecordSlots];  // out: per axis, the new frames
    double topOisX[kPathRecordSlots];
    double topOisY[kPathRecordSlots];
    double topOisAngle[kPathRecordSlots];
    double bottomOisX[kPathRecordSlots];
    double bottomOisY[kPathRecordSlots];
    double bottomOisAngle[kPathRecordSlots];
    int32_t result;         // -1 before the fit, 0 or RC_Error after
    int32_t frontPassFlag;  // no writer
    double frontPass1[kPathRecordSlots];
    double frontPass2[kPathRecordSlots];
    double frontPass3[kPathRecordSlots];
    double frontPass4[kPathRecordSlots];
    double frontPass5[kPathRecordSlots];
    float reservedFloat;
    int32_t frameStep[kPathRecordSlots];
    int32_t thirdFlag;  // -1 / 1 / 0
    int32_t cameraId;   // 1 is the front camera
    float baseWqr;
    uint8_t superEisCornerMode;  // no writer
    double frontPassTargetU[8];  // no writer
    double frontPassTargetV[8];
};

// One frame's four output-crop corners: left-top, right-top, right-bottom, left-bottom, (x, y) each.
struct ConnerParamTag {
    int32_t corner[8];
};

static_assert(sizeof(ConnerParamTag) == 32, "ConnerParamTag is 8 int32");

constexpr int kBboxJobNameLen = 512;

// Job record of the subject-box smoothing on worker 3, one per stream. The host writes it only while no job runs
// (before the start and after the wait); the job writes only its result fields. Zero-filled: no job, no result.
struct BboxSmoothThreadParam {
    QptParam* qptParam;
    StbFrameInfo* frame;  // target: the frame oisDelayNum back from the newest when the job started
    int32_t k;
    int32_t oisDelayNum;
    int32_t img_num;
    char eisDebugSaveName[kBboxJobNameLen];
    // Taken when the job starts, so the job reads nothing the host thread changes meanwhile.
    EisPathHandleInfoTag* handle;  // holder of the solve storage; null: storage made for the job
    uint8_t is1stQptSeg;           // the translation step clears the stream's flag while the job runs
    int32_t frameIsTracked;        // the target frame's detection, for the dump row
    int32_t frameBodyNum;
    int32_t frameId;
    // The job's smoothed box, moved into the target frame's smoothed record by the host after the wait.
    uint8_t running;    // host: started and not yet collected
    uint8_t hasResult;  // job: the fields below hold this job's box
    int32_t smoWidth;
    int32_t smoHeight;
    double smoCenterX;
    double smoCenterY;
};

#endif
