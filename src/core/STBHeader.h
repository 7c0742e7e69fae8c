// State record of one started stream, its ring of frame records and the records it keeps inline.
#ifndef RUVOV3_CORE_STBHEADER_H
#define RUVOV3_CORE_STBHEADER_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "common/mthread.h"
#include "core/EngineFacts.h"
#include "core/STBHeaderNewParam.h"
#include "core/StreamRecords.h"
#include "core/eis/OrbResult.h"
#include "core/eis/TrackingBody.h"
#include "core/tracking/TrackingLibrary.h"
#include "platform/properties/debug_switches.h"
#include "ruvov3.h"

constexpr int kStbRingSize = kRingFrames;     // frame records in the ring
constexpr int kStbGridRows = kGridRows;       // grid rows, also the per-row matrices
constexpr int kStbGridPoints = kGridCols;     // grid points per row
constexpr int kStbBlockFloats = kGridFloats;  // 32 rows x 32 points x (x, y)
constexpr int kStbBlockArrays = 8;
constexpr int kStbSensorRing = 260;    // gyro rotations and OIS samples kept
constexpr int kStbRowHistLen = 140;    // frames of the per-row histories
constexpr int kStbRowHistValues = 96;  // 32 grid rows x 3
constexpr int kStbGaussianLen = 59;    // capacity of the Gaussian weights
constexpr int kStbTripodStatLen = 50;  // magnitudes of the tripod statistics
constexpr int kStbWarpHeaders = 6;
constexpr int kStbInterfaceSlots = 50;
constexpr int kStbFrontSelectLen = 14;
constexpr int kStbSubThreadNum = 4;
constexpr int kStbSaveNameLen = 512;
constexpr int kStbSmoothHistLen = 140;
constexpr int kStbRecentRotLen = 7;
constexpr int kStbStrengthHistLen = 10;

// The stages' objects the record points to; it holds no stage by value.
class MotionDetectParam;
class WarpParam;
class TrackingParam;  // core/tracking/TrackingParam.h
struct ORBHandle;
struct _stb_header_t;

// Worker ids of the stream's pool.
enum SubThreadID {
    SUB_THREAD_ORB = 0,
    SUB_THREAD_BBOX_DETECT = 1,
    SUB_THREAD_TRACKER_CREATE = 2,
    SUB_THREAD_BBOX_SMOOTH = 3,
};

// One integrated gyro sample.
struct RotStruct {
    double t;  // seconds
    float rx;  // accumulated rotation since the start, radians
    float ry;
    float rz;
};

// One OIS sample after intake.
struct OISPixelStuct {
    double t;  // seconds
    float x;   // lens shift without bias, image axes
    float y;
    float z;           // ORC rotation from the x shift
    int32_t sensorId;  // the stream's sensorIdPre when the sample was taken; -1 empty
};

// One frame's summary for the foreground/background classification (28 bytes); motions in pixels.
struct FrontSelectInfo {
    int32_t gyroValid;  // 1 once the frame's statistics are in, else 0 and nothing else is read
    float meanGyroX;    // mean gyro-predicted motion
    float meanGyroY;
    float meanFlowX;  // mean observed motion
    float meanFlowY;
    float meanCmpDistX;  // mean observed minus predicted motion
    float meanCmpDistY;
};

// Sigmoid parameters of the EIS 2.0 block smoother.
struct Eis20Param {
    float x0;  // sigmoid centre, radians
    float k;   // steepness, 1/radian
    float scaleSig[3];
};

// Scene stage machine and power-mode counters of the 2-D path.
struct Dynamic2dParam {
    int32_t staticCnt;
    int32_t powerCnt;
    int32_t outCnt;
    uint8_t isPowerMode;
    uint8_t isPowerLeaking;
    uint8_t isCVBad;
    uint8_t isCVNotWork;
    uint8_t isCVSupportsIn;
    uint8_t isRawImgMove;
};

