// Writers without a caller in the engine and those of the path stages: their table rows, the once-per-stream
// headers, and the process-wide match-point files.
#include <cmath>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "DumpTestStream.h"
#include "DumpTestSupport.h"
#include "DumpWriterTable.h"
#include "core/debug/EisExtraDump.h"
#include "core/debug/EisPathDump.h"
#include "core/eis/FrameFeatureInfo.h"
#include "core/eis/QptParam.h"
#include "core/eis/camera_path/source/EisCameraPath.h"

namespace dumptest {

namespace {
// Pins down the exact text of the debug CSV writers: known numbers go into the program state, a
// writer is called, and its file name, header, rows and log lines are compared with literals. The
// two case functions only build table rows; a writer runs when the row's lambda is called with a
// stream. The lambdas capture nothing, so they take larger inputs from state objects that are
// built on first use and then shared, and a value changed there shifts the expected text of
// several rows. The fixtures after the tables cover what one row per writer cannot: header flags
// kept in the stream, open failures, empty windows, capped pair counts and the choice between two
// OIS halves.
const double kCur[3] = {0.5, 1.5, 2.5};
const double kRef[3] = {-0.5, -1.5, -2.5};
const double kOld[3] = {1, 2, 3};
const int kCrop[4] = {1, 2, 3, 4};
const float kH[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};

// 2-D program state of a 7-frame window (nB 6), filled once with the values the rows below expect.
QptParam* SharedQpt() {
    // The lambda runs once, on the first call, and the object stays alive until the process ends.
    // Later calls hand out the same pointer, so a writer or test that modified it would change
    // what the following rows print.
    static QptParam* q = [] {
        auto* p = new QptParam(6, 1, 1, 1, 2, false);
        // Element 6 is the last of the seven entries and the one the hand-motion, theta and doc
        // rows expect. Values placed at another index would not reach the expected text.
        p->rawAccumTrans[6] = {1.5, 2.5};
        p->trackingDoc[6] = {0.5, 0.25};
        p->smoAccumTrans.back() = {3.5, 4.5};
        p->isTransFixeds[6] = 1;
        p->stdBboxCetSmoX = 5.5f;
        p->stdBboxCetSmoY = 6.5f;
        p->needClipU = 1;
        p->needClipV = 0;
        HandheldCurveQptParam& h = p->handheldQptParam;
        h.qrU = 1;
        h.qrV = 2;
        // The doc curve row does print these two, as 3 and 4 in its q1U and q1V columns, while the
        // hand-motion row shows 5 and 5 there. The different numbers reveal which set of weights a
        // writer has read.
        h.q1U = 3;  // not printed by the hand-motion row, which takes the base weights
        h.q1V = 4;
        h.q2 = 5;
        h.q3 = 6;
        h.handheldFixPadding[6] = {1, 2, 3, 4};
        p->smoTK_directX = 1;
        p->smoDirectX = -1;
        p->smoTK_directY = 2;
        p->smoDirectY = -2;
        // These four come out as res2dLeft, res2dRight, res2dTop and res2dBottom of the 3dwarp
        // row, in this order.
        p->qptPads[6] = {1.5f, 2.5f, 3.5f, 4.5f};
        p->accumImgTheta[6] = 0.25;
        p->imgSmoothTheta.back() = 0.125;
        ImageThetaCurveQptParam& t = p->thetaQptParam;
        t.qr = 1;
        t.q1 = 2;
        t.q2 = 3;
        t.q3 = 4;
        t.isTransFixeds[6] = 1;
        // Index 0 is the X axis and index 1 the Y axis. The stages 1 and 2 and the counters 0.5,
        // 1.0, 1.5 and 2.0 differ from those FillMotion puts into the frame, so the hand-motion
        // row shows that these columns come from here and not from the frame.
        p->motionParams[0].pannStage = 1;
        p->motionParams[0].panningInCounter = 0.5f;
        p->motionParams[0].panningExitCounter = 1.0f;
        p->motionParams[0].stepRatio = 0.25f;
        p->motionParams[0].ratio2 = 0.5f;
        p->motionParams[1].pannStage = 2;
        p->motionParams[1].panningInCounter = 1.5f;
        p->motionParams[1].panningExitCounter = 2.0f;
        p->motionParams[1].stepRatio = 0.75f;
        p->motionParams[1].ratio2 = 1.0f;
        return p;
    }();
    return q;
}

FrameFeatureInfo& SharedInfo() {
    // The info object is built around the pointer from SharedQpt, so the 2-D state must outlive
    // it. Neither is ever deleted, which keeps the pointer valid for the whole run.
    static FrameFeatureInfo* info = new FrameFeatureInfo(0, 0, 9, SharedQpt(), false);
    return *info;
}

// Handle of a 7-frame window: element 6 of window i holds (i + 1) / 2, element 5 of the centre x, y 0.75, -0.75.
EisPathHandleInfoTag* SharedHandle() {
    static EisPathHandleInfoTag* h = [] {
        auto* p = new EisPathHandleInfoTag(7);
        // The order of this list is the column order of the qpr_emulation row: with 0.5 * (i + 1)
        // the row reads 0.5, 1.0, 1.5 and so on up to 8.0. Reordering the list, or adding a window
        // in the middle, changes that row's expected text.
        zuvi::NdimArray<double>* windows[16] = {&p->inputCetRotX, &p->inputCetRotY, &p->inputCetRotZ, &p->smo20CetRotX,
                                                &p->smo20CetRotY, &p->smo20CetRotZ, &p->topRotX,      &p->topRotY,
                                                &p->topRotZ,      &p->bottomRotX,   &p->bottomRotY,   &p->bottomRotZ,
                                                &p->topOisX,      &p->topOisY,      &p->bottomOisX,   &p->bottomOisY};
        for (int i = 0; i < 16; ++i) windows[i]->data()[6] = 0.5 * (i + 1);
        // The qpr_motion row expects 0.75 and -0.75 as raw_x and raw_y, so it reads the centre
        // entry, one before the newest. Had it read element 6, it would show 0.5 and 1.0 instead.
        p->inputCetRotX.data()[5] = 0.75;
        p->inputCetRotY.data()[5] = -0.75;
        // Read by two rows: qpr30_curve prints all four weights, qpr_motion just the first two
        // under the names qrU and qrV.
        p->curQprWeights.qrX = 0.5f;
        p->curQprWeights.qrY = 1.5f;
        p->curQprWeights.wq1 = 2.5f;
        p->curQprWeights.wq2 = 3.5f;
        return p;
    }();
    return h;
}

// Motion fields of the delivered frame that the motion rows read besides the test stream's own.
void FillMotion(StbFrameInfo* f) {
    // The X and Y values differ in sign or size, so a writer that mixed up the axes would fail its
    // row. A lambda that needs other values has to overwrite them after this call, as the doc
    // curve row does with the touch mode.
    f->motionParamX.firstTransToPann = 11;
    f->motionParamY.firstTransToPann = 12;
    f->motionParamX.direction = 1;
    f->motionParamY.direction = -1;
    f->motionParamX.panningInCounter = 1.5f;
    f->motionParamX.panningExitCounter = 3.5f;
    f->motionParamY.panningInCounter = 2.5f;
    f->motionParamY.panningExitCounter = 4.5f;
    // The four ratios equal those in the 2-D state's motionParams, so the hand-motion row cannot
    // tell from them which of the two sources was read. The counters and stages can, since they
    // differ.
    f->motionParamX.stepRatio = 0.25f;
    f->motionParamX.ratio2 = 0.5f;
    f->motionParamY.stepRatio = 0.75f;
    f->motionParamY.ratio2 = 1.0f;
    // Printed by the hand-motion row as modePannX and modePannY, next to stageX and stageY, which
    // are 1 and 2 from the 2-D state. The theta row has columns named pannStageX and pannStageY as
    // well, but expects 0 and 0 there, so it does not take them from these fields.
    f->pannStageX = 3;
    f->pannStageY = 4;
    f->tripodTouchMode = 1;
    f->trackingStage = 3;
    f->moonStage = 6;
}
}  // namespace

std::vector<WriterCase> UncalledCases() {
    // A row holds the writer's name, its dump switch, the file's suffix, the header rule, the
    // call, the expected header, the expected row and a message text or nullptr. The expected row
    // has {k} in place of the frame number. The doc_qpt_smooth row has {k-1}: that writer prints
    // the number of the frame before, although bbox_center with the same header rule prints the
    // current one. Arguments mostly count up, so two swapped columns show.
    return {
        {"save_eis_gyro_data_origin", DUMP_EIS, "gyro_origin", Rule::OriginCnt0,
         [](_stb_header_t* s) { save_eis_gyro_data_origin(s, 1.5, 2.5, 77LL, 0.5f, 0.25f, 0.125f); },
         "time,gyr_x,gyr_y,gyr_z,time_pre,time_cur", "77,0.500000,0.250000,0.125000,1.500000,2.500000", nullptr},
        {"save_eis_gyro_data", DUMP_EIS, "gyro", Rule::GyroCnt0,
         [](_stb_header_t* s) { save_eis_gyro_data(s, 77LL, 0.5f, 0.25f, 0.125f); }, "time,stb->k,gyr_x,gyr_y,gyr_z",
         "77,{k},0.500000,0.250000,0.125000", nullptr},
        {"save_eis_gyro_pre_data", DUMP_EIS, "gyro_pre", Rule::GyroCnt0,
         [](_stb_header_t* s) { save_eis_gyro_pre_data(s, 77LL, 0.5f, 0.25f, 0.125f); }, "time,gyr_x,gyr_y,gyr_z",
         "77,0.500000,0.250000,0.125000", nullptr},
        {"SaveIspCropRegion", DUMP_EIS, "ispCrop", Rule::KImg,
         [](_stb_header_t* s) { SaveIspCropRegion(s, 1.125f, kCrop, 4000, 3000); },
         "stb->k,zoomRatioVis,cropX,cropY,cropW,cropH,sensorW,sensorH", "{k},1.125000,1,2,3,4,4000,3000",
         "fp is nullptr"},
        {"SaveCropInfo", DUMP_DEBUG_CSV, "crop_info", Rule::KImg, [](_stb_header_t* s) { SaveCropInfo(s); },
         "stb->k,zoomRatio,isSuperMacro,srcW,srcH,dstW,dstH,dstX,dstY,dstCetX,dstCetY,ispCropX,ispCropY,ispCropW,"
         "ispCropH,ispCropCetX,ispCropCetY",
         "{k},1.250000,1,4000,3000,3840,2160,6,-8,80,420,120,50,3800,2800,100,100", "fp is nullptr"},
        {"SaveZoomFactor", DUMP_EIS, "zoomFactor", Rule::KImg, [](_stb_header_t* s) { SaveZoomFactor(s, 3u, 1.75f); },
         "stb->k,scalingMode,zoomRatio,zoomFactor,dstW,dstH", "{k},3,1.500000,1.750000,3840,2160", "fp is nullptr"},
        // Parameters 1 to 10 print in the order of the header: 5, 6, 3, 4, 7, 8, 1, 2, 9, 10.
        {"saveFinalDiff", DUMP_EIS, "final_diff", Rule::K0,
         [](_stb_header_t* s) { saveFinalDiff(s, &s->frameRing[0], 1, 2, 3, 4, 5, 6, 7, 8, 9, 10); },
         "stb->k,zoomRatioVis,isSuperMacro,gridDiffX,gridDiffY,matrixDiffX,matrixDiffY,unclipDiffX,unclipDiffY,diffx,"
         "diffy,maxUnclipDiffX,maxUnclipDiffY,padLeft,padRight,padTop,padBottom",
         "{k},1.250000,1,5.000000,6.000000,3.000000,4.000000,7.000000,8.000000,1.000000,2.000000,9.000000,10.000000,"
         "80,0,420,0",
         nullptr},
        {"SaveQGirdDiff", DUMP_EIS, "final_gridDiff", Rule::K0,
         [](_stb_header_t* s) { SaveQGirdDiff(s, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17); },
         "stb->k,zoomRatioVis,stabIntensity,diffRSX,diffRSY,diffOISX,diffOISY,diff3DX,diff3DY,diff2DX,diff2DY,"
         "diff2DGridX,diff2DGridY,diffTotalX,diffTotalY,finalSmoDiffX,finalSmoDifY,left3DDiffX,left3DDiffY",
         "{k},1.250000,1.000000,2.000000,3.000000,4.000000,5.000000,6.000000,7.000000,8.000000,9.000000,10.000000,"
         "11.000000,12.000000,13.000000,14.000000,15.000000,16.000000,17.000000",
         nullptr},
        {"SaveOrcThetaPad", DUMP_OTHERS, "orc_theta_pad", Rule::K0,
         [](_stb_header_t* s) { SaveOrcThetaPad(s, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18); },
         "stb->k,u,v,u1,v1,u2,v2,u3,v3,u4,v4,padOrcW1,padOrcW2,padOrcW3,padOrcW4,padOrcW,padOrcH,resOtcW,resOtcH",
         "{k},1.000000,2.000000,3.000000,4.000000,5.000000,6.000000,7.000000,8.000000,9.000000,10.000000,11.000000,"
         "12.000000,13.000000,14.000000,15.000000,16.000000,17.000000,18.000000",
         nullptr},
        {"save_t2b", DUMP_OTHERS, "t2b", Rule::K0, [](_stb_header_t* s) { save_t2b(s, 31); },
         "stb->k,t0,t1,t2,t3,t4,t5,t6,t7,t8",
         "{k},31.000000,31.125000,31.250000,31.375000,31.500000,31.625000,31.750000,31.875000,32.000000", nullptr},
        {"SaveTransTheta", DUMP_DEBUG_CSV, "trans_theta", Rule::KImgPlus1,
         [](_stb_header_t* s) { SaveTransTheta(s, 0.5f, -0.25f); },
         "stb->k,zoomRatioVis,imgDeltaTheta,imgDeltaThetaWarp", "{k},1.250000,0.500000,-0.250000", nullptr},
        // The translation-move flags are the frame's own (x set, y not).
        {"SaveImgTransMotion", DUMP_EIS, "trans_motion", Rule::KImg,
         [](_stb_header_t* s) {
             // One flag is set and the other cleared so that the last two cells, 1 and 0, reveal a
             // swap. They have to be in the frame before the call, since the writer takes them
             // from there and not from its arguments.
             s->frameRing[0].transMoveX = 1;
             s->frameRing[0].transMoveY = 0;
             SaveImgTransMotion(s, 0.5f, 1.5f, -2.0f, 4.25f);
         },
         "stb->k,zoomRatio,stdX,stdY,moveDiffX,moveDiffY,transMoveX,transMoveY",
         "{k},1.500000,0.500000,1.500000,-2.000000,4.250000,1,0", "fp is nullptr"},
        {"save_rot_old2", DUMP_EIS, "rot_old2", Rule::KImg,
         [](_stb_header_t* s) { save_rot_old2(s, 9ULL, kCur, kRef, kOld); },
         "stb->k,time,curX,curY,curZ,refX,refY,refZ,oldX,oldY,oldZ",
         "{k},9,0.500000,1.500000,2.500000,-0.500000,-1.500000,-2.500000,1.000000,2.000000,3.000000",
         "open file failed"},
        {"save_rot_cur_rot_old_interp", DUMP_EIS, "rot_cur_old_interp", Rule::K0,
         [](_stb_header_t* s) { save_rot_cur_rot_old_interp(s, 1, 2, 3, 4, 5, 6); },
         "stb->k,x_rot_cur,y_rot_cur,z_rot_cur,x_rot_old,y_rot_old,z_rot_old",
         "{k},1.000000,2.000000,3.000000,4.000000,5.000000,6.000000", nullptr},
        {"save_doc_qpt_smooth", DUMP_EIS, "doc_qpt_smooth", Rule::KImgPlus8,
         [](_stb_header_t* s) { save_doc_qpt_smooth(s, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13); },
         "stb->k,doc_final_x,doc_final_y,doc_qpt_x,doc_qpt_y,flat_ratio,qr,q1,q2,q3,doc_qpt_fix_x,doc_qpt_fix_y,"
         "qpt_pad_w,qpt_pad_h",
         "{k-1},1.000000,2.000000,3.000000,4.000000,5.000000,6.000000,7.000000,8.000000,9.000000,10.000000,11.000000,"
         "12.000000,13.000000",
         "fp is nullptr"},
        {"save_bbox_center", DUMP_EIS, "bbox_center", Rule::KImgPlus8,
         [](_stb_header_t* s) { save_bbox_center(s, 1, 0.5f, 1.5f, 2.5f, 3.5f); },
         "stb->k,is_tracked,bbox_center_x,bbox_center_y,bbox_center_x_smo,bbox_center_y_smo",
         "{k},1,0.500000,1.500000,2.500000,3.500000", "fp is nullptr"},
        {"save_qptheta_curve", DUMP_EIS, "qptheta_curve", Rule::KImg,
         [](_stb_header_t* s) {
             // Of what FillMotion sets, this row shows the tracking stage, 3. The angles, the
             // weights 1 to 4 and the fixed flag come from the shared 2-D state, the two bounds
             // from the arguments.
             FillMotion(&s->frameRing[0]);
             save_qptheta_curve(s, SharedQpt(), 1.5f, -1.5f);
         },
         "stb->k,AccumTheta,SmoothTheta,upperBound,lowerBound,qr,q1,q2,q3,isTransFixed,zoomRatio,pannStageX,pannStageY,"
         "trackStage",
         "{k},0.250000,0.125000,1.500000,-1.500000,1.000000,2.000000,3.000000,4.000000,1,1.500000,0,0,3",
         "fp is nullptr"},
        {"save_qpr_motion", DUMP_EIS, "qpr_motion", Rule::KImg,
         [](_stb_header_t* s) {
             // The frame supplies the transition frames 11 and 12, the directions, the counters
             // and the step ratios; the handle supplies the centre rotation and the two weights.
             // Without FillMotion those frame columns would hold whatever the stream was built
             // with.
             FillMotion(&s->frameRing[0]);
             save_qpr_motion(s, SharedHandle());
         },
         "stb->k,raw_x,raw_y,zoomRatioCur,stageX,stageY,qrU,qrV,transX,transY,directX,directY,inCntX,exitCntX,inCntY,"
         "exitCntY,gTStdDelayX,gTStdCurX,gVSumX,gTStdDelayY,gTStdCurX,gVSumY,R_stepX,R_moveX,R_stepY,R_moveY,gTX,gTY",
         "{k},0.750000,-0.750000,1.500000,2,1,0.500000,1.500000,11,12,1,-1,1.500000,3.500000,2.500000,4.500000,"
         "0.250000,0.500000,1.500000,0.125000,0.750000,-2.500000,0.250000,0.500000,0.750000,1.000000,0.000000,0.000000",
         "fp is nullptr"},
        // Base weights and feedback keep their construction values 5 and 1.
        {"save_hand_motion", DUMP_DEBUG_CSV, "hand_motion", Rule::KImg,
         [](_stb_header_t* s) {
             // This row mixes both sources: transX, transY and the directions come from the frame,
             // the panning counters from the 2-D state, so inCntX is 0.5 here and 1.5 in the
             // qpr_motion row. The isTouch cell is the frame's tripodTouchMode. The expected row
             // ends in a comma after is_fixed, which the header does not have, and that comma is
             // part of the exact text.
             FillMotion(&s->frameRing[0]);
             save_hand_motion(s, SharedQpt());
         },
         "stb->k,raw_x,raw_y,smo_x,smo_y,zoomRatio,stageX,stageY,modePannX,modePannY,qrU,qrV,feedBackX,feedBackY,"
         "transX,transY,directX,directY,inCntX,exitCntX,inCntY,exitCntY,gTStdCurX,gVSumX,gTStdCurY,gVSumY,R_stepX,"
         "R_moveX,R_stepY,R_moveY,q1U,q1V,q2,q3,isTouch,gTX,gTY,is_fixed",
         "{k},1.500000,2.500000,3.500000,4.500000,1.500000,1,2,3,4,1.000000,2.000000,1.000000,1.000000,11,12,1,-1,"
         "0.500000,1.000000,1.500000,2.000000,0.500000,1.500000,0.750000,-2.500000,0.250000,0.500000,0.750000,1.000000,"
         "5.000000,5.000000,5.000000,6.000000,1,0.000000,0.000000,1,",
         "fp is nullptr"},
        {"SaveGyroAndFlowDist", DUMP_DEBUG_CSV, "cmp_dist", Rule::KImg,
         [](_stb_header_t* s) { SaveGyroAndFlowDist(s, 100, 20, 0.5f, 1.5f, 2.5f, 3.5f, 4.5f, 5.5f, 1, 0); },
         "stb->k,matchedNum,frontNum,frontRet,gyroMeanX,gyroMeanY,flowMeanX,flowMeanY,flowMeanXFinal,flowMeanYFinal,"
         "isFrontPossible",
         "{k},100,20,1,0.500000,1.500000,2.500000,3.500000,4.500000,5.500000,0", "open file failed"},
        {"SaveFrontHistory", DUMP_OTHERS, "judge_front", Rule::FrontHeader,
         [](_stb_header_t* s) {
             // Flags and floats alternate in the same order as the columns: two rates, their two
             // flags, six spreads, then five flags. A float that slipped into a flag position
             // would print in another format and break the row.
             SaveFrontHistory(s, 0.5f, 1.5f, 1, 0, 2.5f, 3.5f, 4.5f, 5.5f, 6.5f, 7.5f, 0, 1, 1, 0, 1);
         },
         "stb->k,rateDiffX,rateDiffY,isXRateFront,isYRateFront,stdGyroX,stdGyroY,stdFlowX,stdFlowY,stdDiffX,stdDiffY,"
         "isXStdFront,isYStdFront,isCrFront,isStdFront,isCdFront",
         "{k},0.500000,1.500000,1,0,2.500000,3.500000,4.500000,5.500000,6.500000,7.500000,0,1,1,0,1",
         "open file failed"},
        {"SaveHomoDiff", DUMP_EIS, "orb_homography", Rule::KImg,
         [](_stb_header_t* s) { SaveHomoDiff(s, kH, 0.5f, -0.5f); },
         "stb->k,homoDiffX,homoDiffY,h0,h1,h2,h3,h4,h5,h6,h7,h8",
         "{k},0.500000,-0.500000,1.000000,2.000000,3.000000,4.000000,5.000000,6.000000,7.000000,8.000000,9.000000",
         nullptr},
        {"save_others", DUMP_OTHERS, "others", Rule::K0, [](_stb_header_t* s) { save_others(s, 1, 2, 3, 4, 5); },
         "stb->k,val1,val2,val3,val4,val5", "{k},1.000000,2.000000,3.000000,4.000000,5.000000", nullptr},
        // val4 is sign-extended, val10 zero-extended.
        {"save_others9", DUMP_OTHERS, "others9", Rule::K0,
         [](_stb_header_t* s) {
             // The edge values depend on the conversions: -3 must stay negative when widened from
             // 16 bits, 65535 must not turn into -1, and the stamp 1234567890123 does not fit in
             // 32 bits, so a narrower format would cut it.
             save_others9(s, -1, 2, 1234567890123LL, static_cast<short>(-3), 0.5, 1.5, 2.5, 3.5, 4.5,
                          static_cast<unsigned short>(65535));
         },
         "stb->k,val1,val2,stamp,val4,val5,val6,val7,val8,val9,val10",
         "{k},-1,2,1234567890123,-3,0.500000,1.500000,2.500000,3.500000,4.500000,65535", nullptr},
    };
}

std::vector<WriterCase> PathStageCases() {
    // The rows have the same layout as in UncalledCases. Where a writer needs frame fields beyond
    // those of the test stream, its lambda sets them just before the call, so a row does not
    // depend on another row having run first.
    return {
        {"SaveQprEmuParams", DUMP_OTHERS, "qpr_emulation", Rule::KImg,
         [](_stb_header_t* s) { SaveQprEmuParams(s, SharedHandle()); },
         "k,rot_cur_x,rot_cur_y,rot_cur_z,rot_x,rot_y,rot_z,top_old_x,top_old_y,top_old_z,bottom_old_x,bottom_old_y,"
         "bottom_old_z,top_line_oisx,top_line_oisy,btm_line_oisx,btm_line_oisy",
         "{k},0.500000,1.000000,1.500000,2.000000,2.500000,3.000000,3.500000,4.000000,4.500000,5.000000,5.500000,"
         "6.000000,6.500000,7.000000,7.500000,8.000000",
         "fp is nullptr"},
        {"save_qpr_curve", DUMP_EIS, "qpr30_curve", Rule::KImg,
         [](_stb_header_t* s) { save_qpr_curve(s, SharedHandle(), 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15); },
         "stb->k,zoomRatioVis,raw_rotX,raw_rotY,raw_rotZ,ref_rotX,ref_rotY,ref_rotZ,smo20_rotX,smo20_rotY,smo20_rotZ,"
         "smo_rotX,smo_rotY,smo_rotZ,qr_x,qr_y,q1,q2,wx,wy,wz",
         "{k},1.250000,1.000000,2.000000,3.000000,4.000000,5.000000,6.000000,7.000000,8.000000,9.000000,10.000000,"
         "11.000000,12.000000,0.500000,1.500000,2.500000,3.500000,13.000000,14.000000,15.000000",
         "fp is nullptr"},
        // gl = raw - doc: 1.5 - 0.5 and 2.5 - 0.25; the touch flag and point are the detection record's, not the
        // tripod's touch mode.
        {"save_doc_curve", DUMP_EIS, "doc_curve", Rule::KImg,
         [](_stb_header_t* s) {
             FillMotion(&s->frameRing[0]);
             // FillMotion has just set this to 1, so it must be cleared afterwards. With 0 here
             // and 1 in the detection record, the expected isTouch of 1 can only come from the
             // record. The zoomRatio column is 1.25 in this row but 1.5 in the hand-motion row:
             // the two writers print different zoom fields under one column name.
             s->frameRing[0].tripodTouchMode = 0;
             s->frameRing[0].bboxInfo.isTouch = 1;
             s->frameRing[0].bboxInfo.pointX = 37;
             s->frameRing[0].bboxInfo.pointY = -12;
             save_doc_curve(s, SharedQpt(), 0.5f, 0.25f, 10, -10, 20, -20);
         },
         "stb->k,zoomRatio,rawPath_x,rawPath_y,doc_x,doc_y,gl_x,gl_y,glClipX,glClipY,smo_x,smo_y,is_fixed,pad_x_max,"
         "pad_x_min,pad_y_max,pad_y_min,stdBboxCetSmoX,stdBboxCetSmoY,needClipU,needClipV,qrU,qrV,q1U,q1V,q2,q3,"
         "moonStage,trackStage,isTouch,tpX,tpY,smoTK_directX,smo_directX,smoTK_directY,smo_directY,"
         "handheldFixPaddingLeft,handheldFixPaddingRight,handheldFixPaddingTop,handheldFixPaddingBottom",
         "{k},1.250000,1.500000,2.500000,0.500000,0.250000,1.000000,2.250000,0.500000,0.250000,3.500000,4.500000,1,"
         "10.000000,-10.000000,20.000000,-20.000000,5.500000,6.500000,1,0,1.000000,2.000000,3.000000,4.000000,"
         "5.000000,6.000000,6,3,1,37,-12,1,-1,2,-2,1.000000,2.000000,3.000000,4.000000",
         "fp is nullptr"},
        // A source 159 wider and 839 higher than the destination: centre offsets 79 and 419.
        {"Save3DWarp", DUMP_DEBUG_CSV, "3dwarp", Rule::KImgPlus1,
         [](_stb_header_t* s) {
             StbFrameInfo* f = &s->frameRing[0];
             f->scalingMode = 2;
             f->sensorMode = 3;
             // Gives padLeft3d to padBottom3d the values 1 to 4, apart from the 2-D pads and the
             // frame pads printed around them.
             for (int i = 0; i < 4; ++i) f->pad3d[i] = i + 1;
             f->padRight = 70;
             f->padBottom = 400;
             // The width difference is 4159 - 4000 = 159, and half of it, truncated, is 79; the
             // height gives 839 / 2 = 419. The odd differences matter: the offsets then differ
             // from padLeft 80 and padTop 420, so a writer that printed the pads in dstCetX and
             // dstCetY would fail.
             f->srcWidth = 4159;
             f->srcHeight = 3839;
             f->dstWidth = 4000;
             f->dstHeight = 3000;
             Save3DWarp(s, SharedInfo(), SharedQpt());
         },
         "stb->k,zoomRatio,isSuperMacro,sensorId,scalingMode,sensorMode,zoomFactor,res2dLeft,res2dRight,res2dTop,"
         "res2dBottom,padLeft3d,padRight3d,padTop3d,padBottom3d,padLeft,padRight,padTop,padBottom,srcW,srcH,dstW,dstH,"
         "dstX,dstY,dstCetX,dstCetY,ispCropW,ispCropH,ispInW,ispInH",
         "{k},1.250000,1,8,2,3,1.750000,1.500000,2.500000,3.500000,4.500000,1,2,3,4,80,70,420,400,4159,3839,4000,3000,"
         "6,-8,79,419,3800,2800,4000,3000",
         "fp is nullptr"},
        {"SaveMoonModeTrans", DUMP_EIS, "moonMode", Rule::KImg,
         [](_stb_header_t* s) {
             // The fields do not print in the order of this list. The counters 7, 8 and 9 come out
             // as outCnt 9, staticCnt 7 and powerCnt 8, and the stages 5 and 6 from the call
             // follow them.
             s->moonParam = Dynamic2dParam{7, 8, 9, 1, 0, 1, 0, 1, 1};
             s->frameRing[0].isMoonScene = 1;
             SaveMoonModeTrans(s, 1, 0, 1, 5, 6);
         },
         "stb->k,zoomRatioVis,isCVSupportsIn,isCVBad,isCVNotWork,isStaicEnough,isRawImgMove,isPannMode,isTouchMode,"
         "isMoonMode,outCnt,staticCnt,powerCnt,preStage,curStage,isPowerMode",
         "{k},1.250000,1,1,0,1,1,0,1,1,9,7,8,5,6,1", nullptr},
        // Directions 1, 2, 3, 4 print as 1, 3, 2, 4.
        {"SaveSmoothDirect", DUMP_DEBUG_CSV, "smooth_direct", Rule::KImg,
         [](_stb_header_t* s) { SaveSmoothDirect(s, 1, 2, 3, 4, true, false); },
         "stb->k,motionDirectX,motionDirectY,smoDirectX,smoDirectY,isSameDirectX,isSameDirectY", "{k},1,3,2,4,1,0",
         nullptr},
        {"SaveDeltaTrans", DUMP_DEBUG_CSV, "deltaTrans", Rule::K0,
         [](_stb_header_t* s) {
             // Only the two deltas are passed. The third cell, imgPannMode, is expected to be 0
             // from the stream.
             SaveDeltaTrans(s, {1.5, -2.5});
         },
         "stb->k,deltaX,deltaY,imgPannMode", "{k},1.500000,-2.500000,0", nullptr},
        {"SaveGyroWarpStd", DUMP_DEBUG_CSV, "filter_std", Rule::WarpStdHeader,
         [](_stb_header_t* s) { SaveGyroWarpStd(s, 1, 2, 3, 4, 5, 6, 7, 8); },
         "stb->k,zoomRatioVis,meanGyroDistX,meanGyroDistY,stdGyroDistX,stdGyroDistY,meanFlowDistX,meanFlowDistY,"
         "stdFlowDistX,stdFlowDistY",
         "{k},1.250000,1.000000,2.000000,3.000000,4.000000,5.000000,6.000000,7.000000,8.000000", nullptr},
    };
}

namespace {

class OncePerStreamTest : public DumpFolderTest {
  protected:
    // The test framework builds a new fixture object for each test, so header flags and counters
    // changed in one test do not carry over to the next.
    TestStream stream_;
};

TEST_F(OncePerStreamTest, HeaderFlagsAndTheOriginCounterGiveOneHeaderPerStream) {
    // The three writers below sit behind three different switches, DUMP_OTHERS, DUMP_DEBUG_CSV and
    // DUMP_EIS, so one switch would not be enough.
    for (SwitchByte& b : g_dump) b = 1;
    _stb_header_t* s = stream_.get();
    // A set flag means that the header is still due. The writer clears it after printing, and
    // since the flag lives in the stream, a new stream gets its own header. The gyro origin writer
    // has no flag: it prints the header while its counter is 0 and counts its calls, hence 3 after
    // the loop.
    s->isFrontHistoryHeader = 1;
    s->isGyroWarpStdHeader = 1;
    s->gyroOriginDumpCnt = 0;
    s->k = 40;  // a late first call still gets the header
    for (int i = 0; i < 3; ++i) {
        SaveFrontHistory(s, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
        SaveGyroWarpStd(s, 0, 0, 0, 0, 0, 0, 0, 0);
        save_eis_gyro_data_origin(s, 0, 0, 1, 0, 0, 0);
    }
    EXPECT_EQ(s->isFrontHistoryHeader, 0);
    EXPECT_EQ(s->isGyroWarpStdHeader, 0);
    EXPECT_EQ(s->gyroOriginDumpCnt, 3);
    for (const char* name : {"7_5_9_d2_judge_front.csv", "7_5_9_d2_filter_std.csv", "7_5_9_d2_gyro_origin.csv"}) {
        // Three calls give one header and three rows. A header tied to the frame number could not
        // give this, because k stays at 40 throughout: it would appear three times or not at all.
        const std::vector<std::string> lines = Lines(Read(name));
        ASSERT_EQ(lines.size(), 4u) << name;
        EXPECT_EQ(lines[0].rfind("stb->k,", 0) == 0 || lines[0].rfind("time,", 0) == 0, true) << name;
        EXPECT_NE(lines[1].find("0.000000"), std::string::npos) << name;
    }
}

TEST_F(OncePerStreamTest, HeaderFlagStaysSetWhenTheFileCannotBeOpened) {
    g_dump[DUMP_DEBUG_CSV] = 1;
    stream_.get()->isGyroWarpStdHeader = 1;
    // The folder has to be gone before the call, so that the open itself fails. The flag must then
    // remain set; clearing it too early would leave the file without a header once opening works
    // again.
    UseMissingFolder();
    SaveGyroWarpStd(stream_.get(), 0, 0, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(stream_.get()->isGyroWarpStdHeader, 1);
}

class PathStateTest : public DumpFolderTest {
  protected:
    TestStream stream_;
};

TEST_F(PathStateTest, AWindowWithoutDataLogsTheAccessorLineAndKeepsOnlyTheHeader) {
    g_dump[DUMP_OTHERS] = 1;
    // The frame number matters because this file's header depends on it: at 2 the header is due,
    // and it is the one line counted at the end.
    stream_.get()->k = 2;
    EisPathHandleInfoTag empty(0);
    // Drops whatever was logged while the empty handle was built, so that a match below must come
    // from the writer.
    logs_.Clear();
    SaveQprEmuParams(stream_.get(), &empty);
    EXPECT_TRUE(ruvov3test::HasMessage(logs_, LOG_ERROR, "get data fail. Array is null. \n"));
    EXPECT_EQ(Lines(Read("7_5_9_d2_qpr_emulation.csv")).size(), 1u);
}

TEST_F(PathStateTest, Eis2dRowsOnePerWindowEntryWithTheTeleBitOfEach) {
    g_dump[DUMP_EIS] = 1;
    // A window of 35 entries: entries 32 to 34 have no bit in the 32-bit tele word and read 0.
    QptParam q(30, 1, 5, 1, 2, false);
    // Only entry 0 gets its own values. The numbers are chosen so that the difference columns are
    // easy to check by hand: smoothed minus raw is 1.5 - 1.0 = 0.5 and 1.0 - 2.0 = -1.0, the
    // eighth and ninth cells of the first row.
    q.rawAccumTrans[0] = {1.0, 2.0};
    q.smoAccumTrans[0] = {1.5, 1.0};
    q.rawDeltaTrans[0] = {0.25, -0.25};
    q.qptPads[0] = {4, 3, 2, 1};
    q.isTransFixeds[0] = 1;
    FrameFeatureInfo info(0, 0, 9, &q, true);
    // The pointers all refer to the one frame of the stream, so differences between rows cannot
    // come from the frames. That isolates the tele column, which changes with the entry's index
    // alone.
    std::vector<StbFrameInfo*> frames(34, &stream_.get()->frameRing[0]);  // sensor id 8: tele
    info.infoSeq = frames;
    info.k = info.delayBuffer;  // the header's turn
    SaveEis2dData(stream_.get(), info, 0, 0.5);
    const std::vector<std::string> lines = Lines(Read("7_5_9_d2_eid2d.csv"));
    // One header and 35 rows, one for each window entry, written by a single call.
    ASSERT_EQ(lines.size(), 36u);
    EXPECT_EQ(Columns(lines[0]), 26u);
    EXPECT_EQ(lines[1],
              "1,1.000000,2.000000,1.500000,1.000000,0.250000,-0.250000,0.500000,-1.000000,1.000000,0,1,1,1.750000,0,"
              "0.000000,0.500000,0.800000,1,0,0,0,4.000000,3.000000,2.000000,1.000000");
    for (size_t i = 1; i < lines.size(); ++i) EXPECT_EQ(Columns(lines[i]), 26u) << i;
    // Column 13 (isTele): set for entries 0 to 31, clear beyond the word.
    auto tele = [&](size_t entry) {
        std::string rest = lines[entry + 1];
        // Cutting after 12 commas leaves the text starting at the 13th column. The entry + 1 above
        // skips the header line.
        for (int c = 0; c < 12; ++c) rest = rest.substr(rest.find(',') + 1);
        return rest.substr(0, rest.find(','));
    };
    // Entry 31 uses the last bit of the word and entry 32 is the first without one. Shifting a
    // 32-bit value by 32 or more is undefined in C++, so a writer that did not stop at the word's
    // width could print anything for the later entries.
    EXPECT_EQ(tele(31), "1");
    EXPECT_EQ(tele(32), "0");
    EXPECT_EQ(tele(34), "0");
}

TEST_F(PathStateTest, Eis2dDenyLineWhenItsSwitchIsOff) {
    // This turns on the log line, not the dump. The dump switch is left alone, so the call has to
    // return before a file is created, and the deny message is its one visible effect.
    g_switch[SWITCH_FP] = 1;
    SaveEis2dData(stream_.get(), SharedInfo(), 0, 0.5);
    EXPECT_TRUE(ruvov3test::HasMessage(logs_, LOG_DEBUG, "Deny dumping SaveEis2dData"));
    EXPECT_TRUE(Files().empty());
}

// Match-point files: fixed names, a row per call, pairs bounded by capacity.
class MatchPointFileTest : public DumpFolderTest {
  protected:
    void SetUp() override {
        DumpFolderTest::SetUp();
        g_dump[DUMP_FEATURE_POINT] = 1;
        // Match i: values (i + j) x 64 + 63, printed as i + j whole pixels.
        matches_.resize(4 * 1300);
        for (int i = 0; i < 1300; ++i) {
            // The low part 63 is the largest remainder below 64, so dividing with truncation gives
            // i + j, while rounding would give one more. The modulus keeps the values in 16 bits:
            // 899 * 64 + 63 = 57599, whereas i = 1299 with j = 3 would otherwise give 83391 and
            // wrap.
            for (int j = 0; j < 4; ++j) matches_[4 * i + j] = static_cast<unsigned short>(((i + j) % 900) * 64 + 63);
        }
    }
    std::vector<unsigned short> matches_;
};

TEST_F(MatchPointFileTest, ACountOf300PrintsTwoHundredPairs) {
    // Index 0 is the call that also writes the header; the tests that start at a later index find
    // none. The count cell shows the capped 200, not the 300 passed in, so a reader of the file
    // can rely on it for the number of pairs that follow.
    SaveOrbMatchedPointsAndFrame(300, matches_.data(), nullptr, 4, 2, 0);
    const std::vector<std::string> lines = Lines(Read("OrbPoints.csv"));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "index,num, pair1_x,pair1_y,pair2_x,pair2_y");
    EXPECT_EQ(lines[1].substr(0, 20), "0,200,0,1,2,3,1,2,3,");
    EXPECT_EQ(Columns(lines[1]), 2u + 4u * 200u);
}

TEST_F(MatchPointFileTest, RowsWithoutPairsAndTheLumaPlaneBesideACompleteRow) {
    g_dump[DUMP_FRAME] = 1;
    unsigned char image[16];
    for (int i = 0; i < 16; ++i) image[i] = static_cast<unsigned char>(i);
    // Only this call passes an image, so one .yuv file is expected. The buffer has 16 bytes but 4
    // x 2 pixels make 8, and just these 8 are written, the luma plane.
    SaveOrbMatchedPointsAndFrame(0, matches_.data(), image, 4, 2, 5);
    SaveOrbMatchedPointsAndFrame(-2, matches_.data(), nullptr, 4, 2, 6);
    SaveOrbMatchedPointsAndFrame(3, nullptr, nullptr, 4, 2, 7);  // no matches to read
    // The counts 0 and -2 are printed as given with no pairs after them, while a null match
    // pointer turns the count 3 into 0. The loop over pairs must therefore tolerate a negative
    // count.
    EXPECT_EQ(Read("OrbPoints.csv"), "5,0\n6,-2\n7,0\n");
    EXPECT_EQ(Read("4x2_5.yuv"), std::string(reinterpret_cast<const char*>(image), 8));
    EXPECT_EQ(Files(), (std::vector<std::string>{"4x2_5.yuv", "OrbPoints.csv"}));
}

TEST_F(MatchPointFileTest, BeforeRansacTakesUpTo1200PairsAndNoImage) {
    // The frame dump is switched on and an image is passed, so the missing .yuv file below is a
    // property of this writer and not of a switch.
    g_dump[DUMP_FRAME] = 1;
    unsigned char image[8] = {};
    SaveOrbMatchedPointsAndFrameBeforeRansac(1300, matches_.data(), image, 4, 2, 1);
    const std::vector<std::string> lines = Lines(Read("OrbPoints_beforeRansac.csv"));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].substr(0, 7), "1,1200,");
    EXPECT_EQ(Columns(lines[0]), 2u + 4u * 1200u);
    EXPECT_EQ(Files(), std::vector<std::string>{"OrbPoints_beforeRansac.csv"});
}

TEST_F(MatchPointFileTest, WarpedPointsFromIndexThreeTruncatedAndShifted) {
    const std::vector<FeaturePoint> first = {{402.9f, 172.5f}, {400.5f, 170.0f}, {-0.5f, 0.0f}};
    const std::vector<FeaturePoint> second = {{500.0f, 272.0f}, {402.0f, 172.0f}};
    Save3dWarpedHalfPointsAndFrame(2, first, second, 2);  // before index 3: nothing
    EXPECT_TRUE(Files().empty());
    // Coordinates are cut to whole pixels first and then shifted by (402, 172). The point 400.5
    // shows the order: 400 - 402 = -2, whereas shifting first would give -1.5 and then -1. For
    // 402.9 the result is 402 - 402 = 0. The header appears at index 3, the first index that
    // writes.
    Save3dWarpedHalfPointsAndFrame(2, first, second, 3);
    // The count 5 exceeds both lists, of 3 and 2 points, so the row stops at 2 pairs and its count
    // cell says 2. The third point of the first list has no partner and is left out.
    Save3dWarpedHalfPointsAndFrame(5, first, second, 4);  // bounded by the shorter list
    EXPECT_EQ(Read("OrbPoints_stdFilter1.csv"),
              "index,num, pair1_x,pair1_y,pair2_x,pair2_y\n"
              "3,2,0,0,98,100,-2,-2,0,0\n"
              "4,2,0,0,98,100,-2,-2,0,0\n");
}

TEST_F(MatchPointFileTest, FullWarpedPointsLogEachPairUnderTheGeneralSwitch) {
    g_switch[0] = 1;
    const std::vector<FeaturePoint> first = {{-0.5f, 1.0f}};
    const std::vector<FeaturePoint> second = {{2.0f, 3.0f}};
    Save3dWarpedPointsAndFrame(1, first, second, 3);
    // The shift is the same (402, 172) as in the half-size file: -0.5 is cut to 0 and becomes
    // -402, and 1 becomes -171. This header has no space after "num,", unlike the other
    // match-point files. The log line below shows the points before cutting and shifting.
    EXPECT_EQ(Read("OrbPoints_stdFilter2.csv"),
              "index,num,pair1_x,pair1_y,pair2_x,pair2_y\n"
              "3,1,-402,-171,-400,-169\n");
    EXPECT_TRUE(ruvov3test::HasMessage(logs_, LOG_DEBUG, "kp1[0]=(-0.500000,1.000000),kp2=(2.000000,3.000000)"));
}

// The stream's OIS pack copy: one row per sample, the 28 columns of the header; a pack without samples leaves
// the header alone.
class OisPackDumpTest : public DumpFolderTest {
  protected:
    void SetUp() override {
        DumpFolderTest::SetUp();
        g_dump[DUMP_EIS] = 1;
        _stb_header_t* s = stream_.get();
        // Frame 0 is the one that writes the header; the second test below moves to frame 1 to
        // show that no further header follows.
        s->k = 0;
        s->ORC_ratio = 0.5f;
        StbFrameInfo& f = s->frameRing[0];
        f.isOisValid = 1;
        f.frameSensorId = 8;
        f.timeStampNs = 123456789LL;
        // The pack belongs to the stream, so the writer needs no argument besides the stream.
        // Columns that describe the pack repeat in each row, while the sample index, time, x, y
        // and angle change.
        StbOisPackCopy& p = s->oisPack;
        p.sampleNum = 2;
        p.time[0] = 1000;
        p.time[1] = 2000;
        p.x[0] = 2.0f;
        p.y[0] = -1.0f;
        p.x[1] = -4.0f;
        p.y[1] = 0.5f;
        p.frameIndex = 7;
        p.packIndex = 3;
        p.loseDataFlag = 1;
        p.startTime = 900;
        p.oisIcTime = 11;
        p.vsyncLatestIcTime = 12;
        p.vsync2ndLatestIcTime = 13;
        p.mainTimeStamp = 5000.0;
        p.physicalSyncFlag = 1;
        p.needOisOff = 1;
        p.timeUnit = 9;
        p.isVsyncCredibleNow = 1;
    }
    TestStream stream_;
};

TEST_F(OisPackDumpTest, OneRowPerSampleOfTheStreamsPack) {
    save_ois_data_extend(stream_.get());
    const std::vector<std::string> lines = Lines(Read("7_5_9_d2_ois_extend.csv"));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(
        lines[0],
        "k,oisIsValid,sensorId,i,oisFrameIndex,oisTime,ois_x,ois_y,ORC_theta,orc_ratio,dataNum,oisPackIdx,"
        "loseDataFlag,startTime,oisIcTime,vsyncLatestIcTime,vsync2ndLatestIcTime,curFrameTime,oisOffset,extrapx,"
        "extrapy,mainTimeStamp,physicalSyncFlag0,isNeedOISOff,timeUnit,oisPosCodeX,oisPosCodeY,isVsyncCredibleNow");
    // ORC_theta: 2 x 0.5 x 57.29578 degrees, in single precision.
    EXPECT_EQ(lines[1],
              "0,1,8,0,7,1000,2.000000,-1.000000,57.295784,0.500000,2,3,1,900,11,12,13,123456789,0.250000,1.500000,"
              "2.500000,5000.000000,1,1,9,2.000000,-1.000000,1");
    // The angle is -4 x 0.5 x 57.29578, about -114.59156. The comparison stops after 43
    // characters, at four decimals, so the last digits of the single-precision product are not
    // fixed.
    EXPECT_EQ(lines[2].substr(0, 43), "0,1,8,1,7,2000,-4.000000,0.500000,-114.5915");
}

TEST_F(OisPackDumpTest, NoSamplesGiveTheHeaderAloneAndLaterFramesNoHeader) {
    stream_.get()->oisPack.sampleNum = 0;
    save_ois_data_extend(stream_.get());
    stream_.get()->k = 1;
    save_ois_data_extend(stream_.get());
    EXPECT_EQ(Lines(Read("7_5_9_d2_ois_extend.csv")).size(), 1u);
}

// The host's two-half OIS record: the rows come from the first half unless the lose-data flag is 2.
struct OisProtocolCase {
    const char* name;
    // The value 2 selects the second half; the cases here use 0 and 2. It is also printed as the
    // last cell of the row.
    int32_t loseDataFlag;
    bool oisSwitch;  // g_switch byte 6
    const char* firstRow;
    // Rows without the header. The halves hold 1 and 2 samples, so the count by itself tells which
    // half was read.
    size_t rows;
    bool debugLine;
};
// The framework finds this overload through the type's namespace, so it must stay in the same one.
// Without it a failing case would be shown as raw bytes.
void PrintTo(const OisProtocolCase& c, std::ostream* os) { *os << c.name; }
// The fixture already derives from the framework's test class through DumpFolderTest, so the
// parameter comes from WithParamInterface; TestWithParam would add a second test base.
class OisNewProtocolTest : public DumpFolderTest, public ::testing::WithParamInterface<OisProtocolCase> {};

TEST_P(OisNewProtocolTest, RowsOfTheHalfHoldingTheData) {
    const OisProtocolCase& c = GetParam();
    g_dump[DUMP_EIS] = 1;
    g_switch[SWITCH_OIS] = c.oisSwitch ? 1 : 0;
    TestStream stream;
    _stb_header_t* s = stream.get();
    s->k = 0;
    s->oisInfoType = 4;
    s->oisPack.isVsyncCredibleNow = 1;
    // The timeList cell comes from the stream and not from the pack, which is why 777 appears
    // whichever half is chosen.
    s->oisTimeList[0] = 777;
    auto pack = std::make_unique<QxOisInfoPack>();
    std::memset(pack.get(), 0, sizeof(QxOisInfoPack));
    QxOisInfoHalf* halves[2] = {&pack->first, &pack->second};
    for (int h = 0; h < 2; ++h) {
        halves[h]->oisFlag = 1;
        halves[h]->dataNum = h == 0 ? 1 : 2;
        // Fields that depend on h differ by one between the halves, so a cell taken from the wrong
        // half shows: a row of the second half must read 101, 21, 31, 41 and 51 together. Its
        // samples are 2.5 and -1.5 instead of 1.5 and -0.5.
        halves[h]->startTime = 100 + h;
        halves[h]->oisIcTime = 20 + h;
        halves[h]->vsyncIcTime2 = 30 + h;
        halves[h]->vsyncIcTime1 = 40 + h;
        halves[h]->bufferIndex = 50 + h;
        halves[h]->physicalSyncFlag = h;
        halves[h]->x[0] = 1.5 + h;
        halves[h]->y[0] = -0.5 - h;
    }
    pack->loseDataFlag = c.loseDataFlag;
    pack->mainTimeStamp = 4242;
    save_ois_new_protocol(s, pack.get());
    const std::vector<std::string> lines = Lines(Read("7_5_9_d2_ois_new_protocol.csv"));
    ASSERT_EQ(lines.size(), c.rows + 1);
    EXPECT_EQ(lines[0],
              "stb->k, oisFlag, dataNum, oisInfoType, isVsyncCredibleNow, xGLenz, yGLenz, xG2x4xb,         yG2x4xb, "
              "startTime, xList, yList, timeList, mainTimeStamp, oisIcTime,        vsyncIcTime2, vsyncIcTime1, "
              "bufferIndex, physicalSyncFlag, loseDataFlag");
    EXPECT_EQ(lines[1], c.firstRow);
    // The message needs both the flag 2 and the OIS switch. The comparison with c.debugLine also
    // checks that it is absent in the other cases.
    EXPECT_EQ(ruvov3test::HasMessage(logs_, LOG_DEBUG, "stb->k=0,loseDataFlag=2"), c.debugLine);
}

// The last two cases differ in the switch alone and expect the same rows, so the switch governs
// the log line and not the choice of half. The names become part of the test names, which allow no
// spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(
    Halves, OisNewProtocolTest,
    ::testing::Values(OisProtocolCase{"FirstHalf", 0, true,
                                      "0,1,1,4,1,-1,-1,0,-1,100,1.500000,-0.500000,777,4242,20,30,40,50,0,0", 1, false},
                      OisProtocolCase{"SecondHalfWhenTheFirstWasLost", 2, true,
                                      "0,1,2,4,1,-1,-1,0,-1,101,2.500000,-1.500000,777,4242,21,31,41,51,1,2", 2, true},
                      OisProtocolCase{"SecondHalfWithoutTheOisSwitch", 2, false,
                                      "0,1,2,4,1,-1,-1,0,-1,101,2.500000,-1.500000,777,4242,21,31,41,51,1,2", 2,
                                      false}),
    [](const ::testing::TestParamInfo<OisProtocolCase>& p) { return p.param.name; });

