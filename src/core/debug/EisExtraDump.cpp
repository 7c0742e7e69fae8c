// CSV writers that the engine exports without calling them, and the process-wide match-point files.
#include "core/debug/EisExtraDump.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "core/STBHeader.h"
#include "core/debug/DumpCommon.h"
#include "core/eis/EisUtils.h"
#include "core/eis/FrameFeatureInfo.h"
#include "core/eis/QptParam.h"
#include "core/eis/camera_path/source/EisCameraPath.h"
#include "platform/securec/securec.h"

using EisDump::AppendRow;
using EisDump::StreamCsvPath;

// Appends rows of gyro, OIS, crop, motion and match data to CSV files, and writes nothing while
// the g_dump byte tested by the writer is 0. A typical writer checks its switch, gets its path
// from the stream macro and hands header text, format and values to AppendRow. The caller decides
// on the header from stb->k, a counter or a flag, not from the file's content, so where stb->k
// decides, a dump switched on later starts without column names. Writers that emit several rows
// per call open and close the file themselves. The point-match writers at the end share
// AppendPointRow, fixed file names and an index argument.
void save_eis_gyro_data_origin(_stb_header_t* stb, double timePre, double timeCur, long long time, float gyrX,
                               float gyrY, float gyrZ) {
    if (g_dump[DUMP_EIS] == 0) return;
    EIS_DUMP_STREAM_PATH(EisDump::kCode, "gyro_origin");
    // The file's own row counter: the header goes before the first row of the stream.
    if (AppendRow(EIS_DUMP_SITE, EisDump::kCode, path, stb->gyroOriginDumpCnt == 0,
                  "time,gyr_x,gyr_y,gyr_z,time_pre,time_cur\n", "%lld,%f,%f,%f,%f,%f\n", time, gyrX, gyrY, gyrZ,
                  timePre, timeCur)) {
        // Counts rows that AppendRow reports as written. After a failed first attempt the counter
        // is still 0, so the next call tries the header again.
        ++stb->gyroOriginDumpCnt;
    }
}

void save_eis_gyro_data(_stb_header_t* stb, long long time, float x, float y, float z) {
    if (g_dump[DUMP_EIS] == 0) return;
    EIS_DUMP_STREAM_PATH(EisDump::kCode, "gyro");
    // The row carries stb->k right after the time, so samples that share one value of it can be
    // grouped when the file is read. The gyro_pre rows below lack that column.
    AppendRow(EIS_DUMP_SITE, EisDump::kCode, path, stb->gyroDumpCnt == 0, "time,stb->k,gyr_x,gyr_y,gyr_z\n",
              "%lld,%d,%f,%f,%f\n", time, stb->k, x, y, z);
}

void save_eis_gyro_pre_data(_stb_header_t* stb, long long time, float x, float y, float z) {
    if (g_dump[DUMP_EIS] == 0) return;
    EIS_DUMP_STREAM_PATH(EisDump::kCode, "gyro_pre");
    AppendRow(EIS_DUMP_SITE, EisDump::kCode, path, stb->gyroDumpCnt == 0, "time,gyr_x,gyr_y,gyr_z\n", "%lld,%f,%f,%f\n",
              time, x, y, z);
}

// crop must point to at least four ints in the order x, y, width, height. They are read without a
// null or length check once the switch is on.
void SaveIspCropRegion(_stb_header_t* stb, float zoomRatioVis, const int* crop, int sensorW, int sensorH) {
    if (g_dump[DUMP_EIS] == 0) return;
    EIS_DUMP_STREAM_PATH(EisDump::kCodeOpenFp, "ispCrop");
    AppendRow(EIS_DUMP_SITE, EisDump::kCodeOpenFp, path, stb->k == stb->img_num,
              "stb->k,zoomRatioVis,cropX,cropY,cropW,cropH,sensorW,sensorH\n", "%d,%f,%d,%d,%d,%d,%d,%d\n", stb->k,
              zoomRatioVis, crop[0], crop[1], crop[2], crop[3], sensorW, sensorH);
}

void SaveCropInfo(_stb_header_t* stb) {
    if (g_dump[DUMP_DEBUG_CSV] == 0) return;
    EIS_DUMP_STREAM_PATH(EisDump::kCodeOpenFp, "crop_info");
    // Step 0 back gives the newest frame, so the sizes and crop in this row belong to that frame,
    // while stb->k and the zoom ratio come straight from the stb.
    const StbFrameInfo* f = StbFrameBack(stb, 0);
    // Header text, format and argument list are three parallel lists that must change together,
    // since a column added to just one of them shifts the values after it. The four Cet columns
    // are computed here as half the size difference, the offset of a centred crop: a source width
    // of 4000 and an output width of 3200 give 400. Integer division drops a half pixel, and a
    // crop larger than its source gives a negative offset.
    AppendRow(EIS_DUMP_SITE, EisDump::kCodeOpenFp, path, stb->k == stb->img_num,
              "stb->k,zoomRatio,isSuperMacro,srcW,srcH,dstW,dstH,dstX,dstY,dstCetX,dstCetY,ispCropX,ispCropY,"
              "ispCropW,ispCropH,ispCropCetX,ispCropCetY\n",
              "%d,%f,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d\n", stb->k, stb->zoomRatioCurVis, f->isSuperMarco,
              f->srcWidth, f->srcHeight, f->dstWidth, f->dstHeight, f->dstDiffXY[0], f->dstDiffXY[1],
              (f->srcWidth - f->dstWidth) / 2, (f->srcHeight - f->dstHeight) / 2, f->ispCropWH[0], f->ispCropWH[1],
              f->ispCropWH[2], f->ispCropWH[3], (f->ispInWH[0] - f->ispCropWH[2]) / 2,
              (f->ispInWH[1] - f->ispCropWH[3]) / 2);
}

void SaveZoomFactor(_stb_header_t* stb, unsigned scalingMode, float zoomFactor) {
    if (g_dump[DUMP_EIS] == 0) return;
    EIS_DUMP_STREAM_PATH(EisDump::kCodeOpenFp, "zoomFactor");
    const StbFrameInfo* f = StbFrameBack(stb, 0);
    // The two size words after the source size, the second first.
    AppendRow(EIS_DUMP_SITE, EisDump::kCodeOpenFp, path, stb->k == stb->img_num,
              "stb->k,scalingMode,zoomRatio,zoomFactor,dstW,dstH\n", "%d,%d,%f,%f,%d,%d\n", stb->k,
              static_cast<int>(scalingMode), stb->zoomRatioCur, zoomFactor, f->dstWidth, f->dstHeight);
}

