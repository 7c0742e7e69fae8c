// Stream buffers and per-start values: allocation, defaults, release.
#include "core/EisInitRelease.h"

#include <cstdlib>
#include <ctime>

#include "core/StbMemory.h"
#include "core/debug/DumpCommon.h"
#include "core/debug/EisBinaryDump.h"
#include "core/eis/BoundaryKeep.h"
#include "logging/EisLog.h"
#include "platform/securec/securec.h"

namespace {

// Builds, resets and frees the buffers and starting values of a stream record. InitializeHeader
// allocates the buffers sized by the look-ahead and then runs InitializeHeaderValue, which can run
// again at a later start because it allocates nothing. InitializeWarpParam adds the frame ring and
// the row arrays, and stb_header_release frees what both of them made. A failed allocation is not
// unwound on the spot: initOK is cleared and the finished buffers wait for the release. The small
// setters at the end fill switches and tuning values that the steps read from the same record.
constexpr int kRowMatrixFloats = 9;
// Counts from the front of BlockArray's order: the three gyro blocks, ois_block_warp and
// ois_block_ref. The three blocks after them keep their contents when the values are reset.
constexpr int kBlocksClearedPerStart = 5;
constexpr int kFastHoldStart = 90;

// No constructor runs, so T has to be a plain type for which all-zero bytes are a valid value.
template <typename T>
T* ZeroBlock(size_t count) {
    return static_cast<T*>(StbCalloc(count, sizeof(T)));
}

// Rows from the last to the first, then the row array.
template <typename T>
void FreeRows(T**& rows, int count) {
    // A null row array means AllocRows never got that far, and indexing it would crash. The array
    // carries no length, so count must be the one given to AllocRows.
    if (rows == nullptr) return;
    for (int i = count - 1; i >= 0; --i) StbFreeAndClear(rows[i]);
    StbFree(rows);
    rows = nullptr;
}

// count rows of width zeroed values each; false when any allocation fails (what was made stays for release).
template <typename T>
bool AllocRows(T**& rows, int count, int width) {
    // The row array is zeroed before any row is made, so a failure at row 5 of 32 leaves rows 0 to
    // 4 set and 5 to 31 null, a state FreeRows can walk through.
    rows = ZeroBlock<T*>(static_cast<size_t>(count));
    if (rows == nullptr) return false;
    for (int i = 0; i < count; ++i) {
        rows[i] = ZeroBlock<T>(static_cast<size_t>(width));
        if (rows[i] == nullptr) return false;
    }
    return true;
}

// Gives the address of the record's pointer field, not the block, so one table serves allocation,
// clearing and release. The index is not checked and must be below kStbBlockArrays. Reordering the
// table changes which blocks ClearFirstBlocks resets.
float** BlockArray(_stb_header_t* stb, int i) {
    float** blocks[kStbBlockArrays] = {&stb->gyro_block_warp, &stb->gyro_block_ref, &stb->gyro_block_diff,
                                       &stb->ois_block_warp,  &stb->ois_block_ref,  &stb->ois_block_diff,
                                       &stb->rot_block_warp,  &stb->rot_block_diff};
    return blocks[i];
}

void ClearFirstBlocks(_stb_header_t* stb) {
    for (int i = 0; i < kBlocksClearedPerStart; ++i) {
        float* block = *BlockArray(stb, i);
        // Blocks may not exist yet on a partly built record; those are passed over.
        if (block == nullptr) continue;
        const size_t bytes = sizeof(float) * kStbBlockFloats;
        (void)memset_s(block, bytes, 0, bytes);
    }
}

// In this order; false at the first failure, what was made stays for release.
bool AllocHeaderBuffers(_stb_header_t* stb, size_t n) {
    // Both lens buffers have n + 2 entries, the length InitializeHeaderValue fills: a look-ahead
    // of 1 gives 3.
    if ((stb->lensPositionBuffer = ZeroBlock<float>(n + 2)) == nullptr) return false;
    if ((stb->lensPositionReInit = ZeroBlock<uint8_t>(n + 2)) == nullptr) return false;
    // At least two entries: n of 0 or 1 gives 2, n of 2 gives 3. InitializeHeaderValue repeats
    // this formula for its fill loop, so the two must change together.
    if ((stb->focal_length_seq = ZeroBlock<float>((n > 1 ? n : 1) + 1)) == nullptr) return false;
    // Three floats for each of 2n + 1 places: n = 1 gives 9 floats.
    if ((stb->smoothRotWindow = ZeroBlock<float>(3 * (2 * n + 1))) == nullptr) return false;
    if ((stb->Gaussian_filter_matrix = ZeroBlock<float>(kStbGaussianLen)) == nullptr) return false;
    if ((stb->warpTimeDelay = ZeroBlock<int64_t>(n + 1)) == nullptr) return false;
    for (int i = 0; i < kStbBlockArrays; ++i) {
        if ((*BlockArray(stb, i) = ZeroBlock<float>(kStbBlockFloats)) == nullptr) return false;
    }
    return true;
}

// The size comes from the type, so this suits values and arrays inside the record. Given a pointer
// field it would wipe the pointer and lose the buffer, which is why heap buffers are cleared with
// their own byte counts.
template <typename T>
void ClearValue(T& value) {
    (void)memset_s(&value, sizeof(T), 0, sizeof(T));
}

}  // namespace

