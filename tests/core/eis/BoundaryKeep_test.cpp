// Boundary keeping: the row homography model, the four-corner test, the slerp and per-axis pull-back, and
// the quaternion building blocks.
#include "core/eis/BoundaryKeep.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "core/STB.h"
#include "core/STBHeader.h"
#include "core/eis/EisHomography.h"
#include "support/EntryStream.h"
#include "support/FakeAllocator.h"

namespace {

// Float model against the double reference of rotmat_reference.py.
constexpr double kMatrixTol = 2e-4;  // relative, per element
constexpr float kAngleTol = 1e-5f;   // radians, quaternion round trips

std::vector<double> Normalised(const float* m) {
    std::vector<double> out(9);
    for (int i = 0; i < 9; ++i) out[i] = static_cast<double>(m[i]) / m[8];
    return out;
}

TEST(RowHomography, ZeroRotationAndShiftIsFocalTimesIdentity) {
    float m[9];
    RotMatOIS(m, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 4000.0f, 3000.0f, 2800.0f);
    const std::vector<double> n = Normalised(m);
    const std::vector<double> identity = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(n[i], identity[i], 1e-3) << i;
    EXPECT_NEAR(m[8], 2800.0f, 1e-3f);
}

TEST(RowHomography, RotationAndShiftMatchTheReference) {
    float m[9];
    RotMatOIS(m, 0.03f, -0.02f, 0.05f, 3.0f, -2.0f, 4000.0f, 3000.0f, 2800.0f);
    const std::vector<double> ref = {1.053978431,     0.06669147496,   -226.6193498,
                                     -0.03566628045,  1.043902478,     -2.392681707,
                                     1.088623932e-05, 7.657398821e-06, 1};
    const std::vector<double> n = Normalised(m);
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(n[i], ref[i], kMatrixTol * std::max(1.0, std::fabs(ref[i]))) << i;
}

// A started stream whose newest frame is 4000 x 3000 with a 3600 x 2700 window and pads 200, 200, 150, 150.
class BoundaryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        stream = std::make_unique<ruvov3test::NewStream>(allocator.Record());
        stb = stream->get();
        ASSERT_NE(stb, nullptr);
        frame = StbFrameBack(stb, 0);
        frame->srcWidth = 4000;
        frame->srcHeight = 3000;
        frame->outWidth = 3600;
        frame->outHeight = 2700;
        frame->gyro_grid_hnum = 9;
        frame->pad3d[0] = 200;
        frame->pad3d[1] = 200;
        frame->pad3d[2] = 150;
        frame->pad3d[3] = 150;
        stb->focal_length_seq[0] = 2800.0f;
    }
    bool Hits(float x, float y, float z) {
        const float rot[3] = {x, y, z};
        GetHomographyOfGridModOisBound(stb, 0, rot, 0);
        return Calc4cornerInv(stb, 0) != 0;
    }
    void Translate(float tx, float ty) {
        for (int r = 0; r < kStbGridRows; ++r) {
            const float m[9] = {1, 0, tx, 0, 1, ty, 0, 0, 1};
            for (int i = 0; i < 9; ++i) stb->T2b[r][i] = m[i];
        }
    }

    ruvov3test::FakeAllocator allocator;
    std::unique_ptr<ruvov3test::NewStream> stream;
    _stb_header_t* stb = nullptr;
    StbFrameInfo* frame = nullptr;
};

struct CornerCase {
    std::string name;
    float tx;
    float ty;
    int hit;
    float ratioX;  // (|u| - pad) / pad, by hand
    float ratioY;
};

void PrintTo(const CornerCase& c, std::ostream* os) { *os << c.name; }

class CornerTest : public BoundaryTest, public ::testing::WithParamInterface<CornerCase> {};