// frame supplies the macro flag and the four paddings and is read without a null check, so the
// caller must pass a valid one. The header is tied to stb->k being 0, not to img_num as in the
// crop writers above.
void saveFinalDiff(_stb_header_t* stb, const StbFrameInfo* frame, float diffx, float diffy, float matrixDiffX,
                   float matrixDiffY, float gridDiffX, float gridDiffY, float unclipDiffX, float unclipDiffY,
                   float maxUnclipDiffX, float maxUnclipDiffY) {
    if (g_dump[DUMP_EIS] == 0) return;
    EIS_DUMP_STREAM_PATH(EisDump::kPlain, "final_diff");
    // Columns in the order of the header, not of the parameters.
    AppendRow(EIS_DUMP_SITE, EisDump::kPlain, path, stb->k == 0,
              "stb->k,zoomRatioVis,isSuperMacro,gridDiffX,gridDiffY,matrixDiffX,matrixDiffY,unclipDiffX,unclipDiffY,"
              "diffx,diffy,maxUnclipDiffX,maxUnclipDiffY,padLeft,padRight,padTop,padBottom\n",
              "%d,%f,%d,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%d,%d,%d,%d\n", stb->k, stb->zoomRatioCurVis, frame->isSuperMarco,
              gridDiffX, gridDiffY, matrixDiffX, matrixDiffY, unclipDiffX, unclipDiffY, diffx, diffy, maxUnclipDiffX,
              maxUnclipDiffY, frame->padLeft, frame->padRight, frame->padTop, frame->padBottom);
}

void SaveQGirdDiff(_stb_header_t* stb, float stabIntensity, float diffRSX, float diffRSY, float diffOISX,
                   float diffOISY, float diff3DX, float diff3DY, float diff2DX, float diff2DY, float diff2DGridX,
                   float diff2DGridY, float diffTotalX, float diffTotalY, float finalSmoDiffX, float finalSmoDifY,
                   float left3DDiffX, float left3DDiffY) {
    // The switch is tested before the path is built, so a disabled dump costs one byte comparison,
    // whatever the length of the argument list.
    if (g_dump[DUMP_EIS] == 0) return;
    EIS_DUMP_STREAM_PATH(EisDump::kPlain, "final_gridDiff");
    AppendRow(EIS_DUMP_SITE, EisDump::kPlain, path, stb->k == 0,
              "stb->k,zoomRatioVis,stabIntensity,diffRSX,diffRSY,diffOISX,diffOISY,diff3DX,diff3DY,diff2DX,diff2DY,"
              "diff2DGridX,diff2DGridY,diffTotalX,diffTotalY,finalSmoDiffX,finalSmoDifY,left3DDiffX,left3DDiffY\n",
              "%d,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f\n", stb->k, stb->zoomRatioCurVis, stabIntensity,
              diffRSX, diffRSY, diffOISX, diffOISY, diff3DX, diff3DY, diff2DX, diff2DY, diff2DGridX, diff2DGridY,
              diffTotalX, diffTotalY, finalSmoDiffX, finalSmoDifY, left3DDiffX, left3DDiffY);
}

void SaveOrcThetaPad(_stb_header_t* stb, double u, double v, double u1, double v1, double u2, double v2, double u3,
                     double v3, double u4, double v4, double padOrcW1, double padOrcW2, double padOrcW3,
                     double padOrcW4, double padOrcW, double padOrcH, double resOtcW, double resOtcH) {
    if (g_dump[DUMP_OTHERS] == 0) return;
    EIS_DUMP_STREAM_PATH(EisDump::kPlain, "orc_theta_pad");
    AppendRow(EIS_DUMP_SITE, EisDump::kPlain, path, stb->k == 0,
              "stb->k,u,v,u1,v1,u2,v2,u3,v3,u4,v4,padOrcW1,padOrcW2,padOrcW3,padOrcW4,padOrcW,padOrcH,resOtcW,"
              "resOtcH\n",
              "%d,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f\n", stb->k, u, v, u1, v1, u2, v2, u3, v3, u4,
              v4, padOrcW1, padOrcW2, padOrcW3, padOrcW4, padOrcW, padOrcH, resOtcW, resOtcH);
}

void save_t2b(_stb_header_t* stb, int row) {
    if (g_dump[DUMP_OTHERS] == 0) return;
    // The range check must stay ahead of the T2b access below, because row comes from the caller
    // and is used directly as an array index. A rejected row leaves the file untouched.
    if (row < 0 || row >= kStbGridRows) return;  // no such grid row
    EIS_DUMP_STREAM_PATH(EisDump::kPlain, "t2b");
    // Each grid row holds nine floats, written as t0 to t8 in storage order. The row number itself
    // is not a column, so a reader can't tell from the file which grid row was dumped.
    const float* t = stb->T2b[row];
    AppendRow(EIS_DUMP_SITE, EisDump::kPlain, path, stb->k == 0, "stb->k,t0,t1,t2,t3,t4,t5,t6,t7,t8\n",
              "%d,%f,%f,%f,%f,%f,%f,%f,%f,%f\n", stb->k, t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7], t[8]);
}

void SaveImgTransMotion(_stb_header_t* stb, float stdX, float stdY, float moveDiffX, float moveDiffY) {
    if (g_dump[DUMP_EIS] == 0) return;
    EIS_DUMP_STREAM_PATH(EisDump::kCodeOpenFp, "trans_motion");
    // The two transMove columns are taken from the frame oisDelayNum steps behind the newest,
    // while stb->k, the zoom ratio and the caller's values are written as they stand now. Keep
    // this offset in mind when lining the columns up with other dumps.
    const StbFrameInfo* lag = StbFrameBack(stb, stb->oisDelayNum);
    AppendRow(EIS_DUMP_SITE, EisDump::kCodeOpenFp, path, stb->k == stb->img_num,
              "stb->k,zoomRatio,stdX,stdY,moveDiffX,moveDiffY,transMoveX,transMoveY\n", "%d,%f,%f,%f,%f,%f,%d,%d\n",
              stb->k, stb->zoomRatioCur, stdX, stdY, moveDiffX, moveDiffY, lag->transMoveX, lag->transMoveY);
}