void InitializeHeader(_stb_header_t* stb, int imgNum, float gyroOffset, float unused, float focalLength, float rsTime,
                      float exposure, float minLensPos, float maxLensPos, float minLensPosCode, float maxLensPosCode) {
    if (stb == nullptr) {
        EIS_LOGE("stb is null");
        return;
    }
    stb->gyroOffset = gyroOffset;
    stb->img_num = imgNum;
    // Set before InitializeHeaderValue runs, because that function compares its imgNum with this
    // value and falls back to it.
    stb->createdImgNum = imgNum;
    if (!AllocHeaderBuffers(stb, static_cast<size_t>(imgNum))) {
        stb->initOK = 0;
        EIS_LOGE("ptr is null");
        return;
    }
    // resType must already be in the record: it is read here, passed as a float and stored back as
    // an integer.
    InitializeHeaderValue(stb, imgNum, gyroOffset, unused, focalLength, rsTime, exposure, minLensPos, maxLensPos,
                          minLensPosCode, maxLensPosCode, static_cast<float>(stb->resType));
    // OIS calibration and sample state of the motion core.
    char* const first = reinterpret_cast<char*>(&stb->ois_biasx);
    // Zeroes every member declared from ois_biasx up to, but not including, rot_cur. The range
    // follows the declaration order of the struct, so a member added between the two is zeroed as
    // well, even if InitializeHeaderValue has just set it.
    const size_t bytes = static_cast<size_t>(reinterpret_cast<char*>(&stb->rot_cur) - first);
    const errno_t cleared = memset_s(first, bytes, 0, bytes);
    if (cleared != EOK) {
        EIS_LOGE("memset_s error! errRet[%d]", cleared);
        return;
    }
    const time_t now = time(nullptr);
    tm local;
    // localtime_r fills the local struct and returns null on failure; null is handed on so that an
    // unset time is never formatted.
    NameStreamDumps(stb, localtime_r(&now, &local) != nullptr ? &local : nullptr);
}

void NameStreamDumps(_stb_header_t* stb, const std::tm* local) {
    if (local != nullptr &&
        EisDump::FormatSaveName(stb->eisDebugSaveName, sizeof(stb->eisDebugSaveName), *local) != 0) {
        return;  // a name that cannot be formatted opens no grid file
    }
    // The grid dump file is named by the start time (the name stays empty when the local time cannot be
    // read); it opens only while its switch is on.
    OpenWarpGridFile(stb->eisDebugSaveName, stb->img_num, &stb->gridFile);
}

