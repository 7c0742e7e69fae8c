// CSV dump writers of the stb layer and the motion core, and the point-pair rows of the match stages.
#include "core/debug/EisDebugDump.h"

#include "core/EngineFacts.h"
#include "core/STBHeader.h"
#include "core/debug/DumpCommon.h"
#include "core/eis/EisSensorIntake.h"
#include "core/eis/EisUtils.h"

using EisDump::AppendRow;
using EisDump::StreamCsvPath;

namespace {
// A grid row or point index kept inside the 32-row, 32-point capacity.
int GridIndex(int value) { return value < 0 ? 0 : (value >= kStbGridRows ? kStbGridRows - 1 : value); }
}  // namespace

// Writers append at most one CSV row per call to a file of the stream, built from their arguments,
// the stream record and its frame ring. Each tests its g_dump byte before touching stb, so a dump
// that is off costs one comparison. Next the path is built, and a failure there ends the call
// before any file is opened. The header condition is taken from counters and flags that are only
// read here, so the code that owns them has to advance them after the first row, or the header is
// written again.
void SaveGyroData(_stb_header_t* stb, long long time, float x, float y, float z) {
    if (g_dump[DUMP_EIS] == 0) return;
    EIS_DUMP_STREAM_PATH(EisDump::kCodeOpenRow, "gyro");
    // Samples arriving while stb->k stands still would all pass a test on k, so a separate flag
    // decides about the header.
    AppendRow(EIS_DUMP_SITE, EisDump::kCodeOpenRow, path, stb->gyroDumpHeaderPending != 0,
              "time,stb->k,gyr_x,gyr_y,gyr_z\n", "%lld,%d,%f,%f,%f\n", time, stb->k, x, y, z);
}

// startTime and endTime are printed as they come, so they must already be in seconds to be
// comparable with the scaled columns; a frameTime of 2500000000 prints as 2.500000.
void SaveGyroReceive(_stb_header_t* stb, double startTime, double endTime, double oriStartTime, double oriEndTime,
                     double frameTime, int validCnt, int oriNum) {
    if (g_dump[DUMP_OTHERS] == 0) return;
    // This set's open message includes the path, so the log tells which file could not be opened.
    EIS_DUMP_STREAM_PATH(EisDump::kCopyPathLine, "gyroInfo");
    // The frame time and the two original times arrive in nanoseconds and are printed in seconds.
    AppendRow(EIS_DUMP_SITE, EisDump::kCopyPathLine, path, stb->k == 0,
              "stb->k,frameTime,oriNum,validCnt,startTime,endTime,oriStartTime,oriEndTime\n",
              "%d,%f,%d,%d,%f,%f,%f,%f\n", stb->k, frameTime * kSecondsPerNs, oriNum, validCnt, startTime, endTime,
              oriStartTime * kSecondsPerNs, oriEndTime * kSecondsPerNs);
}

void SaveOisDataExtend(_stb_header_t* stb, bool oisIsValid, int oriDataNum, int updateNum, double receiveStartTime,
                       double receiveEndTime, double frameTimeStamp) {
    if (g_dump[DUMP_EIS] == 0) return;
    EIS_DUMP_STREAM_PATH(EisDump::kCodeOpenRow, "ois_extend");
    // Only the sensor id is taken from the newest ring entry; the other columns come from the
    // arguments and the stream record.
    const StbFrameInfo* newest = StbFrameBack(stb, 0);
    // frameTimeStamp and both receive times are printed unscaled, unlike the nanosecond values in
    // SaveGyroReceive.
    AppendRow(EIS_DUMP_SITE, EisDump::kCodeOpenRow, path, stb->k == 0,
              "stb->k,frameTimeStamp,sensorId,oisIsValid,oriDataNum,updateNum,receiveStartTime,receiveEndTime,"
              "orcRatio,oisOffset,extrapx,extrapy\n",
              "%d,%f,%d,%d,%d,%d,%f,%f,%f,%f,%f,%f\n", stb->k, frameTimeStamp, newest->frameSensorId,
              oisIsValid ? 1 : 0, oriDataNum, updateNum, receiveStartTime, receiveEndTime, stb->ORC_ratio,
              stb->oisOffset, stb->useExtrap[0], stb->useExtrap[1]);
}

