// Intake of the host's matches: conversion into source pixels, the drop rules, the pack mends and the mean motion.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "core/STBHeader.h"
#include "core/CameraPathProcess.h"
#include "core/MatchIntake.h"
#include "core/orb/OrbFeatureFilter.h"
#include "support/LogCapture.h"
#include "support/StageStream.h"

namespace {

using ruvov3test::LogCapture;
using ruvov3test::StageStream;

ImgMatchPoint Match(float curX, float curY, float refX, float refY, uint8_t state = 1) {
    ImgMatchPoint m{};
    m.curX = curX;
    m.curY = curY;
    m.refX = refX;
    m.refY = refY;
    m.state = state;
    return m;
}

// Newest frame 4000 x 3000 with an ISP crop of the whole image; match crop 3000 x 2250 of a 640 x 480 image:
// offset (500, 375), and x -> (x * 3000 / 640 + 500), y -> (y * 2250 / 480 + 375).
class MatchIntakeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        StbFrameInfo* n = stream.Frame(0);
        n->srcWidth = 4000;
        n->srcHeight = 3000;
        n->ispCropWH[2] = 4000;
        n->ispCropWH[3] = 3000;
        pack.isValid = 1;
        pack.matchInfo.orbCropWidth = 3000;
        pack.matchInfo.orbCropHeight = 2250;
        pack.matchInfo.orbWidth = 640;
        pack.matchInfo.orbHeight = 480;
        stream.stb()->imMatchDataPackPtr = &pack;
    }
    void SetMatches(const std::vector<ImgMatchPoint>& m) {
        matches = m;
        pack.matchInfo.matches = matches.data();
        pack.matchInfo.matchNum = static_cast<int32_t>(matches.size());
    }
    OrbResult& Orb() { return stream.Frame(0)->orbResult; }
    StageStream stream;
    ImgMatchDataPack pack{};
    std::vector<ImgMatchPoint> matches;
};

TEST_F(MatchIntakeTest, ConvertsTheMatchImageCentreToTheSourceCentre) {
    SetMatches({Match(320, 240, 310, 230)});
    ReceiveImgMatchDataPack(stream.stb());
    ASSERT_EQ(Orb().matchedNum, 1);
    EXPECT_FLOAT_EQ(Orb().curX[0], 2000.0f);
    EXPECT_FLOAT_EQ(Orb().curY[0], 1500.0f);
    EXPECT_FLOAT_EQ(Orb().preX[0], 310.0f * 3000.0f / 640.0f + 500.0f);
    EXPECT_EQ(Orb().offsetXY[0], 500);
    EXPECT_EQ(Orb().offsetXY[1], 375);
}

TEST_F(MatchIntakeTest, OddCropDifferenceRoundsTheOffsetTowardZero) {
    stream.Frame(0)->ispCropWH[2] = 2997;
    pack.matchInfo.orbCropWidth = 3000;
    SetMatches({Match(320, 240, 320, 240)});
    ReceiveImgMatchDataPack(stream.stb());
    EXPECT_EQ(Orb().offsetXY[0], -1);
}

TEST_F(MatchIntakeTest, DropsStateZeroBottomRowsAndPointsOnTheBorder) {
    SetMatches({Match(320, 240, 320, 240, 0),    // state 0
                Match(320, 470, 320, 240),       // current y in the last 10 rows (470 = 480 - 10)
                Match(320, 240, 320, 469.9f)});  // reference y just inside: kept
    ReceiveImgMatchDataPack(stream.stb());
    EXPECT_EQ(Orb().matchedNum, 1);
    EXPECT_FLOAT_EQ(Orb().preY[0], 469.9f * 2250.0f / 480.0f + 375.0f);
}

struct BottomRowCase {
    std::string name;
    float curY;
    float refY;
    int32_t kept;
};
void PrintTo(const BottomRowCase& c, std::ostream* os) { *os << c.name; }
class MatchBottomRows : public MatchIntakeTest, public ::testing::WithParamInterface<BottomRowCase> {};

// Before any filter: a pair is kept only while both its y lie strictly between 0 and the match image's height
// less 10 rows.
TEST_P(MatchBottomRows, BothPointsAboveTheLastTenRows) {
    SetMatches({Match(320, GetParam().curY, 300, GetParam().refY)});
    OrbResult raw;
    OrbResult out;
    ConvertReceivedMatchResult(stream.stb(), pack.matchInfo, &raw, &out);
    EXPECT_EQ(out.matchedNum, GetParam().kept);
    EXPECT_EQ(raw.matchedNum, 1);
}

