// A stream record for the dump tests, filled with known values that the expected rows are written from.
#ifndef RUVOV3_TESTS_CORE_DEBUG_DUMPTESTSTREAM_H
#define RUVOV3_TESTS_CORE_DEBUG_DUMPTESTSTREAM_H

#include <cstring>

#include "core/STBHeader.h"
#include "support/TestStream.h"

namespace dumptest {

// The shared zero-filled record with known values. Values: dump name "7_5_9", img_num 2, the newest frame in
// ring entry 0; gyro_block_diff[i] = 0.25 i; T2b row r entry j = r + 0.125 j.
class TestStream : public ruvov3test::StreamRecord {
  public:
    // The base class supplies a zeroed record, so a field not set here or in Fill stays 0, k among
    // them. The two arrays follow their index, which lets a row in a test be worked out by hand:
    // T2b[4][1] is 4.125 and gyro_block_diff[272] is 68.
    TestStream() {
        _stb_header_t* s = get();
        for (int r = 0; r < kStbGridRows; ++r) {
            for (int j = 0; j < 9; ++j) s->T2b[r][j] = static_cast<float>(r) + 0.125f * static_cast<float>(j);
        }
        for (int i = 0; i < kStbBlockFloats; ++i) s->gyro_block_diff[i] = 0.25f * static_cast<float>(i);
        Fill();
    }

    // Entry 0 is returned without reading newestIndex, so the result is the newest frame only
    // while that index stays 0.
    StbFrameInfo* Newest() const { return &get()->frameRing[0]; }

  private:
    // Expected rows in the writer tests repeat these numbers as text, so changing one here means
    // changing those rows too. The fractions are exact in binary and print without rounding.
    void Fill() {
        _stb_header_t* s = get();
        std::strcpy(s->eisDebugSaveName, "7_5_9");
        s->img_num = 2;
        s->newestIndex = 0;
        s->sensorId = 8;
        s->sensorMode = 3;
        s->fps = 30;
        s->zoomRatioCur = 1.5f;
        s->zoomRatioCurVis = 1.25f;
        s->rs_time = 12.5f;
        // The frame_extend row expects the whole number 62: a thousand times this value is 62.5,
        // and the half is dropped.
        s->exposure = 0.0625f;
        s->gyroFreq = 100.0f;
        s->focal_length = 1500.25f;
        s->gyroOffset = 0.5f;
        s->oisOffset = 0.25f;
        s->streamFormat = 1;
        s->cameraScene = 9;
        s->resType = 2;
        s->warpPlatform = 4;
        s->ORC_ratio = 0.75f;
        s->useExtrap[0] = 1.5f;
        s->useExtrap[1] = 2.5f;
        s->ois_on_flag = 1;
        s->gyroStd = 0.125f;
        s->gyroMean = 0.0625f;
        s->tripodCnt = 41;
        s->nonTripodCnt = 0;
        s->oisStd = 2.25f;
        s->oisMean = 3.5f;
        s->tripodCntOis = 7;
        s->nonTripodCntOis = 2;
        s->tripodFlagGyro = 1;
        s->oisTripodFlag = 0;
        s->rot_cur[0] = 0.5f;
        s->rot_cur[1] = 0.25f;
        s->rot_cur[2] = 0.125f;
        s->rot_old[0] = 0.0625;
        s->rot_old[1] = -0.0625;
        s->rot_old[2] = 0.03125;
        s->xStd = 0.5f;
        s->yStd = 0.75f;
        s->ishit = 1;
        s->roiX = 10;
        s->roiY = 20;
        s->roiW = 300;
        s->roiH = 400;
        StbFrameInfo* f = Newest();
        f->frameSensorId = 8;
        f->isSuperMarco = 1;
        f->zoomArea = 0.5f;
        f->postZoomRate = 1.125f;
        f->zoomFactor = 1.75f;
        f->srcWidth = 4000;
        f->srcHeight = 3000;
        f->dstWidth = 3840;
        f->dstHeight = 2160;
        f->dstDiffXY[0] = 6;
        f->dstDiffXY[1] = -8;
        // A centred crop would start at (4000 - 3800) / 2 = 100 and (3000 - 2800) / 2 = 100. The
        // start at 120 and 50 therefore gives the 20 and -50 of the crop row.
        f->ispInWH[0] = 4000;
        f->ispInWH[1] = 3000;
        f->ispCropWH[0] = 120;  // 20 right of a centred crop
        f->ispCropWH[1] = 50;   // 50 above it
        f->ispCropWH[2] = 3800;
        f->ispCropWH[3] = 2800;
        f->frameTripodFlag = 1;
        f->deviceOnTripod = 0;
        // Half the source size less the output size: (4000 - 3840) / 2 = 80 and (3000 - 2160) / 2
        // = 420.
        f->padLeft = 80;
        f->padTop = 420;
        f->isFrameDrop = 1;
        f->gyro_grid_hnum = 9;   // middle row 4
        f->gyro_grid_wnum = 17;  // middle point 8
        // X and Y get different values in each field, so a row with the axes swapped cannot match.
        f->motionParamX.pannStage = 2;
        f->motionParamX.gTStdCur = 0.5f;
        f->motionParamX.gTStdDelay = 0.25f;
        f->motionParamX.gVSum = 1.5f;
        f->motionParamX.shakeNum = 3;
        f->motionParamY.pannStage = 1;
        f->motionParamY.gTStdCur = 0.75f;
        f->motionParamY.gTStdDelay = 0.125f;
        f->motionParamY.gVSum = -2.5f;
        f->motionParamY.shakeNum = 4;
        f->outMotionMode = 3;
        f->outMotionDirect = 1;
    }
};

}  // namespace dumptest

#endif
