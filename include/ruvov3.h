/* Public C interface of the stabilisation engine: result codes and every record that crosses the entries.
 * Records are byte-packed, little-endian, pointers 8 bytes wide; offsets in comments are bytes. */
#ifndef RUVOV3_H
#define RUVOV3_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define RUVOV3_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#else
#define RUVOV3_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Result of the C entries and most internal steps: a signed 32-bit value, so every failure from RC_Error on is
 * negative and a host can test "< 0". The bit patterns are those of 0x80000000 and up. */
typedef int32_t ResultCode;
enum {
    RC_OK = 0,
    RC_NG = 1,
    RC_Error = INT32_MIN,                  /* 0x80000000 */
    RC_NoImplementation = INT32_MIN + 0x1, /* 0x80000001 */
    RC_NullPointer = INT32_MIN + 0x2,      /* 0x80000002 */
    RC_OutOfMemory = INT32_MIN + 0x3,      /* 0x80000003 */
    RC_NoEntity = INT32_MIN + 0x4,         /* 0x80000004 */
    RC_NoInterface = INT32_MIN + 0x5,      /* 0x80000005 */
    RC_Busy = INT32_MIN + 0x6,             /* 0x80000006 */
    RC_InvalidArgument = INT32_MIN + 0x7,  /* 0x80000007 */
    RC_IndexOutOfRange = INT32_MIN + 0x8,  /* 0x80000008 */
    RC_OutOfTime = INT32_MIN + 0x9,        /* 0x80000009 */
    RC_Retry = INT32_MIN + 0xA,            /* 0x8000000A */
    RC_OpenFailed = INT32_MIN + 0xC,       /* 0x8000000C */
    RC_RWFailed = INT32_MIN + 0xD,         /* 0x8000000D */
    RC_InitFailed = INT32_MIN + 0xE        /* 0x8000000E */
};

/* Text of a result code; "unknow error code" for any other value. */
const char* ResultCodeName(ResultCode code);

#pragma pack(push, 1)

/* Host image buffer behind a host-allocator block (104 bytes). */
typedef struct zir_ibuf zir_ibuf;
struct zir_ibuf {
    bool (*invalidateCache)(zir_ibuf* buf); /* true on success */
    bool (*flushCache)(zir_ibuf* buf);      /* true on success */
    uint8_t hostData[88];                   /* owned by the host, never read */
};

/* Attribute pair handed to the host allocator's malloc. */
typedef struct {
    int32_t first;
    int32_t second;
} zir_alloc_attr;

/* Host allocator record given at creation (32 bytes). */
typedef struct {
    void* (*malloc)(uint32_t size, const char* tag, zir_alloc_attr attr);
    void (*free)(void* block, const char* tag, int32_t flag);
    zir_ibuf* (*get_ibuf)(void* block);
    void* reserved; /* not read */
} zir_algo_mem_allocator_t;

/* ---- Creation ---------------------------------------------------------------------------------------- */

/* Parameter of CreateAlgo (380 bytes). */
typedef struct VURAVACreateParam {
    uint32_t streamType;                       /* 0: stream kind, handed to the stream */
    const zir_algo_mem_allocator_t* allocator; /* 4: must not be null; its 32 bytes are copied */
    uint8_t reserved12[8];                     /* 12: not read */
    void* callerHandle;                        /* 20: host's own handle; must not be null */
    void* warpPlatformHooks[3];                /* 28: all three non-zero: OpenGL warp (4), else OpenCL (3) */
    uint8_t hostData52[64];                    /* 52: kept, not read */
    void* dynamicCropCallBackFunc;             /* 116: host callback; must not be null; never called */
    void* reservedParamA;                      /* 124: kept and handed on, read by nothing */
    void* reservedParamB;                      /* 132: as reservedParamA */
    uint8_t reserved140[240];                  /* 140: not read */
} VURAVACreateParam;

/* Result of CreateAlgo (64 bytes): size-checked, never written. */
typedef struct VURAVACreateResult {
    uint8_t reserved[64];
} VURAVACreateResult;

/* ---- Start ------------------------------------------------------------------------------------------- */

/* One camera of the stream (288 bytes). */
typedef struct CameraSensorConfig {
    int32_t cameraPosition; /* 0: with cameraIndex forms the camera key (position << 16 | index) */
    int32_t cameraIndex;    /* 4: sensor id; 8 is the telephoto camera */
    int32_t lensType;       /* 8 */
    int32_t sensorWidth;    /* 12: pixels */
    int32_t sensorHeight;   /* 16: pixels */
    float minZoomRate;      /* 20 */
    float baseZoomRate;     /* 24 */
    float maxZoomRate;      /* 28 */
    uint8_t reserved32[256];
} CameraSensorConfig;

/* One OIS module (152 bytes). */
typedef struct OISSensorConfig {
    int32_t driveric;           /* 0: OIS driver IC type */
    int32_t cameraPosition;     /* 4 */
    int32_t cameraIndex;        /* 8 */
    float sampleInterval;       /* 12: s; printed only */
    uint64_t oisIndexMaxPeriod; /* 16 */
    int32_t actuatorType;       /* 24: printed only */
    int32_t sensorMode;         /* 28: written to the OIS configuration dump */
    uint8_t reserved32[120];
} OISSensorConfig;

/* Gyroscope (136 bytes). */
typedef struct GyroSensorConfig {
    int32_t gyroType;     /* 0: gyro sensor number of the PQ lookups */
    float sampleInterval; /* 4: s; printed only */
    float frequency;      /* 8: Hz */
    uint8_t reserved12[124];
} GyroSensorConfig;

/* Accelerometer (140 bytes). */
typedef struct AccSensorConfig {
    int32_t accType;      /* 0 */
    float offsetTime;     /* 4 */
    float sampleInterval; /* 8: s; printed only */
    uint8_t reserved12[128];
} AccSensorConfig;

/* Laser range finder (136 bytes). */
typedef struct LaserSensorConfig {
    int32_t laserType; /* 0 */
    float delayTime;   /* 4 */
    uint8_t reserved8[128];
} LaserSensorConfig;

/* Sensor-configuration arrays of the start record (24 bytes each). The element size must equal the record's
 * size; lengths are checked for zero as 64-bit values and counted by their low 32 bits, signed. */
typedef struct {
    const CameraSensorConfig* camSensorConfig; /* must not be null */
    uint64_t camSensorConfigStructSize;        /* must be 288 */
    uint64_t camSensorConfigArrayLen;          /* must not be 0 */
} CameraSensorConfigArray;

typedef struct {
    const OISSensorConfig* oisSensorConfig; /* must not be null */
    uint64_t oisSensorConfigStructSize;     /* must be 152 */
    uint64_t oisSensorConfigArrayLen;       /* must not be 0 */
} OISSensorConfigArray;

typedef struct {
    const GyroSensorConfig* gyroSensorConfig; /* must not be null */
    uint64_t gyrosSensorConfigStructSize;     /* must be 136 */
    uint64_t gyroSensorConfigArrayLen;        /* must not be 0 */
} GyroSensorConfigArray;

typedef struct {
    const AccSensorConfig* accSensorConfig; /* may be null */
    uint64_t accSensorConfigStructSize;     /* must be 140 */
    uint64_t accSensorConfigArrayLen;       /* must not be 0 */
} AccSensorConfigArray;

typedef struct {
    const LaserSensorConfig* laserSensorConfig; /* must not be null */
    uint64_t laserSensorConfigStructSize;       /* must be 136 */
    uint64_t laserSensorConfigArrayLen;         /* must not be 0 */
} LaserSensorConfigArray;

/* EIS part of the start record (142 bytes). */
typedef struct {
    uint64_t imageDelayCount;          /* printed only */
    uint8_t isWarpInSubThread;         /* its byte value is added to the result delay */
    int32_t eisSmoothKind;             /* printed only */
    uint8_t isDistortionCorrectEnable; /* printed only */
    uint8_t hostData[128];             /* kept, not read */
} EISAlgoConfig;