INSTANTIATE_TEST_SUITE_P(Rows, MatchBottomRows,
                         ::testing::Values(BottomRowCase{"JustAboveTheMargin", 469.9f, 469.9f, 1},
                                           BottomRowCase{"CurrentOnTheMargin", 470.0f, 240.0f, 0},
                                           BottomRowCase{"ReferenceOnTheMargin", 240.0f, 470.0f, 0},
                                           BottomRowCase{"CurrentOnRowZero", 0.0f, 240.0f, 0},
                                           BottomRowCase{"JustBelowRowZero", 0.1f, 0.1f, 1}),
                         [](const ::testing::TestParamInfo<BottomRowCase>& p) { return p.param.name; });

// A match crop of the whole width: x -> x * 4000 / 640 exactly, so 0 and 640 land on the image border.
TEST_F(MatchIntakeTest, ConvertedCoordinateOnTheBorderIsDropped) {
    pack.matchInfo.orbCropWidth = 4000;
    SetMatches({Match(0, 240, 320, 240), Match(320, 240, 640, 240), Match(1, 240, 639, 240)});
    ReceiveImgMatchDataPack(stream.stb());
    ASSERT_EQ(Orb().matchedNum, 1);
    EXPECT_FLOAT_EQ(Orb().curX[0], 6.25f);
    EXPECT_FLOAT_EQ(Orb().preX[0], 3993.75f);
}

// The conversion and drop rules as plain scalar expressions, one coordinate at a time.
float PlainCoord(float v, int32_t crop, int32_t matchSize, int32_t offset, int32_t src, int32_t ispCrop) {
    return ((v * static_cast<float>(crop)) / static_cast<float>(matchSize) + static_cast<float>(offset)) *
           static_cast<float>(src) / static_cast<float>(ispCrop);
}

struct ConvertCase {
    std::string name;
    int32_t ispW, ispH, srcW, srcH, cropW, cropH, matchW, matchH;
    int count = 1200;        // matches in the pack
    bool allInside = false;  // every match kept (none beyond the image, none special, every state set)
};
void PrintTo(const ConvertCase& c, std::ostream* os) { *os << c.name; }
class MatchConversionSameBits : public MatchIntakeTest, public ::testing::WithParamInterface<ConvertCase> {};

