// Heap allocations of one CalculateWarpInfo on a started telephoto stream with host matches, after a warm-up.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "core/debug/EisDebugDump.h"
#include "core/debug/EisPathDump.h"
#include "core/eis/OrbResult.h"
#include "platform/properties/debug_switches.h"
#include "ruvov3.h"
#include "support/CountingNew.h"
#include "support/FakeAllocator.h"
#include "support/RecordBuilders.h"
#include "support/RowPrinter.h"
#include "support/TeleMatchStream.h"
#include "support/TestStream.h"

namespace {

using ruvov3test::TeleMatchStream;
constexpr int kMatches = ruvov3test::kTeleMatches;


// A warmed-up frame allocates nothing: the rotation-path program, the frame feature buffers, the pair filters'
// and feature warp's lists, the grid arrays and the result queues keep their storage from frame to frame.
constexpr size_t kFrameAllocationBound = 0;

struct AllocationCase {
    const char* name;
    int matches;  // per frame; 0: no match pack
};
RUVOV3_PRINT_ROW_BY_NAME(AllocationCase)

const AllocationCase kAllocationCases[] = {
    {"With1200Matches", kMatches},
    {"WithoutMatches", 0},
};

class FrameAllocations : public ::testing::TestWithParam<AllocationCase> {};

TEST_P(FrameAllocations, WarmTelephotoFrameAllocatesNothing) {
    TeleMatchStream stream;
    constexpr int kWarmUp = 8;
    for (int n = 0; n < kWarmUp; ++n) {
        stream.Fill(n, GetParam().matches);
        ASSERT_EQ(stream.Call(), RC_OK) << "warm-up frame " << n;
    }
    for (int n = kWarmUp; n < kWarmUp + 24; ++n) {
        stream.Fill(n, GetParam().matches);
        ruvov3test::AllocationCounter counter;
        ASSERT_EQ(stream.Call(), RC_OK) << "frame " << n;
        EXPECT_LE(counter.Count(), kFrameAllocationBound) << "frame " << n << ", largest " << counter.Largest();
    }
}

INSTANTIATE_TEST_SUITE_P(TelephotoStream, FrameAllocations, ::testing::ValuesIn(kAllocationCases),
                         [](const ::testing::TestParamInfo<AllocationCase>& row) {
                             return std::string(row.param.name);
                         });

// Writers the frame step calls with containers: with every switch off they return before touching them.
struct SwitchedOffWriter {
    const char* name;
    std::function<void(_stb_header_t*)> call;
};
void PrintTo(const SwitchedOffWriter& w, std::ostream* os) { *os << w.name; }
class SwitchedOffWriters : public ::testing::TestWithParam<SwitchedOffWriter> {};

TEST_P(SwitchedOffWriters, AllocateNothing) {
    ResetDebugSwitches();
    ruvov3test::TestStream stream;
    ruvov3test::AllocationCounter counter;
    GetParam().call(stream.get());
    EXPECT_EQ(counter.Count(), 0u);
}

const std::vector<double> kDelta = {1.5, -2.5};
const OrbResult kNoPairs{};

INSTANTIATE_TEST_SUITE_P(
    Writers, SwitchedOffWriters,
    ::testing::Values(SwitchedOffWriter{"SaveDeltaTrans", [](_stb_header_t* s) { SaveDeltaTrans(s, kDelta); }},
                      SwitchedOffWriter{"SaveCvpPts", [](_stb_header_t* s) { SaveCvpPts(s, kNoPairs, 8); }}),
    [](const ::testing::TestParamInfo<SwitchedOffWriter>& p) { return p.param.name; });

}  // namespace