TEST_P(CornerTest, OvershootIsMeasuredAgainstThePadOfItsSide) {
    const CornerCase& c = GetParam();
    frame->pad3d[1] = 50;  // right
    frame->pad3d[2] = 40;  // top
    Translate(c.tx, c.ty);
    EXPECT_EQ(Calc4cornerInv(stb, 0), c.hit);
    EXPECT_FLOAT_EQ(stb->hitRatioX, c.ratioX);
    EXPECT_FLOAT_EQ(stb->hitRatioY, c.ratioY);
}

INSTANTIATE_TEST_SUITE_P(Corners, CornerTest,
                         ::testing::Values(CornerCase{"RightBy10OverAPadOf50", 60.0f, 0.0f, 1, 0.2f, 0.0f},
                                           CornerCase{"LeftBy100OverAPadOf200", -300.0f, 0.0f, 1, 0.5f, 0.0f},
                                           CornerCase{"UpBy20OverAPadOf40", 0.0f, -60.0f, 1, 0.0f, 0.5f},
                                           CornerCase{"DownWithinItsPad", 0.0f, 150.0f, 0, 0.0f, 0.0f},
                                           CornerCase{"RightOnThePad", 50.0f, 0.0f, 0, 0.0f, 0.0f}),
                         [](const ::testing::TestParamInfo<CornerCase>& p) { return p.param.name; });

TEST_F(BoundaryTest, FrameWithoutATestableGridCountsAsInside) {
    for (int rows : {1, 33}) {
        frame->gyro_grid_hnum = rows;
        Translate(500.0f, 500.0f);
        stb->hitRatioX = 7.0f;
        EXPECT_EQ(Calc4cornerInv(stb, 0), 0) << rows;
        EXPECT_EQ(stb->hitRatioX, 0.0f) << rows;
        EXPECT_EQ(stb->hitRatioY, 0.0f) << rows;
        float rot[3] = {0.0f, 0.3f, 0.0f};
        BoundaryKeepSlerp(stb, rot, 0);
        EXPECT_EQ(rot[1], 0.3f) << rows;
        EXPECT_EQ(stb->ishit, 0) << rows;
    }
}

// Rows the caller rewrites later are skipped by the bound homographies, but for the two the corner test reads:
// every row written holds the full form's bits, and the corner test answers as after the full form.
struct RewrittenRowsCase {
    std::string name;
    int rewritten;
};

void PrintTo(const RewrittenRowsCase& c, std::ostream* os) { *os << c.name; }

class RewrittenRowsTest : public BoundaryTest, public ::testing::WithParamInterface<RewrittenRowsCase> {};

TEST_P(RewrittenRowsTest, BoundRowsKeptAreTheFullFormsAndTheCornerTestAgrees) {
    const RewrittenRowsCase& c = GetParam();
    const int rows = frame->gyro_grid_hnum;
    double* hist = stb->gridRotHist[kStbRowHistLen - 1];
    for (int r = 0; r < rows; ++r) {
        hist[3 * r] = 0.002 * r;
        hist[3 * r + 1] = -0.001 * r;
        hist[3 * r + 2] = 0.0005 * r;
    }
    const float rot[3] = {0.09f, -0.04f, 0.02f};
    stb->t2bRowsRewritten = 0;
    GetHomographyOfGridModOisBound(stb, 0, rot, 0);
    std::vector<std::vector<float>> full(kStbGridRows);
    for (int r = 0; r < kStbGridRows; ++r) full[r].assign(stb->T2b[r], stb->T2b[r] + 9);
    const int fullHit = Calc4cornerInv(stb, 0);
    const float fullX = stb->hitRatioX;
    const float fullY = stb->hitRatioY;
    ASSERT_EQ(fullHit, 1);  // the case must exercise the corner rows

    constexpr float kUntouched = -7.0f;
    for (int r = 0; r < kStbGridRows; ++r) {
        for (int i = 0; i < 9; ++i) stb->T2b[r][i] = kUntouched;
    }
    stb->t2bRowsRewritten = c.rewritten;
    GetHomographyOfGridModOisBound(stb, 0, rot, 0);
    const int skipped = std::min(c.rewritten, rows);
    for (int r = 0; r < kStbGridRows; ++r) {
        const bool written = r < rows && (r == 0 || r == rows - 1 || r >= skipped);
        for (int i = 0; i < 9; ++i) {
            const float expected = written ? full[r][i] : kUntouched;
            EXPECT_EQ(std::memcmp(&stb->T2b[r][i], &expected, sizeof(float)), 0) << "row " << r << " entry " << i;
        }
    }
    EXPECT_EQ(Calc4cornerInv(stb, 0), fullHit);
    EXPECT_EQ(stb->hitRatioX, fullX);
    EXPECT_EQ(stb->hitRatioY, fullY);
}