// Puts the record back to its state before the first frame without allocating. Buffer pointers are
// tested before use, so it also works where some buffers are not there.
void InitializeHeaderValue(_stb_header_t* stb, int imgNum, float gyroOffset, float /*unused*/, float focalLength,
                           float rsTime, float exposure, float minLensPos, float maxLensPos, float minLensPosCode,
                           float maxLensPosCode, float resType) {
    if (stb == nullptr) {
        EIS_LOGE("stb is null");
        return;
    }
    // The buffers hold the look-ahead they were created for.
    if (imgNum != stb->createdImgNum) {
        EIS_LOGE("imgNum %d differs from the created %d, the created one is kept", imgNum, stb->createdImgNum);
        // With a created look-ahead of 1 and a request for 3, the lens loop below would write 5
        // entries into buffers of 3. Keeping the created number holds every loop inside its
        // buffer.
        imgNum = stb->createdImgNum;
    }
    stb->gyroOffset = gyroOffset;
    stb->rs_time = rsTime;
    stb->focal_length = focalLength;
    stb->exposure = exposure;
    stb->minLensPos = minLensPos;
    stb->maxLensPos = maxLensPos;
    stb->minLensPosCode = minLensPosCode;
    stb->maxLensPosCode = maxLensPosCode;
    stb->resType = static_cast<int32_t>(resType);
    stb->lastAfCode = minLensPosCode;
    // Until a real lens position arrives, the middle of the range stands in for the current,
    // smoothed and buffered ones: limits of 100 and 300 give 200.
    const float lensMid = (minLensPos + maxLensPos) / 2.0f;
    stb->lensPositionCur = lensMid;
    stb->lensPositionSmooth = lensMid;
    stb->img_num = imgNum;
    const int lensLen = stb->img_num + 2;
    for (int i = 0; i < lensLen; ++i) {
        if (stb->lensPositionBuffer != nullptr) stb->lensPositionBuffer[i] = lensMid;
        if (stb->lensPositionReInit != nullptr) stb->lensPositionReInit[i] = 1;
    }
    stb->zoomArea = 1.0f;
    stb->zoomRatioCur = 1.0f;
    stb->zoomRatioPre = 1.0f;
    stb->is_zoom_correction_on = 1;
    stb->afReInitFlag = 1;
    stb->afCodeChanged = 0;
    // The current and previous ids start out different: -1 is no camera index, while 8 is the
    // telephoto camera.
    stb->sensorId = -1;
    stb->sensorIdPre = 8;
    stb->k = 0;
    stb->gyroOriginDumpCnt = 0;
    stb->gyroDumpCnt = 0;
    stb->frameDumpCnt = 0;
    stb->oisDumpCnt = 0;
    stb->fps = 30;
    stb->fpsPre = 30;
    stb->warpRestrictEnable = 1;
    stb->widthRestrictMax = 512;
    stb->heightRestrictMax = 512;
    stb->driverICType = 1;
    stb->tripodEnable = 1;
    // Reads cameraId, so that has to be set before this function runs: camera 1 gets 12, all
    // others 15.
    stb->average_num = stb->cameraId == 1 ? 12.0f : 15.0f;
    stb->gaussianLen = kStbGaussianLen;
    // One past the last row of the histories, so it is not a valid row index until it has been
    // moved.
    stb->gridHistPos = kStbRowHistLen;
    const int focalLen = (stb->img_num > 1 ? stb->img_num : 1) + 1;
    for (int i = 0; stb->focal_length_seq != nullptr && i < focalLen; ++i) stb->focal_length_seq[i] = focalLength;

    // Gyro intake and tripod statistics.
    ClearValue(stb->gyroPre);
    stb->gyrotimeStampPre = 0.0;
    ClearValue(stb->gyroMagHist);
    stb->gyroMagNum = 0;
    stb->gyroMean = 0.0f;
    stb->gyroStd = 0.0f;
    stb->gyroStatsStale = 0;
    stb->tripodCnt = 0;
    stb->nonTripodCnt = 0;
    stb->tripodFlagGyro = 0;
    ClearValue(stb->oisMagHist);
    stb->oisMagNum = 0;
    stb->oisMean = 0.0f;
    stb->oisStd = 0.0f;
    stb->oisStatsStale = 0;
    stb->tripodCntOis = 0;
    stb->nonTripodCntOis = 0;
    stb->oisTripodFlag = 0;
    stb->ois2realFlag = 0;
    stb->ois2avgFlag = 0;
    // Block smoother.
    stb->smoothCount = 0;
    stb->fastHoldCnt = kFastHoldStart;
    stb->fastMotionCnt = 0;
    stb->isFastMotion = 0;
    stb->isFastHold = 0;
    stb->isSlowRecover = 0;
    stb->sigmoidParam[0] = 0.0f;
    stb->sigmoidParam[1] = 1.0f;
    stb->sigmoidParam[2] = 1.0f;
    stb->sigmoidParam[3] = 1.0f;
    ClearValue(stb->rot_cur);
    ClearValue(stb->recentRotX);
    ClearValue(stb->recentRotY);
    stb->xStd = 0.0f;
    stb->yStd = 0.0f;
    ClearValue(stb->strengthHist);
    ClearValue(stb->avgRotWindow);
    ClearValue(stb->prevSmoothRot);
    ClearValue(stb->smoothRotHist);
    ClearValue(stb->rotOffset);
    stb->offsetRamp = 0.0f;
    ClearValue(stb->keepDiffFilt);
    // Sensor rings.
    ClearValue(stb->rotDataVec);
    stb->rotDataNum = 0;
    // Set member by member because an empty slot needs sensorId -1; clearing the bytes would leave
    // 0, which could pass for a camera index.
    for (OISPixelStuct& sample : stb->oisRing) {
        sample.t = 0.0;
        sample.x = 0.0f;
        sample.y = 0.0f;
        sample.z = 0.0f;
        sample.sensorId = -1;
    }
    stb->oisRingNum = 0;
    stb->oistimeStampPre = 0.0;
    ClearValue(stb->smoothTraj);
    ClearValue(stb->rot_old);
    if (stb->smoothRotWindow != nullptr) {
        // Same length as at allocation, safe to compute from img_num because that was held to the
        // created value above: for 1 it is 3 * 3 floats, 36 bytes.
        const size_t bytes = sizeof(float) * 3 * (2 * static_cast<size_t>(stb->img_num) + 1);
        (void)memset_s(stb->smoothRotWindow, bytes, 0, bytes);
    }
    ClearFirstBlocks(stb);
}