// Every kept pair's four coordinates and the raw copy, bit for bit, over matches spread across and beyond the
// match image (its borders and bottom margin, negative, not-a-number, infinite and negative-zero values).
TEST_P(MatchConversionSameBits, MatchesThePlainConversion) {
    const ConvertCase& c = GetParam();
    StbFrameInfo* n = stream.Frame(0);
    n->srcWidth = c.srcW;
    n->srcHeight = c.srcH;
    n->ispCropWH[2] = c.ispW;
    n->ispCropWH[3] = c.ispH;
    pack.matchInfo.orbCropWidth = c.cropW;
    pack.matchInfo.orbCropHeight = c.cropH;
    pack.matchInfo.orbWidth = c.matchW;
    pack.matchInfo.orbHeight = c.matchH;
    std::mt19937 rng(static_cast<unsigned>(c.cropW + c.matchH));
    std::uniform_real_distribution<float> u(c.allInside ? 0.02f : -0.05f, c.allInside ? 0.95f : 1.05f);
    std::uniform_int_distribution<int> pick(0, 39);
    const float special[] = {0.0f, -0.0f, std::numeric_limits<float>::quiet_NaN(),
                             std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                             static_cast<float>(c.matchW), static_cast<float>(c.matchH - 10),
                             std::nextafter(static_cast<float>(c.matchH - 10), 0.0f), 1e-30f, -1.0f};
    std::vector<ImgMatchPoint> m;
    for (int i = 0; i < c.count; ++i) {
        float v[4] = {u(rng) * static_cast<float>(c.matchW), u(rng) * static_cast<float>(c.matchH),
                      u(rng) * static_cast<float>(c.matchW), u(rng) * static_cast<float>(c.matchH)};
        const int p = pick(rng);
        if (p < 10 && !c.allInside) v[p % 4] = special[p];
        m.push_back(Match(v[0], v[1], v[2], v[3], pick(rng) == 0 && !c.allInside ? 0 : 1));
    }
    SetMatches(m);
    auto raw = std::make_unique<OrbResult>();
    auto out = std::make_unique<OrbResult>();
    ConvertReceivedMatchResult(stream.stb(), pack.matchInfo, raw.get(), out.get());

    const int32_t offX = static_cast<int32_t>((static_cast<int64_t>(c.ispW) - c.cropW) / 2);
    const int32_t offY = static_cast<int32_t>((static_cast<int64_t>(c.ispH) - c.cropH) / 2);
    const float yLimit = static_cast<float>(c.matchH - 10);
    auto inside = [](float v, float high) { return v > 0.0f && v < high; };
    auto same = [](float a, float b) { return std::memcmp(&a, &b, sizeof(float)) == 0; };
    int32_t kept = 0;
    ASSERT_EQ(raw->matchedNum, c.count);
    for (int i = 0; i < c.count; ++i) {
        const ImgMatchPoint& q = m[static_cast<size_t>(i)];
        EXPECT_TRUE(same(raw->curX[i], q.curX) && same(raw->curY[i], q.curY) && same(raw->preX[i], q.refX) &&
                    same(raw->preY[i], q.refY))
            << "raw pair " << i;
        const float cx = PlainCoord(q.curX, c.cropW, c.matchW, offX, c.srcW, c.ispW);
        const float cy = PlainCoord(q.curY, c.cropH, c.matchH, offY, c.srcH, c.ispH);
        const float px = PlainCoord(q.refX, c.cropW, c.matchW, offX, c.srcW, c.ispW);
        const float py = PlainCoord(q.refY, c.cropH, c.matchH, offY, c.srcH, c.ispH);
        const float w = static_cast<float>(c.srcW);
        const float h = static_cast<float>(c.srcH);
        if (q.state == 0 || !inside(q.refY, yLimit) || !inside(q.curY, yLimit) || !inside(cx, w) || !inside(px, w) ||
            !inside(cy, h) || !inside(py, h)) {
            continue;
        }
        ASSERT_LT(kept, out->matchedNum) << "pair " << i << " not kept";
        EXPECT_TRUE(same(out->curX[kept], cx) && same(out->curY[kept], cy) && same(out->preX[kept], px) &&
                    same(out->preY[kept], py))
            << "pair " << i << " kept as " << kept;
        ++kept;
    }
    EXPECT_EQ(out->matchedNum, kept);
    if (c.allInside) {
        EXPECT_EQ(kept, c.count);
    }
}

// Crops whose ratios are inexact in floats (the divisions round), an offset below zero and a match image of the
// whole source; counts that leave one to three matches after the groups of four, fewer than four, and matches all
// kept (whole groups stored at once).
INSTANTIATE_TEST_SUITE_P(
    Crops, MatchConversionSameBits,
    ::testing::Values(ConvertCase{"CentredCrop", 4000, 3000, 4000, 3000, 3000, 2250, 640, 480},
                      ConvertCase{"TelephotoCrop", 3968, 2976, 4000, 3000, 2997, 2251, 637, 479},
                      ConvertCase{"CropWiderThanTheIsp", 2997, 2001, 4000, 3000, 3001, 2003, 641, 427},
                      ConvertCase{"WholeSource", 4000, 3000, 4000, 3000, 4000, 3000, 4000, 3000},
                      ConvertCase{"OneLeftAfterTheGroups", 3968, 2976, 4000, 3000, 2997, 2251, 637, 479, 1197},
                      ConvertCase{"ThreeLeftAfterTheGroups", 3968, 2976, 4000, 3000, 2997, 2251, 637, 479, 1199},
                      ConvertCase{"FewerThanFour", 3968, 2976, 4000, 3000, 2997, 2251, 637, 479, 3},
                      ConvertCase{"SevenMatches", 4000, 3000, 4000, 3000, 3000, 2250, 640, 480, 7},
                      ConvertCase{"AllKept", 3968, 2976, 4000, 3000, 2997, 2251, 637, 479, 1200, true},
                      ConvertCase{"AllKeptOddCount", 4000, 3000, 4000, 3000, 3000, 2250, 640, 480, 1001, true}),
    [](const ::testing::TestParamInfo<ConvertCase>& p) { return p.param.name; });

