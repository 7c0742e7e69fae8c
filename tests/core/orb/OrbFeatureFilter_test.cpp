// Statistical pair filters: survivors of constructed match sets whose statistics are worked by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "core/orb/OrbFeatureFilter.h"

namespace {

struct Motion {
    float dx;
    float dy;
};

// One pair per motion; reference points on a 40-pixel lattice so every pair is distinct.
void FillRecord(OrbResult& r, const std::vector<Motion>& motions) {
    std::memset(&r, 0, sizeof(r));
    r.matchedNum = static_cast<int32_t>(motions.size());
    for (size_t i = 0; i < motions.size(); ++i) {
        r.preX[i] = 100.0f + 40.0f * static_cast<float>(i % 20);
        r.preY[i] = 80.0f + 40.0f * static_cast<float>(i / 20);
        r.curX[i] = r.preX[i] + motions[i].dx;
        r.curY[i] = r.preY[i] + motions[i].dy;
    }
}

std::vector<Motion> Repeat(Motion m, int count) { return std::vector<Motion>(static_cast<size_t>(count), m); }

std::vector<Motion> Concat(std::vector<Motion> a, const std::vector<Motion>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct StdFilterCase {
    std::string name;
    std::vector<Motion> motions;
    std::vector<int> survivors;  // input indexes in order
};

void PrintTo(const StdFilterCase& c, std::ostream* os) { *os << c.name << " (" << c.motions.size() << " pairs)"; }

std::vector<int> AllBut(int n, std::vector<int> dropped) {
    std::vector<int> out;
    for (int i = 0; i < n; ++i) {
        bool drop = false;
        for (int d : dropped) drop = drop || d == i;
        if (!drop) out.push_back(i);
    }
    return out;
}

class FilterOrbKPByStdCases : public ::testing::TestWithParam<StdFilterCase> {};

TEST_P(FilterOrbKPByStdCases, KeepsTheWorkedSurvivorsInOrder) {
    const StdFilterCase& c = GetParam();
    auto r = std::make_unique<OrbResult>();
    FillRecord(*r, c.motions);
    auto in = std::make_unique<OrbResult>(*r);
    FilterOrbKPByStd(7, *r);
    ASSERT_EQ(r->matchedNum, static_cast<int32_t>(c.survivors.size()));
    for (size_t j = 0; j < c.survivors.size(); ++j) {
        const int i = c.survivors[j];
        EXPECT_EQ(r->preX[j], in->preX[i]) << "survivor " << j;
        EXPECT_EQ(r->preY[j], in->preY[i]) << "survivor " << j;
        EXPECT_EQ(r->curX[j], in->curX[i]) << "survivor " << j;
        EXPECT_EQ(r->curY[j], in->curY[i]) << "survivor " << j;
    }
    // Entries past the new count keep their old contents.
    for (size_t j = c.survivors.size(); j < c.motions.size(); ++j) EXPECT_EQ(r->preX[j], in->preX[j]);
}

// Hand-worked statistics:
// - wide_outlier: dx of 19 x 1 and one 200 has std 43.4 > 30 and 200 exceeds 45, so it goes; the rest agree.
// - trimmed_band: 20 pairs give t = (int)1.4 = 1, so only the smallest x (-4) leaves the statistics: over
//   eighteen 0 and one 6 the mean is 0.316 and the std 1.34, band 5: 6 lies 5.68 away (dropped), -4 4.32 (kept).
// - band_of_five: 14 pairs (t = 0), thirteen 0 and one d: std 1.26 (d = 4.9) or 1.42 (d = 5.5), band 5; the
//   mean d / 14 leaves 4.55 (kept) or 5.11 (dropped).
const StdFilterCase kStdCases[] = {
    {"agreeing", Repeat({3.0f, -2.0f}, 20), AllBut(20, {})},
    {"one_pair", Repeat({12.0f, 7.0f}, 1), {0}},
    {"wide_outlier", Concat(Repeat({1.0f, 0.0f}, 19), {{200.0f, 0.0f}}), AllBut(20, {19})},
    {"trimmed_band", Concat(Concat({{-4.0f, 0.0f}}, Repeat({0.0f, 0.0f}, 18)), {{6.0f, 0.0f}}), AllBut(20, {19})},
    {"band_of_five_keeps_4_9", Concat(Repeat({0.0f, 0.0f}, 13), {{4.9f, 0.0f}}), AllBut(14, {})},
    {"band_of_five_drops_5_5", Concat(Repeat({0.0f, 0.0f}, 13), {{5.5f, 0.0f}}), AllBut(14, {13})},
};

INSTANTIATE_TEST_SUITE_P(Sets, FilterOrbKPByStdCases, ::testing::ValuesIn(kStdCases),
                         [](const ::testing::TestParamInfo<StdFilterCase>& row) { return row.param.name; });

TEST(FilterOrbKPByStd, EmptyAndAllInvalidRecordsStayAsTheyCame) {
    auto r = std::make_unique<OrbResult>();
    FillRecord(*r, Repeat({1.0f, 1.0f}, 12));
    r->matchedNum = 0;
    auto in = std::make_unique<OrbResult>(*r);
    FilterOrbKPByStd(0, *r);
    EXPECT_EQ(std::memcmp(r.get(), in.get(), sizeof(OrbResult)), 0);

    FillRecord(*r, Repeat({1.0f, 1.0f}, 12));
    for (int i = 0; i < 12; ++i) (i % 2 == 0 ? r->preX[i] : r->curX[i]) = kInvalidFeatureCoord;
    *in = *r;
    FilterOrbKPByStd(0, *r);
    EXPECT_EQ(std::memcmp(r.get(), in.get(), sizeof(OrbResult)), 0);
}

struct InvalidPairCase {
    std::string name;
    int pairs;
    int at;            // the invalid pair
    bool currentSide;  // its current x is the placeholder, else its reference x
};
void PrintTo(const InvalidPairCase& c, std::ostream* os) { *os << c.name; }
class FilterOrbKPByStdInvalid : public ::testing::TestWithParam<InvalidPairCase> {};

// The invalid pair moves as the others do (both its x near the placeholder), so only its removal takes it out:
// wherever it sits among the first pairs or the last ones.
TEST_P(FilterOrbKPByStdInvalid, TheInvalidPairAloneIsRemoved) {
    const InvalidPairCase& c = GetParam();
    auto r = std::make_unique<OrbResult>();
    FillRecord(*r, Repeat({-10.0f, 1.0f}, c.pairs));
    r->preX[c.at] = c.currentSide ? -190.0f : kInvalidFeatureCoord;
    r->curX[c.at] = c.currentSide ? kInvalidFeatureCoord : -210.0f;
    FilterOrbKPByStd(0, *r);
    ASSERT_EQ(r->matchedNum, c.pairs - 1);
    for (int j = 0; j < r->matchedNum; ++j) {
        EXPECT_NE(r->curX[j], kInvalidFeatureCoord) << "slot " << j;
        EXPECT_NE(r->preX[j], kInvalidFeatureCoord) << "slot " << j;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, FilterOrbKPByStdInvalid,
                         ::testing::Values(InvalidPairCase{"CurrentAmongTheLast", 7, 6, true},
                                           InvalidPairCase{"ReferenceAmongTheLast", 7, 5, false},
                                           InvalidPairCase{"CurrentAmongTheFirst", 9, 2, true},
                                           InvalidPairCase{"ReferenceAmongTheFirst", 9, 3, false},
                                           InvalidPairCase{"CurrentLastOfTheFirstFour", 8, 3, true}),
                         [](const ::testing::TestParamInfo<InvalidPairCase>& p) { return p.param.name; });

TEST(FilterOrbKPByStd, APlaceholderYAloneDoesNotMarkAPairInvalid) {
    auto r = std::make_unique<OrbResult>();
    FillRecord(*r, Repeat({2.0f, 0.0f}, 10));
    r->preX[3] = kInvalidFeatureCoord;
    r->preY[5] = kInvalidFeatureCoord;
    r->curY[5] = kInvalidFeatureCoord;  // motion y of pair 5 stays 0
    FilterOrbKPByStd(0, *r);
    EXPECT_EQ(r->matchedNum, 9);
    EXPECT_EQ(r->preY[4], kInvalidFeatureCoord);  // pair 5 moved to slot 4
}

TEST(FilterOrbKPByStd, ACountAboveTheRecordIsBoundedToIt) {
    auto r = std::make_unique<OrbResult>();
    FillRecord(*r, Repeat({1.0f, 1.0f}, kOrbMaxMatches));
    r->matchedNum = kOrbMaxMatches + 500;
    FilterOrbKPByStd(0, *r);
    EXPECT_EQ(r->matchedNum, kOrbMaxMatches);
}

// ---- The list-taking chain ----

struct PairLists {
    std::vector<FeaturePoint> ref;
    std::vector<FeaturePoint> cur;
    std::vector<FeaturePoint> comp1;
    std::vector<FeaturePoint> comp2;
    std::vector<int32_t> ints;
};

PairLists MakeLists(const std::vector<Motion>& motions) {
    PairLists l;
    for (size_t i = 0; i < motions.size(); ++i) {
        FeaturePoint p{10.0f + static_cast<float>(i), 20.0f + static_cast<float>(i)};
        l.ref.push_back(p);
        l.cur.push_back({p.x + motions[i].dx, p.y + motions[i].dy});
        l.ints.push_back(static_cast<int32_t>(i));
    }
    l.comp1.assign(motions.size(), FeaturePoint{kInvalidFeatureCoord, kInvalidFeatureCoord});
    l.comp2 = l.comp1;
    return l;
}

TEST(FilterFeaturePointPair, CompanionsFollowTheFirstFilterAndCountsReportBothStages) {
    // Pair 0 invalid; pair 20 a 200-pixel outlier (first filter); pair 19 outside the band (second filter).
    std::vector<Motion> motions = Concat(Concat(Repeat({0.0f, 0.0f}, 19), {{6.0f, 0.0f}}), {{200.0f, 0.0f}});
    motions[1] = {-4.0f, 0.0f};
    PairLists l = MakeLists(motions);
    l.ref[0].x = kInvalidFeatureCoord;
    int32_t after1 = -1;
    int32_t after2 = -1;
    FilterFeaturePointPair(3, 0, 1.1f, l.ref, l.cur, l.comp1, l.comp2, &after1, &after2, l.ints, false);
    EXPECT_EQ(after1, 19);  // 21 pairs, minus the invalid and the outlier
    EXPECT_EQ(after2, 18);
    ASSERT_EQ(l.ref.size(), 18u);
    ASSERT_EQ(l.ints.size(), 18u);
    ASSERT_EQ(l.comp1.size(), 19u);
    EXPECT_EQ(l.ints.front(), 1);
    EXPECT_EQ(l.ints.back(), 18);
    EXPECT_EQ(l.comp1.back().x, 10.0f + 19.0f);  // the pair the second filter dropped is still there
    EXPECT_EQ(l.comp2.back().x, 10.0f + 19.0f + 6.0f);
}

// The first filter tests the larger motion component against 45, not the length: x motions 60, -40, 0 have
// std 41.1 > 30, so the 60 goes and the -40 (40 <= 45) ends the filter; with (40, 40) in its place (length 56.6)
// the filter ends at once.
TEST(FilterFeaturePointPair, FirstFilterTestsTheLargerComponent) {
    int32_t after1 = -1;
    int32_t after2 = -1;
    PairLists wide = MakeLists({{60.0f, 0.0f}, {-40.0f, 0.0f}, {0.0f, 0.0f}});
    FilterFeaturePointPair(0, 0, kDefaultStdFactor, wide.ref, wide.cur, wide.comp1, wide.comp2, &after1, &after2,
                           wide.ints, false);
    EXPECT_EQ(after1, 2);
    EXPECT_EQ(wide.comp1.size(), 2u);
    EXPECT_EQ(wide.comp1[0].x, 11.0f);
    PairLists diagonal = MakeLists({{40.0f, 40.0f}, {-40.0f, 0.0f}, {0.0f, 0.0f}});
    FilterFeaturePointPair(0, 0, kDefaultStdFactor, diagonal.ref, diagonal.cur, diagonal.comp1, diagonal.comp2, &after1,
                           &after2, diagonal.ints, false);
    EXPECT_EQ(after1, 3);
}

TEST(FilterFeaturePointPair, ShortCompanionListsAreRefusedBeforeAnyWrite) {
    PairLists l = MakeLists(Repeat({1.0f, 0.0f}, 10));
    l.comp2.resize(4);
    int32_t after1 = -1;
    int32_t after2 = -1;
    FilterFeaturePointPair(0, 0, kDefaultStdFactor, l.ref, l.cur, l.comp1, l.comp2, &after1, &after2, l.ints, true);
    EXPECT_EQ(after1, -1);
    EXPECT_EQ(after2, 0);
    EXPECT_EQ(l.ref.size(), 10u);
    EXPECT_EQ(l.comp1[0].x, kInvalidFeatureCoord);
}

TEST(FilterFeaturePointPair, NoValidPairSetsOnlyTheSecondCount) {
    PairLists l = MakeLists(Repeat({1.0f, 0.0f}, 3));
    for (FeaturePoint& p : l.cur) p.x = kInvalidFeatureCoord;
    int32_t after1 = -1;
    int32_t after2 = -1;
    FilterFeaturePointPair(0, 0, kDefaultStdFactor, l.ref, l.cur, l.comp1, l.comp2, &after1, &after2, l.ints, false);
    EXPECT_EQ(after1, -1);
    EXPECT_EQ(after2, 0);
    EXPECT_TRUE(l.ref.empty());
}

TEST(CalcStdDiffBetweenFrame, MasksFlaggedEntriesAndAddsOntoTheOutputs) {
    std::vector<float> xs{1.0f, 3.0f, 100.0f, 5.0f};
    std::vector<float> ys{2.0f, 2.0f, -100.0f, 8.0f};
    std::vector<int32_t> flags{0, 0, 1, 0};
    float mx = 0.0f, my = 0.0f, sx = 0.0f, sy = 0.0f;
    CalcStdDiffBetweenFrame(xs, ys, flags, mx, my, sx, sy);
    EXPECT_FLOAT_EQ(mx, 3.0f);
    EXPECT_FLOAT_EQ(my, 4.0f);
    EXPECT_FLOAT_EQ(sx, std::sqrt(8.0f / 3.0f));
    EXPECT_FLOAT_EQ(sy, std::sqrt(24.0f / 3.0f));
    // A single entry divides by 1.
    float m1 = 0.0f, m2 = 0.0f, s1 = 0.0f, s2 = 0.0f;
    CalcStdDiffBetweenFrame({7.0f}, {-1.0f}, {0}, m1, m2, s1, s2);
    EXPECT_FLOAT_EQ(m1, 7.0f);
    EXPECT_FLOAT_EQ(s1, 0.0f);
}

}  // namespace