// Writes one row per OIS sample of the pack held in the stb. The file is opened once for all
// samples instead of going through AppendRow, which would handle one row at a time.
void save_ois_data_extend(_stb_header_t* stb) {
    if (g_dump[DUMP_EIS] == 0) return;
    EIS_DUMP_STREAM_PATH(EisDump::kCodeOpenRow, "ois_extend");
    std::FILE* fp = EisDump::OpenAppend(EIS_DUMP_SITE, EisDump::kCodeOpenRow, path);
    if (fp == nullptr) return;
    // The header is written before the samples are counted, so a pack without samples still leaves
    // the column names in the file when stb->k is 0.
    if (stb->k == 0) {
        std::fputs(
            "k,oisIsValid,sensorId,i,oisFrameIndex,oisTime,ois_x,ois_y,ORC_theta,orc_ratio,dataNum,oisPackIdx,"
            "loseDataFlag,startTime,oisIcTime,vsyncLatestIcTime,vsync2ndLatestIcTime,curFrameTime,oisOffset,"
            "extrapx,extrapy,mainTimeStamp,physicalSyncFlag0,isNeedOISOff,timeUnit,oisPosCodeX,oisPosCodeY,"
            "isVsyncCredibleNow\n",
            fp);
    }
    const StbOisPackCopy& pack = stb->oisPack;
    const StbFrameInfo* newest = StbFrameBack(stb, 0);
    // Bounds the loop by the capacity of the sample arrays. The dataNum column still prints the
    // unbounded sampleNum, so a value above the number of rows shows that the pack announced more
    // than it can hold. A zero or negative count gives no rows.
    const int n = std::min(pack.sampleNum, kStbOisPackSamples);
    for (int i = 0; i < n; ++i) {
        // The sample's x turned by the ORC ratio into degrees.
        const float theta = pack.x[i] * stb->ORC_ratio * 57.29578399658203f;
        char line[EisDump::kLineMax];
        // Sample values change from row to row, while pack and frame fields are repeated so that
        // each row can be read alone. x and y are printed twice, as ois_x and ois_y and again
        // under the oisPosCode columns. The time fields are cast to long long where the format
        // asks for %lld.
        const int ret =
            sprintf_s(line, sizeof(line),
                      "%d,%d,%d,%d,%d,%lld,%f,%f,%f,%f,%d,%d,%d,%lld,%ld,%ld,%ld,%lld,%f,%f,%f,%f,%ld,%d,%d,%f,%f,%d\n",
                      stb->k, newest->isOisValid, newest->frameSensorId, i, pack.frameIndex,
                      static_cast<long long>(pack.time[i]), pack.x[i], pack.y[i], theta, stb->ORC_ratio, pack.sampleNum,
                      pack.packIndex, pack.loseDataFlag, static_cast<long long>(pack.startTime), pack.oisIcTime,
                      pack.vsyncLatestIcTime, pack.vsync2ndLatestIcTime, static_cast<long long>(newest->timeStampNs),
                      stb->oisOffset, stb->useExtrap[0], stb->useExtrap[1], pack.mainTimeStamp, pack.physicalSyncFlag,
                      pack.needOisOff, pack.timeUnit, pack.x[i], pack.y[i], pack.isVsyncCredibleNow);
        // A formatting failure ends the loop but not the function: rows already written stay in
        // the file and control still reaches fclose, so the handle is not leaked.
        if (ret < 0) {
            EisDump::LogError(EIS_DUMP_SITE, "sprintf failed, code %d", ret);
            break;
        }
        std::fputs(line, fp);
    }
    std::fclose(fp);
}

// Writes the samples of one half of the host's OIS record, one row each, after copying what it
// needs into locals. A null pack is accepted and gives no output.
void save_ois_new_protocol(_stb_header_t* stb, const QxOisInfoPack* pack) {
    if (g_dump[DUMP_EIS] == 0 || pack == nullptr) return;
    EIS_DUMP_STREAM_PATH(EisDump::kPlain, "ois_new_protocol");
    // Both halves are taken whole: the host may go on writing its record.
    QxOisInfoHalf halves[2];
    std::memcpy(&halves[0], &pack->first, sizeof(QxOisInfoHalf));
    std::memcpy(&halves[1], &pack->second, sizeof(QxOisInfoHalf));
    int32_t loseDataFlag = 0;
    // Copied once into a local, so that the choice of the half, the printed column and the log
    // line below agree on one value even if the host changes the field meanwhile.
    std::memcpy(&loseDataFlag, reinterpret_cast<const char*>(pack) + offsetof(QxOisInfoPack, loseDataFlag),
                sizeof(loseDataFlag));
    int64_t mainTimeStamp = 0;
    std::memcpy(&mainTimeStamp, reinterpret_cast<const char*>(pack) + offsetof(QxOisInfoPack, mainTimeStamp),
                sizeof(mainTimeStamp));
    std::FILE* fp = EisDump::OpenAppend(EIS_DUMP_SITE, EisDump::kPlain, path);
    if (fp == nullptr) return;
    if (stb->k == 0) {
        std::fputs(
            "stb->k, oisFlag, dataNum, oisInfoType, isVsyncCredibleNow, xGLenz, yGLenz, xG2x4xb,         yG2x4xb, "
            "startTime, xList, yList, timeList, mainTimeStamp, oisIcTime,        vsyncIcTime2, vsyncIcTime1, "
            "bufferIndex, physicalSyncFlag, loseDataFlag\n",
            fp);
    }
    // loseDataFlag decides which half is dumped: 2 selects halves[1], and other values, such as 0
    // or 1, select halves[0]. One call never writes both halves.
    const bool second = loseDataFlag == 2;
    const QxOisInfoHalf& h = halves[second ? 1 : 0];
    // dataNum comes from the host's record, so it is bounded by the array size before it limits
    // the index into x and y. The dataNum column keeps the original number.
    const int n = std::min(h.dataNum, QX_OIS_HALF_SAMPLES);
    for (int j = 0; j < n; ++j) {
        char line[EisDump::kLineMax];
        // The four columns from xGLenz to yG2x4xb carry the constants -1, -1, 0 and -1 and hold no
        // measurement. oisInfoType, isVsyncCredibleNow and the time list come from the stb, the
        // rest from the copied half. The time list is indexed only below kStbOisPackSamples, a
        // limit separate from that of the half, and later samples print time 0.
        const int ret =
            sprintf_s(line, sizeof(line), "%d,%d,%d,%d,%d,%ld,%ld,%d,%ld,%llu,%lf,%lf,%llu,%ld,%d,%d,%d,%d,%d,%d\n",
                      stb->k, h.oisFlag, h.dataNum, stb->oisInfoType, stb->oisPack.isVsyncCredibleNow, -1L, -1L, 0, -1L,
                      static_cast<unsigned long long>(h.startTime), h.x[j], h.y[j],
                      static_cast<unsigned long long>(j < kStbOisPackSamples ? stb->oisTimeList[j] : 0),
                      static_cast<long>(mainTimeStamp), h.oisIcTime, h.vsyncIcTime2, h.vsyncIcTime1, h.bufferIndex,
                      h.physicalSyncFlag, second ? 2 : loseDataFlag);
        if (ret < 0) break;
        std::fputs(line, fp);
    }
    std::fclose(fp);
    if (second) EIS_LOGD(SWITCH_OIS, "stb->k=%d,loseDataFlag=%d", stb->k, 2);
}