struct StabIntensityXmlParam {
    float intensityMaxX;
    float intensityMaxY;
    float intensityMinX;
    float intensityMinY;
    float linearFirstStep;
    float linearSecondStep;
};

// Companion of an interface frame (144 bytes).
struct InterfaceFrameCompanion {
    uint8_t reserved0[8];
    int64_t timeStamp;
    uint8_t reserved16[128];
};

// Interface-frame slots: two banks of 50 frames with their companions.
struct InterfaceFrameBlock {
    OpenClFrameInfoTag frames[kStbInterfaceSlots];
    InterfaceFrameCompanion companions[kStbInterfaceSlots];
    int32_t writeIndex;  // write index of the first bank's slots
    OpenClFrameInfoTag framesB[kStbInterfaceSlots];
    InterfaceFrameCompanion companionsB[kStbInterfaceSlots];
    int32_t slotStates[kStbInterfaceSlots];  // -1 empty
    int32_t cycleWriteIndex;
    int32_t cycleReadIndex;
    int32_t delayNum;
    int32_t counter;
};

// One frame of the ring. Entries are reused in turn and keep what the new frame does not write.
struct StbFrameInfo {
    int64_t timeStampNs;
    int32_t scalingMode;
    int32_t frameCameraId;
    int32_t frameSensorId;
    int32_t srcHeight;
    int32_t srcWidth;
    int32_t dstHeight;  // destination size of the grid configuration
    int32_t dstWidth;
    int32_t outHeight;  // the same, second copy
    int32_t outWidth;
    float dstPixelDist;
    uint8_t enableOis2Gyro;
    int32_t padLeft;  // output window to image border, clipped to the image
    int32_t padRight;
    int32_t padTop;
    int32_t padBottom;
    int32_t pad3d[4];        // 3-D share: left, right, top, bottom
    int32_t pad2d[4];        // 2-D share
    int32_t gyro_grid_hnum;  // grid points per column, 2 .. 32
    int32_t gyro_grid_wnum;  // grid points per row
    float gridStepH;         // source pixels per cell
    float gridStepW;
    double gridRots[kStbGridRows][3];     // gyro rotation per grid row, radians
    double gridOisData[kStbGridRows][3];  // OIS shift x, y (pixels) and ORC rotation per grid row
    double gridRotsAlt[kStbGridRows][3];  // second copy of the row rotations for the path smoothing
    int32_t cgsize_exp_v;                 // cell is 2^exp pixels
    int32_t cgsize_exp_h;
    MotionParam motionParamX;
    MotionParam motionParamY;
    int32_t pannStageX;  // copies of the two pannStage values
    int32_t pannStageY;
    int32_t outMotionMode;    // 0 none, 1 pan x, 2 pan y, 3 both, 4 .. 6 small, medium, large movement
    int32_t outMotionDirect;  // 1 x dominant, 2 otherwise
    int32_t ispWarpXOffset;
    int32_t ispWarpYOffset;
    double cetRot[3];       // raw centre rotation
    double smo20CetRot[3];  // EIS 2.0 smoothed centre rotation
    double cetRotFor2d[3];
    double cropRatioW;
    double cropRatioH;
    double timeStampSec;
    uint8_t isFrameDrop;
    uint8_t isCaptureDrop;
    float exposure;  // ms
    int32_t luxIdx;
    int32_t frameCVBad;
    float focal_length;
    float zoomArea;
    uint8_t frameChanged;
    float zoomRatioVis;
    uint8_t orbEnable;
    TrackingBodyInfoStuct bboxOriInfo;
    TrackingBodyInfoStuct bboxInfo;
    TrackingBodyInfoStuct bbox3dInfo;
    TrackingBodyInfoStuct bboxSmoInfo;
    int32_t trackingStage;
    float stepRatio;  // tracking stage machine's ratio of the frame, 0 to 1
    double pureAngleZ;
    int32_t isOisValid;
    int32_t sensorMode;
    int32_t frameID;
    int32_t ispInWH[2];
    int32_t ispCropWH[4];  // x, y, width, height
    OrbResult orbResult;
    uint8_t isPointLack;
    int32_t isMoonScene;
    int32_t trackingStageNext;
    int32_t tripodTouchMode;  // 1 touch in, 2 touch out
    int32_t deviceRotation;
    int32_t moonStage;  // 5 out, 6 static; 0 never visited
    int32_t isSuperMarco;
    int32_t eis3dEnable;
    int32_t eis2dEnable;
    int32_t deviceOnTripod;
    int32_t frameTripodFlag;
    int32_t screenWorkMode;
    int32_t oisLagFrame;  // k - oisDelayNum when processed
    int32_t dstDiffXY[2];
    int32_t dstCropXY[2];  // output window's top-left corner, source pixels
    float zoomFactor;
    float postZoomRate;
    float trackStepRatio;
    int32_t eis2dPause;
    int32_t oriMatchNum;
    float deltaX;  // mean raw match displacement after the filters
    float deltaY;
    double imgDeltaTheta;
    double imgTheta;
    double imgThetaSmoothed;
    int32_t oisMoveX;  // OIS movement of the ISP crop, pixels
    int32_t oisMoveY;
    int32_t extraPadW;
    int32_t extraPadH;
    int32_t roi[4];
    // Grid sets: Ref is the grid point, Warp the point plus displacement, Diff the displacement.
    float eisGyroBlockWarp[kStbBlockFloats];
    float eisGyroBlockRef[kStbBlockFloats];
    float eisGyroBlockDiff[kStbBlockFloats];
    float eisOisBlockWarp[kStbBlockFloats];
    float eisOisBlockRef[kStbBlockFloats];
    float eisOisBlockDiff[kStbBlockFloats];
    float eisRotBlockRef[kStbBlockFloats];
    float eisRotBlockWarp[kStbBlockFloats];
    float eisRotBlockDiff[kStbBlockFloats];
    int32_t warpedKpNum;  // pairs the 2-D feature warp placed in both frames
    int32_t isFront;      // 1 when the foreground classification judged the frame a front frame
    int32_t dstRealWH[2];  // real destination width, height (no step of the frame flow sets them)
    int32_t transMoveX;    // translation-move flags of the image motion (no step of the frame flow sets them)
    int32_t transMoveY;
};