TEST_F(MatchIntakeTest, FiftyKeptPairsLackPointsFiftyOneDoNot) {
    std::vector<ImgMatchPoint> m;
    for (int i = 0; i < 60; ++i) {
        m.push_back(Match(100.0f + i, 200, 100.0f + i, 200, i < 10 ? 0 : 1));
    }
    SetMatches(m);
    ReceiveImgMatchDataPack(stream.stb());
    EXPECT_EQ(stream.Frame(0)->oriMatchNum, 50);  // after the conversion, before the filters
    EXPECT_EQ(Orb().oriMatchNum, 50);
    EXPECT_EQ(stream.Frame(0)->isPointLack, 1);
    matches[9].state = 1;
    ReceiveImgMatchDataPack(stream.stb());
    EXPECT_EQ(stream.Frame(0)->oriMatchNum, 51);
    EXPECT_EQ(stream.Frame(0)->isPointLack, 0);
}

// Mean current - reference in source pixels: 2 match pixels in x are 2 * 3000 / 640 = 9.375 source pixels.
TEST_F(MatchIntakeTest, MeanMotionNeedsFivePairs) {
    std::vector<ImgMatchPoint> m(4, Match(322, 240, 320, 240));
    SetMatches(m);
    ReceiveImgMatchDataPack(stream.stb());
    EXPECT_EQ(stream.Frame(0)->deltaX, 0.0f);
    m.push_back(Match(322, 240, 320, 240));
    SetMatches(m);
    ReceiveImgMatchDataPack(stream.stb());
    EXPECT_NEAR(stream.Frame(0)->deltaX, 9.375f, 1e-3f);
    EXPECT_EQ(stream.Frame(0)->deltaY, 0.0f);
}

struct MeanMotionCase {
    std::string name;
    std::vector<float> dx;  // x motions of the pairs; y motions are their negatives halved
    bool sumsFormed;        // the statistical filters keep every pair and hand the mean motion its sums
};
void PrintTo(const MeanMotionCase& c, std::ostream* os) { *os << c.name; }
class MeanMotionSameBits : public MatchIntakeTest, public ::testing::WithParamInterface<MeanMotionCase> {};

// The mean motion against the plain sums (float differences added in pair order in doubles), bit for bit: motions
// that cancel only in pair order, and many of spread magnitudes.
TEST_P(MeanMotionSameBits, MatchesThePairOrderSums) {
    const std::vector<float>& dx = GetParam().dx;
    OrbResult& orb = Orb();
    orb.matchedNum = static_cast<int32_t>(dx.size());
    double sumX = 0.0;
    double sumY = 0.0;
    for (size_t i = 0; i < dx.size(); ++i) {
        orb.preX[i] = 1000.0f + static_cast<float>(i);
        orb.preY[i] = 500.0f;
        orb.curX[i] = orb.preX[i] + dx[i];
        orb.curY[i] = orb.preY[i] - dx[i] * 0.5f;
        sumX += orb.curX[i] - orb.preX[i];
        sumY += orb.curY[i] - orb.preY[i];
    }
    GetDeltaDiff(stream.stb());
    const float wantX = static_cast<float>(sumX / static_cast<double>(dx.size()));
    const float wantY = static_cast<float>(sumY / static_cast<double>(dx.size()));
    const float gotX = stream.Frame(0)->deltaX;
    const float gotY = stream.Frame(0)->deltaY;
    EXPECT_EQ(std::memcmp(&gotX, &wantX, sizeof(float)), 0) << gotX << " against " << wantX;
    EXPECT_EQ(std::memcmp(&gotY, &wantY, sizeof(float)), 0) << gotY << " against " << wantY;

    // Through the statistical filters, with the sums they hand over where they form them: the mean motion of the
    // pairs they leave, as the plain sums give it.
    MotionSums sums;
    FilterOrbKPByStd(3, orb, sums);
    EXPECT_EQ(sums.pairs == orb.matchedNum, GetParam().sumsFormed) << "kept " << orb.matchedNum;
    GetDeltaDiff(stream.stb(), sums);
    double keptX = 0.0;
    double keptY = 0.0;
    for (int i = 0; i < orb.matchedNum; ++i) {
        keptX += orb.curX[i] - orb.preX[i];
        keptY += orb.curY[i] - orb.preY[i];
    }
    const bool enough = orb.matchedNum >= kDeltaMinMatches;
    const float keptWantX = enough ? static_cast<float>(keptX / orb.matchedNum) : 0.0f;
    const float keptWantY = enough ? static_cast<float>(keptY / orb.matchedNum) : 0.0f;
    const float filteredX = stream.Frame(0)->deltaX;
    const float filteredY = stream.Frame(0)->deltaY;
    EXPECT_EQ(std::memcmp(&filteredX, &keptWantX, sizeof(float)), 0) << filteredX << " against " << keptWantX;
    EXPECT_EQ(std::memcmp(&filteredY, &keptWantY, sizeof(float)), 0) << filteredY << " against " << keptWantY;
}

