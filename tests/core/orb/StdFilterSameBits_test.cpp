// FilterOrbKPByStd and the first filter alone against the plain form of both filters (every record ordered by the full sort, the statistics
// formed afresh for each, the motions ordered by std::sort), bit for bit, over frame-like match sets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "core/eis/EisUtils.h"
#include "core/orb/OrbFeatureFilter.h"
#include "platform/properties/debug_switches.h"
#include "support/LogCapture.h"

namespace {

struct Stats {
    float meanX, meanY, stdX, stdY;
};

Stats PlainStats(const std::vector<float>& x, const std::vector<float>& y, const std::vector<uint8_t>& skip) {
    float sumX = 0.0f;
    float sumY = 0.0f;
    int count = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        if (skip[i] != 0) continue;
        sumX += x[i];
        sumY += y[i];
        ++count;
    }
    const float e = count >= 2 ? static_cast<float>(count) : 1.0f;
    Stats s{sumX / e, sumY / e, 0.0f, 0.0f};
    float sqX = 0.0f;
    float sqY = 0.0f;
    for (size_t i = 0; i < x.size(); ++i) {
        if (skip[i] != 0) continue;
        sqX += (x[i] - s.meanX) * (x[i] - s.meanX);
        sqY += (y[i] - s.meanY) * (y[i] - s.meanY);
    }
    s.stdX = std::sqrt(sqX / e);
    s.stdY = std::sqrt(sqY / e);
    return s;
}

struct Pair {
    FeaturePoint ref;
    FeaturePoint cur;
};

std::vector<Pair> ValidPairs(const OrbResult& r) {
    std::vector<Pair> p;
    for (int i = 0; i < r.matchedNum; ++i) {
        if (r.preX[i] == kInvalidFeatureCoord || r.curX[i] == kInvalidFeatureCoord) continue;
        p.push_back({{r.preX[i], r.preY[i]}, {r.curX[i], r.curY[i]}});
    }
    return p;
}

// The plain first filter; answers the first record's motion components, as its last line names them.
std::vector<Pair> PlainFirst(const std::vector<Pair>& p, float* firstAdx, float* firstAdy) {
    const size_t n = p.size();
    std::vector<float> dx(n), dy(n);
    std::vector<uint8_t> flags(n, 0);
    std::vector<PointXY> records(n);
    for (size_t i = 0; i < n; ++i) {
        dx[i] = p[i].cur.x - p[i].ref.x;
        dy[i] = p[i].cur.y - p[i].ref.y;
        records[i].index = static_cast<int>(i);
        records[i].value = static_cast<double>(std::fma(dx[i], dx[i], dy[i] * dy[i]));
    }
    std::sort(records.begin(), records.end(), CompGreater());
    for (size_t k = 0; k < n; ++k) {
        const int c = records[k].index;
        const float d = std::max(std::fabs(dx[c]), std::fabs(dy[c]));
        const Stats st = PlainStats(dx, dy, flags);
        if (k == 0) {
            *firstAdx = std::fabs(dx[c]);
            *firstAdy = std::fabs(dy[c]);
        }
        if (d <= 45.0f || std::max(st.stdX, st.stdY) <= 30.0f) break;
        flags[c] = 1;
    }
    std::vector<Pair> q;
    for (size_t i = 0; i < n; ++i) {
        if (flags[i] == 0) q.push_back(p[i]);
    }
    return q;
}

// The plain second filter; answers its trimmed statistics too.
std::vector<Pair> PlainSecond(const std::vector<Pair>& q, Stats* trimmed) {
    const size_t m = q.size();
    std::vector<float> mx(m), my(m);
    for (size_t i = 0; i < m; ++i) {
        mx[i] = q[i].cur.x - q[i].ref.x;
        my[i] = q[i].cur.y - q[i].ref.y;
    }
    std::vector<float> sx(mx), sy(my);
    std::sort(sx.begin(), sx.end());
    std::sort(sy.begin(), sy.end());
    const int t = static_cast<int>(static_cast<float>(m) * 0.07f);
    std::vector<uint8_t> trim(m);
    for (size_t k = 0; k < m; ++k) trim[k] = (static_cast<int>(k) < t || static_cast<int>(k) > static_cast<int>(m) - t);
    const Stats st = PlainStats(sx, sy, trim);
    *trimmed = st;
    const float bandX = ClipValue(st.stdX * 1.1f, 5.0f, 30.0f);
    const float bandY = ClipValue(st.stdY * 1.1f, 5.0f, 30.0f);
    std::vector<Pair> out;
    for (size_t j = 0; j < m; ++j) {
        if (std::fabs(mx[j] - st.meanX) <= bandX && std::fabs(my[j] - st.meanY) <= bandY) out.push_back(q[j]);
    }
    return out;
}