void saveOisConfig(_stb_header_t* stb, int cameraPosition, int cameraIndex, int driveric, int sensorMode,
                   int frameIndex) {
    if (g_dump[DUMP_DEBUG_CSV] == 0) return;
    EIS_DUMP_STREAM_PATH(EisDump::kCode, "oisConfig");
    // The frameIndex argument, not the stream's own counter, fills the first column and decides
    // about the header, so the first call has to pass 0. A failed open is silent with this set.
    AppendRow(EIS_DUMP_SITE, EisDump::kCode, path, frameIndex == 0,
              "stb->k,cameraPosition,cameraIndex,driveric,sensorMode\n", "%d,%d,%d,%d,%d\n", frameIndex, cameraPosition,
              cameraIndex, driveric, sensorMode);
}

void save_header_data(_stb_header_t* stb) {
    if (g_dump[DUMP_OTHERS] == 0) return;
    EIS_DUMP_STREAM_PATH(EisDump::kCode, "header");
    // frameDumpCnt also gates the headers of save_eis_frame_data and SaveEisCrop. If it were
    // advanced between these writers on the first frame, the later files would start without a
    // header.
    AppendRow(EIS_DUMP_SITE, EisDump::kCode, path, stb->frameDumpCnt == 0,
              "stb->k,streamFormat,cameraScene,sensorId,resType,warpPlatform\n", "%d,%d,%d,%d,%d,%d\n", stb->k,
              stb->streamFormat, stb->cameraScene, stb->sensorId, stb->resType, static_cast<int>(stb->warpPlatform));
}

void save_eis_frame_data(_stb_header_t* stb, long long time) {
    if (g_dump[DUMP_EIS] == 0) return;
    EIS_DUMP_STREAM_PATH(EisDump::kCode, "frame_extend");
    // Only isSuperMacro and zoomArea are read from this older entry. With oisDelayNum 3, the row
    // joins the stream's current zoom, sensor and exposure to the flags of the frame three back.
    // An exposure of 0.0299 is printed as 29.
    const StbFrameInfo* lag = StbFrameBack(stb, stb->oisDelayNum);
    // Exposure is printed in whole milliseconds (x 1000, truncated).
    AppendRow(EIS_DUMP_SITE, EisDump::kCode, path, stb->frameDumpCnt == 0,
              "frameIndex,time,zoomRatioCur,sensorId,sensorMode,fps,isSuperMacro,zoomArea,rst,exposure,gyroFreq,"
              "focal,gyroOffset,oisOffset\n",
              "%d,%lld,%f,%d,%d,%d,%d,%f,%f,%d,%f,%f,%f,%f\n", stb->k, time, stb->zoomRatioCur, stb->sensorId,
              stb->sensorMode, stb->fps, lag->isSuperMarco, lag->zoomArea, stb->rs_time,
              SaturatingTruncInt32(stb->exposure * 1000.0f), stb->gyroFreq, stb->focal_length, stb->gyroOffset,
              stb->oisOffset);
}

void SaveEisCrop(_stb_header_t* stb) {
    if (g_dump[DUMP_EIS] == 0) return;
    EIS_DUMP_STREAM_PATH(EisDump::kCode, "crop");
    // In ispCropWH, entries 0 and 1 are the crop's left and top, 2 and 3 its width and height. For
    // an input 4000 wide and a crop 3000 wide starting at 520, a centred crop would start at 500,
    // so the X difference is 20.
    const StbFrameInfo* f = StbFrameBack(stb, 0);
    // Distance of the ISP crop from a centred crop, in 32-bit floats, truncated; the host's sizes may be any ints,
    // so their difference is taken wide and the result bounded.
    const int cropDiffX =
        SaturatingTruncInt32(static_cast<float>(f->ispCropWH[0]) -
                            static_cast<float>(static_cast<long long>(f->ispInWH[0]) - f->ispCropWH[2]) * 0.5f);
    // Truncation goes towards zero: an input height of 3000, a crop height of 2249 and a top of
    // 375 give 375 - 375.5 = -0.5, printed as 0.
    const int cropDiffY =
        SaturatingTruncInt32(static_cast<float>(f->ispCropWH[1]) -
                            static_cast<float>(static_cast<long long>(f->ispInWH[1]) - f->ispCropWH[3]) * 0.5f);
    AppendRow(EIS_DUMP_SITE, EisDump::kCode, path, stb->frameDumpCnt == 0,
              "frameIndex,sensorId,sensorMode,zoomRatioVis,postZoomRate,zoomFactor,srcW,srcH,dstW,dstH,dstDiffX,"
              "dstDiffY,ispCropDiffX,ispCropDiffY,ispCropW,ispCropH,ispInW,ispInH\n",
              "%d,%d,%d,%f,%f,%f,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d\n", stb->k, stb->sensorId, stb->sensorMode,
              stb->zoomRatioCurVis, f->postZoomRate, f->zoomFactor, f->srcWidth, f->srcHeight, f->dstWidth,
              f->dstHeight, f->dstDiffXY[0], f->dstDiffXY[1], cropDiffX, cropDiffY, f->ispCropWH[2], f->ispCropWH[3],
              f->ispInWH[0], f->ispInWH[1]);
}

