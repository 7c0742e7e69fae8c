// CSV writers of the path-smoothing and match-filtering stages.
#include "core/debug/EisPathDump.h"

#include "core/STBHeader.h"
#include "core/debug/DumpCommon.h"

using EisDump::AppendRow;
using EisDump::StreamCsvPath;

#define DUMP_STREAM_PATH(msgs, suffix) \
    char path[EisDump::kPathMax];      \
    if (!StreamCsvPath(EIS_DUMP_SITE, (msgs), path, stb->eisDebugSaveName, stb->img_num, (suffix))) return

void SaveMoonModeTrans(_stb_header_t* stb, int isStaicEnough, int isPannMode, int isTouchMode, int preStage,
                       int curStage) {
    if (g_dump[DUMP_EIS] == 0) return;
    DUMP_STREAM_PATH(EisDump::kPlain, "moonMode");
    const Dynamic2dParam& m = stb->moonParam;
    AppendRow(EIS_DUMP_SITE, EisDump::kPlain, path, stb->k == stb->img_num,
              "stb->k,zoomRatioVis,isCVSupportsIn,isCVBad,isCVNotWork,isStaicEnough,isRawImgMove,isPannMode,"
              "isTouchMode,isMoonMode,outCnt,staticCnt,powerCnt,preStage,curStage,isPowerMode\n",
              "%d,%f,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d\n", stb->k, stb->zoomRatioCurVis, m.isCVSupportsIn,
              m.isCVBad, m.isCVNotWork, isStaicEnough, m.isRawImgMove, isPannMode, isTouchMode,
              StbFrameBack(stb, 0)->isMoonScene, m.outCnt, m.staticCnt, m.powerCnt, preStage, curStage, m.isPowerMode);
}

void SaveSmoothDirect(_stb_header_t* stb, int motionDirectX, int smoDirectX, int motionDirectY, int smoDirectY,
                      bool isSameDirectX, bool isSameDirectY) {
    if (g_dump[DUMP_DEBUG_CSV] == 0) return;
    DUMP_STREAM_PATH(EisDump::kPlain, "smooth_direct");
    AppendRow(EIS_DUMP_SITE, EisDump::kPlain, path, stb->k == stb->img_num,
              "stb->k,motionDirectX,motionDirectY,smoDirectX,smoDirectY,isSameDirectX,isSameDirectY\n",
              "%d,%d,%d,%d,%d,%d,%d\n", stb->k, motionDirectX, motionDirectY, smoDirectX, smoDirectY,
              isSameDirectX ? 1 : 0, isSameDirectY ? 1 : 0);
}

void SaveDeltaTrans(_stb_header_t* stb, std::vector<double> delta) {
    if (g_dump[DUMP_DEBUG_CSV] == 0) return;
    DUMP_STREAM_PATH(EisDump::kPlain, "deltaTrans");
    // A short vector prints 0 for what it lacks; a stream without its path state prints no pan mode.
    const double dx = delta.size() > 0 ? delta[0] : 0.0;
    const double dy = delta.size() > 1 ? delta[1] : 0.0;
    int panMode = 0;
    if (stb->pathHandle != nullptr && stb->pathHandle->qptParam != nullptr &&
        !stb->pathHandle->qptParam->isPannQueue.empty()) {
        panMode = stb->pathHandle->qptParam->isPannQueue.back();
    }
    AppendRow(EIS_DUMP_SITE, EisDump::kPlain, path, stb->k == 0, "stb->k,deltaX,deltaY,imgPannMode\n", "%d,%f,%f,%d\n",
              stb->k, dx, dy, panMode);
}

void SaveGyroWarpStd(_stb_header_t* stb, float meanGyroDistX, float meanGyroDistY, float stdGyroDistX,
                     float stdGyroDistY, float meanFlowDistX, float meanFlowDistY, float stdFlowDistX,
                     float stdFlowDistY) {
    if (g_dump[DUMP_DEBUG_CSV] == 0) return;
    DUMP_STREAM_PATH(EisDump::kPlain, "filter_std");
    const bool header = stb->isGyroWarpStdHeader != 0;
    // One header per stream: the flag is cleared once the header has gone out.
    if (AppendRow(EIS_DUMP_SITE, EisDump::kPlain, path, header,
                  "stb->k,zoomRatioVis,meanGyroDistX,meanGyroDistY,stdGyroDistX,stdGyroDistY,meanFlowDistX,"
                  "meanFlowDistY,stdFlowDistX,stdFlowDistY\n",
                  "%d,%f,%f,%f,%f,%f,%f,%f,%f,%f\n", stb->k, stb->zoomRatioCurVis, meanGyroDistX, meanGyroDistY,
                  stdGyroDistX, stdGyroDistY, meanFlowDistX, meanFlowDistY, stdFlowDistX, stdFlowDistY) &&
        header) {
        stb->isGyroWarpStdHeader = 0;
    }
}
