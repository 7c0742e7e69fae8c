// Crop-corner constraints: the corner rows of a 4000 x 3000 frame, pads after ORC, box rows, hostile geometry.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "../numerical/ArrayTestValues.h"
#include "core/eis/camera_path/source/CropCorners.h"
#include "support/LogCapture.h"

namespace {

using arraytest::Values;
using zuvi::NdimArray;

// Products of values near 10^3 .. 10^7 / 3000: agreement to a few units in the last place.
constexpr double kRowTol = 1e-9;

// 4000 x 3000 input, 3200 x 2400 output at (400, 300), focal 3000 pixels.
ImgInfoTag Frame4000() {
    ImgInfoTag i{};
    i.focalLength = 3000.0;
    i.inW = 4000;
    i.inH = 3000;
    i.outW = 3200;
    i.outH = 2400;
    i.outX = 400;
    i.outY = 300;
    i.padCutW = 5;
    i.padCutH = -4;
    i.padLeft3d = 200;
    i.padRight3d = 180;
    i.padTop3d = 150;
    i.padBottom3d = 160;
    i.extraPadW = 10;
    i.extraPadH = 12;
    return i;
}

// The four rows of one corner in the compact form: K = (cy - v) / f, U = (u - cx) / f.
std::vector<double> ExpectedCorner(double f, double cx, double cy, double pw, double ph, double u, double v) {
    double K = (cy - v) / f;
    double U = (u - cx) / f;
    return {K * (cx + pw - u),     U * (cx + pw - u) - f, -f * K, pw,  // x toward the right
            K * (u + pw - cx),     U * (u + pw - cx) + f, f * K,  pw,  // x toward the left
            K * (cy + ph - v) + f, U * (cy + ph - v),     -f * U, ph,  // y
            K * (v + ph - cy) - f, U * (v + ph - cy),     f * U,  ph};
}

void ExpectRows(const NdimArray<double>& A, const NdimArray<double>& b, int firstRow, const std::vector<double>& e) {
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 3; ++c) {
            double want = e[r * 4 + c];
            EXPECT_NEAR(A.call(firstRow + r, c), want, kRowTol * std::fmax(1.0, std::fabs(want)))
                << "row " << firstRow + r << " col " << c;
        }
        EXPECT_NEAR(b.call(firstRow + r, 0), e[r * 4 + 3], kRowTol) << "row " << firstRow + r;
    }
}

TEST(CornerRows, FourThousandByThreeThousandWithoutOrc) {
    ImgInfoTag info = Frame4000();
    ConnerParamTag corners{};
    NdimArray<double> A(0u), b(0u);
    GetBoundaryCoeffsForCorners(info, {3, 4, 0.5}, {0, 0, 0}, 0.1, 0.1, corners, A, b, 0, 0);
    ASSERT_EQ(A.mShape.rows, 22u);
    ASSERT_EQ(A.mShape.cols, 3u);
    ASSERT_EQ(b.mShape.rows, 22u);
    ASSERT_EQ(b.mShape.cols, 1u);
    // Caps: extra pad + min of the 3-D pads, per axis.
    const double capX = 10 + 180, capY = 12 + 150;
    const double uv[4][2] = {{400, 300}, {3600, 300}, {3600, 2700}, {400, 2700}};
    for (int k = 0; k < 4; ++k) {
        ExpectRows(A, b, 4 * k, ExpectedCorner(3000.0, 2000, 1500, capX, capY, uv[k][0], uv[k][1]));
        EXPECT_EQ(corners.corner[2 * k], uv[k][0]);
        EXPECT_EQ(corners.corner[2 * k + 1], uv[k][1]);
    }
    for (int r = 16; r < 22; ++r) {
        for (int c = 0; c < 3; ++c) EXPECT_EQ(A.call(r, c), (r - 16) % 3 == c ? (r < 19 ? 1.0 : -1.0) : 0.0);
        EXPECT_EQ(b.call(r, 0), static_cast<double>(0.07f));
    }
}