std::vector<float> SpreadMotions(int n, float lowest = -20.0f, float highest = 30.0f) {
    std::mt19937 rng(5u);
    std::uniform_real_distribution<float> e(lowest, highest);
    std::vector<float> v(static_cast<size_t>(n));
    for (float& x : v) x = std::exp2(e(rng)) * ((rng() & 1u) != 0 ? 1.0f : -1.0f);
    return v;
}

// Motions within two pixels of zero over 31 binades (every pair stays in both filters), with one far one.
std::vector<float> SmallMotionsWith(int n, int far) {
    std::vector<float> v = SpreadMotions(n, -30.0f, 1.0f);
    if (far >= 0) v[static_cast<size_t>(far)] = 40.0f;
    return v;
}

INSTANTIATE_TEST_SUITE_P(
    Motions, MeanMotionSameBits,
    ::testing::Values(MeanMotionCase{"CancelInPairOrder", {1e18f, 0.0f, 1.0f, -1e18f, 0.0f, 3.0f}, false},
                      MeanMotionCase{"CancelInTheLastPair", {0.0f, 1e18f, 0.0f, 0.0f, 2.0f, -1e18f, 4.0f}, false},
                      MeanMotionCase{"SpreadOdd", SpreadMotions(1199), false},
                      MeanMotionCase{"SpreadFull", SpreadMotions(1200), false},
                      MeanMotionCase{"SmallAllKept", SmallMotionsWith(1200, -1), true},
                      MeanMotionCase{"SmallAllKeptOdd", SmallMotionsWith(1199, -1), true},
                      MeanMotionCase{"SmallAllKeptFew", SmallMotionsWith(6, -1), true},
                      MeanMotionCase{"SmallOneGoesLast", SmallMotionsWith(1200, 1199), false},
                      MeanMotionCase{"SmallOneGoesFirst", SmallMotionsWith(1199, 0), false}),
    [](const ::testing::TestParamInfo<MeanMotionCase>& p) { return p.param.name; });

TEST_F(MatchIntakeTest, WithoutAPackTheFrameIsEmptiedOfEarlierPairs) {
    SetMatches({Match(320, 240, 320, 240)});
    ReceiveImgMatchDataPack(stream.stb());
    ASSERT_EQ(Orb().matchedNum, 1);
    stream.stb()->imMatchDataPackPtr = nullptr;
    ReceiveImgMatchDataPack(stream.stb());
    EXPECT_EQ(Orb().matchedNum, 0);
    EXPECT_EQ(stream.Frame(0)->isPointLack, 1);
}

TEST_F(MatchIntakeTest, NullMatchPointerWithACountTakesNoMatches) {
    pack.matchInfo.matches = nullptr;
    pack.matchInfo.matchNum = 25;
    ReceiveImgMatchDataPack(stream.stb());
    EXPECT_EQ(Orb().matchedNum, 0);
}

TEST_F(MatchIntakeTest, InvalidPackTakesNoMatches) {
    SetMatches({Match(320, 240, 320, 240)});
    pack.isValid = 0;
    ReceiveImgMatchDataPack(stream.stb());
    EXPECT_EQ(Orb().matchedNum, 0);
}

TEST_F(MatchIntakeTest, MoreThanTheCapacityTakesTheFirst1200WithAWarning) {
    std::vector<ImgMatchPoint> m(1300, Match(320, 240, 320, 240));
    m[1250] = Match(10, 10, 10, 10);  // beyond the capacity: never read
    SetMatches(m);
    LogCapture capture;
    ReceiveImgMatchDataPack(stream.stb());
    EXPECT_EQ(stream.Frame(0)->oriMatchNum, 1200);
    EXPECT_EQ(capture.Count("matchNum 1300 above the capacity 1200"), 1u);
    for (int i = 0; i < Orb().matchedNum; ++i) {
        ASSERT_FLOAT_EQ(Orb().curX[i], 2000.0f) << i;  // match 1250 never reached the pairs
    }
}

TEST(MatchCountTaken, CountsBelowOneAndMissingMatchesTakeNone) {
    ImgMatchPoint one{};
    ImgMatchInfo info{};
    info.matches = &one;
    info.matchNum = -3;
    EXPECT_EQ(MatchCountTaken(info), 0);
    info.matchNum = 7;
    EXPECT_EQ(MatchCountTaken(info), 7);
    info.matchNum = 5000;
    EXPECT_EQ(MatchCountTaken(info), 1200);
    info.matches = nullptr;
    EXPECT_EQ(MatchCountTaken(info), 0);
}