void SaveTransTheta(_stb_header_t* stb, float imgDeltaTheta, float imgDeltaThetaWarp) {
    if (g_dump[DUMP_DEBUG_CSV] == 0) return;
    EIS_DUMP_STREAM_PATH(EisDump::kPlain, "trans_theta");
    // The header belongs to stb->k equal to img_num + 1, one step later than in most img_num
    // writers: with img_num 5 it goes out at 6. A first call at a higher value gives rows without
    // column names.
    AppendRow(EIS_DUMP_SITE, EisDump::kPlain, path, stb->k == stb->img_num + 1,
              "stb->k,zoomRatioVis,imgDeltaTheta,imgDeltaThetaWarp\n", "%d,%f,%f,%f\n", stb->k, stb->zoomRatioCurVis,
              imgDeltaTheta, imgDeltaThetaWarp);
}

// cur, ref and old must each point to at least three doubles in the order x, y, z. They are read
// without a null check once the switch is on.
void save_rot_old2(_stb_header_t* stb, unsigned long long time, const double* cur, const double* ref,
                   const double* old) {
    if (g_dump[DUMP_EIS] == 0) return;
    EIS_DUMP_STREAM_PATH(EisDump::kPlainOpenRow, "rot_old2");
    AppendRow(EIS_DUMP_SITE, EisDump::kPlainOpenRow, path, stb->k == stb->img_num,
              "stb->k,time,curX,curY,curZ,refX,refY,refZ,oldX,oldY,oldZ\n",
              "%d,%llu,%lf,%lf,%lf,%lf,%lf,%lf,%lf,%lf,%lf\n", stb->k, time, cur[0], cur[1], cur[2], ref[0], ref[1],
              ref[2], old[0], old[1], old[2]);
}

void save_rot_cur_rot_old_interp(_stb_header_t* stb, float xRotCur, float yRotCur, float zRotCur, float xRotOld,
                                 float yRotOld, float zRotOld) {
    if (g_dump[DUMP_EIS] == 0) return;
    EIS_DUMP_STREAM_PATH(EisDump::kPlain, "rot_cur_old_interp");
    AppendRow(EIS_DUMP_SITE, EisDump::kPlain, path, stb->k == 0,
              "stb->k,x_rot_cur,y_rot_cur,z_rot_cur,x_rot_old,y_rot_old,z_rot_old\n", "%d,%f,%f,%f,%f,%f,%f\n", stb->k,
              xRotCur, yRotCur, zRotCur, xRotOld, yRotOld, zRotOld);
}

void save_doc_qpt_smooth(_stb_header_t* stb, float docFinalX, float docFinalY, float docQptX, float docQptY,
                         float flatRatio, float qr, float q1, float q2, float q3, float docQptFixX, float docQptFixY,
                         float qptPadW, float qptPadH) {
    if (g_dump[DUMP_EIS] == 0) return;
    EIS_DUMP_STREAM_PATH(EisDump::kCodeOpenFp, "doc_qpt_smooth");
    // The first column is stb->k minus oisDelayNum minus 1, not stb->k itself, while the header
    // test uses the unshifted value. With stb->k 20 and oisDelayNum 7 the row is labelled 12. Undo
    // this shift before joining the file with dumps that print stb->k directly.
    AppendRow(EIS_DUMP_SITE, EisDump::kCodeOpenFp, path, stb->k == stb->img_num + 8,
              "stb->k,doc_final_x,doc_final_y,doc_qpt_x,doc_qpt_y,flat_ratio,qr,q1,q2,q3,doc_qpt_fix_x,doc_qpt_fix_y,"
              "qpt_pad_w,qpt_pad_h\n",
              "%d,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f\n", stb->k - stb->oisDelayNum - 1, docFinalX, docFinalY,
              docQptX, docQptY, flatRatio, qr, q1, q2, q3, docQptFixX, docQptFixY, qptPadW, qptPadH);
}

void save_bbox_center(_stb_header_t* stb, int isTracked, float bboxCenterX, float bboxCenterY, float bboxCenterXSmo,
                      float bboxCenterYSmo) {
    if (g_dump[DUMP_EIS] == 0) return;
    EIS_DUMP_STREAM_PATH(EisDump::kCodeOpenFp, "bbox_center");
    // The label is stb->k minus oisDelayNum, so with 20 and 7 the row reads 13. The doc_qpt_smooth
    // writer above subtracts one more, and rows of the two files made at the same stb->k therefore
    // differ by one.
    AppendRow(EIS_DUMP_SITE, EisDump::kCodeOpenFp, path, stb->k == stb->img_num + 8,
              "stb->k,is_tracked,bbox_center_x,bbox_center_y,bbox_center_x_smo,bbox_center_y_smo\n",
              "%d,%d,%f,%f,%f,%f\n", stb->k - stb->oisDelayNum, isTracked, bboxCenterX, bboxCenterY, bboxCenterXSmo,
              bboxCenterYSmo);
}

namespace {
template <typename V>
bool HasEntry(const std::vector<V>& v, int idx) {
    // The sign is tested before the cast, because a negative int turned into size_t becomes a huge
    // number. For a list of three entries, 0 to 2 pass while -1 and 3 fail.
    return idx >= 0 && static_cast<size_t>(idx) < v.size();
}
// Entry idx of a list, or 0 where the list is shorter.
template <typename V>
V EntryOr0(const std::vector<V>& v, int idx) {
    // For a list of pointers V{} is a null pointer, so callers such as SaveEis2dData must test the
    // result before using it.
    return HasEntry(v, idx) ? v[static_cast<size_t>(idx)] : V{};
}
// True when entry idx exists and holds at least two values, so that [0] and [1] may be read. The
// order of the two tests matters: the inner size is looked at only once the outer index is known
// to be valid.
bool Pair(const std::vector<std::vector<double>>& v, int idx) { return HasEntry(v, idx) && v[idx].size() >= 2; }

// x and y of the newest integrated rotation kept by the motion detection; 0 without one.
void NewestTheta(const _stb_header_t* stb, double* x, double* y) {
    *x = 0.0;
    *y = 0.0;
    // Both outputs are already 0 here, so returning early leaves the caller with defined values.
    // The empty test is needed because back() on an empty list is undefined.
    if (stb->motionDetectParam == nullptr || stb->motionDetectParam->thetaHist.empty()) return;
    *x = stb->motionDetectParam->thetaHist.back()[0];
    *y = stb->motionDetectParam->thetaHist.back()[1];
}

// Bit i of a 32-bit flag word; indexes outside the word read 0 (a shift by 32 or more is undefined).
bool FlagBit(uint32_t flags, int i) { return i >= 0 && i < 32 && ((flags >> static_cast<unsigned>(i)) & 1u) != 0; }
}  // namespace

