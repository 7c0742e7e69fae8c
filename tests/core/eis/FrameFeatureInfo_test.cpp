// Frame feature buffers: first frame and steady state of every group, lens zoom, OIS table, smoothed rotations.
#include "core/eis/FrameFeatureInfo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/STBHeader.h"
#include "support/LogCapture.h"
#include "support/LogMatch.h"
#include "support/RowPrinter.h"

namespace {

// Feeds FrameFeatureInfo made-up frames and checks what its sequences hold after each one. The
// fixture builds one buffer over a small QptParam and pushes whole frames through Frame(), while
// the free tests build their own buffers with other sizes. Inputs carry the frame number in their
// values, so an expectation can tell which frame an entry came from. Some sequences hold just the
// current frame, others the previous and the current one, and a first frame fills both places of
// the latter. Lists are asserted to have the right size before they are indexed, so a wrong depth
// ends the test instead of reading past the end.
constexpr float kFloatTol = 1e-4f;

// The index converts to float, so base - i goes below zero instead of wrapping: Points(3, 1) is
// (1, 1), (2, 0), (3, -1). From the second point on, x and y differ, which exposes swapped
// coordinates.
std::vector<FeaturePoint> Points(size_t n, float base) {
    std::vector<FeaturePoint> p(n);
    for (size_t i = 0; i < n; ++i) p[i] = {base + i, base - i};
    return p;
}

// All 96 values are equal, so reading a single element such as rot[0][0] is enough to identify the
// frame.
std::vector<double> Rot(double v) { return std::vector<double>(96, v); }

class FeatureBufferTest : public ::testing::Test {
  protected:
    // The table's Init() has to succeed before any OIS values go in. EXPECT is used because the
    // ASSERT macros return from the function, which a constructor does not permit.
    FeatureBufferTest() : qpt(6, 1, 1, 1, 2, false), info(0, 0, 32, &qpt, false) {
        EXPECT_EQ(info.oisFrameList.Init(), RC_OK);
    }
    // One frame of the path step: every group fed once, the depths as the step sets them.
    void Frame(int n) {
        // Eight records are used in turn, so the previous and current frames never share an
        // address. The second point list starts 100 higher than the first, which keeps the two
        // distinguishable.
        info.UpdateRawRotInfoAndKp(Rot(n), &frames[n % 8], Points(5, n), Points(5, n + 100), true, false, 0);
        // The first value grows by one per frame, so frame 6 leaves 2806 in focal0. The two lens
        // values are equal and leave the zoom neutral.
        info.UpdateLenInfo(2800.0f + n, 100.0f, 100.0f, 4000.0f, 3000.0f);
        const std::vector<double> ois(96, n);
        info.UpdateOISInfo(ois.data());
        info.UpdateVideoInfo(n, 13.0f, 30, 0);
        info.UpdateEisModeParam(n, false, 1.0f * n);
        info.delayBuffer = 1;
        info.delayPrevBuffer = 2;
    }