enum class Lines { kOff, kBoth, kSecondOnly };

struct SameBitsRow {
    std::string name;
    int n;
    unsigned seed;
    int subjectShare;    // in hundredths: pairs of the subject, all with one motion (exact ties at the top)
    float subjectShift;  // pixels in x
    int farShare;        // in hundredths: pairs with motions up to 300 pixels, on a half-pixel grid
    Lines lines;         // the lines on: those naming the first record and the trimmed statistics are checked
    bool placeholders;   // every 97th pair's current x is the placeholder
};

void PrintTo(const SameBitsRow& row, std::ostream* os) { *os << row.name; }

class StdFiltersSameBits : public ::testing::TestWithParam<SameBitsRow> {
protected:
    void TearDown() override {
        g_switch[SWITCH_GENERAL] = 0;
        g_switch[SWITCH_OFFLINE_LOG] = 0;
    }
};

TEST_P(StdFiltersSameBits, MatchThePlainForm) {
    const SameBitsRow& row = GetParam();
    std::mt19937 rng(row.seed);
    std::normal_distribution<float> back(1.5f, 2.0f);
    std::uniform_real_distribution<float> far(-300.0f, 300.0f);
    std::uniform_real_distribution<float> at(50.0f, 3900.0f);
    std::uniform_int_distribution<int> pick(0, 99);
    auto r = std::make_unique<OrbResult>();
    std::memset(r.get(), 0, sizeof(OrbResult));
    r->matchedNum = row.n;
    for (int i = 0; i < row.n; ++i) {
        const int p = pick(rng);
        float dx = back(rng);
        float dy = back(rng);
        if (p < row.subjectShare) {
            dx = row.subjectShift;
            dy = -3.0f;
        } else if (p < row.subjectShare + row.farShare) {
            dx = std::round(far(rng) * 2.0f) / 2.0f;
            dy = std::round(far(rng) * 2.0f) / 2.0f;
        }
        r->preX[i] = std::round(at(rng));
        r->preY[i] = std::round(at(rng) * 0.7f);
        r->curX[i] = r->preX[i] + dx;
        r->curY[i] = r->preY[i] + dy;
        if (row.placeholders && i % 97 == 13) r->curX[i] = kInvalidFeatureCoord;
    }
    const auto given = std::make_unique<OrbResult>(*r);
    float adx = -1.0f;
    float ady = -1.0f;
    const std::vector<Pair> valid = ValidPairs(*r);
    const std::vector<Pair> wantFirst = PlainFirst(valid, &adx, &ady);
    Stats trimmed{};
    const std::vector<Pair> want = PlainSecond(wantFirst, &trimmed);

    // The first filter alone, through the list form: which of tied records it takes shows here.
    std::vector<FeaturePoint> ref;
    std::vector<FeaturePoint> cur;
    for (const Pair& v : valid) {
        ref.push_back(v.ref);
        cur.push_back(v.cur);
    }
    std::vector<FeaturePoint> comp1(valid.size());
    std::vector<FeaturePoint> comp2(valid.size());
    std::vector<PairMotion> motion(valid.size());
    std::vector<int32_t> ints(valid.size());
    FilterFeaturePointPairStd1st(ref, cur, comp1, comp2, 0, 0, motion, ints);
    ASSERT_EQ(ref.size(), wantFirst.size());
    for (size_t j = 0; j < ref.size(); ++j) {
        const Pair got{ref[j], cur[j]};
        EXPECT_EQ(std::memcmp(&got, &wantFirst[j], sizeof(Pair)), 0) << "first filter's survivor " << j;
    }

    g_switch[SWITCH_GENERAL] = row.lines == Lines::kBoth ? 1 : 0;
    g_switch[SWITCH_OFFLINE_LOG] = row.lines != Lines::kOff ? 1 : 0;
    ruvov3test::LogCapture log;
    FilterOrbKPByStd(3, *r);
    g_switch[SWITCH_GENERAL] = 0;
    g_switch[SWITCH_OFFLINE_LOG] = 0;
    ASSERT_EQ(r->matchedNum, static_cast<int32_t>(want.size()));
    for (size_t j = 0; j < want.size(); ++j) {
        const Pair got{{r->preX[j], r->preY[j]}, {r->curX[j], r->curY[j]}};
        EXPECT_EQ(std::memcmp(&got, &want[j], sizeof(Pair)), 0) << "survivor " << j;
    }
    // Entries past the survivors are left as they came.
    for (int j = r->matchedNum; j < row.n; ++j) {
        const Pair got{{r->preX[j], r->preY[j]}, {r->curX[j], r->curY[j]}};
        const Pair was{{given->preX[j], given->preY[j]}, {given->curX[j], given->curY[j]}};
        EXPECT_EQ(std::memcmp(&got, &was, sizeof(Pair)), 0) << "entry " << j << " past the survivors";
    }
    if (row.lines == Lines::kBoth) {
        char named[64];
        std::snprintf(named, sizeof(named), "diff:(%f,%f)", static_cast<double>(adx), static_cast<double>(ady));
        EXPECT_TRUE(log.Contains(named)) << "no first-filter line names " << named;
    }
    if (row.lines != Lines::kOff) {
        // The second filter's line shows its trimmed statistics (the entries it leaves out show there).
        char stats[160];
        std::snprintf(stats, sizeof(stats), "meanDiff:(%f,%f), featureStd:(%f,%f)", static_cast<double>(trimmed.meanX),
                      static_cast<double>(trimmed.meanY), static_cast<double>(trimmed.stdX),
                      static_cast<double>(trimmed.stdY));
        EXPECT_TRUE(log.Contains(stats)) << "no second-filter line shows " << stats;
    }
}