void save_qptheta_curve(_stb_header_t* stb, QptParam* qpt, float upperBound, float lowerBound) {
    if (g_dump[DUMP_EIS] == 0 || qpt == nullptr) return;
    const ImageThetaCurveQptParam& t = qpt->thetaQptParam;
    // The row below indexes two lists with nB and takes the last entry of a third, so all three
    // are checked first. If one is too short the whole row is dropped rather than filled with
    // zeros, and no path is built.
    if (!HasEntry(qpt->accumImgTheta, qpt->nB) || qpt->imgSmoothTheta.empty() || !HasEntry(t.isTransFixeds, qpt->nB)) {
        return;
    }
    EIS_DUMP_STREAM_PATH(EisDump::kCodeOpenFp, "qptheta_curve");
    // The pan stages are printed as 0.
    AppendRow(EIS_DUMP_SITE, EisDump::kCodeOpenFp, path, stb->k == stb->img_num,
              "stb->k,AccumTheta,SmoothTheta,upperBound,lowerBound,qr,q1,q2,q3,isTransFixed,zoomRatio,pannStageX,"
              "pannStageY,trackStage\n",
              "%d,%f,%f,%f,%f,%f,%f,%f,%f,%d,%f,%d,%d,%d\n", stb->k, qpt->accumImgTheta[qpt->nB],
              qpt->imgSmoothTheta.back(), upperBound, lowerBound, t.qr, t.q1, t.q2, t.q3, t.isTransFixeds[qpt->nB],
              stb->zoomRatioCur, 0, 0, StbFrameBack(stb, stb->oisDelayNum)->trackingStage);
}

void save_qpr_motion(_stb_header_t* stb, EisPathHandleInfoTag* handle) {
    if (g_dump[DUMP_EIS] == 0 || handle == nullptr) return;
    const double* rx = handle->inputCetRotX.data();
    const double* ry = handle->inputCetRotY.data();
    // Index 5 of both rotation arrays is printed below, so each needs at least six entries. An
    // mSize of 5 is rejected and 6 passes.
    if (rx == nullptr || ry == nullptr || handle->inputCetRotX.mSize <= 5 || handle->inputCetRotY.mSize <= 5) return;
    EIS_DUMP_STREAM_PATH(EisDump::kCodeOpenFp, "qpr_motion");
    // The motion parameters come from the frame oisDelayNum steps back, whereas the weights come
    // from the handle and gTX and gTY from the newest entry of the detection history. One row
    // therefore mixes values of different ages.
    const StbFrameInfo* f = StbFrameBack(stb, stb->oisDelayNum);
    const MotionParam& mx = f->motionParamX;
    const MotionParam& my = f->motionParamY;
    double gTX = 0.0;
    double gTY = 0.0;
    NewestTheta(stb, &gTX, &gTY);
    AppendRow(EIS_DUMP_SITE, EisDump::kCodeOpenFp, path, stb->k == stb->img_num,
              "stb->k,raw_x,raw_y,zoomRatioCur,stageX,stageY,qrU,qrV,transX,transY,directX,directY,inCntX,exitCntX,"
              "inCntY,exitCntY,gTStdDelayX,gTStdCurX,gVSumX,gTStdDelayY,gTStdCurX,gVSumY,R_stepX,R_moveX,R_stepY,"
              "R_moveY,gTX,gTY\n",
              "%d,%f,%f,%f,%d,%d,%f,%f,%d,%d,%d,%d,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f\n", stb->k, rx[5],
              ry[5], stb->zoomRatioCur, mx.pannStage, my.pannStage, handle->curQprWeights.qrX,
              handle->curQprWeights.qrY, mx.firstTransToPann, my.firstTransToPann, mx.direction, my.direction,
              mx.panningInCounter, mx.panningExitCounter, my.panningInCounter, my.panningExitCounter, mx.gTStdDelay,
              mx.gTStdCur, mx.gVSum, my.gTStdDelay, my.gTStdCur, my.gVSum, mx.stepRatio, mx.ratio2, my.stepRatio,
              my.ratio2, gTX, gTY);
}

void save_hand_motion(_stb_header_t* stb, QptParam* qpt) {
    if (g_dump[DUMP_DEBUG_CSV] == 0 || qpt == nullptr) return;
    const int nB = qpt->nB;
    // Everything indexed in the row is checked here: the raw pair and the fixed flag at nB, the
    // last smoothed pair, and the two motion parameter sets, 0 for x and 1 for y. A missing piece
    // drops the row. New columns that index a list need their own test here.
    if (!Pair(qpt->rawAccumTrans, nB) || qpt->smoAccumTrans.empty() || qpt->smoAccumTrans.back().size() < 2 ||
        qpt->motionParams.size() < 2 || !HasEntry(qpt->isTransFixeds, nB)) {
        return;
    }
    EIS_DUMP_STREAM_PATH(EisDump::kCodeOpenFp, "hand_motion");
    const HandheldCurveQptParam& h = qpt->handheldQptParam;
    // Two sources of motion parameters feed this row and must not be merged. Stages, counters and
    // step ratios come from the qpt's own sets, while the trans, direct, gTStd and gVSum columns
    // come from the delayed frame f.
    const MotionParam& qx = qpt->motionParams[0];
    const MotionParam& qy = qpt->motionParams[1];
    const StbFrameInfo* f = StbFrameBack(stb, stb->oisDelayNum);
    double gTX = 0.0;
    double gTY = 0.0;
    NewestTheta(stb, &gTX, &gTY);
    // q1U, q1V are the base weights, not the q1 pair of the handheld curve.
    AppendRow(EIS_DUMP_SITE, EisDump::kCodeOpenFp, path, stb->k == stb->img_num,
              "stb->k,raw_x,raw_y,smo_x,smo_y,zoomRatio,stageX,stageY,modePannX,modePannY,qrU,qrV,feedBackX,feedBackY,"
              "transX,transY,directX,directY,inCntX,exitCntX,inCntY,exitCntY,gTStdCurX,gVSumX,gTStdCurY,gVSumY,"
              "R_stepX,R_moveX,R_stepY,R_moveY,q1U,q1V,q2,q3,isTouch,gTX,gTY,is_fixed\n",
              "%d,%f,%f,%f,%f,%f,%d,%d,%d,%d,%f,%f,%f,%f,%d,%d,%d,%d,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,"
              "%d,%f,%f,%d,\n",
              stb->k, qpt->rawAccumTrans[nB][0], qpt->rawAccumTrans[nB][1], qpt->smoAccumTrans.back()[0],
              qpt->smoAccumTrans.back()[1], stb->zoomRatioCur, qx.pannStage, qy.pannStage, f->pannStageX, f->pannStageY,
              h.qrU, h.qrV, qpt->feedbackX, qpt->feedbackY, f->motionParamX.firstTransToPann,
              f->motionParamY.firstTransToPann, f->motionParamX.direction, f->motionParamY.direction,
              qx.panningInCounter, qx.panningExitCounter, qy.panningInCounter, qy.panningExitCounter,
              f->motionParamX.gTStdCur, f->motionParamX.gVSum, f->motionParamY.gTStdCur, f->motionParamY.gVSum,
              qx.stepRatio, qx.ratio2, qy.stepRatio, qy.ratio2, qpt->baseQ1U, qpt->baseQ1V, h.q2, h.q3,
              f->tripodTouchMode, gTX, gTY, qpt->isTransFixeds[nB]);
}

