// Camera model of the row homographies, the ORC matrix, the per-row homographies of a frame and the OIS window
// movement.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/eis/EisHomography.h"
#include "logging/EisLog.h"
#include "support/LogCapture.h"
#include "support/RowPrinter.h"
#include "support/TestStream.h"

namespace {

constexpr float kUnitTol = 2e-5f;         // normalised entries of order 1 in float
constexpr double kPixelTol = 5e-3;        // translation entries, pixels (float sums of thousands of pixels)
constexpr double kPerspectiveTol = 1e-9;  // entries of order 1e-5 per pixel

void ExpectFinite(const float* m) {
    for (int i = 0; i < 9; ++i) EXPECT_TRUE(std::isfinite(m[i])) << i << ": " << m[i];
}

// Maps (x, y) projectively.
void Apply(const float* m, float x, float y, float* ox, float* oy) {
    const float z = m[6] * x + m[7] * y + m[8];
    *ox = (m[0] * x + m[1] * y + m[2]) / z;
    *oy = (m[3] * x + m[4] * y + m[5]) / z;
}

TEST(RotMatOIS, ZeroRotationAndShiftIsFocalTimesIdentity) {
    float m[9];
    RotMatOIS(m, 0, 0, 0, 0, 0, 4000, 3000, 2800);
    const float expected[9] = {2800, 0, 0, 0, 2800, 0, 0, 0, 2800};
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(m[i], expected[i], 1e-3f) << i;
}

// A pure OIS shift moves every point by the shift: f [[1, 0, ox], [0, 1, oy], [0, 0, 1]].
TEST(RotMatOIS, PureOisShiftIsATranslation) {
    float m[9];
    RotMatOIS(m, 0, 0, 0, 3.5f, -2.0f, 4000, 3000, 2800);
    const float expected[9] = {2800, 0, 2800 * 3.5f, 0, 2800, 2800 * -2.0f, 0, 0, 2800};
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(m[i], expected[i], 1e-2f) << i;
    float x = 0;
    float y = 0;
    Apply(m, 1234.0f, 567.0f, &x, &y);
    EXPECT_NEAR(x, 1237.5f, 1e-3f);
    EXPECT_NEAR(y, 565.0f, 1e-3f);
}

// Golden values from tests/core/eis/homography_reference.py.
TEST(RotMatOIS, RotationAndShiftMatchTheReference) {
    float m[9];
    RotMatOIS(m, 0.03f, -0.02f, 0.05f, 3, -2, 4000, 3000, 2800);
    const double ref[9] = {1.05397843,     0.066691475,    -226.61935, -0.0356662804, 1.04390248, -2.39268171,
                           1.08862393e-05, 7.65739882e-06, 1};
    const float z = m[8];
    for (int i = 0; i < 9; ++i) {
        const double tol = (i == 2 || i == 5) ? kPixelTol : (i >= 6 && i < 8 ? kPerspectiveTol : kUnitTol);
        EXPECT_NEAR(m[i] / z, ref[i], tol) << i;
    }
}

TEST(RotMatOIS, FocalThatCannotModelGivesIdentity) {
    for (const float f : {0.0f, -5.0f, std::nanf(""), INFINITY}) {
        float m[9];
        RotMatOIS(m, 0.03f, -0.02f, 0.05f, 3, -2, 4000, 3000, f);
        ExpectFinite(m);
        const float id[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        for (int i = 0; i < 9; ++i) EXPECT_EQ(m[i], id[i]) << f;
    }
}

TEST(RotMatFrameOis, SameShiftsAndNoRotationIsFocalTimesIdentity) {
    float m[9];
    RotMatFrameOis(m, 0, 0, 0, 4, 5, 4, 5, 4000, 3000, 2800);
    EXPECT_NEAR(m[0] / m[8], 1.0f, 1e-6f);
    EXPECT_NEAR(m[2] / m[8], 0.0f, 1e-3f);
    RotMatFrameOis(m, 0, 0, 0, 0, 0, 4, 5, 4000, 3000, 2800);  // previous centred, current shifted by (-4, -5)
    EXPECT_NEAR(m[2] / m[8], -4.0f, 1e-3f);
    EXPECT_NEAR(m[5] / m[8], -5.0f, 1e-3f);
}

TEST(OisOrot, ZeroAngleIsTheInverseShift) {
    float m[9];
    OIS_OROT(3000, 4000, m, 5, 7, 0);
    const float expected[9] = {1, 0, -5, 0, 1, -7, 0, 0, 1};
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(m[i], expected[i], 1e-6f) << i;
}

TEST(OisOrot, OddWidthRotatesAboutTheIntegerHalf) {
    float m[9];
    OIS_OROT(3001, 4001, m, 0, 0, 0.1f);
    float x = 0;
    float y = 0;
    Apply(m, 2000.0f, 1500.0f, &x, &y);  // the centre (2000, 1500) stays
    EXPECT_NEAR(x, 2000.0f, 1e-3f);
    EXPECT_NEAR(y, 1500.0f, 1e-3f);
    Apply(m, 2100.0f, 1500.0f, &x, &y);  // rotation by theta: 100 pixels right turn by 0.1 rad
    EXPECT_NEAR(x, 2000.0f + 100.0f * std::cos(0.1f), 1e-2f);
    EXPECT_NEAR(y, 1500.0f + 100.0f * std::sin(0.1f), 1e-2f);
}

TEST(Rodrigues, UnswappedAndItsAnswer) {
    float m[9];
    EXPECT_EQ(RodriguesTransformation(0, 0, 0, m, 0), 0);
    EXPECT_EQ(m[0], 1.0f);
    EXPECT_EQ(RodriguesTransformation(0, 0, 0.5f, m, 0), 1);
    EXPECT_NEAR(m[0], std::cos(0.5f), 1e-6f);
    EXPECT_NEAR(m[1], -std::sin(0.5f), 1e-6f);
    const auto r = GetRotationMatrix2DByEigen(10, 20, 90, 1);
    EXPECT_NEAR(r(0, 1), 1.0, 1e-6);
    EXPECT_NEAR(r(0, 2), 10 - 20, 1e-5);
}

// The dense-matrix expressions the camera model was first written as: the written-out products must give their
// bits for every input.
using RefMat3f = Eigen::Matrix<float, 3, 3, Eigen::RowMajor>;

RefMat3f ReferenceRodrigues(float vx, float vy, float vz) {
    const float theta = std::sqrt(vx * vx + vy * vy + vz * vz);
    if (!(theta >= 2.220446e-16f)) return RefMat3f::Identity();
    const Eigen::Vector3f k(vx / theta, vy / theta, vz / theta);
    RefMat3f cross;
    cross << 0.0f, -k.z(), k.y(), k.z(), 0.0f, -k.x(), -k.y(), k.x(), 0.0f;
    const float c = cosf(theta);
    const float s = sinf(theta);
    return c * RefMat3f::Identity() + (1.0f - c) * (k * k.transpose()) + s * cross;
}

void ReferenceRotMatOIS(float* out, float rx, float ry, float rz, float ox, float oy, float width, float height,
                        float focal) {
    const RefMat3f rot = ReferenceRodrigues(-ry, -rx, -rz);
    Eigen::Map<RefMat3f> result(out);
    if (!(focal > 0.0f) || !std::isfinite(focal)) {
        result.setIdentity();
        return;
    }
    const float inCx = width / 2.0f, inCy = height / 2.0f, outCx = width / 2.0f + ox, outCy = height / 2.0f + oy;
    RefMat3f kOut;
    kOut << focal, 0.0f, outCx, 0.0f, focal, outCy, 0.0f, 0.0f, 1.0f;
    RefMat3f kInInv;
    kInInv << 1.0f / focal, 0.0f, -inCx / focal, 0.0f, 1.0f / focal, -inCy / focal, 0.0f, 0.0f, 1.0f;
    result = focal * (kOut * rot * kInInv);
}

struct CameraModelCase {
    const char* name;
    float rx, ry, rz, ox, oy, width, height, focal;
};
void PrintTo(const CameraModelCase& c, std::ostream* os) { *os << c.name; }

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

const CameraModelCase kCameraModelCases[] = {
    {"NoRotation", 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 4000.0f, 3000.0f, 2800.0f},
    {"NegativeZeros", -0.0f, -0.0f, -0.0f, -0.0f, -0.0f, 4000.0f, 3000.0f, 2800.0f},
    {"BelowTheAngleFloor", 1e-23f, -1e-23f, 0.0f, 0.5f, -0.5f, 4000.0f, 3000.0f, 2800.0f},
    {"HandShake", 0.003f, -0.0021f, 0.0007f, 1.25f, -3.5f, 4000.0f, 3000.0f, 4000.0f},
    {"OneAxisEach", 0.02f, 0.0f, 0.0f, 0.0f, 0.0f, 4000.0f, 3000.0f, 4000.0f},
    {"LargeTurn", 2.5f, -1.75f, 3.0f, 40.0f, -60.0f, 1920.0f, 1080.0f, 1500.0f},
    {"HalfTurn", 3.14159265f, 0.0f, 0.0f, 0.0f, 0.0f, 640.0f, 480.0f, 500.0f},
    {"TinyFocal", 0.01f, 0.02f, 0.03f, 0.0f, 0.0f, 4000.0f, 3000.0f, 1e-30f},
    {"HugeFocal", 0.01f, 0.02f, 0.03f, 0.0f, 0.0f, 4000.0f, 3000.0f, 1e30f},
    {"ZeroFocal", 0.01f, 0.02f, 0.03f, 0.0f, 0.0f, 4000.0f, 3000.0f, 0.0f},
    {"NegativeFocal", 0.01f, 0.02f, 0.03f, 0.0f, 0.0f, 4000.0f, 3000.0f, -2800.0f},
    {"NaNFocal", 0.01f, 0.02f, 0.03f, 0.0f, 0.0f, 4000.0f, 3000.0f, kNaN},
    {"InfiniteShift", 0.01f, 0.02f, 0.03f, kInf, -kInf, 4000.0f, 3000.0f, 2800.0f},
    {"NaNRotation", kNaN, 0.02f, 0.03f, 0.0f, 0.0f, 4000.0f, 3000.0f, 2800.0f},
    {"InfiniteRotation", kInf, 0.0f, 0.0f, 0.0f, 0.0f, 4000.0f, 3000.0f, 2800.0f},
    {"NaNShift", 0.01f, 0.0f, 0.0f, kNaN, 1.0f, 4000.0f, 3000.0f, 2800.0f},
};

// The bits of the nine entries; every NaN as one value, since neither the language nor the compiler keeps a NaN's
// sign and payload through a product (an operand swap of a commutative product may change them between builds).
std::vector<uint32_t> FloatBits(const float* m) {
    std::vector<uint32_t> bits(9);
    std::memcpy(bits.data(), m, sizeof(float) * 9);
    for (int i = 0; i < 9; ++i) {
        if (std::isnan(m[i])) bits[static_cast<size_t>(i)] = 0x7fc00000u;
    }
    return bits;
}

class CameraModelBits : public ::testing::TestWithParam<CameraModelCase> {};

TEST_P(CameraModelBits, RotMatOISEqualsTheMatrixExpressionsBitForBit) {
    const CameraModelCase& c = GetParam();
    float got[9];
    float want[9];
    RotMatOIS(got, c.rx, c.ry, c.rz, c.ox, c.oy, c.width, c.height, c.focal);
    ReferenceRotMatOIS(want, c.rx, c.ry, c.rz, c.ox, c.oy, c.width, c.height, c.focal);
    EXPECT_EQ(FloatBits(got), FloatBits(want));
    RodriguesTransformation(c.rx, c.ry, c.rz, got, 0);
    Eigen::Map<RefMat3f> wantRotation(want);
    wantRotation = ReferenceRodrigues(c.rx, c.ry, c.rz);
    EXPECT_EQ(FloatBits(got), FloatBits(want));
}

INSTANTIATE_TEST_SUITE_P(Inputs, CameraModelBits, ::testing::ValuesIn(kCameraModelCases),
                         [](const ::testing::TestParamInfo<CameraModelCase>& row) {
                             return std::string(row.param.name);
                         });

// A sweep of the angles, shifts, centres and focal lengths a frame meets, every result bit for bit.
TEST(CameraModelBits, SweepEqualsTheMatrixExpressionsBitForBit) {
    std::mt19937 gen(20240611u);
    std::uniform_real_distribution<float> angle(-0.3f, 0.3f);
    std::uniform_real_distribution<float> shift(-80.0f, 80.0f);
    std::uniform_real_distribution<float> size(100.0f, 8000.0f);
    std::uniform_real_distribution<float> focal(100.0f, 9000.0f);
    int differing = 0;
    for (int i = 0; i < 200000; ++i) {
        const float rx = angle(gen), ry = angle(gen), rz = i % 5 == 0 ? 0.0f : angle(gen);
        const float ox = shift(gen), oy = shift(gen), w = size(gen), h = size(gen), f = focal(gen);
        float got[9];
        float want[9];
        RotMatOIS(got, rx, ry, rz, ox, oy, w, h, f);
        ReferenceRotMatOIS(want, rx, ry, rz, ox, oy, w, h, f);
        differing += FloatBits(got) != FloatBits(want) ? 1 : 0;
    }
    EXPECT_EQ(differing, 0);
}

// Four rotations through one camera at a time: each lane the bits of its own RotMatOIS call (NaN as one value).
struct LaneCamera {
    float ox, oy, width, height, focal;
};
struct LaneAngles {
    float rx, ry, rz;
};
struct LaneCase {
    const char* name;
    LaneCamera camera;
    LaneAngles lane[4];
};
void PrintTo(const LaneCase& c, std::ostream* os) { *os << c.name; }

constexpr float kTiny = 1e-23f;  // squares below the angle floor

const LaneCase kLaneCases[] = {
    {"HandShake",
     {0.0f, 0.0f, 4000.0f, 3000.0f, 4000.0f},
     {{0.003f, -0.0021f, 0.0007f}, {-0.001f, 0.0005f, 0.0f}, {0.0f, 0.001f, -0.002f}, {2e-4f, -3e-4f, 1e-5f}}},
    {"ShiftedLargeTurns",
     {40.0f, -60.0f, 1920.0f, 1080.0f, 1500.0f},
     {{2.5f, -1.75f, 3.0f}, {-3.14159265f, 0.0f, 0.0f}, {1.0f, 2.0f, -1.0f}, {-0.5f, 0.25f, 6.0f}}},
    {"AllBelowTheAngleFloor",
     {0.0f, 0.0f, 4000.0f, 3000.0f, 2800.0f},
     {{0.0f, 0.0f, 0.0f}, {-0.0f, -0.0f, -0.0f}, {kTiny, -kTiny, 0.0f}, {0.0f, 0.0f, kTiny}}},
    {"FloorBesideTurns",
     {0.0f, 0.0f, 4000.0f, 3000.0f, 2800.0f},
     {{kTiny, 0.0f, -kTiny}, {0.01f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, {-0.02f, 0.03f, 0.0f}}},
    {"NaNAndInfinitiesBesideTurns",
     {0.0f, 0.0f, 4000.0f, 3000.0f, 2800.0f},
     {{kNaN, 0.01f, 0.0f}, {kInf, 0.0f, 0.0f}, {0.01f, 0.02f, 0.03f}, {-kInf, kInf, 0.0f}}},
    {"ZeroFocal",
     {0.0f, 0.0f, 4000.0f, 3000.0f, 0.0f},
     {{0.01f, 0.02f, 0.03f}, {0.0f, 0.0f, 0.0f}, {kNaN, 0.0f, 0.0f}, {0.5f, 0.5f, 0.5f}}},
    {"NaNFocal",
     {0.0f, 0.0f, 4000.0f, 3000.0f, kNaN},
     {{0.01f, 0.02f, 0.03f}, {0.0f, 0.0f, 0.0f}, {0.2f, 0.0f, 0.0f}, {0.5f, 0.5f, 0.5f}}},
    {"InfiniteFocal",
     {0.0f, 0.0f, 4000.0f, 3000.0f, kInf},
     {{0.01f, 0.02f, 0.03f}, {0.0f, 0.0f, 0.0f}, {0.2f, 0.0f, 0.0f}, {0.5f, 0.5f, 0.5f}}},
    {"NegativeFocal",
     {0.0f, 0.0f, 4000.0f, 3000.0f, -2800.0f},
     {{0.01f, 0.02f, 0.03f}, {0.0f, 0.0f, 0.0f}, {0.2f, 0.0f, 0.0f}, {0.5f, 0.5f, 0.5f}}},
    {"TinyFocal",
     {0.0f, 0.0f, 4000.0f, 3000.0f, 1e-30f},
     {{0.01f, 0.02f, 0.03f}, {0.0f, 0.0f, 0.0f}, {0.2f, 0.0f, 0.0f}, {0.5f, 0.5f, 0.5f}}},
    {"HugeFocal",
     {0.0f, 0.0f, 4000.0f, 3000.0f, 1e30f},
     {{0.01f, 0.02f, 0.03f}, {0.0f, 0.0f, 0.0f}, {0.2f, 0.0f, 0.0f}, {0.5f, 0.5f, 0.5f}}},
    {"NaNAndInfiniteShifts",
     {kNaN, kInf, 4000.0f, 3000.0f, 2800.0f},
     {{0.01f, 0.02f, 0.03f}, {0.0f, 0.0f, 0.0f}, {0.2f, 0.0f, 0.0f}, {0.5f, 0.5f, 0.5f}}},
};

void ExpectLanesEqualRotMatOIS(const LaneCase& row) {
    const LaneAngles* lane = row.lane;
    float rx[4];
    float ry[4];
    float rz[4];
    for (int l = 0; l < 4; ++l) {
        rx[l] = lane[l].rx;
        ry[l] = lane[l].ry;
        rz[l] = lane[l].rz;
    }
    const LaneCamera& c = row.camera;
    const RotMatCamera camera = MakeRotMatCamera(c.ox, c.oy, c.width, c.height, c.focal);
    float h[9][4];
    RotMatOISLanes(camera, rx, ry, rz, h);
    for (int l = 0; l < 4; ++l) {
        float want[9];
        RotMatOIS(want, rx[l], ry[l], rz[l], c.ox, c.oy, c.width, c.height, c.focal);
        float got[9];
        for (int e = 0; e < 9; ++e) got[e] = h[e][l];
        EXPECT_EQ(FloatBits(got), FloatBits(want)) << "lane " << l;
    }
}

class RotMatLanes : public ::testing::TestWithParam<LaneCase> {};

TEST_P(RotMatLanes, EachLaneEqualsItsOwnCallBitForBit) { ExpectLanesEqualRotMatOIS(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Inputs, RotMatLanes, ::testing::ValuesIn(kLaneCases),
                         [](const ::testing::TestParamInfo<LaneCase>& row) { return std::string(row.param.name); });

// Random cameras and rotations, now and then a lane at or below the angle floor.
TEST(RotMatLanes, SweepEqualsTheCallsBitForBit) {
    std::mt19937 gen(20261228u);
    std::uniform_real_distribution<float> angle(-0.3f, 0.3f);
    std::uniform_real_distribution<float> shift(-80.0f, 80.0f);
    std::uniform_real_distribution<float> size(100.0f, 8000.0f);
    std::uniform_real_distribution<float> focal(100.0f, 9000.0f);
    for (int i = 0; i < 20000; ++i) {
        LaneCase c{"sweep", {shift(gen), shift(gen), size(gen), size(gen), focal(gen)}, {}};
        for (int l = 0; l < 4; ++l) {
            const bool still = (i + l) % 7 == 0;
            c.lane[l].rx = still ? 0.0f : angle(gen);
            c.lane[l].ry = still ? kTiny : angle(gen);
            c.lane[l].rz = (i + l) % 3 == 0 ? 0.0f : angle(gen);
        }
        ExpectLanesEqualRotMatOIS(c);
        if (::testing::Test::HasFailure()) {
            ADD_FAILURE() << "sweep input " << i;
            return;
        }
    }
}

// Kept results: whatever a thread asked before, a call's matrix has the bits (NaN as one value) that a thread
// making its first call forms. A frame asks for the same row matrices again, so recent results are kept; these
// cases ask with inputs that differ from the asked ones in a single input (a thousandth, the sign of a zero, a
// NaN's payload, every bit).
struct RotMatInputs {
    float rx, ry, rz, ox, oy, width, height, focal;
};
struct OrotInputs {
    unsigned height, width;
    float ox, oy, theta;
};

void Ask(const RotMatInputs& c, float* out) {
    RotMatOIS(out, c.rx, c.ry, c.rz, c.ox, c.oy, c.width, c.height, c.focal);
}
void Ask(const OrotInputs& c, float* out) { OIS_OROT(c.height, c.width, out, c.ox, c.oy, c.theta); }

// The results of the calls, asked in turn on a thread of its own (one that asked nothing before).
template <typename Inputs>
std::vector<std::vector<uint32_t>> AskedOnANewThread(const std::vector<Inputs>& calls) {
    std::vector<std::vector<uint32_t>> results;
    std::thread([&] {
        for (const Inputs& c : calls) {
            float m[9];
            Ask(c, m);
            results.push_back(FloatBits(m));
        }
    }).join();
    return results;
}

template <typename Inputs>
struct KeptCase {
    const char* name;
    Inputs asked;  // asked first
    Inputs next;
    bool differs;  // the two formed matrices differ (else the case shows only that a kept result is the one formed)
};
using KeptRotMatCase = KeptCase<RotMatInputs>;
using KeptOrotCase = KeptCase<OrotInputs>;
RUVOV3_PRINT_ROW_BY_NAME(KeptRotMatCase)
RUVOV3_PRINT_ROW_BY_NAME(KeptOrotCase)

// A thousandth more: a change every result shows (a float step of a shift or a size can vanish in the products).
float Up(float v) { return v * 1.001f; }
float NaNWithPayload(uint32_t payload) {
    const uint32_t bits = 0x7fc00000u | payload;
    float v;
    std::memcpy(&v, &bits, sizeof(v));
    return v;
}

constexpr RotMatInputs kRow{0.003f, -0.002f, 0.0007f, 1.5f, -2.5f, 4000.0f, 3000.0f, 2800.0f};

RotMatInputs WithRotMat(RotMatInputs c, float RotMatInputs::*field, float v) {
    c.*field = v;
    return c;
}

const KeptRotMatCase kKeptRotMatCases[] = {
    {"SameInputs", kRow, kRow, false},
    {"RxAThousandthUp", kRow, WithRotMat(kRow, &RotMatInputs::rx, Up(kRow.rx)), true},
    {"RyAThousandthUp", kRow, WithRotMat(kRow, &RotMatInputs::ry, Up(kRow.ry)), true},
    {"RzAThousandthUp", kRow, WithRotMat(kRow, &RotMatInputs::rz, Up(kRow.rz)), true},
    {"OxAThousandthUp", kRow, WithRotMat(kRow, &RotMatInputs::ox, Up(kRow.ox)), true},
    {"OyAThousandthUp", kRow, WithRotMat(kRow, &RotMatInputs::oy, Up(kRow.oy)), true},
    {"WidthAThousandthUp", kRow, WithRotMat(kRow, &RotMatInputs::width, Up(kRow.width)), true},
    {"HeightAThousandthUp", kRow, WithRotMat(kRow, &RotMatInputs::height, Up(kRow.height)), true},
    {"FocalAThousandthUp", kRow, WithRotMat(kRow, &RotMatInputs::focal, Up(kRow.focal)), true},
    {"ShiftSignOfZero", WithRotMat(kRow, &RotMatInputs::ox, 0.0f), WithRotMat(kRow, &RotMatInputs::ox, -0.0f), false},
    {"RotationNaNPayloads", WithRotMat(kRow, &RotMatInputs::rx, NaNWithPayload(1)),
     WithRotMat(kRow, &RotMatInputs::rx, NaNWithPayload(2)), false},
    {"FocalNaNAfterAFocal", kRow, WithRotMat(kRow, &RotMatInputs::focal, kNaN), true},
    // All bits zero, as an empty entry's: the identity (focal 0), never the empty entry's zeros.
    {"AllZeroBits", kRow, {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}, true},
};

constexpr OrotInputs kOrot{3000u, 4000u, 2.25f, -1.75f, 0.01f};

const KeptOrotCase kKeptOrotCases[] = {
    {"SameInputs", kOrot, kOrot, false},
    {"HeightTwoUp", kOrot, {3002u, 4000u, 2.25f, -1.75f, 0.01f}, true},
    {"WidthTwoUp", kOrot, {3000u, 4002u, 2.25f, -1.75f, 0.01f}, true},
    {"OxAThousandthUp", kOrot, {3000u, 4000u, Up(2.25f), -1.75f, 0.01f}, true},
    {"OyAThousandthUp", kOrot, {3000u, 4000u, 2.25f, Up(-1.75f), 0.01f}, true},
    {"ThetaAThousandthUp", kOrot, {3000u, 4000u, 2.25f, -1.75f, Up(0.01f)}, true},
    {"ThetaSignOfZero", {3000u, 4000u, 2.25f, -1.75f, 0.0f}, {3000u, 4000u, 2.25f, -1.75f, -0.0f}, false},
    {"AllZeroBits", kOrot, {0u, 0u, 0.0f, 0.0f, 0.0f}, true},
};

template <typename Inputs>
void ExpectNextAsFormed(const KeptCase<Inputs>& row) {
    const auto got = AskedOnANewThread<Inputs>({row.asked, row.next});
    const auto formed = AskedOnANewThread<Inputs>({row.asked});
    const auto want = AskedOnANewThread<Inputs>({row.next});
    EXPECT_EQ(got[1], want[0]);
    EXPECT_EQ(got[0], formed[0]);
    if (row.differs) {
        EXPECT_NE(formed[0], want[0]) << "the case does not tell the inputs apart";
    }
}

class KeptRotMat : public ::testing::TestWithParam<KeptRotMatCase> {};
TEST_P(KeptRotMat, NextCallGivesWhatANewThreadForms) { ExpectNextAsFormed(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Inputs, KeptRotMat, ::testing::ValuesIn(kKeptRotMatCases),
                         [](const ::testing::TestParamInfo<KeptRotMatCase>& row) {
                             return std::string(row.param.name);
                         });

class KeptOrot : public ::testing::TestWithParam<KeptOrotCase> {};
TEST_P(KeptOrot, NextCallGivesWhatANewThreadForms) { ExpectNextAsFormed(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Inputs, KeptOrot, ::testing::ValuesIn(kKeptOrotCases),
                         [](const ::testing::TestParamInfo<KeptOrotCase>& row) {
                             return std::string(row.param.name);
                         });

// Inputs whose bits are all zero, as an empty kept entry's, on a thread that asked nothing before: the matrices
// are formed (the identity, focal 0 and no turn or shift), never an empty entry's zeros.
TEST(KeptRotMat, AllZeroInputsOnANewThreadAreTheIdentity) {
    const auto rotMat = AskedOnANewThread<RotMatInputs>({{0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}});
    const auto orot = AskedOnANewThread<OrotInputs>({{0u, 0u, 0.0f, 0.0f, 0.0f}});
    const float id[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (const auto* bits : {&rotMat[0], &orot[0]}) {
        float m[9];
        std::memcpy(m, bits->data(), sizeof(m));
        for (int i = 0; i < 9; ++i) EXPECT_EQ(m[i], id[i]) << i;
    }
}

// Many more inputs than are kept, each a few rows' inputs varied in one input at a time, asked in a shuffled
// order on one thread (kept results found, pushed out and formed again, inputs in one set that differ in any
// input): each result as a new thread forms it.
template <typename Inputs>
void ExpectShuffledAsFormed(const std::vector<Inputs>& pool, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_int_distribution<size_t> pick(0, pool.size() - 1);
    std::vector<size_t> order(4000);
    for (size_t& i : order) i = pick(gen);
    std::vector<Inputs> calls;
    for (const size_t i : order) calls.push_back(pool[i]);
    const auto got = AskedOnANewThread(calls);
    std::vector<std::vector<uint32_t>> want;
    for (const Inputs& c : pool) want.push_back(AskedOnANewThread<Inputs>({c})[0]);
    int differing = 0;
    for (size_t k = 0; k < order.size(); ++k) differing += got[k] != want[order[k]] ? 1 : 0;
    EXPECT_EQ(differing, 0);
}

TEST(KeptRotMat, ShuffledAsksGiveWhatANewThreadForms) {
    std::vector<RotMatInputs> pool;
    for (int r = 0; r < 40; ++r) {
        const RotMatInputs row{0.001f * static_cast<float>(r), -0.0005f * static_cast<float>(r), 0.0002f, 0.5f, -0.5f,
                               4000.0f, 3000.0f, 2800.0f};
        pool.push_back(row);
        for (float RotMatInputs::*field : {&RotMatInputs::rx, &RotMatInputs::ry, &RotMatInputs::rz, &RotMatInputs::ox,
                                           &RotMatInputs::oy, &RotMatInputs::width, &RotMatInputs::height,
                                           &RotMatInputs::focal}) {
            pool.push_back(WithRotMat(row, field, Up(row.*field)));
        }
    }
    ExpectShuffledAsFormed(pool, 20261228u);
}

TEST(KeptOrot, ShuffledAsksGiveWhatANewThreadForms) {
    std::vector<OrotInputs> pool;
    for (int r = 0; r < 60; ++r) {
        const OrotInputs row{3000u, 4000u, 0.25f * static_cast<float>(r), -1.0f, 0.001f * static_cast<float>(r)};
        pool.push_back(row);
        pool.push_back({3002u, row.width, row.ox, row.oy, row.theta});
        pool.push_back({row.height, 4002u, row.ox, row.oy, row.theta});
        pool.push_back({row.height, row.width, Up(row.ox), row.oy, row.theta});
        pool.push_back({row.height, row.width, row.ox, Up(row.oy), row.theta});
        pool.push_back({row.height, row.width, row.ox, row.oy, Up(row.theta)});
    }
    ExpectShuffledAsFormed(pool, 20261229u);
}

// Row matrices of one camera formed together: each row the bits of its own RotMatOIS call, on a thread that asked
// nothing before (every row formed in lanes or copied from the row before), after every other row was asked
// alone (kept rows among formed ones), and when the same rows are asked again (the rows' own kept results).
struct RowsCase {
    const char* name;
    LaneCamera camera;
    std::vector<LaneAngles> rows;
};
RUVOV3_PRINT_ROW_BY_NAME(RowsCase)

std::vector<LaneAngles> DistinctRows(int n) {
    std::vector<LaneAngles> rows;
    for (int r = 0; r < n; ++r) {
        const float t = static_cast<float>(r);
        rows.push_back({0.001f * t - 0.01f, -0.0005f * t + 0.002f, 0.0002f * t});
    }
    return rows;
}

constexpr LaneCamera kRowCamera{0.0f, 0.0f, 4000.0f, 3000.0f, 2800.0f};
constexpr LaneAngles kA{0.003f, -0.002f, 0.0007f};
constexpr LaneAngles kB{-0.001f, 0.0005f, 0.0f};

const RowsCase kRowsCases[] = {
    {"NoRows", kRowCamera, {}},
    {"OneRow", kRowCamera, {kA}},
    {"FourDistinct", kRowCamera, DistinctRows(4)},
    {"FiveDistinct", kRowCamera, DistinctRows(5)},
    {"NineDistinct", kRowCamera, DistinctRows(9)},
    {"FullGrid", kRowCamera, DistinctRows(32)},
    {"EqualNeighbours", kRowCamera, {kA, kA, kA, kB, kB, kA, {0.01f, 0.0f, 0.0f}, {0.01f, 0.0f, 0.0f}}},
    {"EveryRowEqual", kRowCamera, std::vector<LaneAngles>(31, kA)},
    {"AlternatingRows", kRowCamera, {kA, kB, kA, kB, kA, kB, kA}},
    {"NeighboursDifferInOneAxis",
     kRowCamera,
     {{0.01f, 0.02f, 0.03f}, {0.011f, 0.02f, 0.03f}, {0.011f, 0.021f, 0.03f}, {0.011f, 0.021f, 0.031f}}},
    {"NeighboursDifferInTheSignOfAZero",
     kRowCamera,
     {{0.01f, 0.0f, 0.02f}, {0.01f, -0.0f, 0.02f}, {-0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, -0.0f, 0.03f}}},
    {"NaNPayloadsAndInfinities",
     kRowCamera,
     {{NaNWithPayload(1), 0.0f, 0.0f}, {NaNWithPayload(2), 0.0f, 0.0f}, {kInf, 0.0f, 0.0f}, kA, {0.0f, -kInf, 0.0f}}},
    {"StillRows", kRowCamera, std::vector<LaneAngles>(18, LaneAngles{0.0f, 0.0f, 0.0f})},
    {"BelowTheAngleFloorBesideTurns", kRowCamera, {{kTiny, 0.0f, 0.0f}, kA, {0.0f, kTiny, -kTiny}, kB, kA}},
    {"Shifted", {40.0f, -60.0f, 1920.0f, 1080.0f, 1500.0f}, DistinctRows(6)},
    {"ZeroFocal", {0.0f, 0.0f, 4000.0f, 3000.0f, 0.0f}, {kA, kB, kA, kA, kB}},
    {"NaNFocal", {0.0f, 0.0f, 4000.0f, 3000.0f, kNaN}, DistinctRows(5)},
};

std::vector<std::vector<uint32_t>> RowsFormedTogether(const RowsCase& c, std::vector<float>& storage) {
    const int n = static_cast<int>(c.rows.size());
    storage.assign(static_cast<size_t>(9 * n + 1), 0.0f);
    std::vector<float> rx;
    std::vector<float> ry;
    std::vector<float> rz;
    std::vector<float*> out;
    for (int r = 0; r < n; ++r) {
        rx.push_back(c.rows[static_cast<size_t>(r)].rx);
        ry.push_back(c.rows[static_cast<size_t>(r)].ry);
        rz.push_back(c.rows[static_cast<size_t>(r)].rz);
        out.push_back(storage.data() + 9 * r);
    }
    RotMatOISRows(n, rx.data(), ry.data(), rz.data(), c.camera.ox, c.camera.oy, c.camera.width, c.camera.height,
                  c.camera.focal, out.data());
    std::vector<std::vector<uint32_t>> bits;
    for (int r = 0; r < n; ++r) bits.push_back(FloatBits(out[static_cast<size_t>(r)]));
    return bits;
}

class RotMatRows : public ::testing::TestWithParam<RowsCase> {};

TEST_P(RotMatRows, EachRowEqualsItsOwnCallBitForBit) {
    const RowsCase& c = GetParam();
    std::vector<RotMatInputs> calls;
    for (const LaneAngles& a : c.rows) {
        calls.push_back({a.rx, a.ry, a.rz, c.camera.ox, c.camera.oy, c.camera.width, c.camera.height, c.camera.focal});
    }
    const auto want = AskedOnANewThread(calls);
    std::vector<float> storage;
    std::vector<std::vector<uint32_t>> fresh;
    std::vector<std::vector<uint32_t>> mixed;
    std::vector<std::vector<uint32_t>> again;
    std::thread([&] { fresh = RowsFormedTogether(c, storage); }).join();
    std::thread([&] {
        for (size_t r = 0; r < calls.size(); r += 2) {
            float m[9];
            Ask(calls[r], m);
        }
        mixed = RowsFormedTogether(c, storage);
        again = RowsFormedTogether(c, storage);
    }).join();
    EXPECT_EQ(fresh, want);
    EXPECT_EQ(mixed, want);
    EXPECT_EQ(again, want);
    // The rows' storage past the last row is never written.
    EXPECT_EQ(storage.back(), 0.0f);
}

INSTANTIATE_TEST_SUITE_P(Inputs, RotMatRows, ::testing::ValuesIn(kRowsCases),
                         [](const ::testing::TestParamInfo<RowsCase>& row) { return std::string(row.param.name); });

// A call of rows after another call on the same thread that differs from it in one input (one row's rotation by a
// thousandth or in the sign of a zero, the camera's shift, size or focal length, the row count): the second call's
// rows as a new thread forms them, and the kept call is not taken for it.
struct KeptRowsCase {
    const char* name;
    RowsCase asked;
    RowsCase next;
    bool differs;  // some row's matrix differs between the two calls
};
RUVOV3_PRINT_ROW_BY_NAME(KeptRowsCase)

RowsCase WithRow(RowsCase c, size_t row, float LaneAngles::*axis, float v) {
    c.rows[row].*axis = v;
    return c;
}
RowsCase WithCamera(RowsCase c, float LaneCamera::*field, float v) {
    c.camera.*field = v;
    return c;
}

const RowsCase kKeptBase{"Base", {1.5f, -2.5f, 4000.0f, 3000.0f, 2800.0f}, DistinctRows(27)};

RowsCase Fewer(RowsCase c) {
    c.rows.pop_back();
    return c;
}

const KeptRowsCase kKeptRowsCases[] = {
    {"SameCall", kKeptBase, kKeptBase, false},
    {"FirstRowRxUp", kKeptBase, WithRow(kKeptBase, 0, &LaneAngles::rx, Up(kKeptBase.rows[0].rx)), true},
    {"MiddleRowRyUp", kKeptBase, WithRow(kKeptBase, 13, &LaneAngles::ry, Up(kKeptBase.rows[13].ry)), true},
    {"LastRowRzUp", kKeptBase, WithRow(kKeptBase, 26, &LaneAngles::rz, Up(kKeptBase.rows[26].rz)), true},
    {"RowRzSignOfZero", WithRow(kKeptBase, 0, &LaneAngles::rz, 0.0f), WithRow(kKeptBase, 0, &LaneAngles::rz, -0.0f),
     false},
    {"OxUp", kKeptBase, WithCamera(kKeptBase, &LaneCamera::ox, Up(kKeptBase.camera.ox)), true},
    {"OyUp", kKeptBase, WithCamera(kKeptBase, &LaneCamera::oy, Up(kKeptBase.camera.oy)), true},
    {"WidthUp", kKeptBase, WithCamera(kKeptBase, &LaneCamera::width, Up(kKeptBase.camera.width)), true},
    {"HeightUp", kKeptBase, WithCamera(kKeptBase, &LaneCamera::height, Up(kKeptBase.camera.height)), true},
    {"FocalUp", kKeptBase, WithCamera(kKeptBase, &LaneCamera::focal, Up(kKeptBase.camera.focal)), true},
    {"OneRowFewer", kKeptBase, Fewer(kKeptBase), false},
    {"OneRowMore", Fewer(kKeptBase), kKeptBase, false},
};

std::vector<std::vector<uint32_t>> EachRowOnANewThread(const RowsCase& c) {
    std::vector<RotMatInputs> calls;
    for (const LaneAngles& a : c.rows) {
        calls.push_back({a.rx, a.ry, a.rz, c.camera.ox, c.camera.oy, c.camera.width, c.camera.height, c.camera.focal});
    }
    return AskedOnANewThread(calls);
}

class KeptRows : public ::testing::TestWithParam<KeptRowsCase> {};

TEST_P(KeptRows, NextCallGivesWhatANewThreadForms) {
    const KeptRowsCase& c = GetParam();
    const auto want = EachRowOnANewThread(c.next);
    std::vector<float> storage;
    std::vector<std::vector<uint32_t>> first;
    std::vector<std::vector<uint32_t>> got;
    std::thread([&] {
        first = RowsFormedTogether(c.asked, storage);
        got = RowsFormedTogether(c.next, storage);
    }).join();
    EXPECT_EQ(got, want);
    EXPECT_EQ(first, EachRowOnANewThread(c.asked));
    if (c.differs) {
        EXPECT_NE(first, want) << "the case does not tell the calls apart";
    }
}

INSTANTIATE_TEST_SUITE_P(Inputs, KeptRows, ::testing::ValuesIn(kKeptRowsCases),
                         [](const ::testing::TestParamInfo<KeptRowsCase>& row) { return std::string(row.param.name); });

// OIS_OROT along rows: each row the bits and the debug line of its own OIS_OROT call.
struct OrotRowsCase {
    const char* name;
    std::vector<OrotInputs> rows;
};
RUVOV3_PRINT_ROW_BY_NAME(OrotRowsCase)

const OrotRowsCase kOrotRowsCases[] = {
    {"OneRow", {kOrot}},
    {"EveryRowEqual", std::vector<OrotInputs>(31, kOrot)},
    {"EachInputChangedFromTheRowBefore",
     {kOrot,
      {3002u, 4000u, 2.25f, -1.75f, 0.01f},
      {3002u, 4002u, 2.25f, -1.75f, 0.01f},
      {3002u, 4002u, Up(2.25f), -1.75f, 0.01f},
      {3002u, 4002u, Up(2.25f), Up(-1.75f), 0.01f},
      {3002u, 4002u, Up(2.25f), Up(-1.75f), Up(0.01f)},
      {3002u, 4002u, Up(2.25f), Up(-1.75f), Up(0.01f)}}},
    {"SignsOfZero",
     {{3000u, 4000u, 0.0f, 0.0f, 0.0f},
      {3000u, 4000u, -0.0f, 0.0f, 0.0f},
      {3000u, 4000u, -0.0f, -0.0f, 0.0f},
      {3000u, 4000u, -0.0f, -0.0f, -0.0f},
      {3000u, 4000u, -0.0f, -0.0f, -0.0f}}},
    {"NaNPayloads",
     {{3000u, 4000u, 1.0f, 1.0f, NaNWithPayload(1)},
      {3000u, 4000u, 1.0f, 1.0f, NaNWithPayload(2)},
      {3000u, 4000u, 1.0f, 1.0f, NaNWithPayload(2)}}},
    // All bits zero in the first row, as the rows' empty start.
    {"AllZeroFirst", {{0u, 0u, 0.0f, 0.0f, 0.0f}, {0u, 0u, 0.0f, 0.0f, 0.0f}, kOrot}},
};

class OrotRows : public ::testing::TestWithParam<OrotRowsCase> {};

TEST_P(OrotRows, EachRowEqualsItsOwnCallWithItsLine) {
    const OrotRowsCase& c = GetParam();
    g_switch[SWITCH_OIS] = 1;
    std::vector<std::string> wantLines;
    std::vector<std::string> gotLines;
    auto texts = [](const ruvov3test::LogCapture& log) {
        std::vector<std::string> t;
        for (const auto& line : log.Lines()) t.push_back(line.text);
        return t;
    };
    std::vector<std::vector<uint32_t>> want;
    {
        ruvov3test::LogCapture log;
        want = AskedOnANewThread(c.rows);
        wantLines = texts(log);
    }
    std::vector<std::vector<uint32_t>> got;
    {
        ruvov3test::LogCapture log;
        std::thread([&] {
            OisOrotRows rows;
            for (const OrotInputs& r : c.rows) {
                float m[9];
                std::memset(m, 0xff, sizeof(m));
                rows.Form(r.height, r.width, m, r.ox, r.oy, r.theta);
                got.push_back(FloatBits(m));
            }
        }).join();
        gotLines = texts(log);
    }
    g_switch[SWITCH_OIS] = 0;
    EXPECT_EQ(got, want);
    EXPECT_EQ(wantLines.size(), c.rows.size());
    EXPECT_EQ(gotLines, wantLines);
}

INSTANTIATE_TEST_SUITE_P(Inputs, OrotRows, ::testing::ValuesIn(kOrotRowsCases),
                         [](const ::testing::TestParamInfo<OrotRowsCase>& row) { return std::string(row.param.name); });

// A telephoto frame of 30 rows with row rotations growing by row.
class FrameHomographies : public ::testing::Test {
  protected:
    void SetUp() override {
        StbFrameInfo* f = s_.Frame(0);
        f->srcWidth = 4000;
        f->srcHeight = 3000;
        f->gyro_grid_hnum = 30;
        f->eis3dEnable = 1;
        for (int i = 0; i < 30; ++i) {
            f->gridRots[i][0] = 0.001 * i;
            f->gridRots[i][1] = -0.0005 * i;
            f->gridRots[i][2] = 0.0002 * i;
            f->gridOisData[i][0] = 2.0;
            f->gridOisData[i][1] = -1.0;
            for (int a = 0; a < 3; ++a) smooth_[3 * i + a] = static_cast<float>(f->gridRots[i][a]);
        }
        s_->focal_length_seq[0] = 2800.0f;
        s_->focal_length_seq[1] = 2800.0f;
    }
    ruvov3test::TestStream s_;
    float smooth_[96] = {};
};

TEST_F(FrameHomographies, RowsOnTheirOwnSmoothedRotationUndoOnlyTheOis) {
    GetHomographyOfGridModOis(s_.get(), 0, smooth_, 0, 0);
    for (int i = 0; i < 30; ++i) {
        float x = 0;
        float y = 0;
        Apply(s_->T2b[i], 100.0f, 200.0f, &x, &y);
        EXPECT_NEAR(x, 98.0f, 1e-3f) << i;
        EXPECT_NEAR(y, 201.0f, 1e-3f) << i;
    }
}

TEST_F(FrameHomographies, OrcWithoutThreeDMapsEveryPointToItself) {
    s_->isOrcEnable = 1;
    s_.Frame(0)->eis3dEnable = 0;
    GetHomographyOfGridModOis(s_.get(), 0, smooth_, 0, 0);
    for (int i = 0; i < 30; ++i) {
        float x = 0;
        float y = 0;
        Apply(s_->T2b[i], 1500.0f, 900.0f, &x, &y);
        EXPECT_NEAR(x, 1500.0f, 1e-3f);
        EXPECT_NEAR(y, 900.0f, 1e-3f);
    }
}

TEST_F(FrameHomographies, OrcWithThreeDPullsEveryRowToTheCentreRowsSmoothedRotation) {
    s_->isOrcEnable = 1;
    GetHomographyOfGridModOis(s_.get(), 0, smooth_, 0, 0);
    float x = 0;
    float y = 0;
    // The centre row's own rotation is its smoothed one, and the OIS shift is left to the distortion matrices.
    Apply(s_->T2b[15], 100.0f, 200.0f, &x, &y);
    EXPECT_NEAR(x, 100.0f, 1e-3f);
    EXPECT_NEAR(y, 200.0f, 1e-3f);
    // Row 0 turns by the centre's smoothed rotation minus its own, (0.015, -0.0075, 0.003): the image centre
    // goes where the rolling-shutter row 0 takes it (rot_mat_ois of homography_reference.py).
    Apply(s_->T2b[0], 2000.0f, 1500.0f, &x, &y);
    EXPECT_NEAR(x, 1957.9646f, 0.05f);
    EXPECT_NEAR(y, 1479.0611f, 0.05f);
    // Every row follows the same centre: row 29 turns the opposite way by 14 rows' worth.
    Apply(s_->T2b[29], 2000.0f, 1500.0f, &x, &y);
    EXPECT_NEAR(x - 2000.0f, -(1957.9646f - 2000.0f) * 14.0f / 15.0f, 0.2f);
}

// Each T2b row has the bits of its own RotMatOIS call, with ORC on and off, with and without the 3-D path.
TEST_F(FrameHomographies, EachRowEqualsItsOwnCallBitForBit) {
    StbFrameInfo* f = s_.Frame(0);
    for (int i = 0; i < 30; ++i) f->gridOisData[i][0] = 0.5 * i;
    for (const int orc : {1, 0}) {
        for (const int threeD : {1, 0}) {
            s_->isOrcEnable = orc;
            f->eis3dEnable = threeD;
            GetHomographyOfGridModOis(s_.get(), 0, smooth_, 0, 0);
            for (int i = 0; i < 30; ++i) {
                const double* g = f->gridRots[i];
                const float* c = smooth_ + 3 * (orc != 0 ? 15 : i);
                const bool turns = orc == 0 || threeD != 0;
                float want[9];
                RotMatOIS(want, turns ? static_cast<float>(c[0] - g[0]) : 0.0f,
                          turns ? static_cast<float>(c[1] - g[1]) : 0.0f,
                          turns ? static_cast<float>(c[2] - g[2]) : 0.0f,
                          orc != 0 ? 0.0f : -static_cast<float>(f->gridOisData[i][0]),
                          orc != 0 ? 0.0f : -static_cast<float>(f->gridOisData[i][1]), 4000.0f, 3000.0f, 2800.0f);
                EXPECT_EQ(FloatBits(s_->T2b[i]), FloatBits(want)) << "orc " << orc << " 3-D " << threeD << " row " << i;
            }
        }
    }
}

TEST_F(FrameHomographies, ZeroFocalGivesIdentityRowsWithOneErrorLine) {
    ruvov3test::LogCapture log;
    s_->focal_length_seq[1] = 0.0f;
    GetHomographyOfGridModOis(s_.get(), 0, smooth_, 0, 0);
    for (int i = 0; i < 30; ++i) {
        ExpectFinite(s_->T2b[i]);
        EXPECT_EQ(s_->T2b[i][0], 1.0f);
        EXPECT_EQ(s_->T2b[i][2], 0.0f);
    }
    EXPECT_EQ(log.Count("is not usable, T2b rows are the identity"), 1u);
}

TEST_F(FrameHomographies, OisDistortionAndWindowMovement) {
    StbFrameInfo* f = s_.Frame(0);
    f->outWidth = 3200;
    f->outHeight = 2400;
    f->dstHeight = 2400;
    f->cgsize_exp_v = 7;
    CalibDistorsionOIS(s_.get(), 0);
    // eis3d set, OIS not folded: every row translates by (-2, +1).
    EXPECT_NEAR(s_->OR_OT[4][2], -2.0f, 1e-6f);
    EXPECT_NEAR(s_->OR_OT[4][5], 1.0f, 1e-6f);
    CalcOisCompensationPad(s_.get(), f);
    EXPECT_EQ(f->oisMoveX, -2);
    EXPECT_EQ(f->oisMoveY, 1);
    int32_t top = -1;
    int32_t bot = -1;
    OisWindowRows(7, 30, 3000, 2400, 2400, 0, &top, &bot);  // top = (3712 - 3000) / 2 + 600 = 956
    EXPECT_EQ(top, 7);
    EXPECT_EQ(bot, 26);
    OisWindowRows(7, 30, 3000, 2400, 9000, 5000, &top, &bot);
    EXPECT_EQ(bot, 29);  // kept inside the grid
}

TEST_F(FrameHomographies, RollingShutterRowsPullToTheCentreRow) {
    GetHomographyOfGridRst(s_.get(), 0, 0);
    float x = 0;
    float y = 0;
    Apply(s_->t2bRS[15], 700.0f, 300.0f, &x, &y);  // the centre row itself
    EXPECT_NEAR(x, 700.0f, 1e-3f);
    EXPECT_NEAR(y, 300.0f, 1e-3f);
    Apply(s_->t2bRS[0], 2000.0f, 1500.0f, &x, &y);
    // Row 0 is 15 rows from the centre: rotation (0.015, -0.0075, 0.003); the image centre goes to
    // (1957.9646, 1479.0611) (rot_mat_ois of homography_reference.py).
    EXPECT_NEAR(x, 1957.9646f, 0.05f);
    EXPECT_NEAR(y, 1479.0611f, 0.05f);
    s_.Frame(0)->eis3dEnable = 0;
    GetHomographyOfGridRst(s_.get(), 0, 0);
    Apply(s_->t2bRS[0], 2000.0f, 1500.0f, &x, &y);
    EXPECT_NEAR(x, 2000.0f, 1e-3f);
}

}  // namespace