// Strategy: a super-macro frame loses the 3-D stage; on a tripod it also pauses the 2-D stage.
TEST(GetEis5DStrategy, SuperMacroAndPackDecideTheStages) {
    StageStream stream;
    ImgMatchDataPack pack{};
    _stb_header_t* s = stream.stb();
    StbFrameInfo* n = stream.Frame(0);
    s->imMatchDataPackPtr = &pack;
    GetEis5DStrategy(s);
    EXPECT_EQ(n->eis3dEnable, 1);
    EXPECT_EQ(n->eis2dEnable, 1);
    EXPECT_EQ(n->eis2dPause, 0);
    n->isSuperMarco = 1;
    n->deviceOnTripod = 1;
    GetEis5DStrategy(s);
    EXPECT_EQ(n->eis3dEnable, 0);
    EXPECT_EQ(n->eis2dPause, 1);
    n->isSuperMarco = 0;
    s->imMatchDataPackPtr = nullptr;
    GetEis5DStrategy(s);
    EXPECT_EQ(n->eis2dPause, 1);
}

struct PauseCase {
    std::string name;
    int superMacro;
    int tripod;
    int32_t pause;
};
void PrintTo(const PauseCase& c, std::ostream* os) { *os << c.name; }
class TwoDPause : public MatchIntakeTest, public ::testing::WithParamInterface<PauseCase> {};

// With a pack, only a super-macro frame on the tripod pauses the 2-D step, and a paused frame takes no pairs.
TEST_P(TwoDPause, SuperMacroOnTheTripodTakesNoPairs) {
    StbFrameInfo* n = stream.Frame(0);
    n->isSuperMarco = GetParam().superMacro;
    n->deviceOnTripod = GetParam().tripod;
    GetEis5DStrategy(stream.stb());
    EXPECT_EQ(n->eis2dPause, GetParam().pause);
    SetMatches(std::vector<ImgMatchPoint>(60, Match(320, 240, 318, 241)));
    ReceiveImgMatchDataPack(stream.stb());
    EXPECT_EQ(n->oriMatchNum, GetParam().pause == 0 ? 60 : 0);  // the pairs the conversion kept
}

INSTANTIATE_TEST_SUITE_P(Frames, TwoDPause,
                         ::testing::Values(PauseCase{"Ordinary", 0, 0, 0}, PauseCase{"OrdinaryOnTheTripod", 0, 1, 0},
                                           PauseCase{"SuperMacro", 1, 0, 0},
                                           PauseCase{"SuperMacroOnTheTripod", 1, 1, 1}),
                         [](const ::testing::TestParamInfo<PauseCase>& p) { return p.param.name; });

// The display record's crop: the window moved by the grid's middle displacement, turned with a turned screen.
TEST(ReturnCropInfoForUXMoon, WindowMovedByTheMiddleDisplacement) {
    StageStream stream;
    _stb_header_t* s = stream.stb();
    StbFrameInfo* d = stream.Frame(0);
    d->srcWidth = 4000;
    d->outWidth = 3600;
    d->srcHeight = 3000;
    d->outHeight = 2000;
    d->gyro_grid_hnum = 7;
    d->gyro_grid_wnum = 9;
    s->gyro_block_diff[(3 * 32 + 4) * 2] = 3.0f;
    s->gyro_block_diff[(3 * 32 + 4) * 2 + 1] = -2.0f;
    uint32_t out[4] = {};
    ReturnCropInfoForUXMoon(s, out);
    EXPECT_EQ(out[0], 203u);
    EXPECT_EQ(out[1], 498u);
    EXPECT_EQ(out[2], 3600u);
    EXPECT_EQ(out[3], 2000u);
    d->screenWorkMode = 1;
    ReturnCropInfoForUXMoon(s, out);
    EXPECT_EQ(out[0], 202u);
    EXPECT_EQ(out[1], 503u);
    s->gyro_block_diff[(3 * 32 + 4) * 2 + 1] = 300.0f;  // x = 200 - 300 < 0
    ReturnCropInfoForUXMoon(s, out);
    EXPECT_EQ(out[0], 0u);
    ReturnCropInfoForUXMoon(s, nullptr);
}

}  // namespace