INSTANTIATE_TEST_SUITE_P(Rows, RewrittenRowsTest,
                         ::testing::Values(RewrittenRowsCase{"NoneRewritten", 0}, RewrittenRowsCase{"FirstOnly", 1},
                                           RewrittenRowsCase{"FirstFive", 5}, RewrittenRowsCase{"AllNine", 9},
                                           RewrittenRowsCase{"MoreThanTheFrameHas", 20},
                                           RewrittenRowsCase{"Negative", -3}),
                         [](const ::testing::TestParamInfo<RewrittenRowsCase>& p) { return p.param.name; });

TEST_F(BoundaryTest, RotationInsideThePadsIsKept) {
    float rot[3] = {0.01f, -0.02f, 0.005f};
    BoundaryKeepSlerp(stb, rot, 0);
    EXPECT_EQ(rot[0], 0.01f);
    EXPECT_EQ(rot[1], -0.02f);
    EXPECT_EQ(rot[2], 0.005f);
    EXPECT_EQ(stb->ishit, 0);
}

TEST_F(BoundaryTest, SlerpPullsTheRotationBackUntilTheWindowFits) {
    // About 280 pixels up or down against pads of 150: the first fitting slerp step is kept.
    ASSERT_TRUE(Hits(0.0f, 0.1f, 0.0f));
    float rot[3] = {0.0f, 0.1f, 0.0f};
    BoundaryKeepSlerp(stb, rot, 0);
    EXPECT_EQ(stb->ishit, 0);
    EXPECT_GT(rot[1], 0.0f);
    EXPECT_LT(rot[1], 0.1f);
    EXPECT_NEAR(rot[0], 0.0f, kAngleTol);
    EXPECT_NEAR(rot[2], 0.0f, kAngleTol);
    EXPECT_FALSE(Hits(rot[0], rot[1], rot[2]));
    // One slerp step (0.005 of the way) less would still hit.
    EXPECT_TRUE(Hits(rot[0], rot[1] + 0.1f * 0.005f, rot[2]));
}

TEST_F(BoundaryTest, SlerpMovesTowardTheRawRotationOfTheFrame) {
    frame->cetRot[1] = 0.02;
    for (int r = 0; r < 9; ++r) stb->gridRotHist[kStbRowHistLen - 1][3 * r + 1] = 0.02;
    float rot[3] = {0.0f, -0.1f, 0.0f};
    BoundaryKeepSlerp(stb, rot, 0);
    EXPECT_EQ(stb->ishit, 0);
    EXPECT_GT(rot[1], -0.1f);
    EXPECT_LT(rot[1], 0.02f);
    EXPECT_TRUE(Hits(rot[0], rot[1] - 0.12f * 0.005f, rot[2]));
}

TEST_F(BoundaryTest, PerAxisSteppingMovesTheHitAxisInHundredthsOfTheGap) {
    float rot[3] = {0.0f, 0.1f, 0.0f};
    BoundaryKeepDefault(stb, rot, 0);
    EXPECT_EQ(stb->ishit, 0);
    EXPECT_EQ(rot[0], 0.0f);
    EXPECT_EQ(rot[2], 0.0f);
    // Steps of 0.001: the kept value fits and one step less does not.
    const float steps = (0.1f - rot[1]) / 0.001f;
    EXPECT_NEAR(steps, std::round(steps), 1e-2f);
    EXPECT_FALSE(Hits(0.0f, rot[1], 0.0f));
    EXPECT_TRUE(Hits(0.0f, rot[1] + 0.001f, 0.0f));
}