/* TNR part of the start record (133 bytes). */
typedef struct {
    uint8_t isFeatureMatchEnable; /* printed only */
    int32_t filterWay;            /* printed only */
    uint8_t hostData[128];        /* kept, not read */
} TNRAlgoConfig;

/* Source and destination sizes, pixels (16 bytes). */
typedef struct {
    int32_t srcWidth;
    int32_t srcHeight;
    int32_t dstWidth;
    int32_t dstHeight;
} ImageInOutSize;

/* Parameter of StartAlgo (804 bytes). */
typedef struct VURAVAStartParam {
    int32_t algoType;                            /* 0: 2 or 3 add one result delay; 4 selects warp platform 0 */
    EISAlgoConfig eisAlgoConfig;                 /* 4 */
    TNRAlgoConfig tnrAlgoConfig;                 /* 146 */
    const char* eisAlgo;                         /* 279: path of the algorithm configuration file */
    const char* eisPQParameter;                  /* 287: path of the PQ parameter file */
    const char* reservedPath;                    /* 295: not read */
    const char* mainCameraTNR;                   /* 303: must not be null; printed only */
    const char* wideCameraTNR;                   /* 311: as mainCameraTNR */
    const char* teleCameraTNR;                   /* 319: as mainCameraTNR */
    const char* superTeleCameraTNR;              /* 327: as mainCameraTNR */
    uint8_t hostData335[64];                     /* 335: kept, not read */
    int32_t curCamPos;                           /* 399: camera position of the first camera */
    int32_t curCamIndex;                         /* 403: camera index of the first camera */
    int32_t imageColorSpace;                     /* 407: frame format; 4 is UYVY */
    ImageInOutSize imageInOutSize;               /* 411 */
    CameraSensorConfigArray cameraSensorConfigs; /* 427 */
    OISSensorConfigArray oisSensorConfigs;       /* 451 */
    GyroSensorConfigArray gyroSensorConfigs;     /* 475 */
    AccSensorConfigArray accSensorConfigs;       /* 499 */
    LaserSensorConfigArray laserSensorConfigs;   /* 523 */
    uint8_t reserved547;                         /* 547: not read */
    int32_t cameraScene;                         /* 548: scene code */
    int32_t resolutionType;                      /* 552: resolution code */
    uint8_t reserved556[248];                    /* 556: not read */
} VURAVAStartParam;

/* Result of StartAlgo (68 bytes). */
typedef struct VURAVAStartResult {
    int32_t result; /* 0: RC_OK after a successful start; otherwise untouched */
    uint8_t reserved4[64];
} VURAVAStartResult;

/* ---- Per frame: host records behind the parameter's pointers --------------------------------------- */

/* One gyroscope sample (96 bytes). */
typedef struct GyroData {
    int64_t timeStamp; /* 0: ns */
    double x;          /* 8: rad/s */
    double y;          /* 16: rad/s */
    double z;          /* 24: rad/s */
    uint8_t reserved32[64];
} GyroData;

/* One OIS sample (96 bytes). */
typedef struct OISData {
    int64_t timeStamp; /* 0: ns */
    int32_t rawX;      /* 8: printed only */
    int32_t rawY;      /* 12: printed only */
    double x;          /* 16: lens shift x, the OIS driver's units (pixels once scaled by the translation gain) */
    double y;          /* 24: lens shift y, as x */
    double z;          /* 32: ORC rotation, the OIS driver's units */
    uint8_t reserved40[56];
} OISData;

/* One half of the host's OIS record (4,840 bytes): its samples and the IC times kept with them. */
#define QX_OIS_HALF_SAMPLES 300
typedef struct QxOisInfoHalf {
    int32_t oisFlag;               /* 0 */
    int32_t dataNum;               /* 4: samples held in x and y */
    uint64_t startTime;            /* 8 */
    int32_t oisIcTime;             /* 16 */
    int32_t vsyncIcTime2;          /* 20: second-latest vsync IC time */
    int32_t vsyncIcTime1;          /* 24: latest vsync IC time */
    int32_t bufferIndex;           /* 28 */
    int32_t physicalSyncFlag;      /* 32 */
    int32_t reserved36;            /* 36 */
    double x[QX_OIS_HALF_SAMPLES]; /* 40 */
    double y[QX_OIS_HALF_SAMPLES]; /* 2440 */
} QxOisInfoHalf;

/* The host's OIS record in its two halves (9,716 bytes); only the dump writer reads it. */
typedef struct QxOisInfoPack {
    QxOisInfoHalf first;      /* 0 */
    uint8_t reserved4840[24]; /* 4840 */
    QxOisInfoHalf second;     /* 4864 */
    int32_t loseDataFlag;     /* 9704: 2 when the first half was lost and the second holds the data */
    int64_t mainTimeStamp;    /* 9708 */
} QxOisInfoPack;

/* One accelerometer sample (96 bytes). */
typedef struct AccData {
    int64_t timeStamp; /* 0: ns */
    double x;          /* 8 */
    double y;          /* 16 */
    double z;          /* 24 */
    uint8_t reserved32[64];
} AccData;

/* One orientation or magnetic sample (32 bytes). */
typedef struct OrienData {
    int64_t timeStamp; /* 0: ns */
    double x;          /* 8 */
    double y;          /* 16 */
    double z;          /* 24 */
} OrienData;
typedef OrienData MagneticData;

/* One rotation-vector sample (24 bytes). */
typedef struct RotationVectorData {
    int64_t timeStamp; /* 0: ns */
    float values[4];   /* 8 */
} RotationVectorData;

/* One detected face (976 bytes). */
typedef struct QXCtFaceInfo {
    uint8_t hostData[960]; /* not read */
    int32_t upDown;        /* 960: printed only */
    int32_t leftRight;     /* 964: printed only */
    int32_t roll;          /* 968: printed only */
    int32_t pointNum;      /* 972: printed only */
} QXCtFaceInfo;

/* Sample packs (gyro and accelerometer 25 bytes, OIS 45 bytes). */
typedef struct GyroDataPack {
    uint8_t isValid;          /* 0 */
    const GyroData* gyroData; /* 1 */
    uint64_t structSize;      /* 9: must be 96 when valid */
    uint64_t dataArrayLen;    /* 17: sample count (low 32 bits, signed) */
} GyroDataPack;

typedef struct OISDataPack {
    uint8_t isValid;        /* 0 */
    const OISData* oisData; /* 1 */
    uint64_t structSize;    /* 9: must be 96 when valid */
    uint64_t dataArrayLen;  /* 17 */
    int32_t cameraPosition; /* 25: printed only */
    int32_t cameraIndex;    /* 29: printed only */
    int32_t dummyNum;       /* 33: printed only */
    int64_t waitingTime;    /* 37: printed only */
} OISDataPack;

typedef struct AccDataPack {
    uint8_t isValid;        /* 0 */
    const AccData* accData; /* 1 */
    uint64_t structSize;    /* 9: must be 96 when valid */
    uint64_t dataArrayLen;  /* 17 */
} AccDataPack;

/* Laser distance (29 bytes). */
typedef struct LaserDataPack {
    uint8_t isValid;              /* 0 */
    uint8_t reserved1[24];        /* 1: not read */
    int32_t laserRangeMillimeter; /* 25: mm */
} LaserDataPack;

/* Faces of the frame (14 bytes). */
typedef struct FaceInfoPack {
    uint8_t isValid;   /* 0 */
    uint8_t reserved1; /* 1 */
    struct {
        const QXCtFaceInfo* faces; /* 2: must not be null when valid with a count of at least 1 */
        int32_t nFaceCount;        /* 10 */
    } faceInfo;
} FaceInfoPack;

/* Orientation, magnetic and rotation-vector packs (28 bytes each; the struct size is not checked). */
typedef struct OrienDataPack {
    uint8_t isValid;            /* 0 */
    uint8_t reserved1[3];       /* 1 */
    const OrienData* orienData; /* 4 */
    uint64_t structSize;        /* 12: not checked */
    uint64_t dataArrayLen;      /* 20 */
} OrienDataPack;