// The band's edges: a background moving by exactly (1, 2) gives a trimmed mean of (1, 2) and no spread, so the band
// is its floor of 5 pixels; motions exactly 5 pixels off stay, those a float step beyond it go.
TEST(SecondFilterBand, MotionsOnTheBandEdgeStay) {
    std::vector<PairMotion> motion(100, PairMotion(1.0f, 2.0f));
    const PairMotion edges[] = {{6.0f, 2.0f},
                                {1.0f, -3.0f},
                                {std::nextafter(6.0f, 7.0f), 2.0f},
                                {-4.0f, 7.0f},
                                {1.0f, std::nextafter(std::nextafter(-3.0f, -4.0f), -4.0f)}};
    const bool stays[] = {true, true, false, true, false};
    for (size_t e = 0; e < 5; ++e) motion.insert(motion.begin() + static_cast<std::ptrdiff_t>(17 * e + 3), edges[e]);
    const size_t n = motion.size();
    std::vector<FeaturePoint> ref(n);
    std::vector<FeaturePoint> cur(n);
    std::vector<int32_t> ints(n);
    for (size_t j = 0; j < n; ++j) {
        ref[j] = FeaturePoint{static_cast<float>(j), 0.0f};
        cur[j] = FeaturePoint{static_cast<float>(j) + motion[j].first, motion[j].second};
        ints[j] = static_cast<int32_t>(j);
    }
    std::vector<int32_t> want;
    for (size_t j = 0; j < n; ++j) {
        bool keep = true;
        for (size_t e = 0; e < 5; ++e) {
            if (j == 17 * e + 3) keep = stays[e];
        }
        if (keep) want.push_back(static_cast<int32_t>(j));
    }
    FilterFeaturePointPairStd2nd(ref, cur, motion, 1.1f, ints);
    ints.resize(ref.size());
    EXPECT_EQ(ints, want);
}

// One pair beyond the band (by x or by y) among 103 that stay, at each place of a step of four pairs and at the ends:
// the pairs before it stay in place, it goes, the rest close up behind it.
struct OnePairOutRow {
    std::string name;
    int index;
    bool byY;
};

void PrintTo(const OnePairOutRow& row, std::ostream* os) { *os << row.name; }

class SecondFilterOnePairOut : public ::testing::TestWithParam<OnePairOutRow> {};