// ---- Worked results with a roll gap: every row and the frame's centre at the raw rotation ----

enum class Keeper { kDefault, kSlerp };

struct KeepCase {
    std::string name;
    Keeper keeper;
    float proposed[3];
    double raw[3];
    float kept[3];  // boundary_reference.py
};

void PrintTo(const KeepCase& c, std::ostream* os) { *os << c.name; }

class KeepTest : public BoundaryTest, public ::testing::WithParamInterface<KeepCase> {};

TEST_P(KeepTest, KeptRotationMatchesTheReference) {
    const KeepCase& c = GetParam();
    for (int a = 0; a < 3; ++a) {
        frame->cetRot[a] = c.raw[a];
        for (int r = 0; r < 9; ++r) stb->gridRotHist[kStbRowHistLen - 1][3 * r + a] = c.raw[a];
    }
    float rot[3] = {c.proposed[0], c.proposed[1], c.proposed[2]};
    if (c.keeper == Keeper::kSlerp) {
        BoundaryKeepSlerp(stb, rot, 0);
    } else {
        BoundaryKeepDefault(stb, rot, 0);
    }
    EXPECT_EQ(stb->ishit, 0);
    // Float steps as the reference takes them; the slerp's candidates are formed in float here, in double there.
    const float tol = c.keeper == Keeper::kSlerp ? 1e-5f : 2e-6f;
    for (int a = 0; a < 3; ++a) EXPECT_NEAR(rot[a], c.kept[a], tol) << "axis " << a;
}

INSTANTIATE_TEST_SUITE_P(
    Keeping, KeepTest,
    ::testing::Values(
        // x and roll together, 59 steps of 0.01 and 0.005 of their gaps: (0.09 - 59 x 0.0008, 0.05 - 59 x 0.00035).
        KeepCase{"XBranch",
                 Keeper::kDefault,
                 {0.09f, 0.004f, 0.05f},
                 {0.01, 0.0, -0.02},
                 {0.0428000838f, 0.004f, 0.0293500796f}},
        // y and roll together, 71 steps: (0.1 - 71 x 0.001, 0.03 - 71 x 0.0002).
        KeepCase{"YBranchRollStep",
                 Keeper::kDefault,
                 {0.0f, 0.1f, 0.03f},
                 {0.0, 0.0, -0.01},
                 {0.0f, 0.0289999787f, 0.0158000235f}},
        // Both branches run their 100 steps (x and y reach the raw rotation, roll halves twice to 0.125), then
        // roll alone in hundredths of the rest: 36 steps of 0.00125.
        KeepCase{"RollOnlyStage",
                 Keeper::kDefault,
                 {0.02f, 0.01f, 0.5f},
                 {0.01, -0.005, 0.0},
                 {0.0100000165f, -0.00500000268f, 0.0800001323f}},
        // The 139th slerp step toward the raw rotation is the first whose window fits.
        KeepCase{"SlerpFits",
                 Keeper::kSlerp,
                 {0.03f, 0.1f, 0.06f},
                 {0.0, 0.0, 0.0},
                 {0.00850107061f, 0.0306872905f, 0.0179578316f}},
        // The first slerp step turns y below both rotations' 0: the per-axis stepping takes the input, x and
        // roll move 67 steps.
        KeepCase{"SlerpFallsBack",
                 Keeper::kSlerp,
                 {0.12f, 0.0f, 0.0f},
                 {0.0, 0.0, 0.04},
                 {0.0396000594f, 0.0f, 0.0133999921f}},
        // y leaves its narrow range (0 .. 0.002) at the first step and would come back from the 40th on: the
        // slerp still ends at the first step out, and the per-axis stepping gives the same result as above.
        KeepCase{"SlerpLeavesAndWouldReturn",
                 Keeper::kSlerp,
                 {0.12f, 0.0f, 0.0f},
                 {0.0, 0.002, 0.04},
                 {0.0396000594f, 0.0f, 0.0133999921f}}),
    [](const ::testing::TestParamInfo<KeepCase>& p) { return p.param.name; });