void save_tripod(_stb_header_t* stb) {
    if (g_dump[DUMP_DEBUG_CSV] == 0) return;
    // Has to precede the row, which prints the stream's tripod statistics. It runs only while this
    // dump is on, so no other code may count on this call to bring them up to date.
    RefreshTripodStats(stb);
    EIS_DUMP_STREAM_PATH(EisDump::kCode, "tripod");
    // The last two columns describe the newest frame, while the statistics before them belong to
    // the stream.
    const StbFrameInfo* newest = StbFrameBack(stb, 0);
    AppendRow(EIS_DUMP_SITE, EisDump::kCode, path, stb->k == 0,
              "stb->k,zoomRatio,sensorId,ois_on_flag,gyroStd,gyroMean,tripodCnt,nonTripodCnt,oisStd,oisMean,"
              "tripodCntOis,nonTripodCntOis,gyroTripodFlag,oisTripodFlag,tripodFrameFlag,deviceOnTripod\n",
              "%d,%f,%d,%d,%f,%f,%d,%d,%f,%f,%d,%d,%d,%d,%d,%d\n", stb->k, stb->zoomRatioCurVis, stb->sensorId,
              stb->ois_on_flag, stb->gyroStd, stb->gyroMean, stb->tripodCnt, stb->nonTripodCnt, stb->oisStd,
              stb->oisMean, stb->tripodCntOis, stb->nonTripodCntOis, stb->tripodFlagGyro, stb->oisTripodFlag,
              newest->frameTripodFlag, newest->deviceOnTripod);
}

// corners must hold eight doubles, x and y alternating for the four corners; they are read without
// a null check once the switch is on.
void SaveCornerPointsDiff(_stb_header_t* stb, const double* corners) {
    if (g_dump[DUMP_OTHERS] == 0) return;
    EIS_DUMP_STREAM_PATH(EisDump::kCodeOpenFp, "connerDiff");
    // Takes the middle grid row of the frame oisDelayNum back: 9 rows give row 4. The clamp keeps
    // the index inside T2b, so a row count of 100 gives 31 instead of 50.
    const int row = GridIndex(StbFrameBack(stb, stb->oisDelayNum)->gyro_grid_hnum / 2);
    const float* t = stb->T2b[row];
    // The header depends on k being one past img_num, so a stream whose first call comes at
    // another k gets rows without a header. The two offset columns are the first two floats of the
    // displacement grid.
    AppendRow(EIS_DUMP_SITE, EisDump::kCodeOpenFp, path, stb->k == stb->img_num + 1,
              "stb->k,zoomRatio,zoomRatioVis,offsetW,offsetH,conner1_X,conner1_Y,conner2_X,conner2_Y,conner3_X,"
              "conner3_Y,conner4_X,conner4_Y,T2b[0],T2b[1],T2b[2],T2b[3],T2b[4],T2b[5],T2b[6],T2b[7],T2b[8]\n",
              "%d,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f\n", stb->k, stb->zoomRatioCur,
              stb->zoomRatioCurVis, stb->gyro_block_diff[0], stb->gyro_block_diff[1], corners[0], corners[1],
              corners[2], corners[3], corners[4], corners[5], corners[6], corners[7], t[0], t[1], t[2], t[3], t[4],
              t[5], t[6], t[7], t[8]);
}