// Dumps the whole optimisation window, one row per entry from 0 to lenSeg - 1. The lists involved
// may be shorter than the window, so each missing entry is replaced by zero and the rest of its
// row is kept.
void SaveEis2dData(_stb_header_t* stb, FrameFeatureInfo& info, int frameOffset, double gWqr) {
    // These log lines just report whether the dump is on. They don't influence the output, which
    // depends on the separate test below.
    if (g_switch[SWITCH_FP] != 0) {
        if (g_dump[DUMP_EIS] != 0) {
            EIS_LOGD(SWITCH_FP, "dump SaveEis2dData");
        } else {
            EIS_LOGD(SWITCH_FP, "Deny dumping SaveEis2dData");
        }
    }
    if (g_dump[DUMP_EIS] == 0 || info.qptParam == nullptr) return;
    const QptParam& q = *info.qptParam;
    EIS_DUMP_STREAM_PATH(EisDump::kCodeOpenRow, "eid2d");
    std::FILE* fp = EisDump::OpenAppend(EIS_DUMP_SITE, EisDump::kCodeOpenRow, path);
    if (fp == nullptr) return;
    // The header depends on info.k and delayBuffer, not on stb->k as in the other frame writers,
    // because the rows below are numbered from info.k.
    if (info.k == info.delayBuffer) {
        std::fputs(
            "k,trans_cur_x,trans_cur_y,trans_old_x,trans_old_y,delta_cur_x,delta_cur_y,delta_old_x,delta_old_y,"
            "tripod_value,isTrot,isSuperEis,isTele,zoomFactor,iso,xyzRmseVaule,g_wqr,qptWqr,transFixed,kpTotal,"
            "kpThresh,kpFinal,padLeft,padRight,padTop,padBottom\n",
            fp);
    }
    // Tele flags of the window frames, one bit per entry (frame sensor id 8 is the telephoto camera).
    uint32_t teleFlags = 0;
    // Stops at 32 entries because shifting 1u by 32 or more is undefined; FlagBit reads later
    // entries as 0. With id 8 at entries 0 and 3 the word becomes 1 + 8 = 9. Null frames leave
    // their bit clear.
    for (size_t i = 0; i < info.infoSeq.size() && i < 32; ++i) {
        if (info.infoSeq[i] != nullptr && info.infoSeq[i]->frameSensorId == 8) teleFlags |= 1u << i;
    }
    const double rmse = stb->pathHandle != nullptr ? stb->pathHandle->qprRmse : 0.0;
    for (int i = 0; i < q.lenSeg; ++i) {
        // The zero pair must be declared before the references that may bind to it, and must live
        // as long as they do. Since q is const, both branches of the conditionals have the same
        // type and no list is copied.
        const std::vector<double> none(2, 0.0);
        const std::vector<double>& cur = Pair(q.rawAccumTrans, i) ? q.rawAccumTrans[i] : none;
        const std::vector<double>& old = Pair(q.smoAccumTrans, i) ? q.smoAccumTrans[i] : none;
        const std::vector<double>& delta = Pair(q.rawDeltaTrans, i) ? q.rawDeltaTrans[i] : none;
        const std::vector<float> noPads(4, 0.0f);
        const std::vector<float>& pads = HasEntry(q.qptPads, i) && q.qptPads[i].size() >= 4 ? q.qptPads[i] : noPads;
        const StbFrameInfo* frame = EntryOr0(info.infoSeq, i);
        // The tripod flag is taken frameOffset entries away from the row's own frame: with an
        // offset of 2, row 0 reads infoSeq[2]. Where that index leaves the list the pointer is
        // null and the column shows 0.
        const StbFrameInfo* tripodFrame = EntryOr0(info.infoSeq, i + frameOffset);
        const long kpTotal = HasEntry(info.keyPoints1, i) ? static_cast<long>(info.keyPoints1[i].size()) : 0L;
        char line[EisDump::kLineMax];
        // Rows are numbered info.k + i, so info.k 30 with four entries gives 30 to 33, and calls
        // whose windows overlap append the same number again. The delta_old columns are smoothed
        // minus raw position, for example 7 - 10 = -3, while the delta_cur columns come from
        // rawDeltaTrans. rmse, gWqr and qptWqr repeat in every row.
        const int ret =
            sprintf_s(line, sizeof(line),
                      "%d,%lf,%lf,%lf,%lf,%lf,%lf,%lf,%lf,%lf,%d,%d,%d,%f,%d,%lf,%lf,%f,%d,%ld,%d,%d,%f,%f,%f,%f\n",
                      info.k + i, cur[0], cur[1], old[0], old[1], delta[0], delta[1], old[0] - cur[0], old[1] - cur[1],
                      tripodFrame != nullptr ? static_cast<double>(tripodFrame->frameTripodFlag) : 0.0,
                      EntryOr0(info.eisModeSeq, i), info.isSuperEIS ? 1 : 0, FlagBit(teleFlags, i) ? 1 : 0,
                      frame != nullptr ? frame->zoomFactor : 0.0f, EntryOr0(info.luxIdxSeq, i), rmse, gWqr, q.qptWqr[0],
                      EntryOr0(q.isTransFixeds, i), kpTotal, EntryOr0(info.kpThreshSeq, i),
                      EntryOr0(info.kpFinalSeq, i), pads[0], pads[1], pads[2], pads[3]);
        // The remaining window entries are given up after a formatting failure, but the loop is
        // left with break so that the file is still closed.
        if (ret < 0) {
            EisDump::LogError(EIS_DUMP_SITE, "sprintf failed, %d", ret);
            break;
        }
        std::fputs(line, fp);
    }
    std::fclose(fp);
}

void SaveGyroAndFlowDist(_stb_header_t* stb, int matchedNum, int frontNum, float gyroMeanX, float gyroMeanY,
                         float flowMeanX, float flowMeanY, float flowMeanXFinal, float flowMeanYFinal, int frontRet,
                         int isFrontPossible) {
    if (g_dump[DUMP_DEBUG_CSV] == 0) return;
    EIS_DUMP_STREAM_PATH(EisDump::kPlainOpenRow, "cmp_dist");
    // frontRet is the ninth of the function's metric parameters but the third metric column, so
    // follow the header and not the signature when adding a value.
    AppendRow(EIS_DUMP_SITE, EisDump::kPlainOpenRow, path, stb->k == stb->img_num,
              "stb->k,matchedNum,frontNum,frontRet,gyroMeanX,gyroMeanY,flowMeanX,flowMeanY,flowMeanXFinal,"
              "flowMeanYFinal,isFrontPossible\n",
              "%d,%d,%d,%d,%f,%f,%f,%f,%f,%f,%d\n", stb->k, matchedNum, frontNum, frontRet, gyroMeanX, gyroMeanY,
              flowMeanX, flowMeanY, flowMeanXFinal, flowMeanYFinal, isFrontPossible);
}

