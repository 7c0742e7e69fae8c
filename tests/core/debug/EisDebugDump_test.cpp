// CSV writers of the stb layer and the motion core: file, header rule, row, switch, failures; point-pair rows.
#include <cmath>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "DumpTestStream.h"
#include "DumpTestSupport.h"
#include "DumpWriterTable.h"
#include "core/debug/EisDebugDump.h"

namespace {

using dumptest::ApplyRule;
using dumptest::Columns;
using dumptest::DumpFolderTest;
using dumptest::RowFor;
using dumptest::Rule;
using dumptest::TestStream;
using dumptest::WriterCase;
using ruvov3test::HasMessage;

// Tables of writers run through one set of tests, so a new writer needs a table row and no test
// code. For each row the test turns on the writer's switch, ApplyRule puts the stream in or out of
// the state that calls for a header, the stored call runs the writer, and the file is compared
// with text built from the row. Further fixtures cover lines and paths that are too long, host
// values outside the int range, and the point-pair rows. The constants here are the arguments that
// the calls share.
const double kCorners[8] = {1, 2, 3, 4, 5, 6, 7, 8};
// The x and y values differ in size and sign, so swapped columns or swapped arrays would change
// the row.
const double kTransCur[2] = {1.5, -2.5};
const double kTransOld[2] = {3.25, 4.75};
// The four triples share no value, which ties each of the twelve columns of the rotation row to
// one argument and one axis.
const double kCur[3] = {0.5, 1.5, 2.5};
const double kRef[3] = {-0.5, -1.5, -2.5};
const double kSmo20[3] = {0.25, 0.75, 1.25};
const double kSmo30[3] = {1, 2, 3};

// A case with an openMessage must be named exactly like its writer, because the open-failure test
// compares the name with the function recorded in the log. A case with a null message may have a
// name of its own, as the stale-statistics one does. Names also become test names, so they must be
// unique and hold only letters, digits and underscores.
const WriterCase kCases[] = {
    {"SaveGyroData", DUMP_EIS, "gyro", Rule::GyroPending,
     [](_stb_header_t* s) { SaveGyroData(s, 1234567890123LL, 0.5f, -0.25f, 1.0f); }, "time,stb->k,gyr_x,gyr_y,gyr_z",
     "1234567890123,{k},0.500000,-0.250000,1.000000", "open file failed"},
    {"SaveGyroReceive", DUMP_OTHERS, "gyroInfo", Rule::K0,
     [](_stb_header_t* s) { SaveGyroReceive(s, 1.5, 1.75, 1.5e9, 1.75e9, 2e9, 7, 9); },
     "stb->k,frameTime,oriNum,validCnt,startTime,endTime,oriStartTime,oriEndTime",
     "{k},2.000000,9,7,1.500000,1.750000,1.500000,1.750000", "open file {path} failed"},
    {"SaveOisDataExtend", DUMP_EIS, "ois_extend", Rule::K0,
     [](_stb_header_t* s) { SaveOisDataExtend(s, true, 12, 10, 1.25, 1.5, 2.0); },
     "stb->k,frameTimeStamp,sensorId,oisIsValid,oriDataNum,updateNum,receiveStartTime,receiveEndTime,orcRatio,"
     "oisOffset,extrapx,extrapy",
     "{k},2.000000,8,1,12,10,1.250000,1.500000,0.750000,0.250000,1.500000,2.500000", "open file failed"},
    {"saveOisConfig", DUMP_DEBUG_CSV, "oisConfig", Rule::K0,
     [](_stb_header_t* s) { saveOisConfig(s, 1, 2, 3, 4, s->k); },
     "stb->k,cameraPosition,cameraIndex,driveric,sensorMode", "{k},1,2,3,4", nullptr},
    {"save_header_data", DUMP_OTHERS, "header", Rule::FrameCnt0, [](_stb_header_t* s) { save_header_data(s); },
     "stb->k,streamFormat,cameraScene,sensorId,resType,warpPlatform", "{k},1,9,8,2,4", nullptr},
    {"save_eis_frame_data", DUMP_EIS, "frame_extend", Rule::FrameCnt0,
     [](_stb_header_t* s) { save_eis_frame_data(s, 987654321LL); },
     "frameIndex,time,zoomRatioCur,sensorId,sensorMode,fps,isSuperMacro,zoomArea,rst,exposure,gyroFreq,focal,"
     "gyroOffset,oisOffset",
     "{k},987654321,1.500000,8,3,30,1,0.500000,12.500000,62,100.000000,1500.250000,0.500000,0.250000", nullptr},
    {"SaveEisCrop", DUMP_EIS, "crop", Rule::FrameCnt0, [](_stb_header_t* s) { SaveEisCrop(s); },
     "frameIndex,sensorId,sensorMode,zoomRatioVis,postZoomRate,zoomFactor,srcW,srcH,dstW,dstH,dstDiffX,dstDiffY,"
     "ispCropDiffX,ispCropDiffY,ispCropW,ispCropH,ispInW,ispInH",
     "{k},8,3,1.250000,1.125000,1.750000,4000,3000,3840,2160,6,-8,20,-50,3800,2800,4000,3000", nullptr},
    {"save_tripod", DUMP_DEBUG_CSV, "tripod", Rule::K0, [](_stb_header_t* s) { save_tripod(s); },
     "stb->k,zoomRatio,sensorId,ois_on_flag,gyroStd,gyroMean,tripodCnt,nonTripodCnt,oisStd,oisMean,tripodCntOis,"
     "nonTripodCntOis,gyroTripodFlag,oisTripodFlag,tripodFrameFlag,deviceOnTripod",
     "{k},1.250000,8,1,0.125000,0.062500,41,0,2.250000,3.500000,7,2,1,0,1,0", nullptr},
    // Statistics the sample intake left stale are formed from their windows before they are written.
    {"save_tripod_stale_statistics", DUMP_DEBUG_CSV, "tripod", Rule::K0,
     [](_stb_header_t* s) {
         // A window of equal samples has its own value as the mean and a deviation of 0. The means
         // match those already in TestStream, so only the two deviation columns, 0 in place of
         // 0.125 and 2.25, show that the statistics were formed again.
         for (float& v : s->gyroMagHist) v = 0.0625f;
         for (float& v : s->oisMagHist) v = 3.5f;
         // Without these two flags the writer would print the deviations stored in the stream, as
         // the plain tripod case expects.
         s->gyroStatsStale = 1;
         s->oisStatsStale = 1;
         save_tripod(s);
     },
     "stb->k,zoomRatio,sensorId,ois_on_flag,gyroStd,gyroMean,tripodCnt,nonTripodCnt,oisStd,oisMean,tripodCntOis,"
     "nonTripodCntOis,gyroTripodFlag,oisTripodFlag,tripodFrameFlag,deviceOnTripod",
     "{k},1.250000,8,1,0.000000,0.062500,41,0,0.000000,3.500000,7,2,1,0,1,0", nullptr},
    {"SaveCornerPointsDiff", DUMP_OTHERS, "connerDiff", Rule::KImgPlus1,
     [](_stb_header_t* s) { SaveCornerPointsDiff(s, kCorners); },
     "stb->k,zoomRatio,zoomRatioVis,offsetW,offsetH,conner1_X,conner1_Y,conner2_X,conner2_Y,conner3_X,conner3_Y,"
     "conner4_X,conner4_Y,T2b[0],T2b[1],T2b[2],T2b[3],T2b[4],T2b[5],T2b[6],T2b[7],T2b[8]",
     "{k},1.500000,1.250000,0.000000,0.250000,1.000000,2.000000,3.000000,4.000000,5.000000,6.000000,7.000000,"
     "8.000000,4.000000,4.125000,4.250000,4.375000,4.500000,4.625000,4.750000,4.875000,5.000000",
     "fp is nullptr"},
    {"SaveOisData", DUMP_EIS, "ois", Rule::OisCnt0, [](_stb_header_t* s) { SaveOisData(s, 55LL, 1.5f, 2.5f, -3.5f); },
     "time,stb->k,ois_x,ois_y,ois_z", "55,{k},1.500000,2.500000,-3.500000", nullptr},
    {"saveCenterOis", DUMP_EIS, "ois_frame", Rule::K0, [](_stb_header_t* s) { saveCenterOis(s, 0.5f, 1.5f, 0.125f); },
     "stb->k,sensorId,ois_cet_x,ois_cet_y,ois_cet_theta", "{k},8,0.500000,1.500000,0.125000", nullptr},
    {"save_ois2gyro", DUMP_EIS, "ois2gyro", Rule::K0,
     [](_stb_header_t* s) {
         // This is the largest 64-bit unsigned value; printed as a signed number it would come out
         // as -1.
         save_ois2gyro(s, 18446744073709551615ULL, 0.5, -0.5, 1.0f, 2.0f, 1500.0f, 0.25f, 0.75f, 0.125, -0.125);
     },
     "stb->k,time,rotX,rotY,ox,oy,focal,thetaX,thetaY,rotTransX,rotTransY",
     "{k},18446744073709551615,0.500000,-0.500000,1.000000,2.000000,1500.000000,0.250000,0.750000,0.125000,-0.125000",
     "open file failed"},
    {"save_rot_cur", DUMP_OTHERS, "rot_cur", Rule::K0, [](_stb_header_t* s) { save_rot_cur(s, 0.5f, 0.25f, -0.125f); },
     "stb->k,x_rot_cur,y_rot_cur,z_rot_cur", "{k},0.500000,0.250000,-0.125000", nullptr},
    {"save_rot_old", DUMP_OTHERS, "rot_old", Rule::K0,
     [](_stb_header_t* s) { save_rot_old(s, 0.04f, 35.0f, 0.1f, 0.5f); },
     "stb->k,x_rot_cur,y_rot_cur,z_rot_cur,x_rot_old,y_rot_old,z_rot_old,x0,k,scaleSig,std_x,std_y,is_hit,rec_gain",
     "{k},0.500000,0.250000,0.125000,0.062500,-0.062500,0.031250,0.040000,35.000000,0.100000,0.500000,0.750000,1,"
     "0.500000",
     nullptr},
    {"SaveSmo20Config", DUMP_DEBUG_CSV, "smo20_config", Rule::K0,
     [](_stb_header_t* s) { SaveSmo20Config(s, 6, true, false, true, 0.04f, 35.0f, 0.1f); },
     "stb->k,zoomRatioVis,curStage,isStatic,isMoveFast,isMoonScene,x0,k,scaleSig",
     "{k},1.250000,6,1,0,1,0.040000,35.000000,0.100000", nullptr},
    {"SaveTransCurAndOld", DUMP_OTHERS, "Trans_cur&Trans_old", Rule::KImg,
     [](_stb_header_t* s) { SaveTransCurAndOld(s, kTransCur, kTransOld); },
     "stb->k,Trans_cur_x, Trans_cur_y,Trans_old_x,Trans_old_y", "{k},1.500000,-2.500000,3.250000,4.750000",
     "open file failed"},
    {"save_rot_old30", DUMP_EIS, "rot_20_and_30", Rule::KImg,
     [](_stb_header_t* s) { save_rot_old30(s, true, 42ULL, kCur, kRef, kSmo20, kSmo30); },
     "stb->k,time,zoomRatioVis,isFrameDrop,curX,curY,curZ,refX,refY,refZ,Smo20X,Smo20Y,Smo20Z,Smo30X,Smo30Y,Smo30Z",
     "{k},42,1.250000,1,0.500000,1.500000,2.500000,-0.500000,-1.500000,-2.500000,0.250000,0.750000,1.250000,1.000000,"
     "2.000000,3.000000",
     "open file failed"},
    {"SaveHandMotion", DUMP_EIS, "hand_motion", Rule::K0, [](_stb_header_t* s) { SaveHandMotion(s, &s->frameRing[0]); },
     "stb->k,zoomRatio,stageX,stageY,mode,gTStdCurX,gTStdCurY,gTStdDelayX,gTStdDelayY,gVSumX,gVSumY,shakeNumX,"
     "shakeNumY,outMotionDirect",
     "{k},1.250000,2,1,3,0.500000,0.750000,0.250000,0.125000,1.500000,-2.500000,3,4,1", "fp is nullptr"},
    {"SaveDeltaDiff", DUMP_DEBUG_CSV, "EIS_evaPts_delta", Rule::K0,
     [](_stb_header_t* s) { SaveDeltaDiff(s, 100, 90, 80, 70, 1.5f, -0.5f, "EIS_evaPts_delta"); },
     "stb->k,orikpNum,ransacNum,frontSelectNum,finalKpNum,deltaX,deltaY", "{k},100,90,80,70,1.500000,-0.500000",
     nullptr},
    {"SaveOutFinalDiff", DUMP_EIS, "outDiff", Rule::KImg,
     [](_stb_header_t* s) {
         // The values 1 to 8 follow the argument order, and the frame's own 6 and -8 stand between
         // the sixth and the seventh. The last two columns are read from gyro_block_diff[272] and
         // [273], which hold 68 and 68.25.
         SaveOutFinalDiff(s, &s->frameRing[0], 0.5f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f);
     },
     "stb->k,zoomRatioVis,padW,padH,roiX,roiY,roiW,roiH,stabIntensity,isFrameDrop,rotDiffX,rotDiffY,transDiffX,"
     "transDiffY,oisDiffX,oisDiffY,dstX,dstY,unClipDiffX,unClipDiffY,finalGridDiffX,finalGridridDiffY",
     // Centre point (row 4, point 8) lies at 4 x 64 + 8 x 2 = 272: 0.25 x 272 = 68.
     "{k},1.500000,80,420,10,20,300,400,0.500000,1,1.000000,2.000000,3.000000,4.000000,5.000000,6.000000,6,-8,"
     "7.000000,8.000000,68.000000,68.250000",
     nullptr},
    {"save_t2b_smooth", DUMP_OTHERS, "t2b_smooth", Rule::K0, [](_stb_header_t* s) { save_t2b_smooth(s, 4); },
     "stb->k,t0,t1,t2,t3,t4,t5,t6,t7,t8",
     "{k},4.000000,4.125000,4.250000,4.375000,4.500000,4.625000,4.750000,4.875000,5.000000", nullptr},
};

// A fresh stream is built for each test, so counters and flags set for one writer do not reach the
// next.
class WriterTest : public DumpFolderTest, public ::testing::WithParamInterface<WriterCase> {
  protected:
    // "7_5_9" and the 2 are the dump name and img_num that TestStream sets.
    std::string FileName() const { return std::string("7_5_9_d2_") + GetParam().suffix + ".csv"; }
    TestStream stream_;
};

TEST_P(WriterTest, HeaderWhenItsRuleHoldsThenTheRow) {
    const WriterCase& c = GetParam();
    g_dump[c.switchByte] = 1;
    ApplyRule(stream_.get(), c.rule, true);
    c.call(stream_.get());
    // The full list is compared, so a second file made by the same call would fail as well.
    EXPECT_EQ(Files(), std::vector<std::string>{FileName()});
    // k is read from the stream because the rule decides it: 0 for K0, 2 for KImg, 3 for
    // KImgPlus1, and 5 where a counter or a flag calls for the header.
    EXPECT_EQ(Read(FileName()), std::string(c.header) + "\n" + RowFor(c, stream_.get()->k));
    // This guards the table itself: a column added to the header but not to the row fails here,
    // even if the writer prints just that text. RowColumns leaves out the empty field after a
    // closing comma.
    EXPECT_EQ(Columns(c.header), dumptest::RowColumns(c.row));
    EXPECT_TRUE(logs_.Lines().empty());
}

TEST_P(WriterTest, RowsAppendWithoutHeaderWhileItsRuleDoesNotHold) {
    const WriterCase& c = GetParam();
    g_dump[c.switchByte] = 1;
    ApplyRule(stream_.get(), c.rule, false);
    c.call(stream_.get());
    // The second call shows that the file is opened for appending; a writer that replaced it would
    // leave one row.
    c.call(stream_.get());
    // ApplyRule leaves k at 5 when the header is not due, so both rows carry 5.
    EXPECT_EQ(Read(FileName()), RowFor(c, 5) + RowFor(c, 5));
}

TEST_P(WriterTest, ItsSwitchOffGivesNoFileAndNoLineWhateverTheOthers) {
    const WriterCase& c = GetParam();
    // The other switches are on, so a writer that looks at the wrong byte would create a file and
    // be caught.
    for (SwitchByte& b : g_dump) b = 1;
    g_dump[c.switchByte] = 0;
    ApplyRule(stream_.get(), c.rule, true);
    c.call(stream_.get());
    EXPECT_TRUE(Files().empty());
    EXPECT_TRUE(logs_.Lines().empty());
}

TEST_P(WriterTest, MissingFolderGivesItsOpenLineOrNothingAndReturns) {
    const WriterCase& c = GetParam();
    g_dump[c.switchByte] = 1;
    ApplyRule(stream_.get(), c.rule, true);
    // Only the writers' target moves; dir_ still names the existing folder, so Files can list it
    // afterwards.
    UseMissingFolder();
    c.call(stream_.get());
    if (c.openMessage != nullptr) {
        std::string message = c.openMessage;
        const size_t at = message.find("{path}");
        // The table cannot know the temporary folder, so the marker is replaced by the full path
        // at run time.
        if (at != std::string::npos) message.replace(at, 6, dir_ + "missing/" + FileName());
        EXPECT_TRUE(HasMessage(logs_, LOG_ERROR, message));
        EXPECT_EQ(ruvov3test::FunctionOf(logs_, message), c.name);
        // One failure gives one line: a writer that went on to its row after a failed open and
        // logged again would fail here.
        EXPECT_EQ(logs_.Lines().size(), 1u);
    } else {
        EXPECT_TRUE(logs_.Lines().empty());
    }
    // A writer that created the missing folder would show up too, because the folder would be
    // listed as an entry.
    EXPECT_TRUE(Files().empty());
}

std::string CaseName(const ::testing::TestParamInfo<WriterCase>& row) { return row.param.name; }
INSTANTIATE_TEST_SUITE_P(StbAndMotionCore, WriterTest, ::testing::ValuesIn(kCases), CaseName);
// This table and those below come from functions defined beside other tests. The prefix given to
// each suite keeps its test names apart from those of the other tables.
INSTANTIATE_TEST_SUITE_P(Uncalled, WriterTest, ::testing::ValuesIn(dumptest::UncalledCases()), CaseName);
INSTANTIATE_TEST_SUITE_P(PathStages, WriterTest, ::testing::ValuesIn(dumptest::PathStageCases()), CaseName);
INSTANTIATE_TEST_SUITE_P(TrackingDisplay, WriterTest, ::testing::ValuesIn(dumptest::TrackingDisplayCases()),
                         CaseName);
INSTANTIATE_TEST_SUITE_P(TrackingHost, WriterTest, ::testing::ValuesIn(dumptest::TrackingHostCases()), CaseName);
INSTANTIATE_TEST_SUITE_P(Tracking, WriterTest, ::testing::ValuesIn(dumptest::TrackingCases()), CaseName);
INSTANTIATE_TEST_SUITE_P(TrackingStages, WriterTest, ::testing::ValuesIn(dumptest::TrackingStageCases()), CaseName);

class WriterFailureTest : public DumpFolderTest {
  protected:
    TestStream stream_;
};

TEST_F(WriterFailureTest, RowOverItsLineKeepsTheHeaderAndLogsTheRowLine) {
    g_dump[DUMP_EIS] = 1;
    // k equal to img_num makes the header due, so the test can tell a dropped row from a file that
    // was never written.
    stream_.get()->k = 2;
    const double huge[3] = {1e300, 1e300, 1e300};  // 12 x 300 digits cannot fit 511 characters
    save_rot_old30(stream_.get(), false, 1ULL, huge, huge, huge, huge);
    // The header reaches the file by itself, so a row that is too long leaves a valid file without
    // data.
    EXPECT_EQ(Read("7_5_9_d2_rot_20_and_30.csv"),
              "stb->k,time,zoomRatioVis,isFrameDrop,curX,curY,curZ,refX,refY,refZ,Smo20X,Smo20Y,Smo20Z,Smo30X,Smo30Y,"
              "Smo30Z\n");
    EXPECT_TRUE(HasMessage(logs_, LOG_ERROR, "sprintf failed, -1"));
}

TEST_F(WriterFailureTest, ANameMakingThePathLongerThan511GivesThePathLineAndNoFile) {
    g_dump[DUMP_DEBUG_CSV] = 1;
    // SaveDeltaDiff takes its file suffix from the last argument, and 520 characters are over the
    // limit before the folder is added.
    const std::string name(520, 'n');
    SaveDeltaDiff(stream_.get(), 1, 2, 3, 4, 0.0f, 0.0f, name.c_str());
    EXPECT_TRUE(HasMessage(logs_, LOG_ERROR, "sprintf failed, -1"));
    // The line is logged under the writer's name and not under that of the path helper, so the log
    // shows which dump was lost.
    EXPECT_EQ(ruvov3test::FunctionOf(logs_, "sprintf failed, -1"), "SaveDeltaDiff");
    EXPECT_TRUE(Files().empty());
}

TEST_F(WriterFailureTest, T2bRowOutsideTheGridWritesNothing) {
    g_dump[DUMP_OTHERS] = 1;
    // Both sides are tried, a row number past the grid and a negative one. k is 0 in this stream,
    // so the header would be due; the empty folder shows that the row is checked before the file
    // is opened.
    save_t2b_smooth(stream_.get(), 32);
    save_t2b_smooth(stream_.get(), -1);
    EXPECT_TRUE(Files().empty());
}

// Host values beyond what an int holds: the printed column is bounded, never an undefined conversion or a
// wrapped sum.
struct BoundedColumnCase {
    const char* name;
    const char* suffix;  // file "7_5_9_d2_<suffix>.csv"
    int switchByte;
    std::function<void(_stb_header_t*)> call;
    // Counted from 0 across the commas: exposure is field 9 of the frame_extend row, and the two
    // crop offsets are fields 12 and 13 of the crop row.
    size_t column;
    const char* value;
};
void PrintTo(const BoundedColumnCase& c, std::ostream* os) { *os << c.name; }
class BoundedColumnTest : public DumpFolderTest, public ::testing::WithParamInterface<BoundedColumnCase> {};

TEST_P(BoundedColumnTest, PrintsTheBoundedValue) {
    const BoundedColumnCase& c = GetParam();
    g_dump[c.switchByte] = 1;
    TestStream stream;
    stream.get()->frameDumpCnt = 1;  // rows without the header
    c.call(stream.get());
    std::string row = Read(std::string("7_5_9_d2_") + c.suffix + ".csv");
    // An empty row has to stop the test here, because pop_back on an empty string is undefined.
    ASSERT_FALSE(row.empty());
    row.pop_back();
    std::vector<std::string> fields;
    // The loop cuts the row at its commas. After the last comma find returns npos, and substr then
    // takes all that remains, so the last field is stored before the loop ends.
    for (size_t at = 0;;) {
        const size_t comma = row.find(',', at);
        fields.push_back(row.substr(at, comma - at));
        if (comma == std::string::npos) break;
        at = comma + 1;
    }
    // The field count is checked before the index is used, so a short row fails the test and does
    // not read past the vector.
    ASSERT_GT(fields.size(), c.column);
    EXPECT_EQ(fields[c.column], c.value) << row;
}

const BoundedColumnCase kBoundedColumns[] = {
    {"ExposureBeyondTheTop", "frame_extend", DUMP_EIS,
     [](_stb_header_t* s) {
         // The column is an int, and this value is far above its range; the largest int is
         // expected.
         s->exposure = 1e12f;
         save_eis_frame_data(s, 0);
     },
     9, "2147483647"},
    {"ExposureBeyondTheBottom", "frame_extend", DUMP_EIS,
     [](_stb_header_t* s) {
         s->exposure = -1e12f;
         save_eis_frame_data(s, 0);
     },
     9, "-2147483648"},
    {"ExposureNaN", "frame_extend", DUMP_EIS,
     [](_stb_header_t* s) {
         // NaN lies on neither side of the range, so limits alone would not settle it; it prints
         // as 0.
         s->exposure = std::nanf("");
         save_eis_frame_data(s, 0);
     },
     9, "0"},
    // 2147483647 - (-10) taken wide: 2^31 in float, halved 2^30, so 0 - 2^30.
    {"CropInputMinusCropWidthBeyondInt", "crop", DUMP_EIS,
     [](_stb_header_t* s) {
         StbFrameInfo* f = &s->frameRing[0];
         f->ispCropWH[0] = 0;
         // The negative width makes the difference 2147483657, which is more than an int can hold,
         // so it must not be formed in int.
         f->ispCropWH[2] = -10;
         f->ispInWH[0] = 2147483647;
         SaveEisCrop(s);
     },
     12, "-1073741824"},
    // A crop corner of 2147483647 is 2^31 in float, beyond the int range.
    {"CropCornerBeyondTheTop", "crop", DUMP_EIS,
     [](_stb_header_t* s) {
         StbFrameInfo* f = &s->frameRing[0];
         // With the input and crop heights at 0 nothing is taken off the corner, so the printed
         // value is the corner itself, held at the largest int.
         f->ispCropWH[1] = 2147483647;
         f->ispCropWH[3] = 0;
         f->ispInWH[1] = 0;
         SaveEisCrop(s);
     },
     13, "2147483647"},
};
INSTANTIATE_TEST_SUITE_P(HostValues, BoundedColumnTest, ::testing::ValuesIn(kBoundedColumns),
                         [](const ::testing::TestParamInfo<BoundedColumnCase>& p) { return p.param.name; });

// Point-pair rows of the match stages.
class CvpPtsTest : public DumpFolderTest {
  protected:
    // The base SetUp clears all switches, so it has to run before the points switch is turned on.
    // The record starts zeroed, so coordinates that a test does not set print as 0.000000.
    void SetUp() override {
        DumpFolderTest::SetUp();
        g_dump[DUMP_DEBUG_PTS] = 1;
        pairs_.reset(new OrbResult());
    }
    TestStream stream_;
    std::unique_ptr<OrbResult> pairs_;
};

TEST_F(CvpPtsTest, HeaderWhilePendingThenReferenceBeforeCurrentPoint) {
    // The header depends on this flag and not on k. The test clears it by hand before the second
    // call, and the second row then follows without a header.
    stream_.get()->ptsDumpHeaderPending = 1;
    stream_.get()->k = 2;
    pairs_->matchedNum = 2;
    const float ref[2][2] = {{10.5f, 20.25f}, {30.0f, 40.0f}};
    const float cur[2][2] = {{11.0f, 21.0f}, {-1.5f, 2.5f}};
    // The record keeps four separate arrays, while the row takes preX, preY, curX and curY for one
    // pair before it moves on to the next.
    for (int i = 0; i < 2; ++i) {
        pairs_->preX[i] = ref[i][0];
        pairs_->preY[i] = ref[i][1];
        pairs_->curX[i] = cur[i][0];
        pairs_->curY[i] = cur[i][1];
    }
    // The last argument is the stage, and it also becomes the file's suffix, "7_5_9_d2_3.csv".
    SaveCvpPts(stream_.get(), *pairs_, 3);
    stream_.get()->ptsDumpHeaderPending = 0;
    stream_.get()->k = 3;
    SaveCvpPts(stream_.get(), *pairs_, 3);
    EXPECT_EQ(Read("7_5_9_d2_3.csv"),
              "index,num,pair1_x,pair1_y,pair2_x,pair2_y\n"
              "2,2,10.500000,20.250000,11.000000,21.000000,30.000000,40.000000,-1.500000,2.500000\n"
              "3,2,10.500000,20.250000,11.000000,21.000000,30.000000,40.000000,-1.500000,2.500000\n");
    // Each call logs this line at error level even when its row is written, so a test of this
    // writer with the switch on cannot ask for an empty log.
    EXPECT_EQ(ruvov3test::CountMessage(logs_, LOG_ERROR, "in save Pts, 3 matchedNum:2"), 2u);
}

TEST_F(CvpPtsTest, NoPairsGivesKAndTheCountAlone) {
    stream_.get()->k = 4;
    SaveCvpPts(stream_.get(), *pairs_, 0);
    // A negative count is printed as it stands and gives no pairs.
    pairs_->matchedNum = -3;
    SaveCvpPts(stream_.get(), *pairs_, 0);
    EXPECT_EQ(Read("7_5_9_d2_0.csv"), "4,0\n4,-3\n");
}

TEST_F(CvpPtsTest, StageEightMapsBackIntoTheMatchImage) {
    // Source 4000 x 3000 from an ISP crop of 2000 x 1500, match crop offset (100, 50), match image half the crop.
    pairs_->ispCropWH[0] = 2000;
    pairs_->ispCropWH[1] = 1500;
    pairs_->srcWidth = 4000;
    pairs_->srcHeight = 3000;
    pairs_->offsetXY[0] = 100;
    pairs_->offsetXY[1] = 50;
    pairs_->orbWH[0] = 640;
    pairs_->orbWH[1] = 480;
    pairs_->orbCropWH[0] = 1280;
    pairs_->orbCropWH[1] = 960;
    pairs_->matchedNum = 1;
    pairs_->preX[0] = 1000.0f;  // (1000 x 0.5 - 100) x 0.5 = 200
    pairs_->preY[0] = 600.0f;   // (600 x 0.5 - 50) x 0.5 = 125
    // 400 x 0.5 = 200, less 100 is 100, and half of that is 50.
    pairs_->curX[0] = 400.0f;   // 50
    pairs_->curY[0] = 100.0f;   // 0
    SaveCvpPts(stream_.get(), *pairs_, 8);
    // The same pair under stage 7 prints its source coordinates, so the mapping belongs to stage 8
    // and does not change the record.
    SaveCvpPts(stream_.get(), *pairs_, 7);
    EXPECT_EQ(Read("7_5_9_d2_8.csv"), "0,1,200.000000,125.000000,50.000000,0.000000\n");
    EXPECT_EQ(Read("7_5_9_d2_7.csv"), "0,1,1000.000000,600.000000,400.000000,100.000000\n");
}

// Ratios that binary fractions cannot hold: each operation rounds in turn, left to right, and the last digits show
// the order (ratios taken first give 391.940094, 720.480103, 296.094879 and 362.464813).
TEST_F(CvpPtsTest, StageEightRoundsEachOperationInTheIntakesOrder) {
    pairs_->ispCropWH[0] = 1997;
    pairs_->ispCropWH[1] = 1499;
    pairs_->srcWidth = 3001;
    pairs_->srcHeight = 2999;
    pairs_->offsetXY[0] = 37;
    pairs_->offsetXY[1] = 23;
    pairs_->orbWH[0] = 641;
    pairs_->orbWH[1] = 479;
    pairs_->orbCropWH[0] = 1283;
    pairs_->orbCropWH[1] = 961;
    pairs_->matchedNum = 1;
    // Roughly, 1234.5 x 1997 / 3001 = 821.49, less 37 is 784.49, and x 641 / 1283 gives 391.94.
    pairs_->preX[0] = 1234.5f;
    pairs_->preY[0] = 1234.5f;
    pairs_->curX[0] = 2222.7f;
    pairs_->curY[0] = 1500.9f;
    SaveCvpPts(stream_.get(), *pairs_, 8);
    // Each result is one float step away from the one with the ratios taken first: 391.940125
    // against 391.940094, where neighbouring floats lie about 0.00003 apart. Reordering the
    // arithmetic would therefore fail this test.
    EXPECT_EQ(Read("7_5_9_d2_8.csv"), "0,1,391.940125,296.094849,720.480164,362.464844\n");
}

TEST_F(CvpPtsTest, ACountBeyondTheRecordReadsOnlyItsPairsAndAFullLineIsDropped) {
    // A pair of zeros takes 4 x 9 = 36 characters with its commas, so 1,200 pairs need 43,200.
    pairs_->matchedNum = 5000;  // the arrays hold 1,200; 1,200 printed pairs exceed the 32,767-character line
    SaveCvpPts(stream_.get(), *pairs_, 2);
    // The whole line is dropped, k and count included, so no partial row is left in the file.
    EXPECT_EQ(Read("7_5_9_d2_2.csv"), "");
    EXPECT_TRUE(HasMessage(logs_, LOG_ERROR, "copy line data failed, error number: -1"));
    // 700 x 36 = 25,200 characters stay below the limit, and the same file takes this row after
    // the failed one.
    pairs_->matchedNum = 700;  // 700 pairs of "0.000000" fit: 700 x 36 characters
    SaveCvpPts(stream_.get(), *pairs_, 2);
    const std::string text = Read("7_5_9_d2_2.csv");
    // The newline is cut off before counting. k and the count come first, then four values for
    // each pair, 2,802 fields in all.
    EXPECT_EQ(Columns(text.substr(0, text.size() - 1)), 2u + 4u * 700u);
}

TEST_F(CvpPtsTest, SwitchOffGivesNoFileAndNoLine) {
    for (SwitchByte& b : g_dump) b = 1;
    g_dump[DUMP_DEBUG_PTS] = 0;
    // One pair gives the writer something to print, so the missing file is due to the switch
    // alone.
    pairs_->matchedNum = 1;
    SaveCvpPts(stream_.get(), *pairs_, 3);
    EXPECT_TRUE(Files().empty());
    // The line that reports the count is missing too, so the switch is tested before anything is
    // logged.
    EXPECT_TRUE(logs_.Lines().empty());
}

}  // namespace
