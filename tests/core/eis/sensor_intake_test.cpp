// Gyro and OIS intake: integration of constant rates, jump and gap zeroing, tripod decisions, OIS axes and the
// OIS blending across tripod transitions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <ostream>
#include <vector>

#include "core/STBFrameSetters.h"
#include "core/eis/EisSensorIntake.h"
#include "core/motion/MotionDetect.h"
#include "platform/properties/debug_switches.h"
#include "support/LogCapture.h"
#include "support/TestStream.h"

namespace {

constexpr float kRotTol = 1e-7f;  // radians; the rotations are floats of about 0.03
constexpr float kOisTol = 1e-5f;

std::vector<GyroData> ConstantRatePack(double t0, double interval, int count, double gx, double gy, double gz) {
    std::vector<GyroData> pack(count);
    for (int i = 0; i < count; ++i) {
        pack[i] = GyroData{};
        pack[i].timeStamp = static_cast<int64_t>(std::llround((t0 + i * interval) * 1e9));
        pack[i].x = gx;
        pack[i].y = gy;
        pack[i].z = gz;
    }
    return pack;
}

struct IntegrationCase {
    const char* name;
    int cameraId;
    double t0;        // s, first sample
    double interval;  // s between samples
    int count;
    float rx, ry, rz;  // expected newest rotation, by hand: (added intervals) x rate
};
void PrintTo(const IntegrationCase& c, std::ostream* os) { *os << c.name; }

class ConstantRateIntegration : public ::testing::TestWithParam<IntegrationCase> {};

// Rate (0.1, 0.2, -0.3) rad/s. The first sample adds the previous rate (0) and every later one the rate before
// it over the interval since that sample, so 20 samples add 19 intervals: at 200 Hz 0.095 x rate.
TEST_P(ConstantRateIntegration, NewestRotation) {
    const IntegrationCase& c = GetParam();
    ruvov3test::TestStream s;
    s->cameraId = c.cameraId;
    const auto pack = ConstantRatePack(c.t0, c.interval, c.count, 0.1, 0.2, -0.3);
    EXPECT_EQ(StbUpdateGyroData(s.get(), pack.data(), static_cast<unsigned>(pack.size()), pack.back().timeStamp), 0);
    const RotStruct& r = s->rotDataVec[kStbSensorRing - 1];
    EXPECT_NEAR(r.rx, c.rx, kRotTol);
    EXPECT_NEAR(r.ry, c.ry, kRotTol);
    EXPECT_NEAR(r.rz, c.rz, kRotTol);
    EXPECT_NEAR(r.t, pack.back().timeStamp * 1e-9, 1e-9);
    EXPECT_EQ(s->gyroCount, c.count);
    EXPECT_EQ(s->rotDataVec[kStbSensorRing - c.count - 1].t, 0.0);  // the ring before the pack is untouched
    EXPECT_EQ(s->motionDetectParam->frameGyroVecX.size(), static_cast<size_t>(c.count));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConstantRateIntegration,
    ::testing::Values(IntegrationCase{"Rate200Hz", 0, 0.5, 0.005, 20, 0.0095f, 0.019f, -0.0285f},
                      IntegrationCase{"Rate100Hz", 0, 0.5, 0.010, 20, 0.019f, 0.038f, -0.057f},
                      IntegrationCase{"Rate400Hz", 0, 0.5, 0.0025, 20, 0.00475f, 0.0095f, -0.01425f},
                      // Two samples 200 ms apart: the hole is bounded to 50 ms of the rate.
                      IntegrationCase{"HoleBoundedToFivePeriods", 0, 0.5, 0.2, 2, 0.005f, 0.01f, -0.015f},
                      // A first sample more than 1 s after the start is a gap: 18 steps.
                      IntegrationCase{"FirstSampleIsAGap", 0, 2.0, 0.005, 20, 0.009f, 0.018f, -0.027f},
                      IntegrationCase{"CameraOneFlipsYAndZ", 1, 0.5, 0.005, 20, 0.0095f, -0.019f, 0.0285f}),
    [](const ::testing::TestParamInfo<IntegrationCase>& p) { return p.param.name; });

TEST(GyroIntake, JumpZeroesTheSampleAndTheNextIsComparedWithZero) {
    ruvov3test::TestStream s;
    std::vector<GyroData> pack = ConstantRatePack(0.5, 0.005, 4, 0.0, 0.0, 0.0);
    pack[1].x = 3.5;  // jump on x alone zeroes all three
    pack[1].y = 0.2;
    pack[2].x = 0.1;
    StbUpdateGyroData(s.get(), pack.data(), 4, pack.back().timeStamp);
    const auto& vel = s->motionDetectParam->velHist;  // samples 1 .. 4 at 146 .. 149
    EXPECT_EQ(vel[147][0], 0.0);
    EXPECT_EQ(vel[147][1], 0.0);
    EXPECT_DOUBLE_EQ(vel[148][0], 0.1);  // compared with the zeroed rate: no jump
    EXPECT_EQ(vel[149][0], 0.0);
    // Sample 3 entered with 0.1 and sample 4 integrated it over one step.
    EXPECT_NEAR(s->rotDataVec[kStbSensorRing - 1].rx, 0.0005f, kRotTol);
}

TEST(GyroIntake, SampleAtTheLastTimeIsNotTakenAndALargePackKeepsItsNewest260) {
    ruvov3test::TestStream s;
    auto pack = ConstantRatePack(0.5, 0.005, 300, 0.1, 0.0, 0.0);
    StbUpdateGyroData(s.get(), pack.data(), 300, pack.back().timeStamp);
    EXPECT_NEAR(s->rotDataVec[0].t, pack[40].timeStamp * 1e-9, 1e-9);
    EXPECT_NEAR(s->rotDataVec[kStbSensorRing - 1].t, pack[299].timeStamp * 1e-9, 1e-9);
    EXPECT_NEAR(s->rotDataVec[kStbSensorRing - 1].rx, 299 * 0.005f * 0.1f, 1e-5f);
    const int before = s->gyroCount;
    StbUpdateGyroData(s.get(), &pack[299], 1, pack[299].timeStamp);
    EXPECT_EQ(s->gyroCount, before);
}

TEST(GyroTripod, FlagOnAtThe41stStillSample) {
    ruvov3test::TestStream s;
    const auto pack = ConstantRatePack(0.5, 0.005, 41, 0.0, 0.0, 0.0);
    StbUpdateGyroData(s.get(), pack.data(), 40, pack[39].timeStamp);
    EXPECT_EQ(s->tripodFlagGyro, 0);
    EXPECT_EQ(s.Frame(0)->frameTripodFlag, 0);
    EXPECT_EQ(s->tripodCnt, 40);
    StbUpdateGyroData(s.get(), &pack[40], 1, pack[40].timeStamp);
    EXPECT_EQ(s->tripodFlagGyro, 1);
    EXPECT_EQ(s.Frame(0)->frameTripodFlag, 1);
    // With OIS on and no OIS tripod flag the frame is not on the tripod, whatever the gyro says.
    s->ois_on_flag = 1;
    StbUpdateGyroData(s.get(), &pack[40], 1, pack[40].timeStamp + 5000000);
    auto next = ConstantRatePack(0.705, 0.005, 1, 0.0, 0.0, 0.0);
    StbUpdateGyroData(s.get(), next.data(), 1, next[0].timeStamp);
    EXPECT_EQ(s->tripodFlagGyro, 1);
    EXPECT_EQ(s.Frame(0)->frameTripodFlag, 0);
}

TEST(GyroTripod, OffAtThe41stMovingSampleAndNothingBetweenTheBands) {
    int32_t tripodCnt = 50;
    int32_t nonTripodCnt = 0;
    int32_t flag = 1;
    for (int i = 0; i < 40; ++i) UpdateGyroTripodCounters(0.02f, 0.05f, &tripodCnt, &nonTripodCnt, &flag);
    EXPECT_EQ(flag, 1);
    UpdateGyroTripodCounters(0.02f, 0.05f, &tripodCnt, &nonTripodCnt, &flag);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(tripodCnt, 0);
    const int32_t counters[2] = {tripodCnt, nonTripodCnt};
    for (int i = 0; i < 100; ++i) UpdateGyroTripodCounters(0.005f, 0.003f, &tripodCnt, &nonTripodCnt, &flag);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(tripodCnt, counters[0]);
    EXPECT_EQ(nonTripodCnt, counters[1]);
}

TEST(GyroTripod, WindowDeviationIsTheSampleDeviation) {
    float window[kTripodWindow] = {};
    float mean = 0;
    float sd = 0;
    for (int i = 0; i < kTripodWindow; ++i) UpdateMagnitudeWindow(window, (i % 2) ? 1.0f : 0.0f, &mean, &sd);
    EXPECT_NEAR(mean, 0.5f, 1e-6f);
    EXPECT_NEAR(sd, std::sqrt(50 * 0.25f / 49), 1e-6f);  // 25 values 0 and 25 values 1
}

TEST(OisIntake, AxisAngleOrcAndTheWindowAfterTheExposure) {
    ruvov3test::TestStream s;
    s->oisAxisAngle = 90.0f;
    s->ORC_ratio = 0.5f;
    s->rs_time = 30.0f;  // ms: the exposure ends 30 ms after the frame time
    s->sensorIdPre = 8;
    OISData pack[2] = {};
    pack[0].timeStamp = 1049000000;  // 19 ms after the end of the exposure
    pack[0].x = 4.0;
    pack[0].y = 2.0;
    pack[1].timeStamp = 1051000000;  // 21 ms after
    pack[1].x = 1.0;
    StbUpdateOISData(s.get(), pack, 2, 1, 1.0);
    const OISPixelStuct& o = s->oisRing[kStbSensorRing - 1];
    EXPECT_NEAR(o.t, 1.049, 1e-9);
    EXPECT_NEAR(o.x, -2.0f, kOisTol);  // rotated by 90 degrees: (x, y) -> (-y, x)
    EXPECT_NEAR(o.y, 4.0f, kOisTol);
    EXPECT_NEAR(o.z, 2.0f, kOisTol);  // x before the rotation times the ORC ratio
    EXPECT_EQ(o.sensorId, 8);
    EXPECT_EQ(s->oisRing[kStbSensorRing - 2].t, 0.0);
    EXPECT_EQ(s->ois_count, 1);
    EXPECT_EQ(s.Frame(0)->isOisValid, 1);
}

struct BlendCase {
    const char* name;
    bool pre, pre2;
    int index;
    uint8_t realIn, avgIn;
    double x, y;
    float orc;
    double xOut, yOut;
    float orcOut;
    uint8_t realOut, avgOut;
};
void PrintTo(const BlendCase& c, std::ostream* os) { *os << c.name; }

class OisBlend : public ::testing::TestWithParam<BlendCase> {};

// Means (1, 2, 0.5), last sample (10, 10); weights 0.7 and 0.3 by hand.
TEST_P(OisBlend, Values) {
    const BlendCase& c = GetParam();
    uint8_t real = c.realIn;
    uint8_t avg = c.avgIn;
    double x = c.x;
    double y = c.y;
    float orc = c.orc;
    BlendOisByTripod(c.pre, c.pre2, c.index, 10.0, 10.0, 1.0f, 2.0f, 0.5f, &real, &avg, &x, &y, &orc);
    EXPECT_NEAR(x, c.xOut, kOisTol);
    EXPECT_NEAR(y, c.yOut, kOisTol);
    EXPECT_NEAR(orc, c.orcOut, kOisTol);
    EXPECT_EQ(real, c.realOut);
    EXPECT_EQ(avg, c.avgOut);
}

INSTANTIATE_TEST_SUITE_P(
    Transitions, OisBlend,
    ::testing::Values(BlendCase{"ArrivalSpreadsTowardTheMeans", true, false, 0, 0, 0, 5, 6, 1, 3.8, 4.8, 0.85f, 0, 1},
                      BlendCase{"ArrivalCloseTakesTheMeans", true, false, 3, 0, 1, 1.1, 6, 1, 1, 2, 0.5f, 0, 0},
                      BlendCase{"OnTripodTakesTheMeans", true, true, 0, 0, 0, 5, 6, 1, 1, 2, 0.5f, 0, 0},
                      BlendCase{"DepartureSpreadsFromTheLastSample", false, true, 0, 0, 0, 5, 6, 1, 8.5, 8.8, 0.65f, 1,
                                0},
                      BlendCase{"DepartureCloseKeepsTheSample", false, false, 2, 1, 0, 9.5, 0, 1, 9.5, 0, 1.0f, 0, 0},
                      BlendCase{"OffTheTripodNothingChanges", false, false, 0, 0, 0, 5, 6, 1, 5, 6, 1.0f, 0, 0}),
    [](const ::testing::TestParamInfo<BlendCase>& p) { return p.param.name; });

TEST(OisTripod, StillShiftsSetTheFlagAfter40) {
    int32_t still = 0;
    int32_t moving = 0;
    int32_t flag = 0;
    for (int i = 0; i < 40; ++i) UpdateOisTripodCounters(1.0f, 3.0f, &still, &moving, &flag);
    EXPECT_EQ(flag, 0);
    UpdateOisTripodCounters(1.0f, 3.0f, &still, &moving, &flag);
    EXPECT_EQ(flag, 1);
    UpdateOisTripodCounters(std::nanf(""), 3.0f, &still, &moving, &flag);  // a NaN deviation is moving
    EXPECT_EQ(still, 0);
    EXPECT_EQ(moving, 1);
}

TEST(RingSearches, StopAtTheFirstLaterEntry) {
    RotStruct ring[4] = {{1.0, 0, 0, 0}, {2.0, 0, 0, 0}, {3.0, 0, 0, 0}, {4.0, 0, 0, 0}};
    int start = 0;
    FindClosestGyroIndex(ring, 2.5, 4, start);
    EXPECT_EQ(start, 2);
    FindClosestGyroIndex(ring, 9.0, 4, start);
    EXPECT_EQ(start, 3);
    EXPECT_TRUE(IsOisDataUnValid(1, 1, 0.0f, 0.2f));
    EXPECT_TRUE(IsOisDataUnValid(1, 2, 0.0f, 0.0f));
    EXPECT_TRUE(IsOisDataUnValid(1, 1, std::nanf(""), 0.0f));
    EXPECT_FALSE(IsOisDataUnValid(1, 1, 0.0f, 0.05f));
}

TEST(OisIntake, OnTheTripodTheRunningMeansReplaceTheSample) {
    ruvov3test::TestStream s;
    s->k = 3;
    s.Frame(1)->deviceOnTripod = 1;
    s.Frame(2)->deviceOnTripod = 1;
    for (OISPixelStuct& o : s->oisRing) o = OISPixelStuct{0.5, 2.0f, -1.0f, 0.25f, 8};
    OISData pack[1] = {};
    pack[0].timeStamp = 1000000000;
    pack[0].x = 30.0;
    pack[0].y = 40.0;
    StbUpdateOISData(s.get(), pack, 1, 1, 1.0);
    const OISPixelStuct& o = s->oisRing[kStbSensorRing - 1];
    EXPECT_NEAR(o.x, 2.0f, kOisTol);
    EXPECT_NEAR(o.y, -1.0f, kOisTol);
    EXPECT_NEAR(o.z, 0.25f, kOisTol);
    EXPECT_NEAR(s->lastOisX, 2.0, kOisTol);
}

// The tripod test's OIS means against the plain sums over the newest entries in ring order, bit for bit, with
// values over many binades (any other order rounds differently) and the callers' starting values added in.
TEST(OisIntake, TripodMeansAreTheRingOrderSums) {
    ruvov3test::TestStream s;
    std::mt19937 rng(11u);
    std::uniform_real_distribution<float> e(-16.0f, 16.0f);
    for (OISPixelStuct& o : s->oisRing) {
        o = OISPixelStuct{0.5, std::exp2(e(rng)), -std::exp2(e(rng)), std::exp2(e(rng)) * 0.5f, -1};
    }
    float wantX = 0.25f;
    float wantY = -3.0f;
    float wantZ = 0.0f;
    float meanX = wantX;
    float meanY = wantY;
    float meanZ = wantZ;
    for (int i = kStbSensorRing - kOisMeanWindow; i < kStbSensorRing; ++i) {
        wantX += s->oisRing[i].x;
        wantY += s->oisRing[i].y;
        wantZ += s->oisRing[i].z;
    }
    wantX /= static_cast<float>(kOisMeanWindow);
    wantY /= static_cast<float>(kOisMeanWindow);
    wantZ /= static_cast<float>(kOisMeanWindow);
    int32_t flag = 0;
    JudgeDeviceTripodFlagByOIS(s.get(), 3.0, 4.0, meanX, meanY, meanZ, flag);
    EXPECT_EQ(std::memcmp(&meanX, &wantX, sizeof(float)), 0) << meanX << " against " << wantX;
    EXPECT_EQ(std::memcmp(&meanY, &wantY, sizeof(float)), 0) << meanY << " against " << wantY;
    EXPECT_EQ(std::memcmp(&meanZ, &wantZ, sizeof(float)), 0) << meanZ << " against " << wantZ;
}

TEST(OisIntake, NearestSampleToTheFrame) {
    ruvov3test::TestStream s;
    for (int i = 0; i < kStbSensorRing; ++i) s->oisRing[i].t = 1.0 + 0.002 * i;
    FindclosestOisTimeStampOntheFly(s.get(), 1.0101);
    EXPECT_EQ(s->kOis, 6);
    EXPECT_NEAR(s->kOisOffset, 1.012 - 1.0101, 1e-9);
    FindclosestOisTimeStampOntheFly(s.get(), 9.0);
    EXPECT_EQ(s->kOis, kStbSensorRing - 1);
}

// The OIS tripod blending writes its arrival line only while it blends towards the average and its departure
// line only while it blends back to the real data; a sample on or off the tripod with neither flag writes none.
struct BlendLineCase {
    const char* name;
    bool pre;   // frame before the newest on the tripod
    bool pre2;  // the frame before it
    uint8_t avgFlag;
    uint8_t realFlag;
    int oisIndex;
    bool arrivalLine;
    bool departureLine;
};
void PrintTo(const BlendLineCase& c, std::ostream* os) { *os << c.name; }
class OisBlendLines : public ::testing::TestWithParam<BlendLineCase> {};

TEST_P(OisBlendLines, OnlyTheBranchThatRunsWritesItsLine) {
    const BlendLineCase& c = GetParam();
    ruvov3test::TestStream s;
    s.Frame(1)->deviceOnTripod = c.pre ? 1 : 0;
    s.Frame(2)->deviceOnTripod = c.pre2 ? 1 : 0;
    s->ois2avgFlag = c.avgFlag;
    s->ois2realFlag = c.realFlag;
    s->lastOisX = 10.0;
    s->lastOisY = 10.0;
    g_switch[SWITCH_GENERAL] = 1;
    ruvov3test::LogCapture log;
    double x = 5.0;
    double y = 5.0;
    float orc = 0.0f;
    ResetOISByTripodMode(s.get(), c.oisIndex, x, y, orc, 1.0f, 1.0f, 0.0f);
    g_switch[SWITCH_GENERAL] = 0;
    EXPECT_EQ(log.Contains("smoothly to avg-data"), c.arrivalLine);
    EXPECT_EQ(log.Contains("smoothly to real-data"), c.departureLine);
}

INSTANTIATE_TEST_SUITE_P(Branches, OisBlendLines,
                         ::testing::Values(BlendLineCase{"ArrivingOnTheTripod", true, false, 0, 0, 0, true, false},
                                           BlendLineCase{"StillArriving", true, true, 1, 0, 3, true, false},
                                           BlendLineCase{"SettledOnTheTripod", true, true, 0, 0, 3, false, false},
                                           BlendLineCase{"LeavingTheTripod", false, true, 0, 0, 0, false, true},
                                           BlendLineCase{"StillLeaving", false, false, 0, 1, 3, false, true},
                                           BlendLineCase{"OffTheTripod", false, false, 0, 0, 3, false, false}),
                         [](const ::testing::TestParamInfo<BlendLineCase>& p) { return p.param.name; });

}  // namespace