void SaveFrontHistory(_stb_header_t* stb, float rateDiffX, float rateDiffY, int isXRateFront, int isYRateFront,
                      float stdGyroX, float stdGyroY, float stdFlowX, float stdFlowY, float stdDiffX, float stdDiffY,
                      int isXStdFront, int isYStdFront, int isCrFront, int isStdFront, int isCdFront) {
    if (g_dump[DUMP_OTHERS] == 0) return;
    EIS_DUMP_STREAM_PATH(EisDump::kPlainOpenRow, "judge_front");
    // Taken before the write and tested again after it. If AppendRow fails, the flag stays set and
    // the next call retries the header, which a test on stb->k could not do once that value has
    // passed.
    const bool header = stb->isFrontHistoryHeader != 0;
    // One header per stream: the flag is cleared once the header has gone out.
    if (AppendRow(EIS_DUMP_SITE, EisDump::kPlainOpenRow, path, header,
                  "stb->k,rateDiffX,rateDiffY,isXRateFront,isYRateFront,stdGyroX,stdGyroY,stdFlowX,stdFlowY,stdDiffX,"
                  "stdDiffY,isXStdFront,isYStdFront,isCrFront,isStdFront,isCdFront\n",
                  "%d,%f,%f,%d,%d,%f,%f,%f,%f,%f,%f,%d,%d,%d,%d,%d\n", stb->k, rateDiffX, rateDiffY, isXRateFront,
                  isYRateFront, stdGyroX, stdGyroY, stdFlowX, stdFlowY, stdDiffX, stdDiffY, isXStdFront, isYStdFront,
                  isCrFront, isStdFront, isCdFront) &&
        header) {
        stb->isFrontHistoryHeader = 0;
    }
}

// h must point to nine floats. They are written as h0 to h8 in storage order after the two
// differences, without a null check.
void SaveHomoDiff(_stb_header_t* stb, const float* h, float homoDiffX, float homoDiffY) {
    if (g_dump[DUMP_EIS] == 0) return;
    EIS_DUMP_STREAM_PATH(EisDump::kPlain, "orb_homography");
    AppendRow(EIS_DUMP_SITE, EisDump::kPlain, path, stb->k == stb->img_num,
              "stb->k,homoDiffX,homoDiffY,h0,h1,h2,h3,h4,h5,h6,h7,h8\n", "%d,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f\n",
              stb->k, homoDiffX, homoDiffY, h[0], h[1], h[2], h[3], h[4], h[5], h[6], h[7], h[8]);
}

void save_others(_stb_header_t* stb, float val1, float val2, float val3, float val4, float val5) {
    if (g_dump[DUMP_OTHERS] == 0) return;
    EIS_DUMP_STREAM_PATH(EisDump::kPlain, "others");
    AppendRow(EIS_DUMP_SITE, EisDump::kPlain, path, stb->k == 0, "stb->k,val1,val2,val3,val4,val5\n",
              "%d,%f,%f,%f,%f,%f\n", stb->k, val1, val2, val3, val4, val5);
}

// Takes mixed integer widths and doubles for ad hoc dumps. The two 16-bit values are widened to
// int for %d, so an unsigned 65535 prints as 65535 and not as -1.
void save_others9(_stb_header_t* stb, int val1, int val2, long long stamp, short val4, double val5, double val6,
                  double val7, double val8, double val9, unsigned short val10) {
    if (g_dump[DUMP_OTHERS] == 0) return;
    EIS_DUMP_STREAM_PATH(EisDump::kPlain, "others9");
    AppendRow(EIS_DUMP_SITE, EisDump::kPlain, path, stb->k == 0,
              "stb->k,val1,val2,stamp,val4,val5,val6,val7,val8,val9,val10\n",
              "%d,%d,%d,%lld,%d,%lf,%lf,%lf,%lf,%lf,%d\n", stb->k, val1, val2, stamp, static_cast<int>(val4), val5,
              val6, val7, val8, val9, static_cast<int>(val10));
}

