// The tripod tests of the sample intake, which form the window statistics only when bounds on them leave a test
// open, against the plain form (shift, statistics and counters every sample), bit for bit: sequences in each band,
// between them, on every threshold's edge a few floats either side, with zeros, subnormal, huge and non-finite
// magnitudes; and the bounds themselves against the statistics of single windows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "core/eis/EisSensorIntake.h"
#include "support/FixedSequence.h"
#include "support/RowPrinter.h"
#include "support/TestStream.h"

namespace {

// Feeds the same samples to the stream's tripod judges and to a plain loop of window, statistics
// and counters, and requires equal results. Each row supplies runs of samples, many of them built
// by searching for the exact float at which a threshold test flips. Further tests compare the
// bounds with the plain statistics over single windows, and check that the OIS blend ignores the
// means wherever the predicate says it does not read them. The stream's mean and deviation may be
// compared only after RefreshTripodStats.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Compares bytes because == would reject two identical NaNs and accept 0.0f against -0.0f.
bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof(float)) == 0; }

// Moves by neighbouring floats, up for positive steps and down for negative ones; zero steps
// return v unchanged.
float Step(float v, int steps) {
    for (; steps > 0; --steps) v = std::nextafter(v, kInf);
    for (; steps < 0; ++steps) v = std::nextafter(v, -kInf);
    return v;
}

using Build = std::function<std::vector<float>(float)>;

// The float in [lo, hi] (positive, the test false at lo and true at hi) where `test` of the plain statistics after
// the values build(v) turns true.
float Edge(const Build& build, float lo, float hi, const std::function<bool(float, float)>& test) {
    // Every trial starts from a zeroed window, so the outcome depends on v alone and not on the
    // trials before it.
    auto at = [&](float v) {
        float window[kTripodWindow] = {};
        float m = 0.0f;
        float sd = 0.0f;
        for (float p : build(v)) UpdateMagnitudeWindow(window, p, &m, &sd);
        return test(m, sd);
    };
    // The search needs a false lower end and a true upper end. These are EXPECT checks because the
    // fatal ASSERT forms cannot be used in a function that returns a value.
    EXPECT_FALSE(at(lo));
    EXPECT_TRUE(at(hi));
    uint32_t a = 0;
    uint32_t b = 0;
    std::memcpy(&a, &lo, sizeof(a));
    std::memcpy(&b, &hi, sizeof(b));
    // For floats that are not negative, the order of the bit patterns read as unsigned integers is
    // the order of the values, so halving the integer range visits real floats. The test stays
    // false at a and true at b, and the loop stops when the two are neighbours, after at most
    // about 32 rounds.
    while (b - a > 1) {
        const uint32_t c = a + (b - a) / 2;
        float v = 0.0f;
        std::memcpy(&v, &c, sizeof(v));
        (at(v) ? b : a) = c;
    }
    float v = 0.0f;
    std::memcpy(&v, &b, sizeof(v));
    return v;
}

std::vector<float> Repeat(float v, int n) { return std::vector<float>(static_cast<size_t>(n), v); }

