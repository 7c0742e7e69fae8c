// The public header gives a C host the same record layout as the engine.
#include <gtest/gtest.h>

#include <cstddef>

#include "ruvov3.h"

extern "C" const size_t g_cRecordLayout[];
extern "C" const size_t g_cRecordLayoutCount;
extern "C" int CHostSeesStartFailureAsNegative();

TEST(PublicHeaderTest, CompiledAsCGivesTheInterfaceLayout) {
    const size_t expected[] = {380, 64, 804, 68, 1176, 9279, 831, 699, 43, 427, 1084, 9039};
    ASSERT_EQ(g_cRecordLayoutCount, sizeof(expected) / sizeof(expected[0]));
    for (size_t i = 0; i < g_cRecordLayoutCount; ++i) {
        EXPECT_EQ(g_cRecordLayout[i], expected[i]) << "entry " << i;
    }
}

TEST(PublicHeaderTest, CHostSeesAFailedEntryAsNegative) {
    EXPECT_EQ(CHostSeesStartFailureAsNegative(), 1);
    EXPECT_LT(RC_Error, 0);
}