TEST_P(SecondFilterOnePairOut, OnlyThatPairGoes) {
    const OnePairOutRow& row = GetParam();
    const size_t n = 104;
    std::vector<PairMotion> motion(n, PairMotion(1.0f, 2.0f));
    const size_t out = static_cast<size_t>(row.index);
    // The band is its floor of 5 pixels (the trimmed motions have no spread); a float step beyond it.
    if (row.byY) {
        motion[out].second = std::nextafter(7.0f, 8.0f);
    } else {
        motion[out].first = std::nextafter(-4.0f, -5.0f);
    }
    std::vector<FeaturePoint> ref(n);
    std::vector<FeaturePoint> cur(n);
    std::vector<int32_t> ints(n);
    std::vector<int32_t> want;
    for (size_t j = 0; j < n; ++j) {
        ref[j] = FeaturePoint{static_cast<float>(j), 0.0f};
        cur[j] = FeaturePoint{static_cast<float>(j) + motion[j].first, motion[j].second};
        ints[j] = static_cast<int32_t>(j);
        if (j != out) want.push_back(static_cast<int32_t>(j));
    }
    const std::vector<PairMotion> given = motion;
    FilterFeaturePointPairStd2nd(ref, cur, motion, 1.1f, ints);
    ints.resize(ref.size());
    EXPECT_EQ(ints, want);

    // The record form: the pairs from (0, 0) by their motions (so that the differences are the motions exactly); the
    // first filter removes nothing, the second that pair.
    auto r = std::make_unique<OrbResult>();
    std::memset(r.get(), 0, sizeof(OrbResult));
    r->matchedNum = static_cast<int32_t>(n);
    for (size_t j = 0; j < n; ++j) {
        r->curX[j] = given[j].first;
        r->curY[j] = given[j].second;
    }
    FilterOrbKPByStd(3, *r);
    ASSERT_EQ(r->matchedNum, static_cast<int32_t>(n - 1));
    for (size_t j = 0; j < n - 1; ++j) {
        EXPECT_EQ(r->curX[j], 1.0f) << j;
        EXPECT_EQ(r->curY[j], 2.0f) << j;
        EXPECT_EQ(r->preX[j], 0.0f) << j;
        EXPECT_EQ(r->preY[j], 0.0f) << j;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Places, SecondFilterOnePairOut,
    ::testing::Values(OnePairOutRow{"FirstByX", 0, false}, OnePairOutRow{"FirstByY", 0, true},
                      OnePairOutRow{"SecondByY", 1, true}, OnePairOutRow{"ThirdByX", 2, false},
                      OnePairOutRow{"FourthByY", 3, true}, OnePairOutRow{"SixthByY", 5, true},
                      OnePairOutRow{"EighthByX", 7, false}, OnePairOutRow{"EighthByY", 7, true},
                      OnePairOutRow{"LastByY", 103, true}, OnePairOutRow{"LastByX", 103, false}),
    [](const ::testing::TestParamInfo<OnePairOutRow>& row) { return row.param.name; });

// Background near a shift of 1.5 pixels; a subject moving as one gives tied records at the top, whose order
// decides which of them the first filter takes when the spread falls to its limit among them.
INSTANTIATE_TEST_SUITE_P(
    Sets, StdFiltersSameBits,
    ::testing::Values(SameBitsRow{"BackgroundEndsAtTheFirstRecord", 1200, 1u, 0, 0.0f, 0, Lines::kOff, true},
                      SameBitsRow{"SmallSubjectEndsAtTheFirstRecord", 1200, 2u, 10, 60.0f, 0, Lines::kOff, true},
                      SameBitsRow{"TiedSubjectTakenInPart", 1200, 3u, 14, 100.0f, 0, Lines::kOff, true},
                      SameBitsRow{"FarMotionsOnHalfPixels", 1200, 4u, 0, 0.0f, 25, Lines::kOff, true},
                      SameBitsRow{"SubjectAndFarMotions", 900, 5u, 12, 80.0f, 12, Lines::kOff, true},
                      SameBitsRow{"LineNamesTheFirstRecord", 1200, 6u, 10, 60.0f, 0, Lines::kBoth, true},
                      SameBitsRow{"LineNamesTheFirstTakenRecord", 1200, 7u, 14, 100.0f, 0, Lines::kBoth, true},
                      SameBitsRow{"FewPairs", 12, 8u, 20, 90.0f, 10, Lines::kOff, true},
                      // No placeholder: while the first filter removes nothing, the pairs stay in the record.
                      SameBitsRow{"NoPlaceholderBackground", 1200, 11u, 0, 0.0f, 0, Lines::kOff, false},
                      SameBitsRow{"NoPlaceholderSmallSubjectGoes", 1199, 12u, 10, 60.0f, 0, Lines::kOff, false},
                      SameBitsRow{"NoPlaceholderAllMoveAsOne", 1200, 13u, 100, 60.0f, 0, Lines::kOff, false},
                      SameBitsRow{"NoPlaceholderTiedSubjectTakenInPart", 1200, 14u, 14, 100.0f, 0, Lines::kOff, false},
                      SameBitsRow{"NoPlaceholderFarMotions", 1197, 15u, 0, 0.0f, 25, Lines::kOff, false},
                      SameBitsRow{"NoPlaceholderSecondLine", 1200, 16u, 10, 60.0f, 0, Lines::kSecondOnly, false},
                      SameBitsRow{"NoPlaceholderBothLines", 1200, 17u, 10, 60.0f, 0, Lines::kBoth, false},
                      SameBitsRow{"NoPlaceholderFewPairs", 7, 18u, 20, 90.0f, 10, Lines::kOff, false},
                      SameBitsRow{"NoPlaceholderOnePair", 1, 19u, 0, 0.0f, 0, Lines::kOff, false}),
    [](const ::testing::TestParamInfo<SameBitsRow>& row) { return row.param.name; });

}  // namespace
