// The public header as a C host sees it: records filled by field name in C read back at their byte offsets here, and
// a failed entry compared with 0 in C. The offsets are those of the interface, written out, not taken from the header.
#include <gtest/gtest.h>

#include <cstdint>

#include "ruvov3.h"
#include "support/RecordBuilders.h"

extern "C" int CHostSeesStartFailureAsNegative();
extern "C" void CHostFillsStartRecord(VURAVAStartParam* p);
extern "C" void CHostFillsFrameRecord(CalculateWarpInfoParam* p);
extern "C" void CHostFillsResultRecord(CalculateWarpInfoResult* r);

namespace {

using ruvov3test::ReadAt;

TEST(PublicHeaderTest, CHostSeesAFailedEntryAsNegative) {
    EXPECT_EQ(CHostSeesStartFailureAsNegative(), 1);
    EXPECT_LT(RC_Error, 0);
}

TEST(PublicHeaderTest, StartRecordFilledInCLandsAtTheInterfaceOffsets) {
    VURAVAStartParam p;
    CHostFillsStartRecord(&p);
    EXPECT_EQ(ReadAt<int32_t>(&p, 0), 3);
    EXPECT_EQ(ReadAt<uint8_t>(&p, 12), 1);
    EXPECT_EQ(ReadAt<int32_t>(&p, 13), -5);
    EXPECT_EQ(ReadAt<int32_t>(&p, 147), 7);
    EXPECT_EQ(ReadAt<uintptr_t>(&p, 279), 0x1111u);
    EXPECT_EQ(ReadAt<uintptr_t>(&p, 287), 0x2222u);
    EXPECT_EQ(ReadAt<uintptr_t>(&p, 327), 0x3333u);
    EXPECT_EQ(ReadAt<int32_t>(&p, 399), 11);
    EXPECT_EQ(ReadAt<int32_t>(&p, 403), 12);
    EXPECT_EQ(ReadAt<int32_t>(&p, 407), 4);
    EXPECT_EQ(ReadAt<int32_t>(&p, 423), 2160);
    EXPECT_EQ(ReadAt<uint64_t>(&p, 443), 2u);
    EXPECT_EQ(ReadAt<uint64_t>(&p, 531), 136u);
    EXPECT_EQ(ReadAt<int32_t>(&p, 548), 21);
    EXPECT_EQ(ReadAt<int32_t>(&p, 552), 22);
    EXPECT_EQ(sizeof(p), 804u);
}

TEST(PublicHeaderTest, FrameRecordFilledInCLandsAtTheInterfaceOffsets) {
    CalculateWarpInfoParam p;
    CHostFillsFrameRecord(&p);
    EXPECT_EQ(ReadAt<int64_t>(&p, 4), 123456789012345LL);
    EXPECT_EQ(ReadAt<int32_t>(&p, 25), 30);
    EXPECT_EQ(ReadAt<float>(&p, 29), 8.5f);
    EXPECT_EQ(ReadAt<int32_t>(&p, 181), 1);
    EXPECT_EQ(ReadAt<float>(&p, 233), -0.25f);
    EXPECT_EQ(ReadAt<uint8_t>(&p, 253), 1);
    EXPECT_EQ(ReadAt<uint64_t>(&p, 270), 40u);
    EXPECT_EQ(ReadAt<int64_t>(&p, 379), -9);
    EXPECT_EQ(ReadAt<int32_t>(&p, 565), 850);
    EXPECT_EQ(ReadAt<int32_t>(&p, 643), 2);
    EXPECT_EQ(ReadAt<uint64_t>(&p, 996), 5u);
    EXPECT_EQ(ReadAt<uint8_t>(&p, 1032), 1);
    EXPECT_EQ(ReadAt<uintptr_t>(&p, 1068), 0x4444u);
    EXPECT_EQ(ReadAt<uintptr_t>(&p, 1084), 0x5555u);
    EXPECT_EQ(sizeof(p), 1176u);
}

TEST(PublicHeaderTest, ResultRecordFilledInCLandsAtTheInterfaceOffsets) {
    CalculateWarpInfoResult r;
    CHostFillsResultRecord(&r);
    EXPECT_EQ(ReadAt<int64_t>(&r, 4), -77);
    EXPECT_EQ(ReadAt<int32_t>(&r, 13), 1);
    EXPECT_EQ(ReadAt<int32_t>(&r, 17 + 8452), 64);
    EXPECT_EQ(ReadAt<double>(&r, 8485 + 7 * 8), 2.5);
    EXPECT_EQ(ReadAt<uint64_t>(&r, 8581), 121u);
    EXPECT_EQ(ReadAt<float>(&r, 8601 + 70), 33.0f);
    EXPECT_EQ(ReadAt<uintptr_t>(&r, 9039), 0x6666u);
    EXPECT_EQ(sizeof(r), 9279u);
}

}  // namespace