TEST(CornerRows, OrcWithoutMotionKeepsCornersAndTakesBorderDistances) {
    ImgInfoTag info = Frame4000();
    info.extraPadW = 300;  // caps 480 and 350, above the border distances
    info.extraPadH = 200;
    ConnerParamTag corners{};
    NdimArray<double> A(0u), b(0u);
    GetBoundaryCoeffsForCorners(info, {0, 0, 0}, {50, 50, 0.2}, 0, 0, corners, A, b, 0, 1);
    // Every corner is 400 from the nearer side border and 300 from the nearer top or bottom border.
    const double uv[4][2] = {{400, 300}, {3600, 300}, {3600, 2700}, {400, 2700}};
    for (int k = 0; k < 4; ++k) {
        ExpectRows(A, b, 4 * k, ExpectedCorner(3000.0, 2000, 1500, 400 - 5, 300 - 4, uv[k][0], uv[k][1]));
        EXPECT_EQ(corners.corner[2 * k], uv[k][0]);
    }
    // Caps below the border distances bind.
    info = Frame4000();
    GetBoundaryCoeffsForCorners(info, {0, 0, 0}, {0, 0, 0}, 0, 0, corners, A, b, 0, 1);
    EXPECT_NEAR(b.call(0, 0), 190.0, kRowTol);
    EXPECT_NEAR(b.call(2, 0), 162.0, kRowTol);
}

TEST(CornerAfterOrc, RotatesAboutTheCentreShiftsAndClamps) {
    double uNew = 0, vNew = 0, padW = 0, padH = 0;
    const double t = 0.01, c = std::cos(t), s = std::sin(t);
    GetNewUvAfterORC({3, -2, t}, {0, 0, 0}, 4000, 3000, 400, 300, uNew, vNew, padW, padH, true);
    // Rotation about (2000, 1500): (u', v') = centre + [c s; -s c] (corner - centre), then the shift.
    double eu = 2000 + c * (400 - 2000) + s * (300 - 1500) + 3;
    double ev = 1500 - s * (400 - 2000) + c * (300 - 1500) - 2;
    EXPECT_NEAR(uNew, eu, 1e-6);
    EXPECT_NEAR(vNew, ev, 1e-6);
    EXPECT_NEAR(padW, eu, 1e-6);
    EXPECT_NEAR(padH, ev, 1e-6);
    // The second record serves only when asked for; a shift out of the image clamps to the border (pad 0).
    GetNewUvAfterORC({0, 0, 0}, {-900, 0, 0}, 4000, 3000, 400, 300, uNew, vNew, padW, padH, false);
    EXPECT_EQ(uNew, 0.0);
    EXPECT_EQ(padW, 0.0);
    // Exactly half the width keeps w / 2.
    GetNewUvAfterORC({0, 0, 0}, {0, 0, 0}, 4000, 3000, 2000, 2999, uNew, vNew, padW, padH, true);
    EXPECT_EQ(padW, 2000.0);
    EXPECT_EQ(padH, 1.0);
}

TEST(CornerAfterOrc, NonFiniteRecordKeepsTheCornerWithPadsOfZero) {
    for (OISDataSt bad : {OISDataSt{NAN, 0, 0}, OISDataSt{0, INFINITY, 0}, OISDataSt{0, 0, NAN}}) {
        double uNew = -1, vNew = -1, padW = -1, padH = -1;
        ruvov3test::LogCapture log;
        GetNewUvAfterORC(bad, bad, 4000, 3000, 400, 300, uNew, vNew, padW, padH, true);
        EXPECT_EQ(uNew, 400.0);
        EXPECT_EQ(vNew, 300.0);
        EXPECT_EQ(padW, 0.0);
        EXPECT_EQ(padH, 0.0);
        EXPECT_TRUE(log.Contains("not finite after ORC"));
    }
    ImgInfoTag info = Frame4000();
    ConnerParamTag corners{};
    NdimArray<double> A(0u), b(0u);
    GetBoundaryCoeffsForCorners(info, {NAN, 0, 0}, {0, 0, 0}, 0, 0, corners, A, b, 0, 1);
    EXPECT_EQ(corners.corner[0], 400);
    EXPECT_EQ(b.call(0, 0), 0.0);
    ExpectRows(A, b, 0, ExpectedCorner(3000.0, 2000, 1500, 0, 0, 400, 300));
}

