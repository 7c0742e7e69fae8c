#include <gtest/gtest.h>

#include "logging/EisLog.h"
#include "support/LogCapture.h"

TEST(HouseLogLine, ErrorLineReachesSystemLogWithPrefix) {
    ruvov3test::LogCapture capture;
    EIS_LOGE("value %d", 7);
    auto lines = capture.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, LOG_ERROR);
    EXPECT_EQ(lines[0].domain, 0x2BA4u);
    EXPECT_EQ(lines[0].tag, "Tessfold.EIS_rorizari");
    EXPECT_EQ(lines[0].text.rfind("log_test.cpp, TestBody, ", 0), 0u) << lines[0].text;
    EXPECT_NE(lines[0].text.find(", value 7"), std::string::npos);
}