TEST(Quaternions, SmallAnglesSurviveTheRoundTrip) {
    const float e[3] = {0.1f, -0.2f, 0.3f};
    float q[4];
    ToQuaternion(nullptr, e, q);
    EXPECT_NEAR(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3], 1.0f, 1e-6f);
    float back[3];
    Qua2Euler1(nullptr, q, back);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(back[i], e[i], kAngleTol) << i;
    // The second triple names the same rotation.
    float other[3];
    Qua2Euler2(nullptr, q, other);
    float q2[4];
    ToQuaternion(nullptr, other, q2);
    const float dot = q[0] * q2[0] + q[1] * q2[1] + q[2] * q2[2] + q[3] * q2[3];
    EXPECT_NEAR(std::fabs(dot), 1.0f, 1e-5f);
}

TEST(Quaternions, NearlyEqualQuaternionsInterpolateLinearlyAndOppositeOnesFlip) {
    const float a[3] = {0.0f, 0.0f, 0.0f};
    const float b[3] = {0.01f, 0.0f, 0.0f};
    float qa[4];
    float qb[4];
    ToQuaternion(nullptr, a, qa);
    ToQuaternion(nullptr, b, qb);
    float out[4];
    Slerp(nullptr, qa, qb, out, 0.5f);
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(out[i], 0.5f * qa[i] + 0.5f * qb[i]) << i;
    float negated[4] = {-qb[0], -qb[1], -qb[2], -qb[3]};
    Slerp(nullptr, qa, negated, out, 0.25f);
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(negated[i], qb[i]) << i;
}

TEST(Quaternions, AnglesBeyondPiShareOneWrapPerAxis) {
    const float a[3] = {4.0f, -4.0f, 0.5f};
    const float b[3] = {3.5f, -3.3f, 0.1f};
    float aw[3];
    float bw[3];
    float offset[3];
    NumArrayClac(nullptr, a, b, aw, bw, offset);
    const float pi = static_cast<float>(M_PI);
    EXPECT_FLOAT_EQ(offset[0], pi);
    EXPECT_FLOAT_EQ(offset[1], -pi);
    EXPECT_FLOAT_EQ(offset[2], 0.0f);
    // The shift is taken in double, then stored as float.
    EXPECT_FLOAT_EQ(aw[0], static_cast<float>(4.0f - M_PI));
    EXPECT_FLOAT_EQ(bw[1], static_cast<float>(-3.3f + M_PI));
    EXPECT_FLOAT_EQ(bw[2], 0.1f);
}

TEST(Quaternions, HelpersTruncateSignAndMeasure) {
    float f = 0.0f;
    fix(-2.7f, &f);
    EXPECT_EQ(f, -2.0f);
    fix(2.7f, &f);
    EXPECT_EQ(f, 2.0f);
    int s = 0;
    Sign(0.0f, &s);
    EXPECT_EQ(s, 1);
    Sign(std::numeric_limits<float>::quiet_NaN(), &s);
    EXPECT_EQ(s, 1);
    Sign(-0.1f, &s);
    EXPECT_EQ(s, -1);
    const float a[2] = {3.0f, 0.0f};
    const float b[2] = {0.0f, 4.0f};
    EXPECT_FLOAT_EQ(Norm(nullptr, a, b, 2), 5.0f);
    EXPECT_EQ(Norm(nullptr, a, b, 0), 0.0f);
}

}  // namespace