std::vector<float> Join(std::vector<float> a, const std::vector<float>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Runs of a row: each is fed to a fresh stream. `edge` runs end in a value a few floats either side of a
// threshold's edge, then the prefix's value again.
using Runs = std::vector<std::vector<float>>;

// prefix, then v.
Build After(const std::vector<float>& prefix) {
    // The prefix is captured by copy, so the returned function does not depend on the caller's
    // vector staying alive.
    return [prefix](float v) {
        std::vector<float> run = prefix;
        run.push_back(v);
        return run;
    };
}

// Gives seven runs, from three floats below the edge to three above it. The prefix must not be
// empty, since its last value is repeated to show how the counters go on after the edge sample.
Runs AroundEdge(const std::vector<float>& prefix, float edge) {
    Runs runs;
    for (int s = -3; s <= 3; ++s) {
        runs.push_back(Join(Join(prefix, {Step(edge, s)}), Repeat(prefix.back(), 3)));
    }
    return runs;
}

// Returns a single run in a list, which is why callers that join noise with other values take
// element 0.
Runs Noise(uint32_t seed, int n, float base, float spread) {
    ruvov3test::FixedSequence q(seed);
    std::vector<float> run;
    for (int i = 0; i < n; ++i) run.push_back(base + spread * q.Unit());
    return {run};
}

struct TripodRow {
    const char* name;
    bool ois;  // the OIS window and counters, else the gyro's
    // Held as a function so that the runs are formed inside the test body, where a failed check in
    // Edge is reported against the row it belongs to.
    std::function<Runs()> runs;
};
RUVOV3_PRINT_ROW_BY_NAME(TripodRow)

const std::vector<TripodRow>& TripodRows() {
    static const std::vector<TripodRow> rows = {
        {"gyro_moving_shake", false, [] { return Noise(1, 200, 0.02f, 0.1f); }},
        {"gyro_still", false, [] { return Noise(2, 200, 0.001f, 0.001f); }},
        {"gyro_between_bands", false, [] { return Noise(3, 200, 0.005f, 0.004f); }},
        {"gyro_ramp_through_both_bands", false,
         [] {
             // Climbs from 0 to 0.0299 and comes back down from 0.03, so the mean crosses both
             // 0.0045 and 0.01 in each direction.
             std::vector<float> run;
             for (int i = 0; i < 300; ++i) run.push_back(0.0001f * static_cast<float>(i));
             for (int i = 300; i > 0; --i) run.push_back(0.0001f * static_cast<float>(i));
             return Runs{run};
         }},
        {"gyro_still_deviation_edge", false,
         [] {
             // With 49 equal values in front, the edge value is the one that fills the window of
             // 50, and it alone creates the deviation.
             const std::vector<float> prefix = Repeat(0.001f, 49);
             // The condition is negated because Edge wants false at the low end and true at the
             // high end; a deviation of exactly 0.0025 falls on the true side.
             return AroundEdge(prefix, Edge(After(prefix), 0.001f, 0.03f, [](float, float sd) { return !(sd < 0.0025f); }));
         }},
        {"gyro_still_mean_edge", false,
         [] {
             Runs runs;
             // Here the whole window holds v, so the mean decides and the deviation is near zero.
             // The edge is searched for instead of taken as 0.0045, because summing 50 floats
             // rounds and can move it by a few floats.
             const float e = Edge([](float v) { return Repeat(v, 50); }, 0.004f, 0.005f, [](float m, float) { return !(m < 0.0045f); });
             // 50 samples fill the window and 10 more keep it there.
             for (int s = -3; s <= 3; ++s) runs.push_back(Repeat(Step(e, s), 60));
             return runs;
         }},
        {"gyro_moving_deviation_edge", false,
         [] {
             const std::vector<float> prefix = Repeat(0.02f, 49);
             return AroundEdge(prefix, Edge(After(prefix), 0.02f, 0.2f, [](float, float sd) { return sd > 0.008f; }));
         }},
        {"gyro_moving_mean_edge", false,
         [] {
             std::vector<float> prefix;
             // Even positions give 25 zeros and odd ones 24 values of 0.02, a sum of 0.48. The
             // mean passes 0.01 once the sum passes 0.5, so the edge lies near 0.02. The
             // alternation keeps the deviation near 0.01, above the 0.008 limit, so that the mean
             // is what decides.
             for (int i = 0; i < 49; ++i) prefix.push_back(i % 2 == 0 ? 0.0f : 0.02f);
             return AroundEdge(prefix, Edge(After(prefix), 0.0f, 0.05f, [](float m, float) { return m > 0.01f; }));
         }},
        {"gyro_zeros_and_subnormals", false,
         [] {
             // 1e-42 and 1e-40 are subnormal floats, and 1e-30 is a normal one whose square
             // underflows to zero in float. The 60 closing zeros push the small values out of the
             // window again.
             return Runs{Repeat(0.0f, 60), Join(Repeat(1e-42f, 55), Repeat(1e-40f, 55)),
                         Join(Repeat(0.0f, 30), Join(Repeat(1e-30f, 30), Repeat(0.0f, 60)))};
         }},
        {"gyro_huge_and_not_finite", false,
         [] {
             // The square of 1e14 still fits a float, while that of 1e20 is 1e40 and overflows. 60
             // ordinary samples follow each disturbance, more than the 50 needed to push it out,
             // so the return to finite statistics is covered too.
             return Runs{Join(Repeat(0.05f, 10), Join(Repeat(1e14f, 5), Repeat(0.05f, 60))),
                         Join(Repeat(0.05f, 10), Join(Repeat(1e20f, 2), Repeat(0.05f, 60))),
                         Join(Repeat(0.001f, 45), Join({kNaN}, Repeat(0.001f, 60))),
                         Join(Repeat(0.02f, 45), Join({kInf}, Repeat(0.02f, 60)))};
         }},
        {"ois_moving", true, [] { return Noise(4, 200, 0.0f, 30.0f); }},
        {"ois_still_then_far", true,
         [] { return Runs{Join(Noise(5, 100, 2.0f, 1.0f)[0], Join(Repeat(20.0f, 60), Noise(6, 100, 13.0f, 2.0f)[0]))}; }},
        {"ois_deviation_edge", true,
         [] {
             // The OIS form of the deviation edge: the still limit here is 2.5, so the search
             // range reaches up to 40.
             const std::vector<float> prefix = Repeat(1.0f, 49);
             return AroundEdge(prefix, Edge(After(prefix), 1.0f, 40.0f, [](float, float sd) { return !(sd < 2.5f); }));
         }},
        {"ois_mean_edge_after_forty_still", true,
         [] {
             Runs runs;
             const float e = Edge([](float v) { return Repeat(v, 50); }, 13.9f, 14.1f, [](float m, float) { return !(m < 14.0f); });
             // 100 samples leave 50 after the window has filled, during which the counters run on
             // with the mean a few floats either side of 14.
             for (int s = -3; s <= 3; ++s) runs.push_back(Repeat(Step(e, s), 100));
             return runs;
         }},
        {"ois_zeros_huge_not_finite", true,
         [] {
             // Three bad values in a row enter a steady window, and 60 steady samples then carry
             // all of them out again.
             return Runs{Repeat(0.0f, 60), Join(Repeat(3.0f, 50), Join({1e16f, kInf, kNaN}, Repeat(3.0f, 60))),
                         Join(Repeat(1e-42f, 60), Repeat(2.0f, 10))};
         }},
    };
    return rows;
}

std::string TripodRowName(const ::testing::TestParamInfo<TripodRow>& i) { return i.param.name; }

class TripodSameBits : public ::testing::TestWithParam<TripodRow> {};

// After every sample the counters and flags equal the plain form's; every fifth sample and at the end the
// statistics a reader forms equal the plain ones bit for bit.
TEST_P(TripodSameBits, CountersFlagsAndStatisticsAsThePlainForm) {
    const TripodRow& row = GetParam();
    int runIndex = 0;
    for (const std::vector<float>& run : row.runs()) {
        SCOPED_TRACE("run " + std::to_string(runIndex++));
        // A fresh stream for each run matches the zeroed plain window and counters below, so no
        // history leaks from one run to the next.
        ruvov3test::TestStream s;
        float window[kTripodWindow] = {};
        float mean = 0.0f;
        float sd = 0.0f;
        int32_t cnt = 0;
        int32_t nonCnt = 0;
        int32_t flag = 0;
        for (size_t i = 0; i < run.size(); ++i) {
            SCOPED_TRACE("sample " + std::to_string(i) + " value " + std::to_string(run[i]));
            const double v = static_cast<double>(run[i]);
            // The judges get v as one component with the others zero, so the magnitude is the root
            // of v squared. It is formed in double and then narrowed, which keeps 1e20 finite
            // although its square would overflow a float.
            UpdateMagnitudeWindow(window, static_cast<float>(std::sqrt(v * v)), &mean, &sd);
            int32_t frameFlag = 0;
            if (row.ois) {
                UpdateOisTripodCounters(sd, mean, &cnt, &nonCnt, &flag);
                float mx = 0.0f;
                float my = 0.0f;
                float mz = 0.0f;
                JudgeDeviceTripodFlagByOIS(s.get(), v, 0.0, mx, my, mz, frameFlag);
                // Fatal checks stop at the first sample that differs; the counters build on one
                // another, so later differences would only repeat it.
                ASSERT_EQ(s->tripodCntOis, cnt);
                ASSERT_EQ(s->nonTripodCntOis, nonCnt);
                ASSERT_EQ(s->oisTripodFlag, flag);
            } else {
                UpdateGyroTripodCounters(sd, mean, &cnt, &nonCnt, &flag);
                JudgeDeviceTripodFlagByGyro(s.get(), v, 0.0, 0.0, frameFlag);
                ASSERT_EQ(s->tripodCnt, cnt);
                ASSERT_EQ(s->nonTripodCnt, nonCnt);
                ASSERT_EQ(s->tripodFlagGyro, flag);
            }
            // Statistics are read at samples 4, 9, 14 and so on, and at the last one. The four
            // samples in between go without a refresh, so the comparison also covers statistics
            // formed after several shifts.
            if (i % 5 == 4 || i + 1 == run.size()) {
                RefreshTripodStats(s.get());
                const float gotMean = row.ois ? s->oisMean : s->gyroMean;
                const float gotSd = row.ois ? s->oisStd : s->gyroStd;
                ASSERT_TRUE(SameBits(gotMean, mean)) << gotMean << " against " << mean;
                ASSERT_TRUE(SameBits(gotSd, sd)) << gotSd << " against " << sd;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sequences, TripodSameBits, ::testing::ValuesIn(TripodRows()), TripodRowName);

struct BoundsRow {
    const char* name;
    std::function<std::vector<float>()> window;  // 50 values
    bool bounded;
};
RUVOV3_PRINT_ROW_BY_NAME(BoundsRow)

std::vector<float> Spread(uint32_t seed, float lowExp, float highExp) {
    ruvov3test::FixedSequence q(seed);
    std::vector<float> w;
    // The exponent is what varies linearly, so small and large values are equally represented:
    // with -12 and 12, a Unit of 0.5 gives 2 to the power 0, which is 1. All values are positive.
    for (int i = 0; i < kTripodWindow; ++i) w.push_back(std::exp2(lowExp + (highExp - lowExp) * q.Unit()));
    return w;
}

const std::vector<BoundsRow>& BoundsRows() {
    // Bounds are expected for zeros of either sign, subnormals and values up to 1.9e13. They are
    // refused for a window that holds a negative value, a NaN, an infinity or 2e15, even if the
    // other 49 values are ordinary.
    static const std::vector<BoundsRow> rows = {
        {"spread_over_24_binades", [] { return Spread(7, -12.0f, 12.0f); }, true},
        {"spread_over_2_binades", [] { return Spread(8, -1.0f, 1.0f); }, true},
        {"near_equal", [] { return Spread(9, 3.0f, 3.0001f); }, true},
        {"one_large_many_small", [] { return Join(Repeat(1e-3f, 49), {1e6f}); }, true},
        {"large_first", [] { return Join({1e6f}, Repeat(1e-3f, 49)); }, true},
        {"constant", [] { return Repeat(0.1f, 50); }, true},
        {"zeros", [] { return Repeat(0.0f, 50); }, true},
        {"negative_zeros", [] { return Repeat(-0.0f, 50); }, true},
        {"subnormals", [] { return Join(Repeat(1e-45f, 25), Repeat(3e-39f, 25)); }, true},
        {"a_negative_value", [] { return Join(Repeat(2.0f, 49), {-1e-30f}); }, false},
        {"near_the_limit", [] { return Repeat(1.9e13f, 50); }, true},
        {"beyond_the_limit", [] { return Join(Repeat(1.0f, 49), {2e15f}); }, false},
        {"nan", [] { return Join(Repeat(1.0f, 49), {kNaN}); }, false},
        {"infinity", [] { return Join({kInf}, Repeat(1.0f, 49)); }, false},
    };
    return rows;
}

std::string BoundsRowName(const ::testing::TestParamInfo<BoundsRow>& i) { return i.param.name; }

class MagnitudeBoundsHold : public ::testing::TestWithParam<BoundsRow> {};

// The mean and the squared deviation the plain statistics give lie within the bounds.
TEST_P(MagnitudeBoundsHold, PlainStatisticsLieWithinThem) {
    const BoundsRow& row = GetParam();
    const std::vector<float> values = row.window();
    ASSERT_EQ(values.size(), static_cast<size_t>(kTripodWindow));
    float mean = 0.0f;
    float sd = 0.0f;
    MagnitudeWindowStats(values.data(), &mean, &sd);
    MagnitudeBounds b{};
    float window[kTripodWindow] = {};
    // The first 49 values go to slots 1 to 49. The call shifts them down by one, dropping the zero
    // in slot 0, and appends the last value, which gives exactly the 50 values of the row.
    std::copy(values.begin(), values.end() - 1, window + 1);
    ASSERT_EQ(ShiftAndBoundMagnitudeStats(window, values.back(), &b), row.bounded);
    // Checked ahead of the early return because the window must be shifted even when no bounds can
    // be given.
    ASSERT_EQ(std::memcmp(window, values.data(), sizeof(window)), 0);
    if (!row.bounded) return;
    // The square of a float fits a double exactly, so this product adds no rounding of its own to
    // the comparison with the bounds.
    const double var = static_cast<double>(sd) * static_cast<double>(sd);
    EXPECT_LE(b.meanLo, mean);
    EXPECT_GE(b.meanHi, mean);
    EXPECT_LE(b.varLo, var);
    EXPECT_GE(b.varHi, var);
}

INSTANTIATE_TEST_SUITE_P(Windows, MagnitudeBoundsHold, ::testing::ValuesIn(BoundsRows()), BoundsRowName);

// Windows whose float statistics lie farthest from the double ones: many random windows of each kind, the bounds
// hold on every one.
TEST(MagnitudeBoundsHoldOnMany, RandomWindows) {
    for (uint32_t seed = 0; seed < 4000; ++seed) {
        // The low exponent runs from -20 to 19 and the width from 0 to 12, so values stay under 2
        // to the power 31, far below the 1.9e13 that is still bounded. A width of 0 gives a window
        // of equal values.
        const float low = -20.0f + static_cast<float>(seed % 40);
        const std::vector<float> values = Spread(seed + 100, low, low + static_cast<float>(seed % 13));
        float mean = 0.0f;
        float sd = 0.0f;
        MagnitudeWindowStats(values.data(), &mean, &sd);
        MagnitudeBounds b{};
        float window[kTripodWindow] = {};
        std::copy(values.begin(), values.end() - 1, window + 1);
        ASSERT_TRUE(ShiftAndBoundMagnitudeStats(window, values.back(), &b)) << seed;
        const double var = static_cast<double>(sd) * static_cast<double>(sd);
        ASSERT_TRUE(b.meanLo <= mean && mean <= b.meanHi) << seed;
        ASSERT_TRUE(b.varLo <= var && var <= b.varHi) << seed;
    }
}

// Every tripod state the OIS blend can meet, with samples close to and far from the last sample and the means: where
// OisBlendReadsMeans says the means are not read, the blend gives the same bits with any means (NaN included).
TEST(OisBlendMeans, UnreadWhereTheIntakeLeavesThemOut) {
    // Counts the states really compared, so that the test cannot pass by skipping all of them.
    int unread = 0;
    // Each of the six bits picks one input. State 37 is 32 + 4 + 1: pre set, pre2 clear, oisIndex
    // 1, both flags 0 and the small offset.
    for (int state = 0; state < 64; ++state) {
        const bool pre = (state & 1) != 0;
        const bool pre2 = (state & 2) != 0;
        const int oisIndex = (state >> 2) & 1;
        const uint8_t realFlag = static_cast<uint8_t>((state >> 3) & 1);
        const uint8_t avgFlag = static_cast<uint8_t>((state >> 4) & 1);
        const double offset = (state & 32) != 0 ? 0.1 : 5.0;  // close enough to stop a blend, or far
        if (OisBlendReadsMeans(pre, pre2, oisIndex, realFlag)) continue;
        ++unread;
        SCOPED_TRACE("state " + std::to_string(state));
        struct Out {
            uint8_t realFlag;
            uint8_t avgFlag;
            double x;
            double y;
            float orc;
        };
        auto blend = [&](float meanX, float meanY, float meanZ) {
            // Both calls start from the same flags, position and orc, since the blend changes them
            // through pointers; only the means differ between the two.
            Out o{realFlag, avgFlag, 2.0 + offset, -3.0 + offset, 0.75f};
            BlendOisByTripod(pre, pre2, oisIndex, 2.0, -3.0, meanX, meanY, meanZ, &o.realFlag, &o.avgFlag, &o.x, &o.y,
                             &o.orc);
            return o;
        };
        const Out a = blend(2.0f + static_cast<float>(offset), -3.05f, 0.5f);
        // NaN spreads through arithmetic and fails ordered comparisons, so a mean that did take
        // part would be likely to show in the flags or the values.
        const Out b = blend(kNaN, kNaN, kNaN);
        EXPECT_EQ(a.realFlag, b.realFlag);
        EXPECT_EQ(a.avgFlag, b.avgFlag);
        EXPECT_EQ(std::memcmp(&a.x, &b.x, sizeof(double)), 0);
        EXPECT_EQ(std::memcmp(&a.y, &b.y, sizeof(double)), 0);
        EXPECT_TRUE(SameBits(a.orc, b.orc));
    }
    EXPECT_GT(unread, 0);
}

}  // namespace
