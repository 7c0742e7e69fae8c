// The per-frame record check through CalculateWarpInfo, the camera-table refresh and the frame description.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/EisFrameInfo.h"
#include "core/VURAVAHandle.h"
#include "core/VURAVAInterface.h"
#include "logging/EisLog.h"
#include "ruvov3.h"
#include "support/CountingNew.h"
#include "support/FakeAllocator.h"
#include "support/LogCapture.h"
#include "support/LogMatch.h"
#include "support/RecordBuilders.h"
#include "support/RowPrinter.h"

namespace {

using ruvov3test::CountMessage;
using ruvov3test::CountMessageStart;
using ruvov3test::HasMessage;

// Samples the packs may point at; contents do not matter to the check.
std::vector<GyroData> g_gyro(61);
// The lengths of these arrays match the counts the rows pass along with their pointers, so a pack
// that has samples does not claim more than its array holds.
std::vector<OISData> g_ois(2);
std::vector<AccData> g_acc(2);
std::vector<OrienData> g_orien(2);
std::vector<RotationVectorData> g_rotation(3);
std::vector<QXCtFaceInfo> g_faces(1);

// A created, never started handle: a record that passes the check ends at the empty camera table.
class WarpCheckTest : public ::testing::Test {
  protected:
    // The switches are process-wide, so they are cleared before the handle is created. The capture
    // is cleared last: lines logged by CreateAlgo must not enter the counts a test makes for its
    // own call.
    void SetUp() override {
        ResetDebugSwitches();
        VURAVACreateParam create = ruvov3test::MakeCreateParam(allocator.Record());
        VURAVACreateResult createResult;
        ASSERT_EQ(CreateAlgo(&handle, &create, sizeof(create), &createResult, sizeof(createResult)), RC_OK);
        param = ruvov3test::MakeWarpParam(0, 2);
        std::memset(&result, 0, sizeof(result));
        capture.Clear();
    }
    // The handle is destroyed here, while the allocator member it was created with still exists.
    // The switches are reset again because several tests turn some on and leave them on.
    void TearDown() override {
        EXPECT_EQ(DestroyAlgo(handle), RC_OK);
        ResetDebugSwitches();
    }
    ResultCode Call() { return CalculateWarpInfo(handle, &param, sizeof(param), &result, sizeof(result)); }