// With ORC on, each of the four corners goes through the first record's rotation and shift as the single-corner
// step gives it (the second record is not read): the corner entries of the rows' form and of the corners-only form
// are that step's corners truncated, and the rows are formed at those corners with the pads it leaves.
struct OrcCornerCase {
    const char* name;
    OISDataSt first;
};
void PrintTo(const OrcCornerCase& c, std::ostream* os) { *os << c.name; }
class OrcCorners : public ::testing::TestWithParam<OrcCornerCase> {};

TEST_P(OrcCorners, AreTheSingleCornerStepsCorners) {
    const OISDataSt first = GetParam().first;
    const OISDataSt second{99.0, -99.0, 0.5};
    const ImgInfoTag info = Frame4000();
    ConnerParamTag withRows{};
    ConnerParamTag alone{};
    NdimArray<double> A(0u), b(0u);
    GetBoundaryCoeffsForCorners(info, first, second, 0, 0, withRows, A, b, 0, 1);
    GetCornersAfterOrc(info, first, alone, 1);
    const double uv[4][2] = {{400, 300}, {3600, 300}, {3600, 2700}, {400, 2700}};
    for (int k = 0; k < 4; ++k) {
        double uNew = 0, vNew = 0, padW = 0, padH = 0;
        GetNewUvAfterORC(first, second, 4000, 3000, uv[k][0], uv[k][1], uNew, vNew, padW, padH, true);
        const int32_t u = std::isfinite(uNew) ? static_cast<int32_t>(uNew) : 0;
        const int32_t v = std::isfinite(vNew) ? static_cast<int32_t>(vNew) : 0;
        EXPECT_EQ(withRows.corner[2 * k], u) << "corner " << k;
        EXPECT_EQ(withRows.corner[2 * k + 1], v) << "corner " << k;
        EXPECT_EQ(alone.corner[2 * k], u) << "corner " << k;
        EXPECT_EQ(alone.corner[2 * k + 1], v) << "corner " << k;
        // Caps 10 + 180 and 12 + 150, cuts 5 and 4, the pads clipped in single precision.
        const double pw = std::fmin(std::fmax(static_cast<float>(padW - 5.0), 0.0f), 190.0f);
        const double ph = std::fmin(std::fmax(static_cast<float>(padH - 4.0), 0.0f), 162.0f);
        ExpectRows(A, b, 4 * k, ExpectedCorner(3000.0, 2000, 1500, pw, ph, uNew, vNew));
    }
}

INSTANTIATE_TEST_SUITE_P(Records, OrcCorners,
                         ::testing::Values(OrcCornerCase{"ShiftAndSmallAngle", {3.0, -2.0, 0.01}},
                                           OrcCornerCase{"LargeNegativeAngle", {-40.0, 25.0, -0.3}},
                                           OrcCornerCase{"ShiftOutOfTheImage", {-900.0, 800.0, 0.05}},
                                           OrcCornerCase{"AngleNotFinite", {0.0, 0.0, NAN}}),
                         [](const ::testing::TestParamInfo<OrcCornerCase>& i) { return i.param.name; });