void SaveOisData(_stb_header_t* stb, long long time, float x, float y, float z) {
    if (g_dump[DUMP_EIS] == 0) return;
    EIS_DUMP_STREAM_PATH(EisDump::kPlain, "ois");
    // The header follows the OIS sample counter, since several samples may be written for the same
    // k.
    AppendRow(EIS_DUMP_SITE, EisDump::kPlain, path, stb->oisDumpCnt == 0, "time,stb->k,ois_x,ois_y,ois_z\n",
              "%lld,%d,%f,%f,%f\n", time, stb->k, x, y, z);
}

void saveCenterOis(_stb_header_t* stb, float oisCetX, float oisCetY, float oisCetTheta) {
    if (g_dump[DUMP_EIS] == 0) return;
    EIS_DUMP_STREAM_PATH(EisDump::kPlain, "ois_frame");
    // kPlain has neither an open nor a row message, so only a path that does not fit is reported.
    AppendRow(EIS_DUMP_SITE, EisDump::kPlain, path, stb->k == 0, "stb->k,sensorId,ois_cet_x,ois_cet_y,ois_cet_theta\n",
              "%d,%d,%f,%f,%f\n", stb->k, stb->sensorId, oisCetX, oisCetY, oisCetTheta);
}

void save_ois2gyro(_stb_header_t* stb, unsigned long long time, double rotX, double rotY, float ox, float oy,
                   float focal, float thetaX, float thetaY, double rotTransX, double rotTransY) {
    if (g_dump[DUMP_EIS] == 0) return;
    EIS_DUMP_STREAM_PATH(EisDump::kPlainOpenRow, "ois2gyro");
    // Floats are promoted to double in a variadic call, so %f and %lf print alike; time needs %llu
    // because it is unsigned.
    AppendRow(EIS_DUMP_SITE, EisDump::kPlainOpenRow, path, stb->k == 0,
              "stb->k,time,rotX,rotY,ox,oy,focal,thetaX,thetaY,rotTransX,rotTransY\n",
              "%d,%llu,%lf,%lf,%f,%f,%f,%f,%f,%lf,%lf\n", stb->k, time, rotX, rotY, ox, oy, focal, thetaX, thetaY,
              rotTransX, rotTransY);
}

void save_rot_cur(_stb_header_t* stb, float x, float y, float z) {
    if (g_dump[DUMP_OTHERS] == 0) return;
    EIS_DUMP_STREAM_PATH(EisDump::kCode, "rot_cur");
    // The header is tied to k alone, so a second call while k is 0 would write it twice.
    AppendRow(EIS_DUMP_SITE, EisDump::kCode, path, stb->k == 0, "stb->k,x_rot_cur,y_rot_cur,z_rot_cur\n",
              "%d,%f,%f,%f\n", stb->k, x, y, z);
}

// Only four values are passed in; both rotations, the deviations and the hit flag are read from
// stb. The call therefore belongs after they have been updated for the frame. The parameter k and
// stb->k are different values with separate columns.
void save_rot_old(_stb_header_t* stb, float x0, float k, float scaleSig, float recGain) {
    if (g_dump[DUMP_OTHERS] == 0) return;
    EIS_DUMP_STREAM_PATH(EisDump::kPlain, "rot_old");
    AppendRow(EIS_DUMP_SITE, EisDump::kPlain, path, stb->k == 0,
              "stb->k,x_rot_cur,y_rot_cur,z_rot_cur,x_rot_old,y_rot_old,z_rot_old,x0,k,scaleSig,std_x,std_y,is_hit,"
              "rec_gain\n",
              "%d,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%d,%f\n", stb->k, stb->rot_cur[0], stb->rot_cur[1], stb->rot_cur[2],
              stb->rot_old[0], stb->rot_old[1], stb->rot_old[2], x0, k, scaleSig, stb->xStd, stb->yStd, stb->ishit,
              recGain);
}

void SaveSmo20Config(_stb_header_t* stb, int curStage, bool isStatic, bool isMoveFast, bool isMoonScene, float x0,
                     float k, float scaleSig) {
    // The same byte also turns on saveOisConfig, save_tripod and SaveDeltaDiff, so these files
    // appear together.
    if (g_dump[DUMP_DEBUG_CSV] == 0) return;
    EIS_DUMP_STREAM_PATH(EisDump::kPlain, "smo20_config");
    AppendRow(EIS_DUMP_SITE, EisDump::kPlain, path, stb->k == 0,
              "stb->k,zoomRatioVis,curStage,isStatic,isMoveFast,isMoonScene,x0,k,scaleSig\n",
              "%d,%f,%d,%d,%d,%d,%f,%f,%f\n", stb->k, stb->zoomRatioCurVis, curStage, isStatic ? 1 : 0,
              isMoveFast ? 1 : 0, isMoonScene ? 1 : 0, x0, k, scaleSig);
}

