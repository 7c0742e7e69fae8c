/* The public header compiled as ISO C11, as a C host builds it: result codes, and records filled by field name. */
#include <string.h>

#include "ruvov3.h"

_Static_assert(RC_Error < 0, "a failure code is negative in C");
_Static_assert(RC_InitFailed < 0, "the last failure code is negative in C");
_Static_assert(RC_OK == 0 && RC_NG > 0, "success and RC_NG are not negative");

/* A host's own failure test: StartAlgo without a handle, compared with 0 as C sees its result. */
int CHostSeesStartFailureAsNegative(void) {
    VURAVAStartResult result;
    return StartAlgo(NULL, NULL, 0, &result, sizeof(result)) < 0;
}

/* Each field a host sets gets a value of its own; the C++ side reads them back at their byte offsets. */
void CHostFillsStartRecord(VURAVAStartParam* p) {
    memset(p, 0, sizeof(*p));
    p->algoType = 3;
    p->eisAlgoConfig.isWarpInSubThread = 1;
    p->eisAlgoConfig.eisSmoothKind = -5;
    p->tnrAlgoConfig.filterWay = 7;
    p->eisAlgo = (const char*)0x1111;
    p->eisPQParameter = (const char*)0x2222;
    p->superTeleCameraTNR = (const char*)0x3333;
    p->curCamPos = 11;
    p->curCamIndex = 12;
    p->imageColorSpace = 4;
    p->imageInOutSize.dstHeight = 2160;
    p->cameraSensorConfigs.camSensorConfigArrayLen = 2;
    p->laserSensorConfigs.laserSensorConfigStructSize = sizeof(LaserSensorConfig);
    p->cameraScene = 21;
    p->resolutionType = 22;
}

void CHostFillsFrameRecord(CalculateWarpInfoParam* p) {
    memset(p, 0, sizeof(*p));
    p->warpInfoParam.timeStamp = 123456789012345LL;
    p->warpInfoParam.frameRate = 30;
    p->warpInfoParam.exposureTime = 8.5f;
    p->warpInfoParam.isSuperMarco = 1;
    p->warpInfoParam.pureAngleZ = -0.25f;
    p->gyroDataPack.isValid = 1;
    p->gyroDataPack.dataArrayLen = 40;
    p->oisDataPack.waitingTime = -9;
    p->laserDataPack.laserRangeMillimeter = 850;
    p->faceInfoPack.faceInfo.nFaceCount = 2;
    p->orienDataPack.dataArrayLen = 5;
    p->rotationVectorDataPack.isValid = 1;
    p->sensorCfgInfo = (const SensorCfgInfo*)0x4444;
    p->imgMatchDataPack = (ImgMatchDataPack*)0x5555;
}

void CHostFillsResultRecord(CalculateWarpInfoResult* r) {
    memset(r, 0, sizeof(*r));
    r->warpTime = -77;
    r->gridCalculateResult = 1;
    r->warpInfo.outOffsetY = 64;
    r->corners[3][1] = 2.5;
    r->hMatrixBufferSize = sizeof(HMatrixBetweenFrameBuffer);
    r->debugInfo.rsTime = 33.0f;
    r->tripodEisOutInfo = (void*)0x6666;
}