// Only the corner rows need the focal length: they are left zero, the six angle-limit rows stay.
TEST(CornerRows, UnusableFocalLengthGivesZeroCornerRowsKeepsTheBoxRowsAndLogs) {
    for (double f : {0.0, std::nan(""), HUGE_VAL}) {
        ImgInfoTag info = Frame4000();
        info.focalLength = f;
        ConnerParamTag corners{};
        NdimArray<double> A(0u), b(0u);
        ruvov3test::LogCapture log;
        GetBoundaryCoeffsForCorners(info, {0, 0, 0}, {0, 0, 0}, 0, 0, corners, A, b, 0, 0);
        EXPECT_TRUE(log.Contains("every corner row left zero"));
        const std::vector<double> a = Values(A);
        const std::vector<double> bounds = Values(b);
        EXPECT_EQ(std::vector<double>(a.begin(), a.begin() + 48), std::vector<double>(48, 0.0)) << f;
        EXPECT_EQ(std::vector<double>(bounds.begin(), bounds.begin() + 16), std::vector<double>(16, 0.0)) << f;
        const std::vector<double> box = {1, 0, 0, 0, 1, 0, 0, 0, 1, -1, 0, 0, 0, -1, 0, 0, 0, -1};
        EXPECT_EQ(std::vector<double>(a.begin() + 48, a.end()), box) << f;
        EXPECT_EQ(std::vector<double>(bounds.begin() + 16, bounds.end()), std::vector<double>(6, 0.07f)) << f;
        EXPECT_EQ(corners.corner[2], 3600);
    }
}

TEST(CornerRows, NegativePadsGiveCapsOfTheExtraPadOnly) {
    ImgInfoTag info = Frame4000();
    info.padLeft3d = -20;
    info.padBottom3d = -1;
    ConnerParamTag corners{};
    NdimArray<double> A(0u), b(0u);
    GetBoundaryCoeffsForCorners(info, {0, 0, 0}, {0, 0, 0}, 0, 0, corners, A, b, 0, 0);
    EXPECT_EQ(b.call(0, 0), 10.0);
    EXPECT_EQ(b.call(2, 0), 12.0);
}

struct BoxCase {
    std::string name;
    int mode;
    double bound;
};
void PrintTo(const BoxCase& c, std::ostream* os) { *os << c.name; }
class BoxRows : public ::testing::TestWithParam<BoxCase> {};
TEST_P(BoxRows, BoundByMode) {
    NdimArray<double> A = zuvi::NdimArray<double>(6u, 3u), b = zuvi::NdimArray<double>(6u, 1u);
    A.fill(0.0);
    b.fill(0.0);
    BoundaryForOpenZAxisTilt(A, b, GetParam().mode);
    EXPECT_EQ(Values(b), std::vector<double>(6, GetParam().bound));
    EXPECT_EQ(Values(A), (std::vector<double>{1, 0, 0, 0, 1, 0, 0, 0, 1, -1, 0, 0, 0, -1, 0, 0, 0, -1}));
}
INSTANTIATE_TEST_SUITE_P(Modes, BoxRows,
                         ::testing::Values(BoxCase{"Mode0", 0, static_cast<double>(0.07f)},
                                           BoxCase{"Mode1", 1, static_cast<double>(0.05f)},
                                           BoxCase{"Mode2SuperEis", 2, 1.0},
                                           BoxCase{"OtherMode", 7, static_cast<double>(0.07f)}),
                         [](const ::testing::TestParamInfo<BoxCase>& i) { return i.param.name; });

TEST(CornerRowsSimplified, TwoRowsPerCornerByMode) {
    ImgInfoTag info = Frame4000();
    NdimArray<double> A(0u), b(0u);
    GetBoundaryCoeffsForCornersSimplified(info, {0, 0, 0}, {0, 0, 0}, A, b);
    ASSERT_EQ(A.mShape.rows, 8u);
    // Left-top keeps rows 0 and 2 of its four, with pads (180, 150).
    std::vector<double> e = ExpectedCorner(3000.0, 2000, 1500, 180, 150, 400, 300);
    EXPECT_NEAR(A.call(0, 1), e[1], kRowTol * 3000);
    EXPECT_NEAR(A.call(1, 0), e[8], kRowTol * 3000);
    EXPECT_NEAR(b.call(1, 0), 150.0, kRowTol);
    Eigen::Matrix<double, 2, 3> m = GetRotationMatrix2DByEigen2(10, 20, 0, 2);
    EXPECT_EQ(m(0, 0), 2.0);
    EXPECT_EQ(m(0, 2), -10.0);
    EXPECT_EQ(m(1, 2), -20.0);
}

}  // namespace