    ruvov3test::FakeAllocator allocator;
    ruvov3test::LogCapture capture;
    VURAVAHandle* handle = nullptr;
    CalculateWarpInfoParam param;
    CalculateWarpInfoResult result;
};

// The line that proves a record passed the check: it comes from the camera lookup after it. The
// key is 2 because position 0 adds nothing to index 2.
const char kNoCamera[] = "cameraPos[0] sensorId[2] camKey[2] not find cameraSensorParam";

struct PackCase {
    std::string name;
    // A plain function pointer, so the lambdas in the table capture nothing and reach their
    // samples through the globals. It edits the otherwise acceptable record built in SetUp.
    void (*mutate)(CalculateWarpInfoParam&);
    ResultCode code;      // RC_OK: the record passes the check
    std::string message;  // the refusal's error line
};
RUVOV3_PRINT_ROW_BY_NAME(PackCase)

class PackCheckTest : public WarpCheckTest, public ::testing::WithParamInterface<PackCase> {};

// The return value alone cannot tell a row that passes, since such a call still ends in RC_Error
// at the camera lookup. The log lines and the frame counter decide: a passing record reaches the
// lookup and counts as frame 1, a refused one does neither.
TEST_P(PackCheckTest, RecordCheck) {
    const PackCase& c = GetParam();
    c.mutate(param);
    handle->lastResult = RC_OK;  // every call starts by setting it back to RC_Error
    if (c.code == RC_OK) {
        EXPECT_EQ(Call(), RC_Error);
        EXPECT_EQ(CountMessageStart(capture, "CheckCalculateWarpInfoParam failed"), 0u);
        EXPECT_TRUE(HasMessage(capture, LOG_ERROR, kNoCamera));
        EXPECT_EQ(handle->frameCounter, 1);
    } else {
        EXPECT_EQ(Call(), c.code);
        EXPECT_EQ(CountMessage(capture, LOG_ERROR, c.message), 1u) << c.message;
        EXPECT_EQ(ruvov3test::FunctionOf(capture, c.message), "CheckCalculateWarpInfoParam");
        // A refusal logs twice: the check's own line gives the detail, and a second line names the
        // result code that came back from it.
        EXPECT_TRUE(HasMessage(capture, LOG_ERROR,
                               std::string("CheckCalculateWarpInfoParam failed, ret[") + ResultCodeName(c.code) + "]"));
        EXPECT_FALSE(HasMessage(capture, LOG_ERROR, kNoCamera));
        EXPECT_EQ(handle->frameCounter, 0);
    }
    EXPECT_EQ(handle->lastResult, RC_Error);
}

// Builds a valid pack of 61 samples and leaves only the claimed struct size to the caller: 96
// passes, while 0 and 95 are refused.
void ValidGyro(CalculateWarpInfoParam& p, uint64_t size) { p.gyroDataPack = {1, g_gyro.data(), size, g_gyro.size()}; }

// The rows pin three rules. A pack not marked valid is not examined. Gyro, OIS and accelerometer
// packs must state the exact struct size, while orientation samples pass with any size. A null
// sample pointer is refused for accelerometer, orientation, magnetic and rotation vector packs
// when the count is positive, but accepted for gyro and OIS packs.
INSTANTIATE_TEST_SUITE_P(
    Packs, PackCheckTest,
    ::testing::Values(
        PackCase{"AllPacksInvalid", [](CalculateWarpInfoParam&) {}, RC_OK, ""},
        PackCase{"SourceWidthZero", [](CalculateWarpInfoParam& p) { p.warpInfoParam.srcWidth = 0; },
                 RC_InvalidArgument, "src width 0 height 3000 isn't valid"},
        PackCase{"SourceHeightNegative", [](CalculateWarpInfoParam& p) { p.warpInfoParam.srcHeight = -1; },
                 RC_InvalidArgument, "src width 4000 height -1 isn't valid"},
        PackCase{"SourceOneByOne",
                 [](CalculateWarpInfoParam& p) {
                     // The smallest size that passes: only zero and negative dimensions are
                     // refused by these rows, so 1 by 1 marks the edge.
                     p.warpInfoParam.srcWidth = 1;
                     p.warpInfoParam.srcHeight = 1;
                 },
                 RC_OK, ""},
        PackCase{"GyroInvalidWithSizeZero", [](CalculateWarpInfoParam& p) { p.gyroDataPack.structSize = 0; }, RC_OK,
                 ""},
        PackCase{"GyroValid", [](CalculateWarpInfoParam& p) { ValidGyro(p, 96); }, RC_OK, ""},
        PackCase{"GyroValidSizeZero", [](CalculateWarpInfoParam& p) { ValidGyro(p, 0); }, RC_InvalidArgument,
                 "gyroDataStuctSize[0] sizeof(GyroData)[96] isValid[1]"},
        PackCase{"GyroValidWithoutSamples",
                 [](CalculateWarpInfoParam& p) {
                     p.gyroDataPack = {1, nullptr, 96, 3};
                 },
                 RC_OK, ""},
        PackCase{"OisValid", [](CalculateWarpInfoParam& p) { p.oisDataPack = {1, g_ois.data(), 96, 2, 0, 2, 0, 0}; },
                 RC_OK, ""},
        PackCase{"OisValidWithoutSamples",
                 [](CalculateWarpInfoParam& p) { p.oisDataPack = {1, nullptr, 96, 2, 0, 2, 0, 0}; }, RC_OK, ""},
        PackCase{"OisValidSize95",
                 [](CalculateWarpInfoParam& p) { p.oisDataPack = {1, g_ois.data(), 95, 2, 0, 2, 0, 0}; },
                 RC_InvalidArgument, "oisDataStructSize[95] sizeof(OISData)[96]"},
        PackCase{"AccValid",
                 [](CalculateWarpInfoParam& p) {
                     p.accDataPack = {1, g_acc.data(), 96, 2};
                 },
                 RC_OK, ""},
        PackCase{"AccValidSizeZero",
                 [](CalculateWarpInfoParam& p) {
                     p.accDataPack = {1, g_acc.data(), 0, 2};
                 },
                 RC_InvalidArgument, "accDataStructSize[0] sizeof(AccData)[96]"},
        PackCase{"AccInvalidWithoutSamples",
                 [](CalculateWarpInfoParam& p) {
                     // Size 0 and a null pointer with count 2 would each be refused in a valid
                     // pack; the cleared first field is what lets them through.
                     p.accDataPack = {0, nullptr, 0, 2};
                 },
                 RC_OK, ""},
        PackCase{"AccValidWithoutSamples",
                 [](CalculateWarpInfoParam& p) {
                     p.accDataPack = {1, nullptr, 96, 2};
                 },
                 RC_InvalidArgument, "AccDataPack isValid[1] dataArrayLen[2] has a null sample pointer"},
        PackCase{"AccValidCountZeroWithoutSamples",
                 [](CalculateWarpInfoParam& p) {
                     p.accDataPack = {1, nullptr, 96, 0};
                 },
                 RC_OK, ""},
        PackCase{"AccValidCountLow32ZeroWithoutSamples",
                 [](CalculateWarpInfoParam& p) {
                     // The count is judged by its low 32 bits. 0x100000000 has none of them set,
                     // so it reads as zero samples and the null pointer does not matter.
                     p.accDataPack = {1, nullptr, 96, 0x100000000ull};
                 },
                 RC_OK, ""},
        PackCase{"AccValidCountNegativeWithoutSamples",
                 [](CalculateWarpInfoParam& p) {
                     // As a signed 32-bit number 0xFFFFFFFF is -1, which is not a positive count,
                     // so the null pointer passes. An unsigned comparison would refuse this row.
                     p.accDataPack = {1, nullptr, 96, 0xFFFFFFFFull};
                 },
                 RC_OK, ""},
        PackCase{"AccValidCountLow32OneWithoutSamples",
                 [](CalculateWarpInfoParam& p) {
                     // The low 32 bits are 1, so a sample is expected and the null pointer is
                     // refused. The message still prints the full 64-bit count, 4294967297.
                     p.accDataPack = {1, nullptr, 96, 0x100000001ull};
                 },
                 RC_InvalidArgument, "AccDataPack isValid[1] dataArrayLen[4294967297] has a null sample pointer"},
        PackCase{"OrientationValidCountZeroWithoutSamples",
                 [](CalculateWarpInfoParam& p) {
                     p.orienDataPack = {1, {0, 0, 0}, nullptr, 32, 0};
                 },
                 RC_OK, ""},
        PackCase{"MagneticValidCountLow32ZeroWithoutSamples",
                 [](CalculateWarpInfoParam& p) {
                     p.magneticDataPack = {1, {0, 0, 0}, nullptr, 32, 0x100000000ull};
                 },
                 RC_OK, ""},
        PackCase{"RotationVectorValidCountZeroWithoutSamples",
                 [](CalculateWarpInfoParam& p) {
                     p.rotationVectorDataPack = {1, {0, 0, 0}, nullptr, 24, 0};
                 },
                 RC_OK, ""},
        PackCase{"RotationVectorValidCountLow32ZeroWithoutSamples",
                 [](CalculateWarpInfoParam& p) {
                     p.rotationVectorDataPack = {1, {0, 0, 0}, nullptr, 24, 0x100000000ull};
                 },
                 RC_OK, ""},
        PackCase{"OrientationValidAnyStructSize",
                 [](CalculateWarpInfoParam& p) {
                     // Size 7 fits no sample record. The row passes because the struct size of
                     // orientation data is not compared.
                     p.orienDataPack = {1, {0, 0, 0}, g_orien.data(), 7, 2};
                 },
                 RC_OK, ""},
        PackCase{"OrientationValidWithoutSamples",
                 [](CalculateWarpInfoParam& p) {
                     p.orienDataPack = {1, {0, 0, 0}, nullptr, 32, 2};
                 },
                 RC_InvalidArgument, "OrienDataPack isValid[1] dataArrayLen[2] has a null sample pointer"},
        PackCase{"MagneticValidWithoutSamples",
                 [](CalculateWarpInfoParam& p) {
                     p.magneticDataPack = {1, {0, 0, 0}, nullptr, 32, 1};
                 },
                 RC_InvalidArgument, "MagneticDataPack isValid[1] dataArrayLen[1] has a null sample pointer"},
        PackCase{"RotationVectorValid",
                 [](CalculateWarpInfoParam& p) {
                     p.rotationVectorDataPack = {1, {0, 0, 0}, g_rotation.data(), 24, 3};
                 },
                 RC_OK, ""},
        PackCase{"RotationVectorValidWithoutSamples",
                 [](CalculateWarpInfoParam& p) {
                     p.rotationVectorDataPack = {1, {0, 0, 0}, nullptr, 24, 3};
                 },
                 RC_InvalidArgument, "RotationVectorDataPack isValid[1] dataArrayLen[3] has a null sample pointer"},
        PackCase{"RotationVectorInvalidWithoutSamples",
                 [](CalculateWarpInfoParam& p) {
                     p.rotationVectorDataPack = {0, {0, 0, 0}, nullptr, 24, 3};
                 },
                 RC_OK, ""},
        PackCase{"FacesValid",
                 [](CalculateWarpInfoParam& p) {
                     p.faceInfoPack = {1, 0, {g_faces.data(), 1}};
                 },
                 RC_OK, ""},
        PackCase{"FacesValidCountZeroWithoutRecords",
                 [](CalculateWarpInfoParam& p) {
                     p.faceInfoPack = {1, 0, {nullptr, 0}};
                 },
                 RC_OK, ""},
        PackCase{"FacesValidWithoutRecords",
                 [](CalculateWarpInfoParam& p) {
                     // One face is announced without records, which is refused; the row before has
                     // the same null pointer but count 0 and passes.
                     p.faceInfoPack = {1, 0, {nullptr, 1}};
                 },
                 RC_InvalidArgument, "FaceInfoPack isValid[1] faceInfo.nFaceCount[1]"},
        PackCase{"SizeCheckedBeforeSamples",
                 [](CalculateWarpInfoParam& p) {
                     // The record breaks two rules at once: a gyro size of 95 and two
                     // accelerometer samples at null. The gyro message must be the one logged,
                     // which fixes the order of the checks.
                     ValidGyro(p, 95);
                     p.accDataPack = {1, nullptr, 96, 2};
                 },
                 RC_InvalidArgument, "gyroDataStuctSize[95] sizeof(GyroData)[96] isValid[1]"}),
    [](const ::testing::TestParamInfo<PackCase>& p) { return p.param.name; });

// ---- Debug lines of the packs ------------------------------------------------------------------------------

std::vector<OISData> OisSamples() {
    // With 31 samples, printing each thirtieth gives exactly the indices 0 and 30. Thirty samples
    // would give one line and could not show the step.
    std::vector<OISData> samples(31);
    for (size_t i = 0; i < samples.size(); ++i) {
        std::memset(&samples[i], 0, sizeof(OISData));
        // Each printed field is a different function of the index, so swapped fields show in the
        // text: sample 30 must read timeStamp 300, rawX 30 and rawY -30.
        samples[i].timeStamp = static_cast<int64_t>(i) * 10;
        samples[i].rawX = static_cast<int32_t>(i);
        samples[i].rawY = -static_cast<int32_t>(i);
    }
    return samples;
}
std::vector<OISData> g_oisLines = OisSamples();
// The values are exact binary fractions, so the six printed decimals are predictable: 0.5 prints
// as 0.500000 and -0.25 as -0.250000.
std::vector<AccData> g_accLines = {AccData{0, 0.25, 1.0, 0.0, {}}, AccData{1, 0.5, -0.25, 0.0, {}}};
// The first face stays all zero and the second gets 1, 2, 3 and 4 in the fields that are printed,
// so the expected line shows both the right record and the right field order.
std::vector<QXCtFaceInfo> FaceRecords() {
    std::vector<QXCtFaceInfo> faces(2);
    std::memset(faces.data(), 0, faces.size() * sizeof(QXCtFaceInfo));
    faces[1].upDown = 1;
    faces[1].leftRight = 2;
    faces[1].roll = 3;
    faces[1].pointNum = 4;
    return faces;
}
std::vector<QXCtFaceInfo> g_faceLines = FaceRecords();

// The last four values reappear in the pack line as cameraPosition 0, cameraIndex 2, dummyNum 3
// and waitingTime 4. The last three differ so that a mix-up is visible.
void ValidOisLines(CalculateWarpInfoParam& p) {
    p.oisDataPack = {1, g_oisLines.data(), 96, g_oisLines.size(), 0, 2, 3, 4};
}
void ValidAccLines(CalculateWarpInfoParam& p) { p.accDataPack = {1, g_accLines.data(), 96, g_accLines.size()}; }
void ValidFaceLines(CalculateWarpInfoParam& p) {
    p.faceInfoPack = {1, 0, {g_faceLines.data(), static_cast<int32_t>(g_faceLines.size())}};
}
// The flag and the rectangle go together: the crop line is expected for this record, and the row
// with an unchanged record expects none under the same switch.
void CroppedFrame(CalculateWarpInfoParam& p) {
    p.warpInfoParam.isISPDynamicCroped = 1;
    p.warpInfoParam.dynamicCrop = DynamicCrop{1.5f, 2.5f, 100.0f, 50.0f};
}

struct PackLineCase {
    std::string name;
    int switchByte;  // the one g_switch byte turned on
    void (*mutate)(CalculateWarpInfoParam&);
    // Matching on the beginning counts all lines of one kind, whatever index or values follow. The
    // full text is compared only for the single line in the last field.
    std::string head;  // lines whose message begins with it are counted
    size_t count;
    std::string line;  // one of them, exactly; empty when none is expected
};
RUVOV3_PRINT_ROW_BY_NAME(PackLineCase)

class PackLineTest : public WarpCheckTest, public ::testing::WithParamInterface<PackLineCase> {};

TEST_P(PackLineTest, PrintedUnderItsSwitch) {
    const PackLineCase& c = GetParam();
    c.mutate(param);
    // SetUp has cleared all switches, so this is the only one on. A line printed under the wrong
    // switch therefore changes the count of its row.
    g_switch[c.switchByte] = 1;
    EXPECT_EQ(Call(), RC_Error);
    EXPECT_TRUE(HasMessage(capture, LOG_ERROR, kNoCamera));  // the record passed the check
    EXPECT_EQ(CountMessageStart(capture, c.head), c.count) << c.head;
    // Rows that expect no line have no function name to look up, so the origin is only compared
    // when something was printed.
    if (c.count > 0) {
        EXPECT_EQ(ruvov3test::FunctionOfStart(capture, c.head), "CheckCalculateWarpInfoParam");
    }
    if (!c.line.empty()) {
        EXPECT_TRUE(HasMessage(capture, LOG_DEBUG, c.line)) << c.line;
    }
}

// The same OIS pack is used under three switches: SWITCH_OIS prints its samples, SWITCH_GENERAL
// prints none of them, and SWITCH_WORKFLOW prints the one pack line. Gyro, accelerometer and face
// records print under SWITCH_GENERAL instead.
INSTANTIATE_TEST_SUITE_P(
    Lines, PackLineTest,
    ::testing::Values(
        PackLineCase{"OisEveryThirtiethSample", SWITCH_OIS, ValidOisLines, "OISData[", 2,
                     "OISData[30] timeStamp[300] rawX[30] rawY[-30]"},
        PackLineCase{"OisSamplesNotUnderTheGeneralSwitch", SWITCH_GENERAL, ValidOisLines, "OISData[", 0, ""},
        PackLineCase{"OisPack", SWITCH_WORKFLOW, ValidOisLines, "oisPack ", 1,
                     "oisPack isValid[1] dataArrayLen[31] cameraPosition[0] cameraIndex[2] dummyNum[3] "
                     "waitingTime[4]"},
        PackLineCase{"OisWithoutSamplesPrintsNoSample", SWITCH_OIS,
                     [](CalculateWarpInfoParam& p) { p.oisDataPack = {1, nullptr, 96, 31, 0, 2, 3, 4}; }, "OISData[", 0,
                     ""},
        PackLineCase{"GyroWithoutSamplesPrintsNoSample", SWITCH_GENERAL,
                     [](CalculateWarpInfoParam& p) {
                         // A null pointer with count 31 passes the check, so the printing has to
                         // look at the pointer itself. Going by the count alone, it would read
                         // samples 0 and 30 through null.
                         p.gyroDataPack = {1, nullptr, 96, 31};
                     },
                     "GyroData[", 0, ""},
        PackLineCase{"AccEverySample", SWITCH_GENERAL, ValidAccLines, "accData[", 2,
                     "accData[1] timeStamp[1] x[0.500000] y[-0.250000]"},
        PackLineCase{"AccPack", SWITCH_WORKFLOW, ValidAccLines, "accPack ", 1, "accPack isValid[1] dataArrayLen[2]"},
        PackLineCase{"EveryFace", SWITCH_GENERAL, ValidFaceLines, "QXCtFaceInfo[", 2,
                     "QXCtFaceInfo[1] upDown[1] leftRight[2] roll[3] pointNum[4]"},
        PackLineCase{"DynamicCropOfACroppedFrame", SWITCH_WORKFLOW, CroppedFrame, "DynamicCrop: ", 1,
                     "DynamicCrop: startX[1.50000] startY[2.50000] width[100.00000] height[50.00000]"},
        PackLineCase{"NoDynamicCropOtherwise", SWITCH_WORKFLOW, [](CalculateWarpInfoParam&) {}, "DynamicCrop: ", 0,
                     ""}),
    [](const ::testing::TestParamInfo<PackLineCase>& p) { return p.param.name; });

// ---- Null records handed to the checks themselves ------------------------------------------------------------

struct NullRecordCase {
    std::string name;
    // Calls the check directly, so the null record reaches it without passing through the
    // interface function and its own handling of arguments.
    ResultCode (*check)();
    std::string message;
};
RUVOV3_PRINT_ROW_BY_NAME(NullRecordCase)

std::string NullCreateMessage() {
    // The text %p gives for a null pointer differs between C libraries, so the expected message is
    // formatted at run time instead of being written as a literal.
    char text[64];
    std::snprintf(text, sizeof(text), "param[%p]", static_cast<const void*>(nullptr));
    return text;
}

class NullRecordTest : public ::testing::TestWithParam<NullRecordCase> {};

// Needs no handle, so the capture holds the lines of the check alone. The total of one line also
// rules out a second, differently worded message.
TEST_P(NullRecordTest, RefusedAsNullPointerWithOneErrorLine) {
    ruvov3test::LogCapture capture;
    EXPECT_EQ(GetParam().check(), RC_NullPointer);
    EXPECT_EQ(CountMessage(capture, LOG_ERROR, GetParam().message), 1u) << GetParam().message;
    EXPECT_EQ(capture.Lines().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Checks, NullRecordTest,
    ::testing::Values(NullRecordCase{"Create", [] { return CheckCreateAlgoParam(nullptr); }, NullCreateMessage()},
                      NullRecordCase{"Start", [] { return CheckStartAlgoParam(nullptr); }, "param is nullptr"},
                      NullRecordCase{"Frame", [] { return CheckCalculateWarpInfoParam(nullptr); }, "param is nullptr"}),
    [](const ::testing::TestParamInfo<NullRecordCase>& p) { return p.param.name; });

// A missing or incomplete source buffer is only reported in debug lines, not refused: the call
// goes on to the camera lookup. The general switch has to be on for those lines to appear.
TEST_F(WarpCheckTest, SourceBufferMayBeMissingOrIncomplete) {
    g_switch[SWITCH_GENERAL] = 1;
    EXPECT_EQ(Call(), RC_Error);
    EXPECT_TRUE(HasMessage(capture, LOG_DEBUG, "src is nullptr"));

    BufferInfo buffer;
    // Leaves the ibuf pointer null. The size is then set to 100, different from the 104 bytes of
    // zir_ibuf, so the message shows both values.
    std::memset(&buffer, 0, sizeof(buffer));
    buffer.ibufSize = 100;
    param.srcBufferInfo = &buffer;
    // The first call has already logged the missing camera. Without clearing, the last expectation
    // could be met by that old line.
    capture.Clear();
    EXPECT_EQ(Call(), RC_Error);
    EXPECT_TRUE(HasMessage(capture, LOG_DEBUG, "src ibuf is nullptr, ibufSize[100] != sizeof(zir_ibuf)[104]"));
    EXPECT_TRUE(HasMessage(capture, LOG_ERROR, kNoCamera));
}

TEST_F(WarpCheckTest, EveryThirtiethGyroSampleIsPrinted) {
    // Two switches are needed: the samples print under the general one, the pack and frame lines
    // under the workflow one. The 61 samples give three sample lines, for indices 0, 30 and 60.
    g_switch[SWITCH_GENERAL] = 1;
    g_switch[SWITCH_WORKFLOW] = 1;
    for (size_t i = 0; i < g_gyro.size(); ++i) {
        g_gyro[i] = GyroData{static_cast<int64_t>(i), 0.5, -0.25, 0.0, {}};
    }
    ValidGyro(param, 96);
    EXPECT_EQ(Call(), RC_Error);
    EXPECT_EQ(CountMessageStart(capture, "GyroData["), 3u);
    EXPECT_TRUE(HasMessage(capture, LOG_DEBUG, "GyroData[60] timeStamp[60] x[0.500000] y[-0.250000] z[0.000000]"));
    EXPECT_TRUE(HasMessage(capture, LOG_DEBUG, "gyroPack isValid[1] dataArrayLen[61]"));
    // Only the beginning of this long line is compared. Index 1, the time stamp and position 0
    // come from the record that MakeWarpParam built.
    EXPECT_EQ(CountMessageStart(capture, "WarpInfoParam: index[1] timeStamp[1000000000] cameraPosition[0] "), 1u);
    EXPECT_EQ(ruvov3test::FunctionOfStart(capture, "WarpInfoParam: "), "CheckCalculateWarpInfoParam");
}

// ---- Camera table refresh ----------------------------------------------------------------------------------

TEST_F(WarpCheckTest, FlaggedSensorConfigurationFillsTheCameraTable) {
    CameraSensorConfig tele = ruvov3test::MakeCamera(0, 2, 1, 3.5f);
    // The fields are the entries, their number and the flag that asks for a refresh. The next test
    // passes the same entry with the flag at 0 and expects the table to stay empty.
    SensorCfgInfo info{&tele, 1, 1};
    param.sensorCfgInfo = &info;
    g_switch[SWITCH_WORKFLOW] = 1;
    EXPECT_EQ(Call(), RC_Error);
    // The presence of the key is asserted first, because the lookup with square brackets below
    // would insert an empty entry if it were missing.
    ASSERT_EQ(handle->cameraSensorParams.count(2u), 1u);
    const CameraSensorParam& camera = handle->cameraSensorParams[2u];
    EXPECT_EQ(camera.config.baseZoomRate, 3.5f);
    EXPECT_FALSE(camera.fovcEnable);
    EXPECT_EQ(camera.minLensPos, 0.0f);
    EXPECT_TRUE(HasMessage(capture, LOG_DEBUG, "camPos[0] camIndex[2] baseZoomRate[3.500000]"));
    // The frame now finds its camera and goes on to the stream, which this handle does not have.
    EXPECT_FALSE(HasMessage(capture, LOG_ERROR, kNoCamera));
    EXPECT_EQ(CountMessage(capture, LOG_ERROR, "StbSetFrameInfo error[1]"), 1u);
}

TEST_F(WarpCheckTest, UnflaggedSensorConfigurationChangesNothing) {
    CameraSensorConfig tele = ruvov3test::MakeCamera(0, 2, 1, 3.5f);
    SensorCfgInfo info{&tele, 1, 0};
    param.sensorCfgInfo = &info;
    EXPECT_EQ(Call(), RC_Error);
    EXPECT_TRUE(handle->cameraSensorParams.empty());
    EXPECT_TRUE(HasMessage(capture, LOG_ERROR, kNoCamera));
}

// Works on a bare handle without CreateAlgo, since the refresh only needs the camera table. One
// entry exists beforehand and the other is new, so a single call covers both rewriting and
// inserting.
TEST(CameraSensorCfgTest, RewrittenEntryKeepsLensValuesAndLosesFovc) {
    VURAVAHandle handle;
    CameraSensorParam& old = handle.cameraSensorParams[CameraKey(1, 8)];
    old.fovcEnable = true;
    old.minLensPos = 5.5f;
    std::vector<CameraSensorConfig> entries{ruvov3test::MakeCamera(1, 8, 2, 1.105f),
                                            ruvov3test::MakeCamera(0, 16, 2, 9.0f)};
    SensorCfgInfo info{entries.data(), 2, 1};
    EXPECT_EQ(UpdateCameraSensorCfg(&handle, &info), RC_OK);
    // The existing entry is updated in place: fovcEnable falls back to false while minLensPos
    // keeps 5.5. Replacing the whole record would lose the lens value.
    EXPECT_FALSE(handle.cameraSensorParams[0x10008u].fovcEnable);
    EXPECT_EQ(handle.cameraSensorParams[0x10008u].minLensPos, 5.5f);
    EXPECT_EQ(handle.cameraSensorParams[16u].config.baseZoomRate, 9.0f);
    info.sensorCfgNum = -1;  // a count below 1 means no entries
    EXPECT_EQ(UpdateCameraSensorCfg(&handle, &info), RC_OK);
    // Either null argument gives RC_Error, unlike the negative count above, which is accepted as
    // an empty list.
    EXPECT_EQ(UpdateCameraSensorCfg(&handle, nullptr), RC_Error);
    EXPECT_EQ(UpdateCameraSensorCfg(nullptr, &info), RC_Error);
}

// The key is the position shifted left by 16 bits plus the index, so position 1 and index 2 give
// 0x10002. Position 0x8000 lands in the top bit and -1 becomes 0xFFFF0000; a signed shift could
// not be relied on for these two.
TEST(CameraKeyTest, PositionShiftsInUnsignedArithmetic) {
    EXPECT_EQ(CameraKey(0, 8), 8u);
    EXPECT_EQ(CameraKey(1, 2), 0x10002u);
    EXPECT_EQ(CameraKey(0x8000, 1), 0x80000001u);
    EXPECT_EQ(CameraKey(-1, 0), 0xFFFF0000u);
}

// ---- Frame description -------------------------------------------------------------------------------------

// A host frame whose every field holds its own value, so a field copied from the wrong place shows.
WarpInfoParam DistinctFrame() {
    WarpInfoParam f;
    std::memset(&f, 0, sizeof(f));
    f.index = 11;
    f.cameraPosition = 1;
    f.cameraIndex = 8;
    f.camSensorMode = 13;
    f.zoomRate = 1.5f;
    f.baseCropRatio = 0.75f;
    f.inputOutMode = 17;
    f.srcWidth = 4000;
    f.srcHeight = 3000;
    f.dstWidth = 3840;
    f.dstHeight = 2160;
    f.reservedWord137 = 0x13713713;
    f.ispInW = 4100;
    f.ispInH = 3100;
    f.ispCropRegion[0] = 21;
    f.ispCropRegion[1] = 22;
    f.ispCropRegion[2] = 23;
    f.ispCropRegion[3] = 24;
    f.screenWorkMode = 25;
    f.reservedWord169 = 0x16916916;
    f.tripodTouchMode = 26;
    f.deviceRotation = 27;
    f.dstX = 28;
    f.dstY = 29;
    // The fractional values here can be held exactly in a float, so the copies can be compared for
    // equality without a tolerance.
    f.postZoomRate = 2.25f;
    f.isMoonMode = 1;
    f.pureAngleZ = -0.125f;
    return f;
}

TEST(EisFrameInfoTest, EveryFieldComesFromItsHostField) {
    const WarpInfoParam frame = DistinctFrame();
    EisFrameInfo info{};
    info.minRatio = 9.0f;  // the looked-up fields are not the fill's
    info.remosaicModeCoeff = 9.0f;
    // The fill copies host fields and must leave the looked-up ones alone. The planted 9.0 would
    // be lost if it cleared or rewrote the whole record.
    FillEisFrameInfo(frame, info);
    EXPECT_EQ(info.frameID, 11);
    EXPECT_EQ(info.carriedWord137, 0x13713713);
    EXPECT_EQ(info.srcWidth, 4000);
    EXPECT_EQ(info.srcHeight, 3000);
    EXPECT_EQ(info.dstWidth, 3840);
    EXPECT_EQ(info.dstHeight, 2160);
    // Several fields change their name on the way: inputOutMode becomes scalingMode, cameraIndex
    // becomes sensorId, cameraPosition becomes cameraId and camSensorMode becomes sensorMode.
    // Confusing the index 8 with the position 1 would fail here.
    EXPECT_EQ(info.scalingMode, 17);
    EXPECT_EQ(info.sensorId, 8);
    EXPECT_EQ(info.cameraId, 1);
    EXPECT_EQ(info.minRatio, 9.0f);
    EXPECT_EQ(info.zoomRatio, 1.5f);
    EXPECT_EQ(info.baseCropRatio, 0.75f);
    EXPECT_EQ(info.ispInWH[0], 4100);
    EXPECT_EQ(info.ispInWH[1], 3100);
    EXPECT_EQ(info.sensorMode, 13);
    EXPECT_EQ(info.remosaicModeCoeff, 9.0f);
    EXPECT_EQ(info.ispCropWH[0], 21);
    EXPECT_EQ(info.ispCropWH[3], 24);
    EXPECT_EQ(info.carriedWord169, 0x16916916);
    EXPECT_EQ(info.tripodTouchMode, 26);
    EXPECT_EQ(info.deviceRotation, 27);
    EXPECT_EQ(info.dstDiffXY[0], 28);
    EXPECT_EQ(info.dstDiffXY[1], 29);
    EXPECT_EQ(info.screenWorkMode, 25);
    EXPECT_EQ(info.postZoomRate, 2.25f);
    EXPECT_EQ(info.isMoonScene, 1);
    EXPECT_EQ(info.pureAngleZ, -0.125f);
}

TEST(EisFrameInfoTest, LookedUpFieldsTakeTheDefaultsWhereTheFileHasNoSet) {
    VURAVAHandle handle;  // its PQ configuration holds no sets
    const WarpInfoParam frame = DistinctFrame();
    EisFrameInfo info{};
    EXPECT_EQ(ReceiveFrameInfo(&handle, frame, info, 1, 8, 1, 0), RC_OK);
    uint32_t minRatioBits = 0;
    // Comparing the bits pins the default, about 0.5917, to one exact float; a nearby value that
    // prints the same would fail. Copying with memcpy reads them without breaking the aliasing
    // rules.
    std::memcpy(&minRatioBits, &info.minRatio, sizeof(minRatioBits));
    EXPECT_EQ(minRatioBits, 0x3F177708u);
    EXPECT_EQ(info.inflectionPoint, info.minRatio);
    EXPECT_EQ(info.remosaicModeCoeff, 2.0f);
    EXPECT_EQ(info.sensorId, 8);
    // Each lookup leaves a time under its own name, so the two entries show that both ran even
    // though no set was found.
    EXPECT_EQ(handle.stageTimes.count("UpdateZoomStabilizationParams"), 1u);
    EXPECT_EQ(handle.stageTimes.count("UpdateSensorModeSwitchParams"), 1u);
}

// A frame description after the first: the lookups fill the handle's records and the stage times overwrite their
// entries, so nothing is allocated.
TEST(EisFrameInfoTest, AFrameAfterTheFirstAllocatesNothing) {
    VURAVAHandle handle;
    const WarpInfoParam frame = DistinctFrame();
    EisFrameInfo info{};
    // The first call runs before the counter exists because it may allocate, for example for the
    // new stage time entries. Handle and description are then reused, which is the condition for
    // the later calls to find everything in place.
    ASSERT_EQ(ReceiveFrameInfo(&handle, frame, info, 1, 8, 1, 0), RC_OK);
    ruvov3test::AllocationCounter counter;
    // Several repeats make sure that nothing grows from frame to frame, which a single call after
    // the first might not show.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(ReceiveFrameInfo(&handle, frame, info, 1, 8, 1, 0), RC_OK);
    }
    EXPECT_EQ(counter.Count(), 0u);
}

}  // namespace
