// Dumps of the sensor intake, setters, row motion, warp corners and motion detection, driven frame by frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "core/STBFrameConfig.h"
#include "core/STBFrameSetters.h"
#include "core/debug/DumpTestSupport.h"
#include "core/eis/EisRowMotion.h"
#include "core/motion/MotionDetection.h"
#include "support/TestStream.h"

namespace {

using dumptest::Lines;

constexpr int kFrames = 3;
constexpr int64_t kFirstFrameNs = 2000000000;  // 2 s
constexpr int64_t kFramePeriodNs = 33333333;   // 30 fps
constexpr int kGyroPerFrame = 4;               // 5 ms apart, the last at the frame time
constexpr int kOisPerFrame = 3;                // 4 ms apart, the first at the frame time
constexpr int32_t kImageWidth = 8;
constexpr int32_t kImageHeight = 2;

int64_t FrameNs(int i) { return kFirstFrameNs + i * kFramePeriodNs; }

EisFrameInfo Description() {
    EisFrameInfo info{};
    info.srcWidth = 640;
    info.srcHeight = 480;
    info.dstWidth = 512;
    info.dstHeight = 384;
    info.zoomRatio = 1.0f;
    info.ispInWH[0] = 640;
    info.ispInWH[1] = 480;
    info.ispCropWH[2] = 640;
    info.ispCropWH[3] = 480;
    return info;
}

GyroData Gyro(int64_t ns) {
    GyroData g{};
    g.timeStamp = ns;
    g.x = 0.1;
    g.y = -0.05;
    g.z = 0.02;
    return g;
}

OISData Ois(int64_t ns) {
    OISData o{};
    o.timeStamp = ns;
    o.x = 3.0;
    o.y = -2.0;
    o.z = 0.5;
    return o;
}

// A stream named "7_5_9" with img_num 0 in a temporary dump folder, every switch off until a test turns one on.
class IntakeDumps : public dumptest::DumpFolderTest {
  protected:
    void SetUp() override {
        DumpFolderTest::SetUp();
        std::strcpy(s_->eisDebugSaveName, "7_5_9");
        s_->enableOis2Gyro = 1;
        for (int i = 0; i < kFrames; ++i) std::memset(&images_[i], 0x30 + i, sizeof(images_[i]));
    }

    // One frame as the host and the per-frame step hand it over: description and source image, calibration,
    // gyro and OIS packs, row motion, motion detection, then the step's k advance and the warp corners. Every
    // pack after the first repeats the previous pack's last gyro sample, which is not taken again.
    void Frame(int i, unsigned oisValid = 1) {
        _stb_header_t* stb = s_.get();
        const int64_t t = FrameNs(i);
        BufferInfo buffer{};
        std::memcpy(buffer.hostData, &t, 8);
        std::memcpy(buffer.hostData + 8, &kImageWidth, 4);
        std::memcpy(buffer.hostData + 12, &kImageHeight, 4);
        buffer.ibuf = &images_[i];
        buffer.ibufSize = sizeof(images_[i]);
        const EisFrameInfo info = Description();
        ASSERT_EQ(StbSetFrameInfo(stb, &info, 0, t, 0, &buffer), 0);
        StbSetOisXmlPara(stb, 0, 1, 0.0f, 1.0f, 1.0f, 0.01);
        StbSetCalibrateInfo(stb, 0, 2, nullptr, 30, 30, 0, 10000, 1.0f, 10.0f, 0.0f, 0.8f);
        std::vector<GyroData> gyro;
        if (i > 0) gyro.push_back(Gyro(FrameNs(i - 1)));
        for (int j = 0; j < kGyroPerFrame; ++j) gyro.push_back(Gyro(t - (kGyroPerFrame - 1 - j) * 5000000));
        StbUpdateGyroData(stb, gyro.data(), static_cast<unsigned>(gyro.size()), t);
        OISData ois[kOisPerFrame];
        for (int j = 0; j < kOisPerFrame; ++j) ois[j] = Ois(t + j * 4000000);
        StbUpdateOISData(stb, ois, kOisPerFrame, oisValid, static_cast<double>(t) * 1e-9);
        stb->focal_length_seq[0] = stb->focal_length;
        stackCurrentFrameRotationBlock_GridPosition(stb);
        StackCurrentFrameBlockGridPositionOIS(stb);
        StackCurrentFrameRotationBloackGridPositionXY2angle(stb);
        RunMotionDetectionProcess(stb);
        stb->k += 1;
        double corners[8] = {};
        ASSERT_EQ(GetWarpCorners(stb, corners, 4, stb->img_num), 0);
    }
    void Drive() {
        for (int i = 0; i < kFrames; ++i) Frame(i);
    }