// Points far outside any image print the int range's ends, not an undefined conversion or a wrapped difference.
TEST_F(MatchPointFileTest, PointsBeyondTheIntRangePrintItsEnds) {
    const std::vector<FeaturePoint> first = {{1e10f, -3e9f}};
    const std::vector<FeaturePoint> second = {{std::nanf(""), 500.5f}};
    Save3dWarpedHalfPointsAndFrame(1, first, second, 4);
    Save3dWarpedPointsAndFrame(1, first, second, 4);
    // Traced: 1e10 is held at 2147483647 and minus 402 gives 2147483245. -3e9 is held at
    // -2147483648, and subtracting 172 must stay there instead of wrapping to a positive number.
    // NaN counts as 0 and gives -402, and 500.5 gives 500 - 172 = 328. Index 4 brings no header,
    // so the row is the whole file.
    const char* row = "4,1,2147483245,-2147483648,-402,328\n";
    EXPECT_EQ(Read("OrbPoints_stdFilter1.csv"), row);
    EXPECT_EQ(Read("OrbPoints_stdFilter2.csv"), row);
}

TEST_F(MatchPointFileTest, SwitchOffGivesNoFileAndNoLine) {
    // Every other switch is on, the frame dump included, and the log switch too. If a writer
    // tested the wrong switch, or tested it after logging, a file or a line would appear. Unlike
    // SaveEis2dData, these writers leave no deny line.
    for (SwitchByte& b : g_dump) b = 1;
    g_dump[DUMP_FEATURE_POINT] = 0;
    g_switch[0] = 1;
    unsigned char image[8] = {};
    const std::vector<FeaturePoint> pts = {{1.0f, 1.0f}};
    SaveOrbMatchedPointsAndFrame(1, matches_.data(), image, 4, 2, 0);
    // The overload with two images has its own entry and needs its own check of the switch.
    SaveOrbMatchedPointsAndFrame(1, matches_.data(), image, image, 4, 2, 0, 0, 0);
    SaveOrbMatchedPointsAndFrameBeforeRansac(1, matches_.data(), image, 4, 2, 0);
    Save3dWarpedHalfPointsAndFrame(1, pts, pts, 3);
    Save3dWarpedPointsAndFrame(1, pts, pts, 3);
    EXPECT_TRUE(Files().empty());
    EXPECT_TRUE(logs_.Lines().empty());
}

TEST_F(MatchPointFileTest, MissingFolderGivesTheOpenLine) {
    // SetUp has already turned the feature-point switch on, so the call gets past that test and
    // reaches the open, which then fails and is logged as an error.
    UseMissingFolder();
    SaveOrbMatchedPointsAndFrame(1, matches_.data(), nullptr, 4, 2, 0);
    EXPECT_TRUE(ruvov3test::HasMessage(logs_, LOG_ERROR, "open file failed"));
}

}  // namespace
}  // namespace dumptest