void SaveTransCurAndOld(_stb_header_t* stb, const double* transCur, const double* transOld) {
    if (g_dump[DUMP_OTHERS] == 0) return;
    // The suffix puts an ampersand into the file name, which has to be quoted in a shell.
    EIS_DUMP_STREAM_PATH(EisDump::kPlainOpenRow, "Trans_cur&Trans_old");
    // The header is due when k equals img_num, as in save_rot_old30 and SaveOutFinalDiff, not when
    // k is 0.
    AppendRow(EIS_DUMP_SITE, EisDump::kPlainOpenRow, path, stb->k == stb->img_num,
              "stb->k,Trans_cur_x, Trans_cur_y,Trans_old_x,Trans_old_y\n", "%d,%f,%f,%f,%f\n", stb->k, transCur[0],
              transCur[1], transOld[0], transOld[1]);
}

// cur, ref, smo20 and smo30 must each point to three doubles; none is checked for null.
void save_rot_old30(_stb_header_t* stb, bool isFrameDrop, unsigned long long time, const double* cur, const double* ref,
                    const double* smo20, const double* smo30) {
    if (g_dump[DUMP_EIS] == 0) return;
    EIS_DUMP_STREAM_PATH(EisDump::kPlainOpenRow, "rot_20_and_30");
    AppendRow(EIS_DUMP_SITE, EisDump::kPlainOpenRow, path, stb->k == stb->img_num,
              "stb->k,time,zoomRatioVis,isFrameDrop,curX,curY,curZ,refX,refY,refZ,Smo20X,Smo20Y,Smo20Z,Smo30X,"
              "Smo30Y,Smo30Z\n",
              "%d,%llu,%f,%d,%lf,%lf,%lf,%lf,%lf,%lf,%lf,%lf,%lf,%lf,%lf,%lf\n", stb->k, time, stb->zoomRatioCurVis,
              isFrameDrop ? 1 : 0, cur[0], cur[1], cur[2], ref[0], ref[1], ref[2], smo20[0], smo20[1], smo20[2],
              smo30[0], smo30[1], smo30[2]);
}

// Answers 0 when the dump is off or the file was opened, and -1 when the path does not fit or the
// open fails.
int SaveHandMotion(_stb_header_t* stb, const StbFrameInfo* frame) {
    if (g_dump[DUMP_EIS] == 0) return 0;
    char path[EisDump::kPathMax];
    // The path is built by hand because EIS_DUMP_STREAM_PATH ends in a bare return, which cannot
    // deliver the -1.
    if (!StreamCsvPath(EIS_DUMP_SITE, EisDump::kCodeOpenFp, path, stb->eisDebugSaveName, stb->img_num, "hand_motion")) {
        return -1;
    }
    // The two axes are printed in alternating columns. Both come from the caller's frame, whereas
    // k and the zoom ratio come from the stream.
    const MotionParam& mx = frame->motionParamX;
    const MotionParam& my = frame->motionParamY;
    const bool opened =
        AppendRow(EIS_DUMP_SITE, EisDump::kCodeOpenFp, path, stb->k == 0,
                  "stb->k,zoomRatio,stageX,stageY,mode,gTStdCurX,gTStdCurY,gTStdDelayX,gTStdDelayY,gVSumX,gVSumY,"
                  "shakeNumX,shakeNumY,outMotionDirect\n",
                  "%d,%f,%d,%d,%d,%f,%f,%f,%f,%f,%f,%d,%d,%d\n", stb->k, stb->zoomRatioCurVis, mx.pannStage,
                  my.pannStage, frame->outMotionMode, mx.gTStdCur, my.gTStdCur, mx.gTStdDelay, my.gTStdDelay, mx.gVSum,
                  my.gVSum, mx.shakeNum, my.shakeNum, frame->outMotionDirect);
    // A row too long for the line buffer still counts as success, because AppendRow reports only
    // the open.
    return opened ? 0 : -1;
}