    ruvov3test::TestStream s_;
    zir_ibuf images_[kFrames] = {};
};

// One CSV file the intake path feeds: its switch byte, header, row count after the drive and, where its values
// are known, its first row.
struct CsvCase {
    const char* file;
    int byte;
    const char* header;
    size_t rows;
    const char* firstRow;  // null: only the column count is checked
};

void PrintTo(const CsvCase& c, std::ostream* os) {
    *os << c.file << " (g_dump[" << c.byte << "], " << c.rows << " rows)";
}

class IntakeCsvDump : public IntakeDumps, public ::testing::WithParamInterface<CsvCase> {};

// Lines of the file: the header once, then one row per sample taken or per frame.
TEST_P(IntakeCsvDump, HeaderOnceThenOneRowPerSampleOrFrame) {
    const CsvCase& c = GetParam();
    g_dump[c.byte] = 1;
    Drive();
    const std::vector<std::string> lines = Lines(Read(c.file));
    ASSERT_EQ(lines.size(), c.rows + 1);
    EXPECT_EQ(lines[0], c.header);
    const size_t columns = dumptest::Columns(lines[0]);
    for (size_t r = 1; r < lines.size(); ++r) {
        EXPECT_EQ(dumptest::Columns(lines[r]), columns) << lines[r];
        EXPECT_NE(lines[r], c.header);
    }
    if (c.firstRow != nullptr) {
        EXPECT_EQ(lines[1], c.firstRow);
    }
}

// First rows worked by hand: gyro at 1.985 s with the raw rates (the first sample, 1.985 s after 0, is a gap
// and adds no rotation, yet is dumped as received); 4 of 4 gyro samples of the first pack from 1.985 s to 2 s;
// OIS at 2 s; first OIS pack 3 of 3 from 2.000 s to 2.008 s on sensor 2, ORC ratio 0.01, offset 0 and gains
// 1 (sensor 2 at zoom 1 with the ISP input equal to the source); centre OIS (3, -2) with ORC 3 x 0.01; the fold
// at the centre row: rotation (0.001, -0.0005) at 2 s (two 5 ms steps of (0.1, -0.05) rad/s after the gap and the
// zeroed rate), focal 640 x 0.8 = 512, angles 3 / 512 and -2 / 512, folded (0.001 - 3/512, -0.0005 - 2/512).
const CsvCase kCsvCases[] = {
    {"7_5_9_d0_gyro.csv", DUMP_EIS, "time,stb->k,gyr_x,gyr_y,gyr_z", kFrames* kGyroPerFrame,
     "1985000000,0,0.100000,-0.050000,0.020000"},
    {"7_5_9_d0_ois.csv", DUMP_EIS, "time,stb->k,ois_x,ois_y,ois_z", kFrames* kOisPerFrame,
     "2000000000,0,3.000000,-2.000000,0.500000"},
    {"7_5_9_d0_ois_extend.csv", DUMP_EIS,
     "stb->k,frameTimeStamp,sensorId,oisIsValid,oriDataNum,updateNum,receiveStartTime,receiveEndTime,orcRatio,"
     "oisOffset,extrapx,extrapy",
     kFrames, "0,2.000000,2,1,3,3,2.000000,2.008000,0.010000,0.000000,1.000000,1.000000"},
    {"7_5_9_d0_ois_frame.csv", DUMP_EIS, "stb->k,sensorId,ois_cet_x,ois_cet_y,ois_cet_theta", kFrames,
     "0,2,3.000000,-2.000000,0.030000"},
    {"7_5_9_d0_ois2gyro.csv", DUMP_EIS, "stb->k,time,rotX,rotY,ox,oy,focal,thetaX,thetaY,rotTransX,rotTransY", kFrames,
     "0,2000000000,0.001000,-0.000500,3.000000,-2.000000,512.000000,0.005859,-0.003906,-0.004859,-0.004406"},
    {"7_5_9_d0_hand_motion.csv", DUMP_EIS,
     "stb->k,zoomRatio,stageX,stageY,mode,gTStdCurX,gTStdCurY,gTStdDelayX,gTStdDelayY,gVSumX,gVSumY,shakeNumX,"
     "shakeNumY,outMotionDirect",
     kFrames, nullptr},
    {"7_5_9_d0_gyroInfo.csv", DUMP_OTHERS, "stb->k,frameTime,oriNum,validCnt,startTime,endTime,oriStartTime,oriEndTime",
     kFrames, "0,2.000000,4,4,1.985000,2.000000,1.985000,2.000000"},
    {"7_5_9_d0_connerDiff.csv", DUMP_OTHERS,
     "stb->k,zoomRatio,zoomRatioVis,offsetW,offsetH,conner1_X,conner1_Y,conner2_X,conner2_Y,conner3_X,conner3_Y,"
     "conner4_X,conner4_Y,T2b[0],T2b[1],T2b[2],T2b[3],T2b[4],T2b[5],T2b[6],T2b[7],T2b[8]",
     kFrames, nullptr},
};

std::string CaseName(const ::testing::TestParamInfo<CsvCase>& info) {
    std::string name = info.param.file + 9;  // past "7_5_9_d0_"
    name = name.substr(0, name.size() - 4);  // without ".csv"
    for (char& ch : name) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Files, IntakeCsvDump, ::testing::ValuesIn(kCsvCases), CaseName);

// Motion detection answers its hand-motion dump's code: -1 only when the switch is on and the file cannot be
// written.
struct MotionCodeCase {
    const char* name;
    bool switchOn;
    bool folderMissing;
    int code;
};
void PrintTo(const MotionCodeCase& c, std::ostream* os) { *os << c.name; }
class MotionDetectionCode : public IntakeDumps, public ::testing::WithParamInterface<MotionCodeCase> {};

TEST_P(MotionDetectionCode, IsTheHandMotionDumpsCode) {
    const MotionCodeCase& c = GetParam();
    Frame(0);
    g_dump[DUMP_EIS] = c.switchOn ? 1 : 0;
    if (c.folderMissing) UseMissingFolder();
    EXPECT_EQ(RunMotionDetectionProcess(s_.get()), c.code);
}

INSTANTIATE_TEST_SUITE_P(Dumps, MotionDetectionCode,
                         ::testing::Values(MotionCodeCase{"Written", true, false, 0},
                                           MotionCodeCase{"FileMissing", true, true, -1},
                                           MotionCodeCase{"SwitchOff", false, true, 0}),
                         [](const ::testing::TestParamInfo<MotionCodeCase>& p) { return p.param.name; });

TEST_F(IntakeDumps, SecondPackRowsCountOnlyTheSamplesTaken) {
    g_dump[DUMP_OTHERS] = 1;
    Drive();
    const std::vector<std::string> lines = Lines(Read("7_5_9_d0_gyroInfo.csv"));
    ASSERT_EQ(lines.size(), 4u);
    // k 1, 5 samples received, the repeated one not taken.
    EXPECT_EQ(lines[2].substr(0, 16), "1,2.033333,5,4,2");
}

// A frame whose OIS pack is flagged invalid still gives its centre-OIS row, of zeros, but no pack summary.
TEST_F(IntakeDumps, InvalidOisPackGivesAZeroCentreRowAndNoPackRow) {
    g_dump[DUMP_EIS] = 1;
    Frame(0);
    Frame(1, 0);
    Frame(2);
    const std::vector<std::string> centre = Lines(Read("7_5_9_d0_ois_frame.csv"));
    ASSERT_EQ(centre.size(), 4u);
    EXPECT_EQ(centre[2], "1,2,0.000000,0.000000,0.000000");
    EXPECT_EQ(Lines(Read("7_5_9_d0_ois_extend.csv")).size(), 3u);
    EXPECT_EQ(Lines(Read("7_5_9_d0_ois.csv")).size(), 1u + 2 * kOisPerFrame);
}

TEST_F(IntakeDumps, SourceFramesGoIntoOneFileEachWithTheImageBytes) {
    g_dump[DUMP_FRAME] = 1;
    Drive();
    ASSERT_EQ(Files().size(), static_cast<size_t>(kFrames));
    for (int i = 0; i < kFrames; ++i) {
        char name[128];
        std::snprintf(name, sizeof(name), "7_5_9_d0_%lld_8x2_%04d.yuv", static_cast<long long>(FrameNs(i)), i);
        EXPECT_EQ(Read(name), std::string(sizeof(zir_ibuf), static_cast<char>(0x30 + i))) << name;
    }
}

TEST_F(IntakeDumps, EverySwitchOnWritesExactlyTheFilesOfThisPath) {
    g_dump[DUMP_EIS] = 1;
    g_dump[DUMP_OTHERS] = 1;
    g_dump[DUMP_FRAME] = 1;
    Drive();
    std::vector<std::string> expected;
    for (const CsvCase& c : kCsvCases) expected.push_back(c.file);
    for (int i = 0; i < kFrames; ++i) {
        expected.push_back("7_5_9_d0_" + std::to_string(FrameNs(i)) + "_8x2_000" + std::to_string(i) + ".yuv");
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Files(), expected);
}

TEST_F(IntakeDumps, SwitchesOffGiveNoFile) {
    Drive();
    EXPECT_TRUE(Files().empty());
}

// The counters and the flag the dump headers read move with the samples taken, whatever the switches.
TEST_F(IntakeDumps, SampleCountersAdvanceAndTheGyroHeaderFlagClears) {
    EXPECT_EQ(s_->gyroDumpHeaderPending, 1);
    Drive();
    EXPECT_EQ(s_->gyroDumpHeaderPending, 0);
    EXPECT_EQ(s_->gyroDumpCnt, kFrames * kGyroPerFrame);
    EXPECT_EQ(s_->oisDumpCnt, kFrames * kOisPerFrame);
}

}  // namespace
