// AssignPoints against std::vector::assign: the same size and the same bytes, from lists shorter, longer and
// without the room, with fill values a copy must keep bit for bit.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "core/eis/PointFill.h"
#include "support/RowPrinter.h"

namespace {

// Fills one list with AssignPoints and an equal copy with std::vector::assign, then compares sizes
// and raw bytes. A row's before stays within its room, so the push_back calls that build the list
// never move the reserved storage.
struct FillRow {
    std::string name;
    size_t before;  // entries the list holds
    size_t room;    // its capacity
    size_t n;       // entries asked for
    FeaturePoint fill;
};
RUVOV3_PRINT_ROW_BY_NAME(FillRow)

FeaturePoint NaNWithPayload() {
    // All exponent bits are set and the fraction is not zero, so this is a NaN; memcpy keeps its
    // low bits as written. Neither this value nor -0.0f could be checked with ==, as NaN equals
    // nothing and -0.0f equals 0.0f.
    const uint32_t bits = 0x7fc01234u;
    float f;
    std::memcpy(&f, &bits, sizeof(f));
    return FeaturePoint{f, -0.0f};
}

class PointFill : public ::testing::TestWithParam<FillRow> {};

TEST_P(PointFill, LeavesWhatAssignLeaves) {
    const FillRow& row = GetParam();
    std::vector<FeaturePoint> got;
    got.reserve(row.room);
    for (size_t i = 0; i < row.before; ++i) got.push_back(FeaturePoint{static_cast<float>(i), 7.0f});
    std::vector<FeaturePoint> want(got);
    // Taken before the fill, because a reallocation would change it. BeyondTheRoom asks for 1201
    // entries with room for 4, so its pointer is not compared.
    const FeaturePoint* storage = got.data();
    AssignPoints(got, row.n, row.fill);
    want.assign(row.n, row.fill);
    ASSERT_EQ(got.size(), want.size());
    // The empty check comes first so that memcmp is not handed the pointer of an empty list.
    EXPECT_TRUE(want.empty() || std::memcmp(got.data(), want.data(), sizeof(FeaturePoint) * want.size()) == 0);
    if (row.n <= row.room) {
        EXPECT_EQ(got.data(), storage) << "a list with the room keeps its storage";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lists, PointFill,
    ::testing::Values(FillRow{"EmptyToNone", 0, 0, 0, {-200.0f, -200.0f}},
                      FillRow{"ShrinkToOne", 9, 16, 1, {-200.0f, -200.0f}},
                      FillRow{"GrowToThree", 1, 16, 3, {-200.0f, -200.0f}},
                      FillRow{"GrowToFour", 2, 16, 4, {1.5f, 2.5f}},
                      FillRow{"GrowToFive", 5, 16, 5, {1.5f, 2.5f}},
                      FillRow{"SameSizeOdd", 1199, 1200, 1199, {-200.0f, -200.0f}},
                      FillRow{"GrowToTheFrameCapacity", 2, 1200, 1200, {-200.0f, -200.0f}},
                      FillRow{"BeyondTheRoom", 3, 4, 1201, {-200.0f, -200.0f}},
                      FillRow{"NaNAndNegativeZero", 10, 64, 63, NaNWithPayload()}),
    [](const ::testing::TestParamInfo<FillRow>& row) { return row.param.name; });

}  // namespace