void SaveDeltaDiff(_stb_header_t* stb, int orikpNum, int ransacNum, int frontSelectNum, int finalKpNum, float deltaX,
                   float deltaY, const char* name) {
    if (g_dump[DUMP_DEBUG_CSV] == 0) return;
    // name becomes the file suffix, so it is checked before the path is built.
    if (name == nullptr) {
        // No formatter has run at this point, so -1 stands in for its code in the usual path
        // message.
        EisDump::LogError(EIS_DUMP_SITE, EisDump::kPlain.path, -1);
        return;
    }
    // Each name gets a file of its own: "abc" ends in "_abc.csv". Every such file needs its first
    // call at k 0 to receive a header.
    EIS_DUMP_STREAM_PATH(EisDump::kPlain, name);
    AppendRow(EIS_DUMP_SITE, EisDump::kPlain, path, stb->k == 0,
              "stb->k,orikpNum,ransacNum,frontSelectNum,finalKpNum,deltaX,deltaY\n", "%d,%d,%d,%d,%d,%f,%f\n", stb->k,
              orikpNum, ransacNum, frontSelectNum, finalKpNum, deltaX, deltaY);
}

void SaveOutFinalDiff(_stb_header_t* stb, const StbFrameInfo* frame, float stabIntensity, float rotDiffX,
                      float rotDiffY, float transDiffX, float transDiffY, float oisDiffX, float oisDiffY,
                      float unClipDiffX, float unClipDiffY) {
    if (g_dump[DUMP_EIS] == 0) return;
    EIS_DUMP_STREAM_PATH(EisDump::kPlain, "outDiff");
    // Centre grid point of the frame's grid in the stream's final displacement grid.
    const int centre =
        GridIndex(frame->gyro_grid_hnum / 2) * kStbGridPoints * 2 + GridIndex(frame->gyro_grid_wnum / 2) * 2;
    // The last two columns are the x and y displacement at centre. A grid row always spans 32
    // points of two floats, however many the frame uses: 17 points by 9 rows give row 4, point 8,
    // thus 4 * 64 + 16 = 272 and 273. The clamps limit the pair to 2046 and 2047, the end of the
    // 2,048 floats.
    AppendRow(EIS_DUMP_SITE, EisDump::kPlain, path, stb->k == stb->img_num,
              "stb->k,zoomRatioVis,padW,padH,roiX,roiY,roiW,roiH,stabIntensity,isFrameDrop,rotDiffX,rotDiffY,"
              "transDiffX,transDiffY,oisDiffX,oisDiffY,dstX,dstY,unClipDiffX,unClipDiffY,finalGridDiffX,"
              "finalGridridDiffY\n",
              "%d,%f,%d,%d,%d,%d,%d,%d,%f,%d,%f,%f,%f,%f,%f,%f,%d,%d,%f,%f,%f,%f\n", stb->k, stb->zoomRatioCur,
              frame->padLeft, frame->padTop, stb->roiX, stb->roiY, stb->roiW, stb->roiH, stabIntensity,
              frame->isFrameDrop, rotDiffX, rotDiffY, transDiffX, transDiffY, oisDiffX, oisDiffY, frame->dstDiffXY[0],
              frame->dstDiffXY[1], unClipDiffX, unClipDiffY, stb->gyro_block_diff[centre],
              stb->gyro_block_diff[centre + 1]);
}

void save_t2b_smooth(_stb_header_t* stb, int row) {
    if (g_dump[DUMP_OTHERS] == 0) return;
    // Unlike the middle row in SaveCornerPointsDiff, a bad row is refused and not clamped, since
    // clamping would record the matrix of another row under this call.
    if (row < 0 || row >= kStbGridRows) return;  // no such grid row
    EIS_DUMP_STREAM_PATH(EisDump::kPlain, "t2b_smooth");
    const float* t = stb->T2b[row];
    AppendRow(EIS_DUMP_SITE, EisDump::kPlain, path, stb->k == 0, "stb->k,t0,t1,t2,t3,t4,t5,t6,t7,t8\n",
              "%d,%f,%f,%f,%f,%f,%f,%f,%f,%f\n", stb->k, t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7], t[8]);
}

