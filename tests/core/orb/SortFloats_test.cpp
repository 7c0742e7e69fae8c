// SortFloatsAscending against std::sort, bit for bit, over motion-like lists and the values that break ordering.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "core/orb/OrbFeatureFilter.h"

namespace {

struct SortCase {
    std::string name;
    std::vector<float> values;
};

void PrintTo(const SortCase& row, std::ostream* os) { *os << row.name; }

// Motions of a frame: most near a shift of a few pixels (on a 1/16 pixel grid when quantised, so many ties),
// some of a moving subject, some far.
std::vector<float> Motions(unsigned seed, int n, bool quantised) {
    std::mt19937 rng(seed);
    std::normal_distribution<float> back(-2.5f, 1.5f);
    std::normal_distribution<float> subject(60.0f, 5.0f);
    std::uniform_real_distribution<float> far(-400.0f, 400.0f);
    std::uniform_int_distribution<int> pick(0, 19);
    std::vector<float> v(static_cast<size_t>(n));
    for (float& x : v) {
        const int p = pick(rng);
        x = p < 16 ? back(rng) : (p < 19 ? subject(rng) : far(rng));
        if (quantised) x = std::round(x * 16.0f) / 16.0f;
    }
    return v;
}

// n values of [lo, hi), drawn: one binade shares the keys' top byte.
std::vector<float> Uniform(unsigned seed, int n, float lo, float hi) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(lo, hi);
    std::vector<float> v(static_cast<size_t>(n));
    for (float& x : v) x = u(rng);
    return v;
}

// n values a few units in the last place above base, shuffled: the keys differ in their low byte only.
std::vector<float> UlpsAbove(unsigned seed, int n, float base) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<uint32_t> k(0, 200);
    uint32_t b;
    std::memcpy(&b, &base, sizeof(b));
    std::vector<float> v(static_cast<size_t>(n));
    for (float& x : v) {
        const uint32_t bits = b + k(rng);
        std::memcpy(&x, &bits, sizeof(x));
    }
    return v;
}

// n values of the given keys' floats (bits above base, in steps), drawn: ties in long runs, and the bits that differ
// placed across or away from the bytes.
std::vector<float> Steps(unsigned seed, int n, float base, std::initializer_list<uint32_t> steps) {
    std::mt19937 rng(seed);
    const std::vector<uint32_t> s(steps);
    std::uniform_int_distribution<size_t> pick(0, s.size() - 1);
    uint32_t b;
    std::memcpy(&b, &base, sizeof(b));
    std::vector<float> v(static_cast<size_t>(n));
    for (float& x : v) {
        const uint32_t bits = b + s[pick(rng)];
        std::memcpy(&x, &bits, sizeof(x));
    }
    return v;
}

float FromBits(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof(f));
    return f;
}

std::vector<float> With(std::vector<float> v, std::initializer_list<std::pair<size_t, float>> set) {
    for (const auto& s : set) v[s.first] = s.second;
    return v;
}

class SortFloatsSameBits : public ::testing::TestWithParam<SortCase> {};

TEST_P(SortFloatsSameBits, MatchesStdSort) {
    std::vector<float> want = GetParam().values;
    std::sort(want.begin(), want.end());
    std::vector<float> got = GetParam().values;
    SortFloatsAscending(got.data(), static_cast<int>(got.size()));
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(std::memcmp(&got[i], &want[i], sizeof(float)), 0) << i << ": " << got[i] << " against " << want[i];
    }
}

const float kInf = std::numeric_limits<float>::infinity();
const float kTiny = std::numeric_limits<float>::denorm_min();