typedef struct MagneticDataPack {
    uint8_t isValid;
    uint8_t reserved1[3];
    const MagneticData* magneticData;
    uint64_t structSize;
    uint64_t dataArrayLen;
} MagneticDataPack;

typedef struct RotationVectorDataPack {
    uint8_t isValid;
    uint8_t reserved1[3];
    const RotationVectorData* rotationVectorData;
    uint64_t structSize;
    uint64_t dataArrayLen;
} RotationVectorDataPack;

/* Host's source-image descriptor: only the buffer and its size are read here; the fields before them are
 * read by the source-frame dump. */
typedef struct BufferInfo {
    uint8_t hostData[16];
    zir_ibuf* ibuf;    /* 16: may be null */
    uint64_t ibufSize; /* 24: 104 expected */
} BufferInfo;

/* New sensor zoom rates flagged by the host (13 bytes). */
typedef struct SensorCfgInfo {
    const CameraSensorConfig* cameraSensorConfig; /* 0: entries */
    int32_t sensorCfgNum;                         /* 8: entry count; below 1 means none */
    uint8_t isSensorCfgUpdated;                   /* 12 */
} SensorCfgInfo;

/* One host feature match (20 bytes). */
typedef struct ImgMatchPoint {
    float curX; /* 0: current frame, match-image pixels */
    float curY; /* 4 */
    float refX; /* 8: previous frame */
    float refY; /* 12 */
    uint8_t reserved16[2];
    uint8_t state; /* 18: 0 drops the match */
    uint8_t reserved19;
} ImgMatchPoint;

/* Match image description and matches (42 bytes). */
typedef struct ImgMatchInfo {
    int32_t orbCropX;             /* 0: part of the ISP crop the match image covers */
    int32_t orbCropY;             /* 4 */
    int32_t orbCropWidth;         /* 8 */
    int32_t orbCropHeight;        /* 12 */
    int32_t orbWidth;             /* 16: match image size */
    int32_t orbHeight;            /* 20 */
    int32_t matchNum;             /* 24: number of matches */
    const ImgMatchPoint* matches; /* 28 */
    int32_t methodFlag;           /* 36 */
    uint8_t reserved40[2];
} ImgMatchInfo;

/* The host's feature matches of a frame (43 bytes). The engine writes matchNum 0 when isValid is 0. */
typedef struct ImgMatchDataPack {
    uint8_t isValid;        /* 0 */
    ImgMatchInfo matchInfo; /* 1 */
} ImgMatchDataPack;

/* ---- Per frame: parameter ------------------------------------------------------------------------- */

typedef struct {
    float startX;
    float startY;
    float width;
    float height;
} DynamicCrop;

/* Frame description (253 bytes). */
typedef struct WarpInfoParam {
    int32_t index;                     /* 0: frame index */
    int64_t timeStamp;                 /* 4: ns */
    int32_t cameraPosition;            /* 12 */
    int32_t cameraIndex;               /* 16 */
    int32_t camSensorMode;             /* 20 */
    uint8_t isDynamicFps;              /* 24 */
    int32_t frameRate;                 /* 25: frames per second */
    float exposureTime;                /* 29: us; truncated to an integer when handed on, ms in the stream */
    float rollingShutterTime;          /* 33: ms, readout of the full sensor */
    float zoomRate;                    /* 37 */
    float baseCropRatio;               /* 41 */
    int32_t afStartCode;               /* 45 */
    int32_t afEndCode;                 /* 49 */
    int32_t afStartTime;               /* 53 */
    int32_t afCostTime;                /* 57 */
    int32_t inputOutMode;              /* 61: scaling mode */
    uint8_t isDistortionCorrectNeeded; /* 65: printed only */
    uint8_t isZoomCorrectNeeded;       /* 66 */
    uint8_t isDynamicCropNeeded;       /* 67: printed only */
    int32_t srcWidth;                  /* 68: pixels */
    int32_t srcHeight;                 /* 72 */
    int32_t dstWidth;                  /* 76 */
    int32_t dstHeight;                 /* 80 */
    uint8_t isISPDynamicCroped;        /* 84 */
    DynamicCrop dynamicCrop;           /* 85: printed only */
    uint8_t reserved101[32];           /* 101: not read */
    int32_t isoValue;                  /* 133 */
    int32_t reservedWord137;           /* 137: carried into the frame description, read by nothing */
    int32_t ispInW;                    /* 141: ISP input size, pixels */
    int32_t ispInH;                    /* 145 */
    int32_t ispCropRegion[4];          /* 149: x, y, width, height */
    int32_t screenWorkMode;            /* 165 */
    int32_t reservedWord169;           /* 169: carried, read by nothing */
    int32_t tripodTouchMode;           /* 173 */
    int32_t deviceRotation;            /* 177 */
    int32_t isSuperMarco;              /* 181: super-macro frame */
    int32_t dstX;                      /* 185 */
    int32_t dstY;                      /* 189 */
    uint8_t reserved193[4];            /* 193 */
    float postZoomRate;                /* 197 */
    uint8_t reserved201[4];            /* 201 */
    int32_t isMoonMode;                /* 205 */
    uint8_t reserved209[24];           /* 209 */
    float pureAngleZ;                  /* 233 */
    uint8_t reserved237[16];           /* 237 */
} WarpInfoParam;

/* Parameter of CalculateWarpInfo (1176 bytes). */
typedef struct CalculateWarpInfoParam {
    WarpInfoParam warpInfoParam;                   /* 0 */
    GyroDataPack gyroDataPack;                     /* 253 */
    uint8_t reserved278[64];                       /* 278 */
    OISDataPack oisDataPack;                       /* 342 */
    uint8_t reserved387[64];                       /* 387 */
    AccDataPack accDataPack;                       /* 451 */
    uint8_t reserved476[64];                       /* 476 */
    LaserDataPack laserDataPack;                   /* 540 */
    uint8_t reserved569[64];                       /* 569 */
    FaceInfoPack faceInfoPack;                     /* 633 */
    uint8_t reserved647[329];                      /* 647 */
    OrienDataPack orienDataPack;                   /* 976 */
    MagneticDataPack magneticDataPack;             /* 1004 */
    RotationVectorDataPack rotationVectorDataPack; /* 1032 */
    BufferInfo* srcBufferInfo;                     /* 1060: may be null */
    const SensorCfgInfo* sensorCfgInfo;            /* 1068: may be null */
    uint8_t reserved1076[8];                       /* 1076: not read */
    ImgMatchDataPack* imgMatchDataPack;            /* 1084: may be null */
    uint8_t reserved1092[84];                      /* 1092 */
} CalculateWarpInfoParam;

/* ---- Per frame: result ---------------------------------------------------------------------------- */

/* Grid record handed to the host whole (8464 bytes); at most 32 x 32 points used, row by row. */
typedef struct {
    int32_t cgrid_offset_h; /* grid origin to output window, pixels */
    int32_t cgrid_offset_v;
    int32_t cgrid_size_exp_h; /* cell width 2^exp */
    int32_t cgrid_size_exp_v;
    int32_t cgrid_sector_h; /* cells per row */
    int32_t cgrid_sector_v; /* cells per column */
    int32_t gridMark;       /* 5 once the final grid step has run */
} kel_grid_info;

typedef struct {
    int32_t inputwidth;
    int32_t inputheight;
    int32_t outputwidth;
    int32_t outputheight;
} kel_image_info;

typedef struct {
    float x; /* displacement, pixels */
    float y;
} kel_grid_point;

#define KEL_WARP_GRID_CAPACITY 1050

typedef struct kel_warp_info {
    int32_t reserved0;                           /* 0 */
    kel_grid_info grid_info_float;               /* 4 */
    kel_grid_point grid[KEL_WARP_GRID_CAPACITY]; /* 32 */
    kel_image_info image_info;                   /* 8432 */
    int32_t outOffsetX;                          /* 8448: left edge of the output window in the source */
    int32_t outOffsetY;                          /* 8452: top edge */
    uint8_t reserved8456[8];                     /* 8456 */
} kel_warp_info;