void SaveCvpPts(_stb_header_t* stb, const OrbResult& pairs, CVPointsDumpType stage) {
    if (g_dump[DUMP_DEBUG_PTS] == 0) return;
    char path[EisDump::kPathMax];
    // The stage number takes the place of a text suffix, so each stage has its own file, such as
    // "9_5_7_d1_8.csv".
    if (!EisDump::FolderPath(EIS_DUMP_SITE, EisDump::kCodeOpenLine, path, "%s_d%d_%d.csv", stb->eisDebugSaveName,
                             stb->img_num, stage)) {
        return;
    }
    // The file is opened here and not through AppendRow, whose 512-byte line is too short for a
    // row of many pairs. From here on the handle must reach the fclose at the end.
    std::FILE* fp = EisDump::OpenAppend(EIS_DUMP_SITE, EisDump::kCodeOpenLine, path);
    if (fp == nullptr) return;
    // The header names the columns of one pair; a row repeats those four columns for each further
    // pair.
    if (stb->ptsDumpHeaderPending != 0) std::fputs("index,num,pair1_x,pair1_y,pair2_x,pair2_y\n", fp);
    // Logs the count as the record states it, before the cap, so it can exceed the number written
    // to the row.
    EIS_LOGE("in save Pts, %d matchedNum:%d", stage, pairs.matchedNum);
    // The count comes from the record; its arrays hold at most 1,200 pairs.
    const int n = pairs.matchedNum < kOrbMaxMatches ? pairs.matchedNum : kOrbMaxMatches;
    // Stage 8: back into the host's match image, the inverse of the intake's conversion, in 32-bit floats.
    // Each operation in turn, left to right, so the digits match the intake's own arithmetic.
    const float ispW = static_cast<float>(pairs.ispCropWH[0]);
    const float ispH = static_cast<float>(pairs.ispCropWH[1]);
    const float srcW = static_cast<float>(pairs.srcWidth);
    const float srcH = static_cast<float>(pairs.srcHeight);
    const float ox = static_cast<float>(pairs.offsetXY[0]);
    const float oy = static_cast<float>(pairs.offsetXY[1]);
    const float orbW = static_cast<float>(pairs.orbWH[0]);
    const float orbH = static_cast<float>(pairs.orbWH[1]);
    const float orbCropW = static_cast<float>(pairs.orbCropWH[0]);
    const float orbCropH = static_cast<float>(pairs.orbCropWH[1]);
    // With x 960, ispW 4000, srcW 1920, ox 500, orbW 640 and orbCropW 3000: 960 * 4000 / 1920 =
    // 2000, less 500 is 1500, and 1500 * 640 / 3000 = 320. srcW and orbCropW are divisors and must
    // not be zero at stage 8.
    const auto toMatchX = [&](float x) { return (x * ispW / srcW - ox) * orbW / orbCropW; };
    const auto toMatchY = [&](float y) { return (y * ispH / srcH - oy) * orbH / orbCropH; };
    // Takes 32 KB of stack, which the calling thread must have to spare.
    EisDump::LongLine row;
    EisDump::LongLine* line = &row;
    // The capped count is written, so it agrees with the pairs that follow. Zero or a negative
    // count leaves a row of just these two numbers.
    line->Append("%d,%d", stb->k, n);
    // Stops at the first piece that does not fit, since the row can no longer be used.
    for (int i = 0; i < n && line->Ok(); ++i) {
        float rx = pairs.preX[i];
        float ry = pairs.preY[i];
        float cx = pairs.curX[i];
        float cy = pairs.curY[i];
        // Conversion works on local copies, so the caller's record keeps its source coordinates;
        // other stages print them unchanged.
        if (stage == 8) {
            rx = toMatchX(rx);
            ry = toMatchY(ry);
            cx = toMatchX(cx);
            cy = toMatchY(cy);
        }
        // A value such as ",1234.567890" takes 12 characters, a pair 48, so the buffer holds
        // roughly 680 pairs of that size.
        line->Append(",%f,%f,%f,%f", rx, ry, cx, cy);
    }
    line->Append("\n");
    // The row goes out whole or not at all, so a reader can rely on its count. This one test
    // covers all the appends, including the newline, because a failure sticks.
    if (line->Ok()) {
        std::fputs(line->Text(), fp);
    } else {
        EisDump::LogError(EIS_DUMP_SITE, "copy line data failed, error number: %d", line->Code());
    }
    std::fclose(fp);
}