INSTANTIATE_TEST_SUITE_P(
    Cases, SortFloatsSameBits,
    ::testing::Values(
        SortCase{"FrameOfThousandTwoHundred", Motions(1u, 1200, false)},
        SortCase{"QuantisedTies", Motions(2u, 1080, true)},
        SortCase{"ZerosInfinitiesSubnormals",
                 With(Motions(3u, 500, true), {{3, 0.0f}, {9, kInf}, {10, -kInf}, {11, kTiny}, {12, -kTiny}})},
        SortCase{"NegativeZeroTiesWithZero", With(Motions(4u, 400, true), {{5, -0.0f}, {6, 0.0f}, {7, -0.0f}})},
        SortCase{"NanPresent", With(Motions(5u, 300, false), {{100, std::nanf("")}})},
        // Lists of no multiple of four: the last entries take the scalar steps.
        SortCase{"NanInTheTail", With(Motions(10u, 303, false), {{302, std::nanf("")}})},
        // Nine values: std::sort's insertion pass leaves the last -0 after the +0s, a radix order would not.
        SortCase{"NegativeZeroLastOfNine", {1.0f, 0.0f, 2.0f, 0.0f, -3.0f, 5.0f, 0.5f, 0.0f, -0.0f}},
        SortCase{"NegativeNanOfTheLeastPayload", With(Motions(12u, 208, false), {{17, FromBits(0xff800001u)}})},
        SortCase{"BeyondTheScratch", Motions(6u, kOrbMaxMatches + 7, true)}, SortCase{"Empty", {}},
        SortCase{"Single", {-3.5f}}, SortCase{"Pair", {2.0f, -2.0f}},
        SortCase{"AllEqual", std::vector<float>(700, -1.25f)}, SortCase{"OneBinade", Uniform(7u, 1200, 1.0f, 2.0f)},
        SortCase{"NegativeBinade", Uniform(8u, 900, -8.0f, -4.0f)}, SortCase{"LowByteOnly", UlpsAbove(9u, 1000, 3.0f)},
        // A frame of one shift: three values, their keys differing in bits 7 to 11 only, across two bytes.
        SortCase{"ThreeValuesAcrossBytes", Steps(13u, 1200, 4.66162109375f, {0u, 0x380u, 0x800u})},
        SortCase{"ThreeNegativeValues", Steps(14u, 1199, -2.3309326171875f, {0u, 0x180u, 0xf00u})},
        // Keys differing in bits 3 and 20 only (two digits far apart), of no multiple of four.
        SortCase{"BitsFarApart", Steps(15u, 1003, 1.5f, {0u, 0x8u, 0x100000u, 0x100008u})},
        SortCase{"BitsInEveryByte", Steps(16u, 1001, 0.75f, {0u, 0x2u, 0x400u, 0x40000u, 0x1000000u, 0x1040402u})},
        // Keys differing in the exponent's bits only: one digit from bit 24 up.
        SortCase{"PowersOfTwo", Steps(17u, 1001, 0.5f, {0u, 0x1000000u, 0x1800000u, 0x2000000u})},
        // Short lists (their digits counted in one pass) and the first length counted by quarters.
        SortCase{"ShortFrame", Motions(18u, 130, false)}, SortCase{"ShortQuantised", Motions(19u, 255, true)},
        SortCase{"FirstQuarteredLength", Motions(20u, 256, false)},
        SortCase{"FiveEntries", {3.0f, -1.0f, 3.0f, 0.25f, -1.0f}}, SortCase{"Three", {2.0f, 2.0f, 1.0f}},
        SortCase{"SevenOfTwoValues", {1.0f, 2.0f, 1.0f, 2.0f, 2.0f, 1.0f, 1.0f}},
        // Keys differing within one digit, counted in 16, 8 or 4 tables by the width of the bits they differ in
        // (5 or less, 6 or 7, 8), of lengths of no multiple of the tables, one value running through most.
        SortCase{"OneDigitFiveBitsMostlyOne", Steps(21u, 1199, 2.0f, {0u, 0u, 0u, 0u, 0u, 0u, 0u, 0u, 0x40u, 0x7c0u})},
        SortCase{"OneDigitFiveBitsFrame", Steps(28u, 1200, -6.0f, {0u, 0x10u, 0x10u, 0x1f0u, 0x100u})},
        SortCase{"OneDigitExponents", Steps(22u, 1185, -0.75f, {0u, 0x800000u, 0x1800000u, 0x800000u})},
        SortCase{"OneDigitSixBits", Steps(23u, 1197, 2.0f, {0u, 0x20u, 0x3fu, 0x11u, 0x20u})},
        SortCase{"OneDigitSevenBits", Steps(24u, 1201 - 2, 0.125f, {0u, 0x4000u, 0x7f00u, 0x2100u})},
        SortCase{"OneDigitEightBitsNegative", Steps(25u, 1000, -3.0f, {0u, 0x80u, 0xffu, 0x7fu, 0x1u})},
        SortCase{"OneDigitShort", Steps(26u, 23, 5.0f, {0u, 0x4u, 0x10u})},
        SortCase{"OneDigitFifteen", Steps(27u, 15, 5.0f, {0u, 0x4u, 0x10u})},
        SortCase{"TwoValuesBothSigns",
                 {0.5f, -0.5f, 0.5f, 0.5f, -0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f,
                  -0.5f, 0.5f}}),
    [](const ::testing::TestParamInfo<SortCase>& row) { return row.param.name; });

}  // namespace