/* Debug values of a frame (158 bytes). */
typedef struct WarpInfoDebugInfo {
    int32_t algoVersion;    /* 0 */
    float algoValues[6];    /* 4: OIS centre x, y; rotation z; previous rotation x, y, z */
    uint8_t isTripodGyro;   /* 28 */
    uint8_t isTripodOis;    /* 29 */
    float ispWarpOffset[2]; /* 30: x, y */
    float corners[8];       /* 38: x0, y0, x1, y1, x2, y2, x3, y3 */
    float rsTime;           /* 70: rolling-shutter time, ms */
    float cropRatioW;       /* 74 */
    int32_t debugFlag;      /* 78 */
    uint8_t blockFlags[64]; /* 82 */
    int32_t gridWords[3];   /* 146 */
} WarpInfoDebugInfo;

/* Host-owned homography buffer (121 bytes), filled when a queued result is handed over.
 * Lifetime: the buffer named in a frame's CalculateWarpInfoResult is written when that frame's queued result is
 * handed back, d calls later, d being the result delay (0, or 1 or 2 with the warp in a sub-thread and the TNR
 * algorithm types). It must stay valid until that call has returned, or until StopAlgo (or a new StartAlgo) on the
 * handle, whichever comes first; after that the engine never writes it. */
typedef struct HMatrixBetweenFrameBuffer {
    uint8_t isValid;        /* 0 */
    float value;            /* 1 */
    uint8_t extra[16];      /* 5 */
    float matrix[9];        /* 21: 3 x 3, row by row */
    uint8_t reserved57[64]; /* 57: not written */
} HMatrixBetweenFrameBuffer;

/* Result of CalculateWarpInfo (9279 bytes). */
typedef struct CalculateWarpInfoResult {
    int32_t index;                            /* 0: frame index */
    int64_t warpTime;                         /* 4: ns, the frame whose grid this is */
    uint8_t isCloseOISNeeded;                 /* 12: never written */
    int32_t gridCalculateResult;              /* 13: 0 grid valid, 1 still delaying */
    kel_warp_info warpInfo;                   /* 17 */
    int32_t warpCornersResult;                /* 8481: 0 on success */
    double corners[4][2];                     /* 8485: output-window corners, x then y, pixels */
    int32_t roiCalculateResult;               /* 8549: always 0 */
    int32_t outCropRegion[4];                 /* 8553: output crop region */
    int32_t tnrWarpInfoResult;                /* 8569: always 0 */
    HMatrixBetweenFrameBuffer* hMatrixBuffer; /* 8573: host's; may be null; see its lifetime above */
    uint64_t hMatrixBufferSize;               /* 8581: must be 121 to be filled */
    uint64_t hMatrixArrayLen;                 /* 8589: must be 1 to be filled */
    int32_t debugInfoResult;                  /* 8597: always 0 */
    WarpInfoDebugInfo debugInfo;              /* 8601 */
    uint8_t reserved8759[280];                /* 8759: never written */
    void* tripodEisOutInfo;                   /* 9039: host's tripod and display output record */
    uint8_t reserved9047[232];                /* 9047: never written */
} CalculateWarpInfoResult;

/* ---- Image processing: size-checked only ---------------------------------------------------------- */

typedef struct ProcessImageParam {
    uint8_t reserved[831];
} ProcessImageParam;

typedef struct ProcessImageResult {
    uint8_t reserved[699];
} ProcessImageResult;

/* ---- ORB front end: the interface frame, the creator's record and the host matcher's blocks --------- */

struct OrbResult; /* matched pairs of one frame, engine-owned */

/* Source image of one frame for the ORB front end (192 bytes). The buffer holds height rows; a row is stride
 * bytes for NV21 (the luma plane first) and 2 x stride bytes for UYVY, so stride counts pixels in both formats
 * and must be at least width: every read stays inside height x stride (NV21) or height x 2 x stride (UYVY). */
typedef struct OpenClFrameInfoTag {
    void* buffer;                       /* 0: the image, host-owned; must stay valid until the frame's job ends */
    int64_t width;                      /* 8: pixels, 513 .. 10239 */
    int64_t height;                     /* 16: pixels, 513 .. 10239 */
    int64_t stride;                     /* 24: pixels per row, at least width */
    int32_t frameFormat;                /* 32: 0 NV21, 4 UYVY; any other value copies no luma */
    uint8_t reserved36[4];              /* 36 */
    int64_t timeStamp;                  /* 40: ns */
    struct OrbResult* orbResultPointer; /* 48: written by the engine: the frame's finished result slot */
    uint8_t reserved56[136];            /* 56 */
} OpenClFrameInfoTag;

/* Request handed to the host matcher (1,132 bytes). */
typedef struct OrbMatchRequest {
    uint32_t width;           /* 0: luma image width, a multiple of 128 */
    uint32_t height;          /* 4: luma image height */
    zir_ibuf* image;          /* 8: image record of the luma buffer (width x height bytes, stride = width) */
    uint8_t reserved16[1116]; /* 16: bytes 16-27, 92-99 and 108-115 cleared before every job, the rest 0 */
} OrbMatchRequest;

/* Reply filled by the host matcher (1,228 bytes; cleared before every call). */
typedef struct OrbMatchReply {
    uint8_t reserved0[192];    /* 0: not read */
    float* matches;            /* 192: 4 floats per match (previous x, y, current x, y), 1/64 luma pixel */
    int32_t matchNum;          /* 200: matches; at least 1 for a usable answer */
    uint8_t reserved204[1024]; /* 204: not read */
} OrbMatchReply;

/* The host matcher: called on the stream's worker 0 with the creator's callbackHandle; its result is not used. */
typedef int (*OrbMatchFunc)(void* callbackHandle, OrbMatchRequest* request, uint32_t requestSize, OrbMatchReply* reply,
                            uint32_t replySize);

/* Worker-pool record of the ORB front end's creator: the pool the jobs run on is its second 8-byte word. */
typedef struct OrbThreadRecord {
    int64_t threadNum; /* 0: not read */
    void* pool;        /* 8: the stream's worker pool */
} OrbThreadRecord;

/* Creation record of the ORB front end (72 bytes). */
typedef struct OrbInitParam {
    uint32_t maxMatchedNum;                    /* 0: kept, logged only */
    uint32_t orbImageMaxWidth;                 /* 4: widest luma image, at least 128 */
    uint32_t orbImageMaxHeight;                /* 8: tallest luma image, at least 128 */
    uint8_t reserved12[4];                     /* 12 */
    const OrbThreadRecord* thread;             /* 16: must outlive the handle */
    void* callbackHandle;                      /* 24: first argument of every matcher call */
    OrbMatchFunc orbprc;                       /* 32: the matcher */
    const zir_algo_mem_allocator_t* allocator; /* 40: the luma buffer's allocator; must outlive the handle */
    uint8_t reserved48[16];                    /* 48: not read */
    uint8_t isRansacOn;                        /* 64: kept, logged only */
    uint8_t reserved65[7];                     /* 65: not read */
} OrbInitParam;

/* ---- Subject tracking: the camera application's records (tracking is never enabled through the entries) - */

/* A point on the display: 0..1000 scale for the host's process record, source pixels for the moon-scene input;
 * (0, 0) is a touch exit. */
typedef struct TouchPoint {
    int32_t x;
    int32_t y;
} TouchPoint;

/* Crop rectangle handed on to the tracking library. */
typedef struct TrackingCropRect {
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
} TrackingCropRect;

/* The host's per-frame tracking input (60 bytes). */
typedef struct ObjectDetectionInputParam {
    int32_t rotation;                  /* 0: degrees, 0, 90, 180 or 270 */
    int32_t lastTime;                  /* 4: handed to the library */
    int32_t pushPullMode;              /* 8: 0 keeps tracking off */
    uint8_t isPTZConnected;            /* 12: handed to the library */
    uint8_t reserved13[3];             /* 13 */
    TrackingCropRect inputCropPara[2]; /* 16: handed to the library */
    TouchPoint touchPoint;             /* 48 */
    uint8_t isTouch;                   /* 56: non-zero while the user touches the display */
    uint8_t reserved57[3];             /* 57 */
} ObjectDetectionInputParam;