    // Declared before info because members are constructed in this order and info is given its
    // address; it is also destroyed after info.
    QptParam qpt;
    FrameFeatureInfo info;
    // infoSeq holds pointers to these records, so the tests compare addresses, not contents.
    StbFrameInfo frames[8] = {};
};

// A first argument of 0 gives depth 1 for current-frame sequences and 2 for those that keep the
// previous frame as well. Several sequences are filled before any frame arrives. The rotRes rows
// start as nine ones, not as an identity matrix.
TEST_F(FeatureBufferTest, ConstructorSizesByTheLookAheadAndTheProgramWindow) {
    EXPECT_EQ(info.k, 0);
    EXPECT_EQ(info.delayBuffer, 1);
    EXPECT_EQ(info.delayPrevBuffer, 2);
    EXPECT_EQ(info.featureThresh, 40);
    EXPECT_FLOAT_EQ(info.stdFactor, 1.5f);
    EXPECT_EQ(info.kpThreshSeq, std::vector<int32_t>(1, 0));
    EXPECT_EQ(info.lensAuxSeqA.size(), 2u);
    EXPECT_EQ(info.smoothRot, std::vector<std::vector<double>>(1, {0.0, 0.0, 0.0}));
    EXPECT_EQ(info.isTransFixedSeq.size(), 1u);
    EXPECT_EQ(info.rotRes, std::vector<std::vector<float>>(32, std::vector<float>(9, 1.0f)));
    EXPECT_EQ(info.curSmoothRot, (std::vector<double>{0.0, 0.0, 0.0}));
    EXPECT_EQ(info.cetWarpSeq.size(), 1u);
    EXPECT_EQ(info.cetWarpSeq[0].size(), 2u);
    EXPECT_EQ(info.oisFrameList.validLen, 2u);
    EXPECT_EQ(info.oisFrameList.maxLen, 3u);
}

// Points taken by a swap enter the buffers as copied points do, frame after frame while entries are dropped and
// reused; the lists taken come back with a frame's room, so the next frame's points need no allocation.
TEST(FeatureBuffers, TakenPointsEnterAsCopiedPointsDo) {
    QptParam qpt(6, 1, 1, 1, 2, false);
    FrameFeatureInfo copied(0, 0, 32, &qpt, false);
    FrameFeatureInfo taken(0, 0, 32, &qpt, false);
    StbFrameInfo frame{};
    std::vector<FeaturePoint> kp1;
    std::vector<FeaturePoint> kp2;
    // The counts shrink, reach an empty first list, jump to 1200 and shrink again, so a reused
    // entry has to be both cut and extended. Most pairs also differ between the two lists.
    const size_t sizes[5][2] = {{30, 28}, {7, 7}, {0, 3}, {1200, 1200}, {12, 11}};
    for (int f = 0; f < 5; ++f) {
        const std::vector<FeaturePoint> p1 = Points(sizes[f][0], 10.0f * f);
        const std::vector<FeaturePoint> p2 = Points(sizes[f][1], 10.0f * f + 5.0f);
        copied.UpdateRawRotInfoAndKp(Rot(f), &frame, p1, p2, true, false, 0);
        // Refilled on each pass, because the intake below swaps the contents away and leaves
        // another list's storage behind.
        kp1 = p1;
        kp2 = p2;
        taken.TakeRawRotInfoAndKp(Rot(f), &frame, kp1, kp2, true, false, 0);
        // On the first frame kp1 holds a copy of just 30 points, so room for kOrbMaxMatches has to
        // come from the buffer's side of the swap.
        EXPECT_GE(kp1.capacity(), static_cast<size_t>(kOrbMaxMatches)) << "frame " << f;
        EXPECT_GE(kp2.capacity(), static_cast<size_t>(kOrbMaxMatches)) << "frame " << f;
        // Row 0 points at the copied buffer's lists and row 1 at the taken one's, in the same
        // order, so index l names the same list in both.
        const std::vector<std::vector<FeaturePoint>>* lists[2][6] = {
            {&copied.keyPoints1, &copied.keyPoints2, &copied.keyPointsWarpped1, &copied.keyPointsWarpped2,
             &copied.keyPointsAux1, &copied.keyPointsAux2},
            {&taken.keyPoints1, &taken.keyPoints2, &taken.keyPointsWarpped1, &taken.keyPointsWarpped2,
             &taken.keyPointsAux1, &taken.keyPointsAux2}};
        for (int l = 0; l < 6; ++l) {
            ASSERT_EQ(lists[1][l]->size(), lists[0][l]->size()) << "frame " << f << ", list " << l;
            for (size_t e = 0; e < lists[0][l]->size(); ++e) {
                const std::vector<FeaturePoint>& want = (*lists[0][l])[e];
                const std::vector<FeaturePoint>& got = (*lists[1][l])[e];
                ASSERT_EQ(got.size(), want.size()) << "frame " << f << ", list " << l << ", entry " << e;
                // The empty test comes first because data() of an empty vector may be null, which
                // memcmp must not be given even for zero bytes.
                EXPECT_TRUE(want.empty() ||
                            std::memcmp(got.data(), want.data(), sizeof(FeaturePoint) * want.size()) == 0)
                    << "frame " << f << ", list " << l << ", entry " << e;
            }
        }
        EXPECT_EQ(taken.k, copied.k);
    }
}

// Frames of given pair counts through a buffer of a given depth, each through either intake in turn.
struct PlaceholderListsRow {
    // Also becomes the test's name suffix, so it must be unique within the suite and made of
    // letters, digits and underscores.
    const char* name;
    // Passed as the buffer's first constructor argument; 0 keeps one frame of points, larger
    // values keep more.
    int32_t imgNum;
    // One pair per frame, in order: first is the count for the lists ending in 1, second for those
    // ending in 2.
    std::vector<std::pair<size_t, size_t>> sizes;
};
RUVOV3_PRINT_ROW_BY_NAME(PlaceholderListsRow)

class PlaceholderListsTest : public ::testing::TestWithParam<PlaceholderListsRow> {};

// Compares bytes, so a coordinate that is merely close to the placeholder fails. An empty list
// passes when n is 0.
bool OnlyPlaceholders(const std::vector<FeaturePoint>& list, size_t n) {
    if (list.size() != n) return false;
    const FeaturePoint unplaced{kInvalidFeatureCoord, kInvalidFeatureCoord};
    for (const FeaturePoint& p : list) {
        if (std::memcmp(&p, &unplaced, sizeof(p)) != 0) return false;
    }
    return true;
}

// Every warped and auxiliary entry holds as many placeholders as its frame has pairs in that list, whatever the
// entries dropped before held and whatever their sizes.
TEST_P(PlaceholderListsTest, EveryFrameEntersItsPairCountOfPlaceholders) {
    const PlaceholderListsRow& row = GetParam();
    QptParam qpt(6, 1, 1, 1, 2, false);
    FrameFeatureInfo info(row.imgNum, 0, 32, &qpt, false);
    StbFrameInfo frame{};
    std::vector<std::pair<size_t, size_t>> held;  // the pair counts of the entries the buffer holds
    for (size_t f = 0; f < row.sizes.size(); ++f) {
        std::vector<FeaturePoint> kp1 = Points(row.sizes[f].first, 10.0f * f + 1.0f);
        std::vector<FeaturePoint> kp2 = Points(row.sizes[f].second, 10.0f * f + 2.0f);
        // Even frames are copied in and odd ones swapped in, so storage left by one intake gets
        // reused by the other.
        if (f % 2 == 0) {
            info.UpdateRawRotInfoAndKp(Rot(f), &frame, kp1, kp2, true, false, 0);
        } else {
            info.TakeRawRotInfoAndKp(Rot(f), &frame, kp1, kp2, true, false, 0);
        }
        held.push_back(row.sizes[f]);
        // The depth is read from the buffer, not computed here. With one entry kept, the second
        // frame makes held two long and its older pair is dropped, so held[e] again describes
        // entry e.
        if (held.size() > info.keyPointsAux1.size()) held.erase(held.begin());
        ASSERT_EQ(info.keyPointsAux1.size(), held.size()) << "frame " << f;
        ASSERT_EQ(info.keyPointsAux2.size(), held.size()) << "frame " << f;
        ASSERT_EQ(info.keyPointsWarpped1.size(), held.size()) << "frame " << f;
        ASSERT_EQ(info.keyPointsWarpped2.size(), held.size()) << "frame " << f;
        for (size_t e = 0; e < held.size(); ++e) {
            EXPECT_TRUE(OnlyPlaceholders(info.keyPointsAux1[e], held[e].first)) << "frame " << f << ", entry " << e;
            EXPECT_TRUE(OnlyPlaceholders(info.keyPointsAux2[e], held[e].second)) << "frame " << f << ", entry " << e;
            EXPECT_TRUE(OnlyPlaceholders(info.keyPointsWarpped1[e], held[e].first)) << "frame " << f << ", entry " << e;
            EXPECT_TRUE(OnlyPlaceholders(info.keyPointsWarpped2[e], held[e].second))
                << "frame " << f << ", entry " << e;
        }
    }
}

// Growing rows need a reused entry extended, as from 3 to 7 points, and shrinking ones need it
// cut, as from 1200 to 40. Equal sizes call for neither, so a stale value would show. The deeper
// buffers put several frames between an entry's filling and its reuse.
INSTANTIATE_TEST_SUITE_P(
    Frames, PlaceholderListsTest,
    ::testing::Values(
        PlaceholderListsRow{"growing", 0, {{3, 3}, {7, 5}, {30, 40}, {1200, 1200}, {1200, 1199}}},
        PlaceholderListsRow{"shrinking_then_growing", 0, {{1200, 1200}, {40, 30}, {1, 0}, {0, 3}, {64, 64}}},
        PlaceholderListsRow{"one_list_longer", 0, {{5, 9}, {9, 5}, {5, 9}, {9, 5}, {17, 2}, {2, 17}}},
        PlaceholderListsRow{
            "deeper_buffer", 2, {{3, 3}, {30, 28}, {1200, 1200}, {7, 7}, {0, 0}, {12, 11}, {900, 950}, {33, 33}}},
        PlaceholderListsRow{"equal_sizes", 1, {{64, 64}, {64, 64}, {64, 64}, {64, 64}}}),
    [](const ::testing::TestParamInfo<PlaceholderListsRow>& p) { return std::string(p.param.name); });

TEST(FeatureBuffers, NegativeSizesLeaveEveryListEmpty) {
    QptParam qpt(6, 1, 1, 1, 2, false);
    // With -1 both depths become 0, where a first argument of 0 gives 1 and 2. The 32 that
    // otherwise sizes rotRes then creates no rows either.
    const FrameFeatureInfo info(-1, 0, 32, &qpt, false);
    EXPECT_EQ(info.delayBuffer, 0);
    EXPECT_EQ(info.delayPrevBuffer, 0);
    EXPECT_TRUE(info.kpThreshSeq.empty());
    EXPECT_TRUE(info.rotRes.empty());
    EXPECT_TRUE(info.smoothRot.empty());
}

// The sequences that pair the previous frame with the current one get the first frame in both
// places, so index 1 is valid from the start. Point lists have no previous entry and grow by one.
TEST_F(FeatureBufferTest, FirstFrameEntersTheFrameGroupTwiceAndPointListsOnce) {
    StbFrameInfo frame{};
    info.UpdateRawRotInfoAndKp(Rot(0.5), &frame, Points(30, 1), Points(28, 2), true, false, 1);
    EXPECT_EQ(info.k, 1);
    ASSERT_EQ(info.keyPoints1.size(), 1u);
    EXPECT_EQ(info.keyPoints1[0].size(), 30u);
    ASSERT_EQ(info.keyPointsWarpped1.size(), 1u);
    EXPECT_EQ(info.keyPointsWarpped1[0].size(), 30u);
    EXPECT_EQ(info.keyPointsWarpped2[0].size(), 28u);
    EXPECT_EQ(info.keyPointsAux2[0].size(), 28u);
    // Looks at the last entry of one list and the first of the other, so a fill that stops short
    // or starts late is caught.
    EXPECT_EQ(info.keyPointsWarpped1[0][29].x, kInvalidFeatureCoord);
    EXPECT_EQ(info.keyPointsWarpped2[0][0].y, kInvalidFeatureCoord);
    EXPECT_EQ(info.infoSeq, (std::vector<StbFrameInfo*>{&frame, &frame}));
    EXPECT_EQ(info.rot.size(), 2u);
    EXPECT_EQ(info.isOis2GyroOnVec, std::vector<int32_t>(1, 1));
}

TEST_F(FeatureBufferTest, SecondFrameReplacesThePointsAndKeepsThePreviousFrameRecord) {
    StbFrameInfo first{};
    StbFrameInfo second{};
    info.UpdateRawRotInfoAndKp(Rot(1), &first, Points(3, 1), Points(3, 1), true, false, 0);
    // After the first frame infoSeq is {first, first}; this call drops the older copy and appends
    // second. Both flags are inverted from the first call, so a value left over would be seen.
    info.UpdateRawRotInfoAndKp(Rot(2), &second, Points(4, 2), Points(4, 2), false, true, 0);
    ASSERT_EQ(info.keyPoints1.size(), 1u);
    EXPECT_EQ(info.keyPoints1[0].size(), 4u);
    EXPECT_EQ(info.infoSeq, (std::vector<StbFrameInfo*>{&first, &second}));
    EXPECT_EQ(info.rot[0][0], 1.0);
    EXPECT_EQ(info.rot[1][0], 2.0);
    EXPECT_EQ(info.isRansacOnSeq, std::vector<bool>{false});
    EXPECT_EQ(info.isRansacSelectedSeq, std::vector<bool>{true});
}

TEST_F(FeatureBufferTest, SteadyStateHoldsOneCurrentEntryOrThePreviousAndCurrentOnes) {
    // Six frames go well past the depth of two, so every sequence has already dropped entries when
    // it is checked.
    for (int n = 1; n <= 6; ++n) Frame(n);
    // Current frame only.
    EXPECT_EQ(info.keyPoints1.size(), 1u);
    EXPECT_EQ(info.keyPointsAux1.size(), 1u);
    EXPECT_EQ(info.luxIdxSeq, std::vector<int32_t>{6});
    EXPECT_EQ(info.rsTimeSeq.size(), 1u);
    EXPECT_EQ(info.fpsSeq.size(), 1u);
    EXPECT_EQ(info.dynamicFpsSeq.size(), 1u);
    EXPECT_EQ(info.eisModeSeq, std::vector<int32_t>{6});
    EXPECT_EQ(info.eisModeFlagSeq.size(), 1u);
    EXPECT_EQ(info.isRansacOnSeq.size(), 1u);
    EXPECT_EQ(info.isRansacSelectedSeq.size(), 1u);
    EXPECT_EQ(info.isOis2GyroOnVec.size(), 1u);
    // Previous and current frame.
    EXPECT_EQ(info.infoSeq, (std::vector<StbFrameInfo*>{&frames[5], &frames[6]}));
    EXPECT_EQ(info.rot.size(), 2u);
    EXPECT_EQ(info.eisModeValueSeq, (std::vector<float>{5.0f, 6.0f}));
    EXPECT_EQ(info.focal0, (std::vector<float>{2805.0f, 2806.0f}));
    EXPECT_EQ(info.lensCurSeq.size(), 2u);
    EXPECT_EQ(info.zoomMatSeq.size(), 2u);
    // Two slots of the OIS table: the previous frame's values, then the current one's.
    EXPECT_EQ(info.oisFrameList.At(0, 2)[0], 5.0);
    // Reads the last of the 96 values, while the check on the older slot reads the first, so both
    // ends of a stored row are covered.
    EXPECT_EQ(info.oisFrameList.At(1, 2)[95], 6.0);
    EXPECT_EQ(info.k, 6);
}

TEST_F(FeatureBufferTest, FirstOisValuesFillBothSlots) {
    std::vector<double> ois(96);
    // A different value at each index reveals shifted or partial copies; halves are exact in a
    // double, so the comparison can be exact.
    for (int i = 0; i < 96; ++i) ois[i] = 0.5 * i;
    info.UpdateOISInfo(ois.data());
    const double* older = info.oisFrameList.At(0, 2);
    const double* newer = info.oisFrameList.At(1, 2);
    // At() returns a pointer, and a null one must stop the test before the vectors below are built
    // from it.
    ASSERT_NE(older, nullptr);
    ASSERT_NE(newer, nullptr);
    EXPECT_EQ(std::vector<double>(older, older + 96), ois);
    EXPECT_EQ(std::vector<double>(newer, newer + 96), ois);
}

struct ZoomCase {
    std::string name;
    float lensCur;
    float lensSmooth;
    // Expected scale, lensSmooth / lensCur: 101 / 100 = 1.01. It stays 1 when either value is 0 or
    // when lensCur is as small as 1e-6, where 5 / 1e-6 would give five million.
    float g;
    float tx;  // Z[0][2] = (g - 1) * (-0.5) * 4000, by hand
    float ty;  // Z[1][2] = (g - 1) * (-0.5) * 3000
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ZoomCase; otherwise a failure prints the raw bytes.
void PrintTo(const ZoomCase& c, std::ostream* os) { *os << c.name; }

// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the fixture's.
class LensZoomTest : public FeatureBufferTest, public ::testing::WithParamInterface<ZoomCase> {};

// The matrix is row-major, with the scale at 0 and 4 and the shift at 2 and 5. For Breathing the
// centre stays put: 1.01 * 2000 - 20 = 2000 and 1.01 * 1500 - 15 = 1500.
TEST_P(LensZoomTest, ZoomMatrixScalesAboutTheImageCentre) {
    const ZoomCase& c = GetParam();
    info.UpdateLenInfo(2800.0f, c.lensCur, c.lensSmooth, 4000.0f, 3000.0f);
    // A single call fills both places, so index 1 is already the current frame's matrix.
    ASSERT_EQ(info.zoomMatSeq.size(), 2u);
    const std::vector<float>& z = info.zoomMatSeq[1];
    EXPECT_NEAR(z[0], c.g, kFloatTol);
    EXPECT_NEAR(z[4], c.g, kFloatTol);
    // Wider than kFloatTol because g - 1 is multiplied by 2000: one float step near 1, about
    // 1.2e-7, becomes about 2.4e-4 here.
    EXPECT_NEAR(z[2], c.tx, 1e-3f);
    EXPECT_NEAR(z[5], c.ty, 1e-3f);
    EXPECT_EQ(z[1], 0.0f);
    EXPECT_EQ(z[8], 1.0f);
}

INSTANTIATE_TEST_SUITE_P(Lens, LensZoomTest,
                         ::testing::Values(ZoomCase{"Breathing", 100.0f, 101.0f, 1.01f, -20.0f, -15.0f},
                                           ZoomCase{"CurrentZero", 0.0f, 101.0f, 1.0f, 0.0f, 0.0f},
                                           ZoomCase{"SmoothZero", 100.0f, 0.0f, 1.0f, 0.0f, 0.0f},
                                           ZoomCase{"AtTheEpsilon", 1e-6f, 5.0f, 1.0f, 0.0f, 0.0f}),
                         [](const ::testing::TestParamInfo<ZoomCase>& p) { return p.param.name; });

TEST_F(FeatureBufferTest, SmoothedRotationsComeBackInXYZ) {
    const double p[6] = {0.1, 0.2, 0.3, 0.4, 0.5, 0.6};  // x0, x1, y0, y1, z0, z1 of the path
    info.UpdateSmoothRotAndCropRatio(p, 2);
    // Takes the first of each axis's two values, at p[2], p[0] and p[4], with the sign flipped.
    // The path's y therefore lands first and its x second. Negation is exact, so no tolerance is
    // needed.
    EXPECT_EQ(info.smoothRot[0], (std::vector<double>{-0.3, -0.1, -0.5}));
}

TEST(FeatureBuffers, SmoothedRotationsWithoutAProgramAreRefused) {
    // Must exist before the refused call, or its error line would not be captured.
    ruvov3test::LogCapture capture;
    FrameFeatureInfo info(0, 0, 32, nullptr, false);
    const double p[6] = {};
    info.UpdateSmoothRotAndCropRatio(p, 2);
    EXPECT_TRUE(ruvov3test::HasMessage(capture, LOG_ERROR, "qptParam is nullptr"));
    // Without a program the sequence has no entry from the start, unlike the single zero entry the
    // fixture's buffer begins with, and the refused call adds none.
    EXPECT_TRUE(info.smoothRot.empty());
}

// Two frames fill the paired sequences to two entries and leave rsTimeSeq with one. The calls with
// (3, 1) and (1, 0) must change nothing, while (0, 1) takes one entry from each sequence checked,
// going from 2 to 1 and from 1 to 0.
TEST_F(FeatureBufferTest, EraseOfAnUnknownGroupRemovesNothing) {
    Frame(1);
    Frame(2);
    info.EraseDelayBuffer(3, 1);
    info.EraseDelayBuffer(1, 0);
    EXPECT_EQ(info.rot.size(), 2u);
    EXPECT_EQ(info.focal0.size(), 2u);
    EXPECT_EQ(info.rsTimeSeq.size(), 1u);
    info.EraseDelayBuffer(0, 1);
    EXPECT_EQ(info.rot.size(), 1u);
    EXPECT_EQ(info.focal0.size(), 1u);
    EXPECT_TRUE(info.rsTimeSeq.empty());
    EXPECT_EQ(info.eisModeValueSeq.size(), 1u);
}

// Both values differ from the constructor's 40 and 1.5, so the expectations hold only if the
// update really wrote them.
TEST_F(FeatureBufferTest, FilterParametersComeFromTheStartRecord) {
    STBHeaderNewParamTag p{};
    p.meanFeatrueThresh = 12;
    p.stdFactor = 2.0f;
    info.UpdateFeatureFilterParam(&p);
    EXPECT_EQ(info.featureThresh, 12);
    EXPECT_FLOAT_EQ(info.stdFactor, 2.0f);
}

}  // namespace