// Frees the buffers only; the record itself stays with the caller. Since the pointers are cleared,
// the record can be built again afterwards.
void stb_header_release(_stb_header_t* stb) {
    if (stb == nullptr) {
        EIS_LOGE("stb is null");
        return;
    }
    StbFreeAndClear(stb->smoothRotWindow);
    StbFreeAndClear(stb->focal_length_seq);
    StbFreeAndClear(stb->Gaussian_filter_matrix);
    // The row counts here must match those InitializeWarpParam passes to AllocRows: a smaller one
    // would leak rows, a larger one would read past the row array.
    FreeRows(stb->T2b, kStbGridRows);
    FreeRows(stb->OR_OT, kStbGridRows);
    FreeRows(stb->t2bRS, kStbGridRows);
    FreeRows(stb->gridRotHist, kStbRowHistLen);
    FreeRows(stb->gridOisHist, kStbRowHistLen);
    StbFreeAndClear(stb->warpTimeDelay);
    StbFreeAndClear(stb->lensPositionBuffer);
    StbFreeAndClear(stb->lensPositionReInit);
    for (int i = 0; i < kStbBlockArrays; ++i) StbFreeAndClear(*BlockArray(stb, i));
    StbFreeAndClear(stb->frameRing);
}

// The sizes and camera ids have no effect. Existing pointers are overwritten without being freed,
// so a second call needs a stb_header_release in between.
int InitializeWarpParam(_stb_header_t* stb, int /*srcWidth*/, int /*srcHeight*/, int /*dstWidth*/, int /*dstHeight*/,
                        int /*cameraId*/, int /*sensorId*/) {
    if (stb == nullptr) {
        EIS_LOGE("stb is null");
        return -1;
    }
    stb->frameRing = ZeroBlock<StbFrameInfo>(kStbRingSize);
    bool allocated = stb->frameRing != nullptr;
    if (allocated) {
        // Starting at the last slot makes slot 0 the next one when the index steps forward and
        // wraps.
        stb->newestIndex = kStbRingSize - 1;
        ClearValue(stb->smoothTraj);
        ClearFirstBlocks(stb);
        // The chain stops at the first failure, so the arrays after it are not touched.
        allocated = AllocRows(stb->T2b, kStbGridRows, kRowMatrixFloats) &&
                    AllocRows(stb->OR_OT, kStbGridRows, kRowMatrixFloats) &&
                    AllocRows(stb->t2bRS, kStbGridRows, kRowMatrixFloats) &&
                    AllocRows(stb->gridRotHist, kStbRowHistLen, kStbRowHistValues) &&
                    AllocRows(stb->gridOisHist, kStbRowHistLen, kStbRowHistValues);
    }
    if (!allocated) {
        stb->initOK = 0;
        EIS_LOGE("ptr is null");
        return 1;
    }
    return 0;
}