/* What the return entries write for the display (56 bytes). */
typedef struct ObjectDetectionOutputParam {
    uint8_t reserved0[12]; /* 0: never written */
    uint32_t cropX;        /* 12: crop window of the delivered frame */
    uint32_t cropY;        /* 16 */
    int32_t cropWidth;     /* 20 */
    int32_t cropHeight;    /* 24 */
    int32_t valid;         /* 28: 1 once a box was returned */
    int32_t boxX;          /* 32: subject box */
    int32_t boxY;          /* 36 */
    int32_t boxWidth;      /* 40 */
    int32_t boxHeight;     /* 44 */
    int32_t id;            /* 48 */
    uint8_t returnType;    /* 52: 1 tracked, 2 candidate, 3 none while not tracking, 4 none while tracking */
    uint8_t reserved53[3]; /* 53 */
} ObjectDetectionOutputParam;

/* The host's process record (24 bytes). */
typedef struct ObjectDetectionProcessPara {
    ObjectDetectionInputParam* inputParam;   /* 0 */
    ObjectDetectionOutputParam* outputParam; /* 8 */
    void* libraryOutput;                     /* 16: handed to the tracking library unchanged */
} ObjectDetectionProcessPara;

/* Envelope of the host's process record (16 bytes). */
typedef struct ObjectDetectionInfoTag {
    ObjectDetectionProcessPara* objectDetectionProcessPara; /* 0 */
    uint8_t reserved8;                                      /* 8: not read */
    uint8_t size;                                           /* 9: must be 16 */
    uint8_t reserved10[6];                                  /* 10: not read */
} ObjectDetectionInfoTag;

/* Moon-scene input (8 bytes). */
typedef struct TrackingInputPara {
    ObjectDetectionInputParam* inputParam; /* 0 */
} TrackingInputPara;

/* Moon-scene output (28 bytes). */
typedef struct BodyInfoPara {
    int32_t valid;         /* 0 */
    int32_t boxX;          /* 4 */
    int32_t boxY;          /* 8 */
    int32_t boxWidth;      /* 12 */
    int32_t boxHeight;     /* 16 */
    int32_t id;            /* 20 */
    uint8_t returnType;    /* 24 */
    uint8_t reserved25[3]; /* 25 */
} BodyInfoPara;

#pragma pack(pop)

/* ---- Entries ------------------------------------------------------------------------------------------ */

typedef struct VURAVAHandle VURAVAHandle;

/* Creates an instance; stores it through handle. The result record is size-checked and never written. */
ResultCode CreateAlgo(VURAVAHandle** handle, const VURAVACreateParam* param, uint64_t paramSize,
                      VURAVACreateResult* result, uint64_t resultSize);
/* Reads both configuration files and starts the instance's stream. */
ResultCode StartAlgo(VURAVAHandle* handle, const VURAVAStartParam* param, uint64_t paramSize, VURAVAStartResult* result,
                     uint64_t resultSize);
/* Per-frame entry. */
ResultCode CalculateWarpInfo(VURAVAHandle* handle, const CalculateWarpInfoParam* param, uint64_t paramSize,
                             CalculateWarpInfoResult* result, uint64_t resultSize);
/* Checks its records and does nothing else. */
ResultCode ProcessImage(VURAVAHandle* handle, const ProcessImageParam* param, uint64_t paramSize,
                        ProcessImageResult* result, uint64_t resultSize);
/* Stops and releases the running stream, if any. */
ResultCode StopAlgo(VURAVAHandle* handle);
/* Releases the instance (and a stream still running). */
ResultCode DestroyAlgo(VURAVAHandle* handle);

#ifdef __cplusplus
}
#endif

/* ---- Layout checks ------------------------------------------------------------------------------------ */

RUVOV3_STATIC_ASSERT(sizeof(void*) == 8, "records carry 8-byte pointers");
RUVOV3_STATIC_ASSERT(sizeof(zir_ibuf) == 104, "zir_ibuf is 104 bytes");
RUVOV3_STATIC_ASSERT(sizeof(zir_algo_mem_allocator_t) == 32, "zir_algo_mem_allocator_t is 32 bytes");

RUVOV3_STATIC_ASSERT(sizeof(VURAVACreateParam) == 380, "VURAVACreateParam is 380 bytes");
RUVOV3_STATIC_ASSERT(offsetof(VURAVACreateParam, allocator) == 4, "allocator at 4");
RUVOV3_STATIC_ASSERT(offsetof(VURAVACreateParam, callerHandle) == 20, "callerHandle at 20");
RUVOV3_STATIC_ASSERT(offsetof(VURAVACreateParam, warpPlatformHooks) == 28, "warpPlatformHooks at 28");
RUVOV3_STATIC_ASSERT(offsetof(VURAVACreateParam, dynamicCropCallBackFunc) == 116, "dynamicCropCallBackFunc at 116");
RUVOV3_STATIC_ASSERT(offsetof(VURAVACreateParam, reservedParamA) == 124, "reservedParamA at 124");
RUVOV3_STATIC_ASSERT(offsetof(VURAVACreateParam, reservedParamB) == 132, "reservedParamB at 132");
RUVOV3_STATIC_ASSERT(sizeof(VURAVACreateResult) == 64, "VURAVACreateResult is 64 bytes");

RUVOV3_STATIC_ASSERT(sizeof(CameraSensorConfig) == 288, "CameraSensorConfig is 288 bytes");
RUVOV3_STATIC_ASSERT(offsetof(CameraSensorConfig, baseZoomRate) == 24, "baseZoomRate at 24");
RUVOV3_STATIC_ASSERT(sizeof(OISSensorConfig) == 152, "OISSensorConfig is 152 bytes");
RUVOV3_STATIC_ASSERT(offsetof(OISSensorConfig, oisIndexMaxPeriod) == 16, "oisIndexMaxPeriod at 16");
RUVOV3_STATIC_ASSERT(offsetof(OISSensorConfig, sensorMode) == 28, "sensorMode at 28");
RUVOV3_STATIC_ASSERT(sizeof(GyroSensorConfig) == 136, "GyroSensorConfig is 136 bytes");
RUVOV3_STATIC_ASSERT(sizeof(AccSensorConfig) == 140, "AccSensorConfig is 140 bytes");
RUVOV3_STATIC_ASSERT(sizeof(LaserSensorConfig) == 136, "LaserSensorConfig is 136 bytes");
RUVOV3_STATIC_ASSERT(sizeof(CameraSensorConfigArray) == 24, "sensor-configuration arrays are 24 bytes");
RUVOV3_STATIC_ASSERT(sizeof(OISSensorConfigArray) == 24, "sensor-configuration arrays are 24 bytes");
RUVOV3_STATIC_ASSERT(sizeof(GyroSensorConfigArray) == 24, "sensor-configuration arrays are 24 bytes");
RUVOV3_STATIC_ASSERT(sizeof(AccSensorConfigArray) == 24, "sensor-configuration arrays are 24 bytes");
RUVOV3_STATIC_ASSERT(sizeof(LaserSensorConfigArray) == 24, "sensor-configuration arrays are 24 bytes");

RUVOV3_STATIC_ASSERT(sizeof(EISAlgoConfig) == 142, "EISAlgoConfig is 142 bytes");
RUVOV3_STATIC_ASSERT(sizeof(TNRAlgoConfig) == 133, "TNRAlgoConfig is 133 bytes");
RUVOV3_STATIC_ASSERT(sizeof(VURAVAStartParam) == 804, "VURAVAStartParam is 804 bytes");
RUVOV3_STATIC_ASSERT(offsetof(VURAVAStartParam, eisAlgoConfig.isWarpInSubThread) == 12, "isWarpInSubThread at 12");
RUVOV3_STATIC_ASSERT(offsetof(VURAVAStartParam, eisAlgoConfig.eisSmoothKind) == 13, "eisSmoothKind at 13");
RUVOV3_STATIC_ASSERT(offsetof(VURAVAStartParam, eisAlgoConfig.isDistortionCorrectEnable) == 17,
                     "isDistortionCorrectEnable at 17");
