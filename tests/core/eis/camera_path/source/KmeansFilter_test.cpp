// k-means foreground filter: Hartigan transfers, cluster roles and merging, and the whole chain on a stream frame.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "support/PathTestStream.h"
#include "core/eis/EisHomography.h"
#include "core/eis/camera_path/source/KmeansFilter.h"

namespace {

TEST(KMeansAlgo, RefusesEmptyInput) {
    double data[1] = {1.0};
    int labels[1];
    double centres[1] = {0.0};
    int counts[1];
    int iterations = 7;
    EXPECT_EQ(KMeansAlgo(1, 0, 1, 10, iterations, data, labels, centres, counts), -1);
    EXPECT_EQ(iterations, 0);
    EXPECT_EQ(KMeansAlgo(0, 1, 1, 10, iterations, data, labels, centres, counts), -1);
    EXPECT_EQ(KMeansAlgo(1, 1, 0, 10, iterations, data, labels, centres, counts), -1);
}

// Start centres 0 and 2 over {0, 1, 2, 10, 11, 12}: the assignment gives {0, 1} and {2, 10, 11, 12} (1 ties to
// the lower cluster); point 2 costs (2 - 8.75)^2 4/3 = 60.75 where it is and gains (2 - 0.5)^2 2/3 = 1.5 in
// cluster 0, so it moves; the second pass moves nothing.
TEST(KMeansAlgo, SinglePointTransfersReachTheTwoGroups) {
    const double data[6] = {0, 1, 2, 10, 11, 12};
    int labels[6];
    double centres[2] = {0.0, 2.0};
    int counts[2];
    int iterations = 0;
    ASSERT_EQ(KMeansAlgo(1, 6, 2, 300, iterations, data, labels, centres, counts), 0);
    EXPECT_EQ(iterations, 2);
    EXPECT_DOUBLE_EQ(centres[0], 1.0);
    EXPECT_DOUBLE_EQ(centres[1], 11.0);
    EXPECT_EQ(counts[0], 3);
    EXPECT_EQ(counts[1], 3);
    const int expected[6] = {0, 0, 0, 1, 1, 1};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(labels[i], expected[i]) << i;
}

TEST(KMeansAlgo, EmptyClusterKeepsCentreZeroAndNanPointsJoinNone) {
    const double data[4] = {5, 5, std::nan(""), 5};
    int labels[4];
    double centres[2] = {5.0, 100.0};
    int counts[2];
    int iterations = 0;
    ASSERT_EQ(KMeansAlgo(1, 4, 2, 300, iterations, data, labels, centres, counts), 0);
    EXPECT_EQ(labels[2], -1);
    EXPECT_EQ(counts[0], 3);
    EXPECT_EQ(counts[1], 0);
    EXPECT_EQ(centres[1], 0.0);
    EXPECT_EQ(centres[0], 5.0);
}

// ---- Cluster filter on distances built directly ----

struct KmeansCase {
    std::string name;
    std::vector<float> distances;  // per pair; a negative value marks a pair whose prediction is a placeholder
    std::vector<int> survivors;
};

void PrintTo(const KmeansCase& c, std::ostream* os) { *os << c.name << " (" << c.distances.size() << " pairs)"; }

std::vector<float> Repeat(float d, int n) { return std::vector<float>(static_cast<size_t>(n), d); }
std::vector<float> Cat(std::vector<float> a, const std::vector<float>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
std::vector<int> Range(int from, int to) {
    std::vector<int> v;
    for (int i = from; i < to; ++i) v.push_back(i);
    return v;
}

// Worked: 20 pairs at 1, 10 at d, 9 unplaced (500) and one at 151: the median is d (element 20), the spread about
// it exceeds 150, so the threshold is 150 and 151 becomes 500; the start centres (kept median 1, median d, 500)
// are already the cluster means, so no transfer happens. d = 10 lies within 15 of the background and merges;
// d = 40 does not. Equal distances all fall in cluster 0, which takes the outlier role against the empty
// clusters: kept below 15 (merge), all removed from 15 on.
const KmeansCase kKmeansCases[] = {
    {"SlowClusterKept", Cat(Cat(Cat(Repeat(1, 20), Repeat(40, 10)), Repeat(-1, 9)), {151}), Range(0, 20)},
    {"NearClusterMerged", Cat(Cat(Cat(Repeat(1, 20), Repeat(10, 10)), Repeat(-1, 9)), {151}), Range(0, 30)},
    {"EqualSmallDistancesAllKept", Repeat(5, 12), Range(0, 12)},
    {"EqualLargeDistancesAllRemoved", Repeat(20, 12), {}},
    {"NinePairsUntouched", Cat(Repeat(1, 5), Repeat(300, 4)), Range(0, 9)},
};

class ClusterFilter : public ::testing::TestWithParam<KmeansCase> {};

TEST_P(ClusterFilter, KeepsTheBackgroundInOrder) {
    const KmeansCase& c = GetParam();
    const size_t n = c.distances.size();
    std::vector<FeaturePoint> curU(n);
    std::vector<FeaturePoint> preWarp(n);
    auto r = std::make_unique<OrbResult>();
    std::memset(r.get(), 0, sizeof(OrbResult));
    r->matchedNum = static_cast<int32_t>(n);
    for (size_t i = 0; i < n; ++i) {
        curU[i] = {100.0f + static_cast<float>(i), 300.0f};
        preWarp[i] = c.distances[i] < 0 ? FeaturePoint{kInvalidFeatureCoord, kInvalidFeatureCoord}
                                        : FeaturePoint{curU[i].x - c.distances[i], 300.0f};
        r->curX[i] = static_cast<float>(i);  // the pair's index, to see which survive
        r->preX[i] = static_cast<float>(i) + 0.5f;
    }
    std::vector<int> labels(n, 1);
    FilterFrontPairByKmeans(3, preWarp, curU, *r, labels);
    ASSERT_EQ(r->matchedNum, static_cast<int32_t>(c.survivors.size()));
    for (size_t j = 0; j < c.survivors.size(); ++j) {
        EXPECT_EQ(r->curX[j], static_cast<float>(c.survivors[j]));
        EXPECT_EQ(r->preX[j], static_cast<float>(c.survivors[j]) + 0.5f);
    }
}

INSTANTIATE_TEST_SUITE_P(Distances, ClusterFilter, ::testing::ValuesIn(kKmeansCases),
                         [](const ::testing::TestParamInfo<KmeansCase>& row) { return row.param.name; });

TEST(EraseKeyPointsByFilteredRecord, KeepsTheListedIndexesInOrder) {
    std::vector<FeaturePoint> a;
    for (int i = 0; i < 10; ++i) a.push_back({static_cast<float>(i), 0.0f});
    std::vector<FeaturePoint> b = a;
    int erased = 1;
    EraseKeyPointsByFilteredRecord({2, 3, 7}, a, b, erased, 3);
    ASSERT_EQ(a.size(), 3u);
    EXPECT_EQ(a[0].x, 2.0f);
    EXPECT_EQ(a[1].x, 3.0f);
    EXPECT_EQ(b[2].x, 7.0f);
    EXPECT_EQ(erased, 8);
    // Only the first count entries are used.
    EraseKeyPointsByFilteredRecord({0, 1, 2}, a, b, erased, 1);
    EXPECT_EQ(a.size(), 1u);
}

// ---- The whole chain on a stream frame ----

// A 1920 x 1080 frame on a 31 x 19 grid of 64-pixel cells with 100 pixels of padding.
void SetPairGeometry(StbFrameInfo& f) {
    f.srcWidth = 1920;
    f.srcHeight = 1080;
    f.gyro_grid_wnum = 31;
    f.gyro_grid_hnum = 19;
    f.cgsize_exp_h = 6;
    f.cgsize_exp_v = 6;
    f.padLeft = f.padRight = f.padTop = f.padBottom = 100;
}

// A 1920 x 1080 frame on a 31 x 19 grid of 64-pixel cells, no rotation, ORC off: the OIS step must leave the
// points where they are (identity rows), the prediction is the identity, and the 40-pixel subject goes.
TEST(FilterFrontPointsByRawRot, OrcOffKeepsTheBackgroundAndRemovesTheSubject) {
    pathtest::PathStream s;
    for (int back = 0; back < 2; ++back) {
        StbFrameInfo& f = s.Back(back);
        SetPairGeometry(f);
        f.focal_length = 1500.0f;
    }
    s.stb->isOrcEnable = 0;
    auto r = std::make_unique<OrbResult>();
    std::memset(r.get(), 0, sizeof(OrbResult));
    const int n = 40;
    r->matchedNum = n;
    for (int i = 0; i < n; ++i) {
        const bool subject = i % 4 == 3;
        r->preX[i] = 200.0f + 35.0f * static_cast<float>(i);
        r->preY[i] = 300.0f + 10.0f * static_cast<float>(i % 7);
        r->curX[i] = r->preX[i] + (subject ? 40.0f : 1.0f);
        r->curY[i] = r->preY[i];
    }
    FilterFrontPointsByRawRot(s.stb.get(), *r);
    ASSERT_EQ(r->matchedNum, 30);
    for (int j = 0; j < 30; ++j) EXPECT_FLOAT_EQ(r->curX[j] - r->preX[j], 1.0f) << j;
}

// The camera turns and rolls between the two frames: the background moves by the turn and is
// predicted, a subject the camera follows stays where it was in the image and goes.
TEST(FilterFrontPointsByRawRot, TurningCameraKeepsThePredictedBackground) {
    pathtest::PathStream s;
    s.NextFrame();
    const double turn[3] = {0.004, -0.012, 0.02};
    for (int back = 0; back < 2; ++back) {
        StbFrameInfo& f = s.Back(back);
        SetPairGeometry(f);
        f.focal_length = 1500.0f;
        for (int r = 0; r < 19; ++r) {
            for (int a = 0; a < 3; ++a) f.gridRots[r][a] = back == 0 ? turn[a] : 0.0;
        }
    }
    s.stb->isOrcEnable = 0;
    // Where the turn carries a previous-frame point.
    float h[9];
    RotMatOIS(h, static_cast<float>(-turn[0]), static_cast<float>(-turn[1]), static_cast<float>(-turn[2]), 0.0f, 0.0f,
              1920.0f, 1080.0f, 1500.0f);
    auto r = std::make_unique<OrbResult>();
    std::memset(r.get(), 0, sizeof(OrbResult));
    const int n = 40;
    r->matchedNum = n;
    for (int i = 0; i < n; ++i) {
        const bool subject = i % 4 == 3;
        const float x = 200.0f + 38.0f * static_cast<float>(i);
        const float y = 200.0f + 90.0f * static_cast<float>(i % 7);
        const float w = h[6] * x + h[7] * y + h[8];
        r->preX[i] = x;
        r->preY[i] = y;
        r->curX[i] = subject ? x : (h[0] * x + h[1] * y + h[2]) / w;
        r->curY[i] = subject ? y : (h[3] * x + h[4] * y + h[5]) / w;
    }
    ASSERT_GT(std::hypot(r->curX[0] - r->preX[0], r->curY[0] - r->preY[0]), 15.0f);  // the background moves
    FilterFrontPointsByRawRot(s.stb.get(), *r);
    ASSERT_EQ(r->matchedNum, 30);
    for (int j = 0; j < 30; ++j) {
        const int i = j + j / 3;  // the 30 background pairs in order
        EXPECT_FLOAT_EQ(r->preX[j], 200.0f + 38.0f * static_cast<float>(i)) << j;
    }
}

// In the last band of a full 32-row grid there is no next row to interpolate towards: the last row's rotation
// is used, never the values stored after the rows (here the OIS rows, made large to show a read).
TEST(GetWarppedPointsPre2Cur, LastBandOfAFullGridUsesTheLastRow) {
    pathtest::PathStream s;
    for (int back = 0; back < 2; ++back) {
        StbFrameInfo& f = s.Back(back);
        f.srcWidth = 1920;
        f.srcHeight = 1984;  // 31 cells of 64 pixels: row 0 at y = 0, the last band [1984, 2048)
        f.gyro_grid_hnum = 32;
        f.cgsize_exp_v = 6;
        f.focal_length = 1500.0f;
        for (int c = 0; c < 3; ++c) f.gridOisData[0][c] = 0.5;
    }
    const std::vector<FeaturePoint> preU{{900.0f, 2000.0f}, {900.0f, 1000.0f}};
    std::vector<FeaturePoint> curU{{905.0f, 2010.0f}, {905.0f, 1000.0f}};
    std::vector<FeaturePoint> out(2, FeaturePoint{kInvalidFeatureCoord, kInvalidFeatureCoord});
    GetWarppedPointsPre2Cur(&s.Back(1), &s.Newest(), preU, curU, out);
    EXPECT_FLOAT_EQ(out[0].x, 900.0f);
    EXPECT_FLOAT_EQ(out[0].y, 2000.0f);
    EXPECT_FLOAT_EQ(out[1].x, 900.0f);
}

// The pair filter without a caller: with the 3-D path off the warp is the identity, so the statistical filters
// see the raw motions; the 200-pixel pair goes in the first filter and the point lists keep the other 20.
TEST(WarpFeaturePairByRawRot, ThinsTheWindowFramesPointListsByTheStatisticalFilters) {
    pathtest::PathStream s;
    for (int back = 0; back < 2; ++back) {
        StbFrameInfo& f = s.Back(back);
        SetPairGeometry(f);
    }
    FrameFeatureInfo info(0, 0, 32, &s.qpt, false);
    info.oisFrameList.Init();
    const std::vector<double> ois(FrameFeatureInfo::kOisValuesPerFrame, 0.0);
    info.UpdateOISInfo(ois.data());
    info.UpdateLenInfo(1500.0f, 0.0f, 0.0f, 1920.0f, 1080.0f);
    std::vector<FeaturePoint> kp1;
    std::vector<FeaturePoint> kp2;
    for (int i = 0; i < 21; ++i) {
        kp1.push_back({300.0f + 60.0f * static_cast<float>(i), 400.0f});
        kp2.push_back({kp1.back().x + (i == 7 ? 200.0f : 1.0f), 400.0f});
    }
    info.UpdateRawRotInfoAndKp(std::vector<double>(96, 0.0), &s.Newest(), kp1, kp2, false, false, 0);
    WarpFeaturePairByRawRot(info, 0, info, 0, 100, 0, 0);
    EXPECT_EQ(info.kpThreshSeq[0], 20);
    EXPECT_EQ(info.kpFinalSeq[0], 20);
    ASSERT_EQ(info.keyPoints1[0].size(), 20u);
    EXPECT_EQ(info.keyPoints2[0][7].x - info.keyPoints1[0][7].x, 1.0f);  // pair 8 moved up
    info.oisFrameList.Release();
}

}  // namespace

// ---- Table: the OIS warps of a pair of frames against one call per frame ----

namespace {

struct OisPairRow {
    std::string name;
    bool orc;  // the stream's lens-shift rows instead of identity rows
    void (*second)(StbFrameInfo& f);
};
void PrintTo(const OisPairRow& row, std::ostream* os) { *os << row.name; }

uint32_t PointBits(float v) {
    uint32_t b;
    std::memcpy(&b, &v, sizeof(b));
    return b;
}

class OisWarpsOfAPair : public ::testing::TestWithParam<OisPairRow> {};

// Both frames' points and the OIS grid the pair leaves in the stream's arrays are those of one call per frame,
// bit for bit, whether the second frame's grid geometry equals the first's or not.
TEST_P(OisWarpsOfAPair, AsOneCallPerFrame) {
    const OisPairRow& row = GetParam();
    pathtest::PathStream s;
    // The stream's grid arrays, as a started stream holds them; handed back before the stream goes.
    WarpParam grids(0, kWarpGridFloats);
    ASSERT_TRUE(grids.CreateWarpParam());
    struct Lend {
        _stb_header_t* stb;
        ~Lend() {
            stb->rawRotWarp = nullptr;
            stb->OR_OT = nullptr;
        }
    } lend{s.stb.get()};
    s.stb->rawRotWarp = &grids;
    s.NextFrame();
    SetPairGeometry(s.Back(1));
    SetPairGeometry(s.Back(0));
    row.second(s.Back(0));
    // A turn and a shift a row, another each row, while ORC is on.
    std::vector<std::vector<float>> orot(kStbGridRows, std::vector<float>(9, 0.0f));
    std::vector<float*> orotRows;
    for (int r = 0; r < kStbGridRows; ++r) {
        OIS_OROT(1080, 1920, orot[static_cast<size_t>(r)].data(), 1.5f + 0.25f * static_cast<float>(r),
                 -2.0f + 0.125f * static_cast<float>(r), 0.05f * static_cast<float>(r % 5));
        orotRows.push_back(orot[static_cast<size_t>(r)].data());
    }
    s.stb->isOrcEnable = row.orc ? 1 : 0;
    s.stb->OR_OT = orotRows.data();
    std::vector<FeaturePoint> first, second;
    for (int i = 0; i < 300; ++i) {
        // Over the image and past its borders, where the two geometries' grids place differently.
        first.push_back({-40.0f + 6.7f * static_cast<float>(i), -30.0f + 3.9f * static_cast<float>(i % 290)});
        second.push_back({2000.0f - 6.9f * static_cast<float>(i), 1100.0f - 3.7f * static_cast<float>(i % 300)});
    }
    const FeaturePoint unplaced{kInvalidFeatureCoord, kInvalidFeatureCoord};
    std::vector<FeaturePoint> pairFirst(first.size(), unplaced), pairSecond(second.size(), unplaced);
    GetWarppedPointsOISOfPair(s.stb.get(), &s.Back(1), first, pairFirst, &s.Back(0), second, pairSecond);
    const WarpParam& w = *s.stb->rawRotWarp;
    const std::vector<float> pairGrid(w.oisBlockWarp, w.oisBlockWarp + kWarpGridFloats);
    const std::vector<float> pairDiff(w.oisBlockDiff, w.oisBlockDiff + kWarpGridFloats);
    std::vector<FeaturePoint> oneFirst(first.size(), unplaced), oneSecond(second.size(), unplaced);
    GetWarppedPointsOIS(s.stb.get(), &s.Back(1), first, oneFirst);
    GetWarppedPointsOIS(s.stb.get(), &s.Back(0), second, oneSecond);
    for (size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(PointBits(pairFirst[i].x), PointBits(oneFirst[i].x)) << "first frame's point " << i;
        EXPECT_EQ(PointBits(pairFirst[i].y), PointBits(oneFirst[i].y)) << "first frame's point " << i;
        EXPECT_EQ(PointBits(pairSecond[i].x), PointBits(oneSecond[i].x)) << "second frame's point " << i;
        EXPECT_EQ(PointBits(pairSecond[i].y), PointBits(oneSecond[i].y)) << "second frame's point " << i;
    }
    const int rows = std::min(s.Back(0).gyro_grid_hnum, kWarpGridMaxRows);
    const int cols = std::min(s.Back(0).gyro_grid_wnum, kWarpGridMaxCols);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < 2 * cols; ++c) {
            const size_t k = static_cast<size_t>(r * kWarpGridRowFloats + c);
            EXPECT_EQ(PointBits(pairGrid[k]), PointBits(w.oisBlockWarp[k])) << "grid row " << r << ", float " << c;
            EXPECT_EQ(PointBits(pairDiff[k]), PointBits(w.oisBlockDiff[k])) << "grid row " << r << ", float " << c;
        }
    }
}

const OisPairRow kOisPairRows[] = {
    {"SameGeometry", false, [](StbFrameInfo&) {}},
    {"SameGeometryOrcOn", true, [](StbFrameInfo&) {}},
    {"OtherWidth", true, [](StbFrameInfo& f) { f.srcWidth = 1856; }},
    {"OtherHeight", true, [](StbFrameInfo& f) { f.srcHeight = 1024; }},
    {"FewerGridRows", true, [](StbFrameInfo& f) { f.gyro_grid_hnum = 17; }},
    {"FewerGridColumns", false, [](StbFrameInfo& f) { f.gyro_grid_wnum = 29; }},
    {"OtherCellWidth", true, [](StbFrameInfo& f) { f.cgsize_exp_h = 7; }},
    {"OtherCellHeight", true, [](StbFrameInfo& f) { f.cgsize_exp_v = 7; }},
    {"OtherPads", true, [](StbFrameInfo& f) { f.padLeft = 60; }},
};

INSTANTIATE_TEST_SUITE_P(Frames, OisWarpsOfAPair, ::testing::ValuesIn(kOisPairRows),
                         [](const ::testing::TestParamInfo<OisPairRow>& row) { return row.param.name; });

}  // namespace