typedef void (*BoundaryKeepFunc)(_stb_header_t* stb, float* rot, int idx);

constexpr int kStbOisPackSamples = 300;

// The host's OIS pack of the last frame: its samples and the pack's times and flags.
struct StbOisPackCopy {
    int32_t sampleNum;
    int64_t time[kStbOisPackSamples];
    float x[kStbOisPackSamples];
    float y[kStbOisPackSamples];
    int32_t frameIndex;
    int32_t packIndex;
    int32_t loseDataFlag;
    int64_t startTime;
    long oisIcTime;
    long vsyncLatestIcTime;
    long vsync2ndLatestIcTime;
    double mainTimeStamp;
    long physicalSyncFlag;
    uint8_t needOisOff;
    int32_t timeUnit;
    int32_t isVsyncCredibleNow;
};

// One zero-filled block from malloc. streamName and frontSelectList are constructed in place after the fill
// and destroyed before the block is freed; the stage-time maps are separate allocations.
struct _stb_header_t {
    // 1. Status and identity. Written by EisInitRelease and STBFrameSetters; read by STB, STBProcess, STBFrameConfig
    // and the sensor intake (EisSensorIntake, EisRowMotion).
    int32_t initOK;
    int32_t productID;
    int32_t cameraId;
    int32_t sensorId;
    int32_t sensorIdPre;
    uint8_t afReInitFlag;
    uint8_t afCodeChanged;
    // 2. Frame optics. Written by EisInitRelease and STBFrameSetters; read by the warps (EisRowMotion, EisHomography,
    // BoundaryKeep, Eis2dFeatureWarp), the path driver, the camera path and the dumps.
    float zoomRatioCur;
    float zoomRatioPre;
    float forceSwitchTele;
    float gyroOffset;
    float rs_time;  // ms
    float zoomArea;
    float focal_length;  // pixels
    float exposure;
    float* focal_length_seq;  // max(img_num, 1) + 1, oldest first
    float lensPositionCur;
    float* lensPositionBuffer;    // img_num + 2
    uint8_t* lensPositionReInit;  // img_num + 2
    float lensPositionSmooth;
    float minLensPos;
    float maxLensPos;
    float minLensPosCode;
    float maxLensPosCode;
    float lastAfCode;
    uint8_t is_zoom_correction_on;
    // 3. Frame counter and motion-core state. Reset by EisInitRelease; written and read by EisSensorIntake,
    // EisRowMotion, Eis20Smoother, BoundaryKeep, EisFinalGrid and the path driver; the dumps read it.
    int32_t k;
    double gyroPre[3];        // rad/s
    double gyrotimeStampPre;  // seconds
    float gyroMagHist[kStbTripodStatLen];
    int32_t gyroMagNum;
    float gyroMean;
    float gyroStd;
    uint8_t gyroStatsStale;  // gyroMean / gyroStd not yet formed from gyroMagHist (RefreshTripodStats forms them)
    int32_t tripodCnt;
    int32_t nonTripodCnt;
    int32_t tripodFlagGyro;
    int32_t tripodEnable;
    float oisMagHist[kStbTripodStatLen];
    int32_t oisMagNum;
    float oisMean;
    float oisStd;
    uint8_t oisStatsStale;  // as gyroStatsStale, for oisMagHist
    int32_t tripodCntOis;
    int32_t nonTripodCntOis;
    int32_t oisTripodFlag;
    int32_t ois_on_flag;
    float ois_biasx;
    float ois_biasy;
    int32_t ois_count;
    double lastOisX;
    double lastOisY;
    double lastOisOrc;
    int32_t kOis;
    double kOisOffset;
    float rot_cur[3];
    float recentRotX[kStbRecentRotLen];
    float recentRotY[kStbRecentRotLen];
    float xStd;
    float yStd;
    float strengthHist[kStbStrengthHistLen];
    int32_t fastMotionCnt;
    int32_t fastHoldCnt;  // 90 after a start
    uint8_t isFastMotion;
    uint8_t isFastHold;
    uint8_t isSlowRecover;
    int32_t smoothCount;    // block-smoother call count, 0 after a start
    float sigmoidParam[4];  // 0.0, 1.0, 1.0, 1.0 after a start
    float avgRotWindow[3][4];
    float prevSmoothRot[3];
    float smoothRotHist[kStbSmoothHistLen][3];
    float rotOffset[2];
    float offsetRamp;
    float keepDiffFilt[3];
    uint8_t ishit;
    float hitRatioX;
    float hitRatioY;
    float** T2b;  // kStbGridRows rows of 9 floats
    // Leading T2b rows the caller rewrites before anything else reads them: while it is set, the bound
    // homographies write of those rows only the two the corner test reads. 0 after a start.
    int32_t t2bRowsRewritten;
    float** OR_OT;
    float** t2bRS;
    double** gridRotHist;  // kStbRowHistLen entries of kStbRowHistValues, newest last
    double** gridOisHist;
    int32_t gridHistPos;  // 140 after a start
    double rot_old[3];
    RotStruct rotDataVec[kStbSensorRing];  // oldest first
    int32_t rotDataNum;
    float smoothTraj[kStbGridRows][3];
    float* smoothRotWindow;         // 3 x (2 img_num + 1)
    float* Gaussian_filter_matrix;  // kStbGaussianLen
    int32_t gaussianLen;            // 59
    float baseWqr;
    float average_num;  // 12 when cameraId is 1, else 15
    // 4. Output buffers. Sized by EisInitRelease; written by EisFinalGrid and the path driver; read by STBProcess,
    // STBFrameConfig and the dumps.
    int32_t img_num;
    int32_t createdImgNum;  // look-ahead the buffers were sized for
    float* gyro_block_warp;
    float* gyro_block_ref;
    float* gyro_block_diff;  // final displacement of every grid point
    float* ois_block_warp;
    float* ois_block_ref;
    float* ois_block_diff;
    float* rot_block_warp;
    float* rot_block_diff;
    int64_t* warpTimeDelay;  // img_num + 1 frame times, ns, oldest first
    kel_warp_info warpHeaders[kStbWarpHeaders - 1];
    kel_warp_info warp_info;  // grid of the frame being handed out
    // 5. Frame ring. Written by STBFrameSetters and STBFrameConfig; read by every stage (through StbFrameBack) and
    // the dumps; the pool and interface frames by STB, STBProcess and OpenCLConfig.
    StbFrameInfo* frameRing;
    int64_t newestIndex;    // 279 after allocation
    int64_t frameTimeLast;  // ns
    int64_t frameTimePrev;
    int64_t frameInterval;
    int32_t subThreadNum;
    MThreadPool* threadPool;
    zir_algo_mem_allocator_t allocator;  // operations copied; this layer never calls them
    InterfaceFrameBlock interfaceFrames;
    // 6. Camera path and OIS. The handle made by STB; the step record written by the path driver; OIS samples by
    // STBFrameSetters and EisSensorIntake, read by EisRowMotion; dump files and counters by the dumps.
    EisPathHandleInfoTag* pathHandle;
    EisCameraPathInitParamTag pathInitParam;
    EisCameraPathProcessParamTag pathProcessParam;
    double smoothedCenterRot[3];
    float oisOffset;  // seconds
    double oistimeStampPre;
    OISPixelStuct oisRing[kStbSensorRing];  // oldest first
    int32_t oisRingNum;
    float useExtrap[2];  // OIS translation gains x, y
    float xmlOisOffset;
    float xmlOisExtrapX;
    float xmlOisExtrapY;
    uint8_t ois2realFlag;
    uint8_t ois2avgFlag;
    int32_t gyroCount;
    int32_t processCount;
    int32_t gyroOriginDumpCnt;
    int32_t gyroDumpCnt;
    int32_t frameDumpCnt;
    int32_t oisDumpCnt;
    char eisDebugSaveName[kStbSaveNameLen];  // "%d_%d_%d" hour, minute, second of the start
    FILE* gridFile;
    FILE* fpFile;
    int32_t cameraScene;
    int32_t fps;
    int32_t fpsPre;
    int32_t dynamicFPS;
    int32_t sensorMode;
    BoundaryKeepFunc boundaryKeep;
    int32_t isStrideFixed;
    uint8_t eisDisable;
    uint8_t xmlEisNormalDisable;
    uint8_t xmlEisMacroDisable;
    uint8_t eisBypass;
    uint8_t eisDisableForStream;  // the property or both kinds off: every frame of the stream
    // 7. Start parameters and stream settings. Written at the start by STB and VURAVAStreamParam, the zoom pair by
    // STBFrameSetters; read by every stage.
    int32_t oisDelayNum;
    int32_t warpRestrictEnable;
    int32_t widthRestrictMax;
    int32_t heightRestrictMax;
    uint8_t isUYVY;
    int32_t frameFormat;
    void* callerHandle;  // not owned
    int32_t driverICType;
    std::map<std::string, float>* stageTimes;  // stage name to ms; this layer writes this one
    std::map<std::string, float>* stageTimesAux;
    std::string streamName;
    struct ORBHandle* ORBHandle;  // never set through the C entries
    uint8_t isRansacOn;
    uint8_t isRansacSelected;
    StabIntensityXmlParam stabIntensityXmlParam;
    int32_t useOisRealData;
    int32_t enableRSC;
    float oisAxisAngle;  // degrees
    int32_t isOrcEnable;
    int32_t isITSEnbale;
    float gyroFreq;       // Hz
    double gyroInterval;  // s
    uint8_t enableWarpAmend;
    int32_t resType;
    float ORC_ratio;
    float teleBaseZoomRatio;
    float tele2BaseZoomRatio;
    int32_t streamFormat;
    uint32_t warpPlatform;
    float zoomRatioCurVis;  // zoomRatioCur / 1.105
    float zoomRatioPreVis;
    MotionDetectParam* motionDetectParam;
    uint8_t trackingEnable;
    TrackingParam* trackingParam;
    TrackerCreateJob trackingCreateParam;  // worker 2's job; isCreateSuccess 0 at stream start
    BboxThreadParam bboxThreadParam;       // worker 1's job
    BboxSmoothThreadParam bboxSmoothThreadParam;  // subject-box smoothing job of worker 3
    // 8. Per-stream path state. Written and read by the path driver, the camera path (CameraPath20, CameraPath30,
    // SceneStrategy, MoonQptParam, QptTranslation), the match filters (FrontSelect, FrontJudge, KmeansFilter),
    // EisFinalGrid and TripodEisMode; the match pack pointer set by STBProcess; the OIS pack copy read by the dumps.
    float laserDistance;
    Dynamic2dParam moonParam;
    float initRaw[2];
    int32_t isMacro2dClear;
    int32_t showDelayTime;
    ImgMatchDataPack* imMatchDataPackPtr;  // not owned
    int32_t isMatchDataValid;
    float enable2dZoomRatio;
    float zoomRatioSmoRegion[2];
    uint8_t enableOis2Gyro;
    int32_t gyroDumpHeaderPending;  // gyro dump column line pending; cleared after every gyro sample
    int32_t isFrontHistoryHeader;
    int32_t isGyroWarpStdHeader;
    uint8_t ptsDumpHeaderPending;
    uint8_t padResetPending;  // read and cleared by the path smoothing
    std::vector<FrontSelectInfo> frontSelectList;
    Eis20Param eis20Param;
    float cetOis[2];
    float stabIntensity;
    int32_t roiX;
    int32_t roiY;
    int32_t roiW;
    int32_t roiH;
    uint8_t isFrameDropProcess;
    int32_t processCnt;
    double deltaTransOldGridStep[kStbGridRows][2];
    double TransCur[2];
    double TransOld[2];
    double imgDeltaTheta;
    double imgAccumTheta;
    double imgSmoothTheta;
    int32_t trackerCheckEnable;  // non-zero: the enable test also checks the library and the tracker
    uint8_t ownsOfflineLog;  // this stream opened the shared offline log file and closes it at destroy
    WarpParam* rawRotWarp;  // owned: OIS grids of the raw-rotation pair filter, made at start, reused per frame
    // The host's OIS pack as the OIS dumps read it; no step of the frame flow fills it (all zero).
    StbOisPackCopy oisPack;
    int32_t oisInfoType;
    uint64_t oisTimeList[kStbOisPackSamples];
};

static_assert(sizeof(kel_warp_info) == 8464, "kel_warp_info is 8464 bytes");
static_assert(sizeof(OISData) == 96, "OISData is 96 bytes");
static_assert(sizeof(FrontSelectInfo) == 28, "FrontSelectInfo is 28 bytes");
static_assert(sizeof(InterfaceFrameCompanion) == 144, "interface-frame companion is 144 bytes");
static_assert(offsetof(InterfaceFrameCompanion, timeStamp) == 8, "companion time stamp at 8");
static_assert(sizeof(Eis20Param) == 20, "Eis20Param is five floats");
static_assert(sizeof(StabIntensityXmlParam) == 24, "stabIntensityXmlParam is six floats");

// Frame n back from the newest: (newestIndex - n + 280) mod 280; n is reduced mod 280 first.
inline int64_t StbRingIndex(int64_t newestIndex, int64_t n) {
    const int64_t back = ((n % kStbRingSize) + kStbRingSize) % kStbRingSize;
    return (newestIndex - back + kStbRingSize) % kStbRingSize;
}
inline StbFrameInfo* StbFrameBack(_stb_header_t* stb, int64_t n) {
    return &stb->frameRing[StbRingIndex(stb->newestIndex, n)];
}

#endif