RUVOV3_STATIC_ASSERT(offsetof(VURAVAStartParam, tnrAlgoConfig) == 146, "TNRAlgoConfig at 146");
RUVOV3_STATIC_ASSERT(offsetof(VURAVAStartParam, tnrAlgoConfig.filterWay) == 147, "filterWay at 147");
RUVOV3_STATIC_ASSERT(offsetof(VURAVAStartParam, eisAlgo) == 279, "eisAlgo at 279");
RUVOV3_STATIC_ASSERT(offsetof(VURAVAStartParam, eisPQParameter) == 287, "eisPQParameter at 287");
RUVOV3_STATIC_ASSERT(offsetof(VURAVAStartParam, mainCameraTNR) == 303, "mainCameraTNR at 303");
RUVOV3_STATIC_ASSERT(offsetof(VURAVAStartParam, superTeleCameraTNR) == 327, "superTeleCameraTNR at 327");
RUVOV3_STATIC_ASSERT(offsetof(VURAVAStartParam, curCamPos) == 399, "curCamPos at 399");
RUVOV3_STATIC_ASSERT(offsetof(VURAVAStartParam, curCamIndex) == 403, "curCamIndex at 403");
RUVOV3_STATIC_ASSERT(offsetof(VURAVAStartParam, imageColorSpace) == 407, "imageColorSpace at 407");
RUVOV3_STATIC_ASSERT(offsetof(VURAVAStartParam, imageInOutSize) == 411, "ImageInOutSize at 411");
RUVOV3_STATIC_ASSERT(offsetof(VURAVAStartParam, cameraSensorConfigs) == 427, "camera array at 427");
RUVOV3_STATIC_ASSERT(offsetof(VURAVAStartParam, oisSensorConfigs) == 451, "OIS array at 451");
RUVOV3_STATIC_ASSERT(offsetof(VURAVAStartParam, gyroSensorConfigs) == 475, "gyro array at 475");
RUVOV3_STATIC_ASSERT(offsetof(VURAVAStartParam, accSensorConfigs) == 499, "accelerometer array at 499");
RUVOV3_STATIC_ASSERT(offsetof(VURAVAStartParam, laserSensorConfigs) == 523, "laser array at 523");
RUVOV3_STATIC_ASSERT(offsetof(VURAVAStartParam, cameraScene) == 548, "cameraScene at 548");
RUVOV3_STATIC_ASSERT(offsetof(VURAVAStartParam, resolutionType) == 552, "resolutionType at 552");
RUVOV3_STATIC_ASSERT(sizeof(VURAVAStartResult) == 68, "VURAVAStartResult is 68 bytes");

RUVOV3_STATIC_ASSERT(sizeof(GyroData) == 96, "GyroData is 96 bytes");
RUVOV3_STATIC_ASSERT(sizeof(OISData) == 96, "OISData is 96 bytes");
RUVOV3_STATIC_ASSERT(sizeof(QxOisInfoHalf) == 4840, "QxOisInfoHalf is 4840 bytes");
RUVOV3_STATIC_ASSERT(offsetof(QxOisInfoHalf, x) == 40, "half samples x at 40");
RUVOV3_STATIC_ASSERT(offsetof(QxOisInfoHalf, y) == 2440, "half samples y at 2440");
RUVOV3_STATIC_ASSERT(sizeof(QxOisInfoPack) == 9716, "QxOisInfoPack is 9716 bytes");
RUVOV3_STATIC_ASSERT(offsetof(QxOisInfoPack, second) == 4864, "second half at 4864");
RUVOV3_STATIC_ASSERT(offsetof(QxOisInfoPack, loseDataFlag) == 9704, "lose-data flag at 9704");
RUVOV3_STATIC_ASSERT(offsetof(QxOisInfoPack, mainTimeStamp) == 9708, "main timestamp at 9708");
RUVOV3_STATIC_ASSERT(offsetof(OISData, x) == 16, "OIS x at 16");
RUVOV3_STATIC_ASSERT(sizeof(AccData) == 96, "AccData is 96 bytes");
RUVOV3_STATIC_ASSERT(sizeof(OrienData) == 32, "OrienData is 32 bytes");
RUVOV3_STATIC_ASSERT(sizeof(RotationVectorData) == 24, "RotationVectorData is 24 bytes");
RUVOV3_STATIC_ASSERT(sizeof(QXCtFaceInfo) == 976, "QXCtFaceInfo is 976 bytes");
RUVOV3_STATIC_ASSERT(offsetof(QXCtFaceInfo, upDown) == 960, "upDown at 960");
RUVOV3_STATIC_ASSERT(sizeof(GyroDataPack) == 25, "GyroDataPack is 25 bytes");
RUVOV3_STATIC_ASSERT(sizeof(OISDataPack) == 45, "OISDataPack is 45 bytes");
RUVOV3_STATIC_ASSERT(sizeof(AccDataPack) == 25, "AccDataPack is 25 bytes");
RUVOV3_STATIC_ASSERT(sizeof(LaserDataPack) == 29, "LaserDataPack is 29 bytes");
RUVOV3_STATIC_ASSERT(sizeof(FaceInfoPack) == 14, "FaceInfoPack is 14 bytes");
RUVOV3_STATIC_ASSERT(sizeof(OrienDataPack) == 28, "OrienDataPack is 28 bytes");
RUVOV3_STATIC_ASSERT(sizeof(MagneticDataPack) == 28, "MagneticDataPack is 28 bytes");
RUVOV3_STATIC_ASSERT(sizeof(RotationVectorDataPack) == 28, "RotationVectorDataPack is 28 bytes");
RUVOV3_STATIC_ASSERT(offsetof(BufferInfo, ibuf) == 16, "ibuf at 16");
RUVOV3_STATIC_ASSERT(offsetof(BufferInfo, ibufSize) == 24, "ibufSize at 24");
RUVOV3_STATIC_ASSERT(offsetof(SensorCfgInfo, sensorCfgNum) == 8, "sensorCfgNum at 8");
RUVOV3_STATIC_ASSERT(offsetof(SensorCfgInfo, isSensorCfgUpdated) == 12, "isSensorCfgUpdated at 12");
RUVOV3_STATIC_ASSERT(sizeof(SensorCfgInfo) == 13, "SensorCfgInfo is 13 bytes");
RUVOV3_STATIC_ASSERT(sizeof(ImgMatchPoint) == 20, "ImgMatchPoint is 20 bytes");
RUVOV3_STATIC_ASSERT(offsetof(ImgMatchPoint, state) == 18, "state at 18");
RUVOV3_STATIC_ASSERT(sizeof(ImgMatchInfo) == 42, "ImgMatchInfo is 42 bytes");
RUVOV3_STATIC_ASSERT(sizeof(ImgMatchDataPack) == 43, "ImgMatchDataPack is 43 bytes");
RUVOV3_STATIC_ASSERT(offsetof(ImgMatchDataPack, matchInfo.matchNum) == 25, "matchNum at 25");
RUVOV3_STATIC_ASSERT(offsetof(ImgMatchDataPack, matchInfo.matches) == 29, "matches at 29");
RUVOV3_STATIC_ASSERT(offsetof(ImgMatchDataPack, matchInfo.methodFlag) == 37, "methodFlag at 37");