void InitFunctionPtr(_stb_header_t* stb) {
    if (stb != nullptr) stb->boundaryKeep = BoundaryKeepSlerp;
}

void SetDriverICType(_stb_header_t* stb, int type) {
    if (stb == nullptr) return;
    // Types 7, 11, 12 and 17 give 0, any other gives 1. InitializeHeaderValue sets the field back
    // to 1, so this call has to come after it.
    stb->driverICType = (type == 7 || type == 11 || type == 12 || type == 17) ? 0 : 1;
    EIS_LOGD(SWITCH_WORKFLOW, "type :%d, stb->driverICType: %d", type, stb->driverICType);
}

void InitDynamic2dParam(_stb_header_t* stb) {
    // InitializeHeaderValue does not touch moonParam, so values set later survive a reset of the
    // per-start values until this runs again.
    if (stb != nullptr) ClearValue(stb->moonParam);
}

void InitEis20Param(_stb_header_t* stb) {
    if (stb == nullptr) return;
    stb->eis20Param.x0 = 0.04f;
    stb->eis20Param.k = 35.0f;
    stb->eis20Param.scaleSig[0] = 0.1f;
    stb->eis20Param.scaleSig[1] = 0.1f;
    stb->eis20Param.scaleSig[2] = 0.1f;
}

void LoadStabIntensityConfigParam(_stb_header_t* stb, const STBHeaderNewParamTag* param) {
    // Without a parameter record the intensities already in the stream stay in force.
    if (stb == nullptr || param == nullptr) return;
    StabIntensityXmlParam& p = stb->stabIntensityXmlParam;
    p.intensityMaxX = param->intensityMaxX;
    p.intensityMaxY = param->intensityMaxY;
    p.intensityMinX = param->intensityMinX;
    p.intensityMinY = param->intensityMinY;
    p.linearFirstStep = param->linearFirstStep;
    p.linearSecondStep = param->linearSecondStep;
    EIS_LOGD(SWITCH_WORKFLOW,
             "stb get stabIntensityXmlParam:intensityMaxX(%f),intensityMaxY(%f),intensityMinX(%f),intensityMinY(%f),"
             "linearFirstStep(%f),linearSecondStep(%f)",
             p.intensityMaxX, p.intensityMaxY, p.intensityMinX, p.intensityMinY, p.linearFirstStep, p.linearSecondStep);
}

bool CheckResolutionValid(int width, int height) {
    // 64 x 64 passes; 65 x 64 fails for the odd width and 62 x 64 for its size. Zero and negative
    // sizes fail the lower bound.
    if (width % 2 == 0 && height % 2 == 0 && width >= 64 && height >= 64) return true;
    EIS_LOGE("resolution not supported yet. width %d, height %d", width, height);
    return false;
}