namespace {
// Differs from the next constant by the blank before pair1_x. A reader that looks columns up by
// name has to cope with both spellings, since OrbPoints_stdFilter2.csv uses the one without it.
constexpr const char kPairHeaderBlank[] = "index,num, pair1_x,pair1_y,pair2_x,pair2_y\n";
constexpr const char kPairHeader[] = "index,num,pair1_x,pair1_y,pair2_x,pair2_y\n";

// One row of a match-point file: "<index>,<n>" then the pieces the caller appends; closes the file.
// Answers true when the complete row was written.
template <typename AppendPairs>
bool AppendPointRow(const EisDump::Site& site, const char* fileName, bool header, const char* headerText, int index,
                    int n, AppendPairs appendPairs) {
    char path[EisDump::kPathMax];
    // The file name goes through "%s" so that it is not itself read as a format. It contains no
    // stream identity, which is why streams of one process append to the same file.
    if (!EisDump::FolderPath(site, EisDump::kCodeOpenLine, path, "%s", fileName)) return false;
    std::FILE* fp = EisDump::OpenAppend(site, EisDump::kCodeOpenLine, path);
    if (fp == nullptr) return false;
    // The header goes out before the row is assembled, so it is in the file even when the row then
    // fails and is dropped.
    if (header) std::fputs(headerText, fp);
    EisDump::LongLine line;
    // Rows have no fixed width: two leading fields are followed by four per pair, so n = 2 gives
    // ten fields although the header names six. A reader must use the second field to know how
    // many pairs follow.
    line.Append("%d,%d", index, n);
    appendPairs(line);
    line.Append("\n");
    // The line is assembled in memory and checked once, after all the pieces. A failed append thus
    // discards the row as a whole instead of leaving a truncated one in the file.
    const bool ok = line.Ok();
    if (ok) {
        std::fputs(line.Text(), fp);
    } else {
        EisDump::LogError(site, "copy line data failed, error number: %d", line.Code());
    }
    std::fclose(fp);
    return ok;
}

// Matches are four 1/64-pixel values each: first point x, y, second point x, y.
void AppendMatches(EisDump::LongLine& line, const unsigned short* matches, int n) {
    // Testing Ok in the loop condition ends the work at the first failed append, since the row
    // will be discarded anyway. A zero or negative n appends nothing.
    for (int i = 0; i < n && line.Ok(); ++i) {
        // The shift by 6 divides by 64 and drops the fraction: 6432 stands for 100.5 pixels and
        // prints as 100. The array must hold 4 * n values.
        const unsigned short* m = matches + 4 * i;
        line.Append(",%d,%d,%d,%d", m[0] >> 6, m[1] >> 6, m[2] >> 6, m[3] >> 6);
    }
}

// Pairs printed: the count bounded by the capacity and, for point lists, by the lists' sizes.
int PairCount(int count, int capacity, const void* matches) {
    // A count of 250 with capacity 200 becomes 200, and a positive count without data becomes 0. A
    // negative count passes through unchanged, so it shows up in the row's second field while the
    // pair loops do nothing.
    if (count > capacity) count = capacity;
    if (count > 0 && matches == nullptr) count = 0;
    return count;
}

// Shared body of the two warped-point writers, which differ in file name, header text and per-pair
// logging. perPairLine adds log lines and has no effect on the CSV row.
void WriteWarpedPoints(const EisDump::Site& site, const char* fileName, const char* headerText, bool perPairLine,
                       int count, const std::vector<FeaturePoint>& first, const std::vector<FeaturePoint>& second,
                       int index) {
    // Indexes 0 to 2 are skipped, and for that reason the header is tied to index 3 below. Change
    // the two numbers together, or the header is lost or comes after data rows.
    if (g_dump[DUMP_FEATURE_POINT] == 0 || index < 3) return;
    // At most 200 pairs, and never more than both lists hold.
    const int listed = static_cast<int>(std::min(first.size(), second.size()));
    // A count of 250 with lists of 180 and 190 points gives 180. Zero or negative counts are kept
    // as they are for the second field, and the loop below then appends no pairs.
    const int n = count > 0 ? std::min(std::min(count, 200), listed) : count;
    // The lambda captures by reference, which works because AppendPointRow calls it before
    // returning and doesn't keep it.
    AppendPointRow(site, fileName, index == 3, headerText, index, n, [&](EisDump::LongLine& line) {
        // A first point at (512.9, 100.7) is written as 512 - 402 = 110 and 100 - 172 = -72, so
        // negative values are normal for points left of or above the offset. The subtraction is
        // done in long long, so a coordinate near the lowest int can't overflow before ClampToInt
        // brings it back into range.
        for (int i = 0; i < n && line.Ok(); ++i) {
            if (perPairLine) {
                EIS_LOGD(SWITCH_GENERAL, "kp1[%d]=(%f,%f),kp2=(%f,%f)", i, first[i].x, first[i].y, second[i].x,
                         second[i].y);
            }
            // Truncated toward zero, then moved by the fixed offsets of the match crop.
            line.Append(",%d,%d,%d,%d", EisDump::ClampToInt(SaturatingTruncInt32(first[i].x) - 402LL),
                        EisDump::ClampToInt(SaturatingTruncInt32(first[i].y) - 172LL),
                        EisDump::ClampToInt(SaturatingTruncInt32(second[i].x) - 402LL),
                        EisDump::ClampToInt(SaturatingTruncInt32(second[i].y) - 172LL));
        }
    });
}
}  // namespace

// Writes the match row and then, if that succeeded and frame dumping is on as well, the image the
// matches belong to. The header is tied to index 0, so indexes are expected to start there.
void SaveOrbMatchedPointsAndFrame(int count, const unsigned short* matches, unsigned char* image, int width, int height,
                                  int index) {
    if (g_dump[DUMP_FEATURE_POINT] == 0) return;
    const int n = PairCount(count, 200, matches);
    const bool complete = AppendPointRow(EIS_DUMP_SITE, "OrbPoints.csv", index == 0, kPairHeaderBlank, index, n,
                                         [&](EisDump::LongLine& line) { AppendMatches(line, matches, n); });
    // The image is tied to a complete row, so a frame file is not created for an index whose
    // matches were lost. The size test also keeps negative dimensions from turning into a huge
    // byte count in the write below.
    if (!complete || g_dump[DUMP_FRAME] == 0 || image == nullptr || width <= 0 || height <= 0) return;
    char path[EisDump::kPathMax];
    // Size and index make up the name: 640, 480 and 12 give 640x480_12.yuv with 307200 bytes.
    // Opening with "wb" replaces an earlier file of that name. The rows must lie back to back in
    // image, since no stride is taken into account.
    if (!EisDump::FolderPath(EIS_DUMP_SITE, EisDump::kCode, path, "%dx%d_%d.yuv", width, height, index)) return;
    std::FILE* fp = std::fopen(path, "wb");
    if (fp == nullptr) {
        EIS_LOGE("open yuv file %s failed", path);
        return;
    }
    // The luma plane only.
    std::fwrite(image, 1, static_cast<size_t>(width) * static_cast<size_t>(height), fp);
    std::fclose(fp);
}

void SaveOrbMatchedPointsAndFrame(int count, const unsigned short* matches, unsigned char* image,
                                  const unsigned char* reference, int width, int height, int unused1, int unused2,
                                  int index) {
    (void)reference;
    (void)unused1;
    (void)unused2;
    // Resolves to the six-argument overload above. The reference image and the two extra ints are
    // accepted for the signature alone and leave no trace in the output.
    SaveOrbMatchedPointsAndFrame(count, matches, image, width, height, index);
}

void SaveOrbMatchedPointsAndFrameBeforeRansac(int count, const unsigned short* matches, unsigned char* image, int width,
                                              int height, int index) {
    (void)image;
    (void)width;
    (void)height;
    if (g_dump[DUMP_FEATURE_POINT] == 0) return;
    // The limit here is kOrbMaxMatches, not the 200 of the writer above, so rows in this file can
    // be longer. No image is written for this stage, whatever the frame switch says.
    const int n = PairCount(count, kOrbMaxMatches, matches);
    AppendPointRow(EIS_DUMP_SITE, "OrbPoints_beforeRansac.csv", index == 0, kPairHeaderBlank, index, n,
                   [&](EisDump::LongLine& line) { AppendMatches(line, matches, n); });
}

void Save3dWarpedHalfPointsAndFrame(int count, std::vector<FeaturePoint> first, std::vector<FeaturePoint> second,
                                    int index) {
    // false keeps the individual pairs out of the log. The vectors arrive by value, so the
    // caller's lists are copied even when the switch is off; the helper itself takes them by
    // reference.
    WriteWarpedPoints(EIS_DUMP_SITE, "OrbPoints_stdFilter1.csv", kPairHeaderBlank, false, count, first, second, index);
}

void Save3dWarpedPointsAndFrame(int count, std::vector<FeaturePoint> first, std::vector<FeaturePoint> second,
                                int index) {
    // Same path as the half-warped writer, but each pair is also logged with its untruncated
    // coordinates, before the offsets are applied.
    WriteWarpedPoints(EIS_DUMP_SITE, "OrbPoints_stdFilter2.csv", kPairHeader, true, count, first, second, index);
}