RUVOV3_STATIC_ASSERT(sizeof(WarpInfoParam) == 253, "WarpInfoParam is 253 bytes");
RUVOV3_STATIC_ASSERT(offsetof(WarpInfoParam, timeStamp) == 4, "timeStamp at 4");
RUVOV3_STATIC_ASSERT(offsetof(WarpInfoParam, cameraPosition) == 12, "cameraPosition at 12");
RUVOV3_STATIC_ASSERT(offsetof(WarpInfoParam, camSensorMode) == 20, "camSensorMode at 20");
RUVOV3_STATIC_ASSERT(offsetof(WarpInfoParam, isDynamicFps) == 24, "isDynamicFps at 24");
RUVOV3_STATIC_ASSERT(offsetof(WarpInfoParam, frameRate) == 25, "frameRate at 25");
RUVOV3_STATIC_ASSERT(offsetof(WarpInfoParam, exposureTime) == 29, "exposureTime at 29");
RUVOV3_STATIC_ASSERT(offsetof(WarpInfoParam, rollingShutterTime) == 33, "rollingShutterTime at 33");
RUVOV3_STATIC_ASSERT(offsetof(WarpInfoParam, zoomRate) == 37, "zoomRate at 37");
RUVOV3_STATIC_ASSERT(offsetof(WarpInfoParam, baseCropRatio) == 41, "baseCropRatio at 41");
RUVOV3_STATIC_ASSERT(offsetof(WarpInfoParam, afStartCode) == 45, "afStartCode at 45");
RUVOV3_STATIC_ASSERT(offsetof(WarpInfoParam, inputOutMode) == 61, "inputOutMode at 61");
RUVOV3_STATIC_ASSERT(offsetof(WarpInfoParam, isZoomCorrectNeeded) == 66, "isZoomCorrectNeeded at 66");
RUVOV3_STATIC_ASSERT(offsetof(WarpInfoParam, srcWidth) == 68, "srcWidth at 68");
RUVOV3_STATIC_ASSERT(offsetof(WarpInfoParam, isISPDynamicCroped) == 84, "isISPDynamicCroped at 84");
RUVOV3_STATIC_ASSERT(offsetof(WarpInfoParam, dynamicCrop) == 85, "DynamicCrop at 85");
RUVOV3_STATIC_ASSERT(offsetof(WarpInfoParam, isoValue) == 133, "isoValue at 133");
RUVOV3_STATIC_ASSERT(offsetof(WarpInfoParam, reservedWord137) == 137, "word at 137");
RUVOV3_STATIC_ASSERT(offsetof(WarpInfoParam, ispInW) == 141, "ispInW at 141");
RUVOV3_STATIC_ASSERT(offsetof(WarpInfoParam, ispCropRegion) == 149, "ispCropRegion at 149");
RUVOV3_STATIC_ASSERT(offsetof(WarpInfoParam, screenWorkMode) == 165, "screenWorkMode at 165");
RUVOV3_STATIC_ASSERT(offsetof(WarpInfoParam, reservedWord169) == 169, "word at 169");
RUVOV3_STATIC_ASSERT(offsetof(WarpInfoParam, tripodTouchMode) == 173, "tripodTouchMode at 173");
RUVOV3_STATIC_ASSERT(offsetof(WarpInfoParam, deviceRotation) == 177, "deviceRotation at 177");
RUVOV3_STATIC_ASSERT(offsetof(WarpInfoParam, isSuperMarco) == 181, "isSuperMarco at 181");
RUVOV3_STATIC_ASSERT(offsetof(WarpInfoParam, dstX) == 185, "dstX at 185");
RUVOV3_STATIC_ASSERT(offsetof(WarpInfoParam, postZoomRate) == 197, "postZoomRate at 197");
RUVOV3_STATIC_ASSERT(offsetof(WarpInfoParam, isMoonMode) == 205, "isMoonMode at 205");
RUVOV3_STATIC_ASSERT(offsetof(WarpInfoParam, pureAngleZ) == 233, "pureAngleZ at 233");

RUVOV3_STATIC_ASSERT(sizeof(CalculateWarpInfoParam) == 1176, "CalculateWarpInfoParam is 1176 bytes");
RUVOV3_STATIC_ASSERT(offsetof(CalculateWarpInfoParam, gyroDataPack) == 253, "gyro pack at 253");
RUVOV3_STATIC_ASSERT(offsetof(CalculateWarpInfoParam, gyroDataPack.structSize) == 262, "gyro struct size at 262");
RUVOV3_STATIC_ASSERT(offsetof(CalculateWarpInfoParam, gyroDataPack.dataArrayLen) == 270, "gyro length at 270");
RUVOV3_STATIC_ASSERT(offsetof(CalculateWarpInfoParam, oisDataPack) == 342, "OIS pack at 342");
RUVOV3_STATIC_ASSERT(offsetof(CalculateWarpInfoParam, oisDataPack.structSize) == 351, "OIS struct size at 351");
RUVOV3_STATIC_ASSERT(offsetof(CalculateWarpInfoParam, oisDataPack.dataArrayLen) == 359, "OIS length at 359");
RUVOV3_STATIC_ASSERT(offsetof(CalculateWarpInfoParam, oisDataPack.waitingTime) == 379, "waitingTime at 379");
RUVOV3_STATIC_ASSERT(offsetof(CalculateWarpInfoParam, accDataPack) == 451, "accelerometer pack at 451");
RUVOV3_STATIC_ASSERT(offsetof(CalculateWarpInfoParam, laserDataPack) == 540, "laser pack at 540");
RUVOV3_STATIC_ASSERT(offsetof(CalculateWarpInfoParam, laserDataPack.laserRangeMillimeter) == 565, "range at 565");
RUVOV3_STATIC_ASSERT(offsetof(CalculateWarpInfoParam, faceInfoPack) == 633, "face pack at 633");
RUVOV3_STATIC_ASSERT(offsetof(CalculateWarpInfoParam, faceInfoPack.faceInfo.faces) == 635, "faces at 635");
RUVOV3_STATIC_ASSERT(offsetof(CalculateWarpInfoParam, faceInfoPack.faceInfo.nFaceCount) == 643, "count at 643");
RUVOV3_STATIC_ASSERT(offsetof(CalculateWarpInfoParam, orienDataPack) == 976, "orientation pack at 976");
RUVOV3_STATIC_ASSERT(offsetof(CalculateWarpInfoParam, orienDataPack.orienData) == 980, "orientation data at 980");
RUVOV3_STATIC_ASSERT(offsetof(CalculateWarpInfoParam, orienDataPack.dataArrayLen) == 996, "orientation length at 996");
RUVOV3_STATIC_ASSERT(offsetof(CalculateWarpInfoParam, magneticDataPack) == 1004, "magnetic pack at 1004");
RUVOV3_STATIC_ASSERT(offsetof(CalculateWarpInfoParam, rotationVectorDataPack) == 1032, "rotation pack at 1032");
RUVOV3_STATIC_ASSERT(offsetof(CalculateWarpInfoParam, srcBufferInfo) == 1060, "source buffer at 1060");
RUVOV3_STATIC_ASSERT(offsetof(CalculateWarpInfoParam, sensorCfgInfo) == 1068, "SensorCfgInfo at 1068");
RUVOV3_STATIC_ASSERT(offsetof(CalculateWarpInfoParam, imgMatchDataPack) == 1084, "match pack at 1084");

RUVOV3_STATIC_ASSERT(sizeof(kel_warp_info) == 8464, "kel_warp_info is 8464 bytes");
RUVOV3_STATIC_ASSERT(offsetof(kel_warp_info, grid) == 32, "grid at 32");
RUVOV3_STATIC_ASSERT(offsetof(kel_warp_info, image_info) == 8432, "image_info at 8432");
RUVOV3_STATIC_ASSERT(offsetof(kel_warp_info, outOffsetX) == 8448, "output offset at 8448");
RUVOV3_STATIC_ASSERT(sizeof(WarpInfoDebugInfo) == 158, "WarpInfoDebugInfo is 158 bytes");
RUVOV3_STATIC_ASSERT(offsetof(WarpInfoDebugInfo, corners) == 38, "debug corners at 38");
RUVOV3_STATIC_ASSERT(offsetof(WarpInfoDebugInfo, blockFlags) == 82, "debug bytes at 82");
RUVOV3_STATIC_ASSERT(sizeof(HMatrixBetweenFrameBuffer) == 121, "HMatrixBetweenFrameBuffer is 121 bytes");
RUVOV3_STATIC_ASSERT(offsetof(HMatrixBetweenFrameBuffer, matrix) == 21, "matrix at 21");
RUVOV3_STATIC_ASSERT(sizeof(CalculateWarpInfoResult) == 9279, "CalculateWarpInfoResult is 9279 bytes");
RUVOV3_STATIC_ASSERT(offsetof(CalculateWarpInfoResult, gridCalculateResult) == 13, "gridCalculateResult at 13");
RUVOV3_STATIC_ASSERT(offsetof(CalculateWarpInfoResult, warpTime) == 4, "warp time at 4");
RUVOV3_STATIC_ASSERT(offsetof(CalculateWarpInfoResult, warpInfo) == 17, "grid record at 17");
RUVOV3_STATIC_ASSERT(offsetof(CalculateWarpInfoResult, corners) == 8485, "corners at 8485");
RUVOV3_STATIC_ASSERT(offsetof(CalculateWarpInfoResult, warpCornersResult) == 8481, "warpCornersResult at 8481");
RUVOV3_STATIC_ASSERT(offsetof(CalculateWarpInfoResult, outCropRegion) == 8553, "crop region at 8553");
RUVOV3_STATIC_ASSERT(offsetof(CalculateWarpInfoResult, hMatrixBuffer) == 8573, "homography buffer at 8573");
RUVOV3_STATIC_ASSERT(offsetof(CalculateWarpInfoResult, hMatrixBufferSize) == 8581, "buffer size at 8581");
RUVOV3_STATIC_ASSERT(offsetof(CalculateWarpInfoResult, hMatrixArrayLen) == 8589, "array length at 8589");
RUVOV3_STATIC_ASSERT(offsetof(CalculateWarpInfoResult, debugInfo) == 8601, "debug record at 8601");
RUVOV3_STATIC_ASSERT(offsetof(CalculateWarpInfoResult, tripodEisOutInfo) == 9039, "tripod output at 9039");

RUVOV3_STATIC_ASSERT(sizeof(ProcessImageParam) == 831, "ProcessImageParam is 831 bytes");
RUVOV3_STATIC_ASSERT(sizeof(ProcessImageResult) == 699, "ProcessImageResult is 699 bytes");

RUVOV3_STATIC_ASSERT(sizeof(OpenClFrameInfoTag) == 192, "OpenClFrameInfoTag is 192 bytes");
RUVOV3_STATIC_ASSERT(offsetof(OpenClFrameInfoTag, stride) == 24, "stride at 24");
RUVOV3_STATIC_ASSERT(offsetof(OpenClFrameInfoTag, frameFormat) == 32, "frame format at 32");
RUVOV3_STATIC_ASSERT(offsetof(OpenClFrameInfoTag, timeStamp) == 40, "frame time at 40");
RUVOV3_STATIC_ASSERT(offsetof(OpenClFrameInfoTag, orbResultPointer) == 48, "result pointer at 48");
RUVOV3_STATIC_ASSERT(sizeof(OrbMatchRequest) == 1132, "OrbMatchRequest is 1132 bytes");
RUVOV3_STATIC_ASSERT(offsetof(OrbMatchRequest, image) == 8, "request image at 8");
RUVOV3_STATIC_ASSERT(sizeof(OrbMatchReply) == 1228, "OrbMatchReply is 1228 bytes");
RUVOV3_STATIC_ASSERT(offsetof(OrbMatchReply, matches) == 192, "reply matches at 192");
RUVOV3_STATIC_ASSERT(offsetof(OrbMatchReply, matchNum) == 200, "reply count at 200");
RUVOV3_STATIC_ASSERT(sizeof(OrbThreadRecord) == 16, "OrbThreadRecord is 16 bytes");
RUVOV3_STATIC_ASSERT(offsetof(OrbThreadRecord, pool) == 8, "pool at 8");
RUVOV3_STATIC_ASSERT(sizeof(OrbInitParam) == 72, "OrbInitParam is 72 bytes");
RUVOV3_STATIC_ASSERT(offsetof(OrbInitParam, orbImageMaxHeight) == 8, "max height at 8");
RUVOV3_STATIC_ASSERT(offsetof(OrbInitParam, thread) == 16, "thread at 16");
RUVOV3_STATIC_ASSERT(offsetof(OrbInitParam, callbackHandle) == 24, "callbackHandle at 24");
RUVOV3_STATIC_ASSERT(offsetof(OrbInitParam, orbprc) == 32, "orbprc at 32");
RUVOV3_STATIC_ASSERT(offsetof(OrbInitParam, allocator) == 40, "allocator at 40");
RUVOV3_STATIC_ASSERT(offsetof(OrbInitParam, isRansacOn) == 64, "isRansacOn at 64");

RUVOV3_STATIC_ASSERT(sizeof(TouchPoint) == 8, "TouchPoint is 8 bytes");
RUVOV3_STATIC_ASSERT(sizeof(TrackingCropRect) == 16, "TrackingCropRect is 16 bytes");
RUVOV3_STATIC_ASSERT(sizeof(ObjectDetectionInputParam) == 60, "ObjectDetectionInputParam is 60 bytes");
RUVOV3_STATIC_ASSERT(offsetof(ObjectDetectionInputParam, lastTime) == 4, "lastTime at 4");
RUVOV3_STATIC_ASSERT(offsetof(ObjectDetectionInputParam, pushPullMode) == 8, "pushPullMode at 8");
RUVOV3_STATIC_ASSERT(offsetof(ObjectDetectionInputParam, isPTZConnected) == 12, "isPTZConnected at 12");
RUVOV3_STATIC_ASSERT(offsetof(ObjectDetectionInputParam, inputCropPara) == 16, "inputCropPara at 16");
RUVOV3_STATIC_ASSERT(offsetof(ObjectDetectionInputParam, touchPoint) == 48, "touch point at 48");
RUVOV3_STATIC_ASSERT(offsetof(ObjectDetectionInputParam, isTouch) == 56, "isTouch at 56");
RUVOV3_STATIC_ASSERT(sizeof(ObjectDetectionOutputParam) == 56, "ObjectDetectionOutputParam is 56 bytes");
RUVOV3_STATIC_ASSERT(offsetof(ObjectDetectionOutputParam, cropX) == 12, "crop x at 12");
RUVOV3_STATIC_ASSERT(offsetof(ObjectDetectionOutputParam, cropHeight) == 24, "crop height at 24");
RUVOV3_STATIC_ASSERT(offsetof(ObjectDetectionOutputParam, valid) == 28, "valid at 28");
RUVOV3_STATIC_ASSERT(offsetof(ObjectDetectionOutputParam, boxX) == 32, "box x at 32");
RUVOV3_STATIC_ASSERT(offsetof(ObjectDetectionOutputParam, id) == 48, "id at 48");
RUVOV3_STATIC_ASSERT(offsetof(ObjectDetectionOutputParam, returnType) == 52, "returnType at 52");
RUVOV3_STATIC_ASSERT(sizeof(ObjectDetectionProcessPara) == 24, "ObjectDetectionProcessPara is 24 bytes");
RUVOV3_STATIC_ASSERT(offsetof(ObjectDetectionProcessPara, outputParam) == 8, "outputParam at 8");
RUVOV3_STATIC_ASSERT(offsetof(ObjectDetectionProcessPara, libraryOutput) == 16, "library output at 16");
RUVOV3_STATIC_ASSERT(sizeof(ObjectDetectionInfoTag) == 16, "ObjectDetectionInfoTag is 16 bytes");
RUVOV3_STATIC_ASSERT(offsetof(ObjectDetectionInfoTag, size) == 9, "size at 9");
RUVOV3_STATIC_ASSERT(sizeof(TrackingInputPara) == 8, "TrackingInputPara is 8 bytes");
RUVOV3_STATIC_ASSERT(sizeof(BodyInfoPara) == 28, "BodyInfoPara is 28 bytes");
RUVOV3_STATIC_ASSERT(offsetof(BodyInfoPara, id) == 20, "moon id at 20");
RUVOV3_STATIC_ASSERT(offsetof(BodyInfoPara, returnType) == 24, "moon returnType at 24");

#endif
