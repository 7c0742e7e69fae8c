// House log line: exact prefix and text, switch-governed debug lines, the offline copy.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "logging/EisLog.h"
#include "support/LogCapture.h"

namespace {

std::string ReadAll(FILE* fp) {
    std::fflush(fp);
    std::rewind(fp);
    std::string out;
    char buf[256];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof(buf), fp)) > 0) out.append(buf, n);
    return out;
}

class HouseLogLine : public ::testing::Test {
  protected:
    void TearDown() override {
        g_switch[SWITCH_GENERAL] = 0;
        g_switch[SWITCH_WORKFLOW] = 0;
        if (g_offlineLogFp != nullptr) std::fclose(g_offlineLogFp);
        g_offlineLogFp = nullptr;
    }
    ruvov3test::LogCapture capture;
};

TEST_F(HouseLogLine, ErrorLineHasExactPrefixAndText) {
    const int line = __LINE__ + 1;
    EIS_LOGE("value %d, %s", 7, "50%");
    const auto lines = capture.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, LOG_ERROR);
    EXPECT_EQ(lines[0].domain, 0x2BA4u);
    EXPECT_EQ(lines[0].tag, "Tessfold.EIS_rorizari");
    EXPECT_EQ(lines[0].text, "EisLog_test.cpp, TestBody, " + std::to_string(line) + ", value 7, 50%");
}

TEST_F(HouseLogLine, InfoAndWarningLinesAtTheirPriorities) {
    EIS_LOGI("info");
    EIS_LOGW("warn %u", 3u);
    const auto lines = capture.Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].level, LOG_INFO);
    EXPECT_EQ(lines[1].level, LOG_WARN);
    EXPECT_NE(lines[1].text.find(", warn 3"), std::string::npos);
}

TEST_F(HouseLogLine, DebugLineOnlyWhileItsSwitchIsOn) {
    EIS_LOGD(SWITCH_WORKFLOW, "flow %d", 1);
    EXPECT_TRUE(capture.Lines().empty());
    g_switch[SWITCH_GENERAL] = 1;  // another byte does not govern it
    EIS_LOGD(SWITCH_WORKFLOW, "flow %d", 2);
    EXPECT_TRUE(capture.Lines().empty());
    g_switch[SWITCH_WORKFLOW] = 1;
    EIS_LOGD(SWITCH_WORKFLOW, "flow %d", 3);
    const auto lines = capture.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, LOG_DEBUG);
    EXPECT_NE(lines[0].text.find("EisLog_test.cpp, TestBody, "), std::string::npos);
    EXPECT_NE(lines[0].text.find(", flow 3"), std::string::npos);
}

TEST_F(HouseLogLine, WithoutOfflineFileOnlyTheSystemLogIsWritten) {
    ASSERT_EQ(g_offlineLogFp, nullptr);
    EIS_LOGE("alone");
    EXPECT_EQ(capture.Count("alone"), 1u);
}

TEST_F(HouseLogLine, OfflineFileGetsDebugAndErrorLinesOnly) {
    g_offlineLogFp = std::tmpfile();
    ASSERT_NE(g_offlineLogFp, nullptr);
    g_switch[SWITCH_GENERAL] = 1;
    const int lineE = __LINE__ + 1;
    EIS_LOGE("err %d", 1);
    EIS_LOGI("info %d", 2);
    EIS_LOGW("warn %d", 3);
    const int lineD = __LINE__ + 1;
    EIS_LOGD(SWITCH_GENERAL, "dbg %s", "x%y");
    const std::string expected = "[E]EisLog_test.cpp, TestBody, " + std::to_string(lineE) + ", err 1\n" +
                                 "[D]EisLog_test.cpp, TestBody, " + std::to_string(lineD) + ", dbg x%y\n";
    EXPECT_EQ(ReadAll(g_offlineLogFp), expected);
    EXPECT_EQ(capture.Lines().size(), 4u);
}

struct Helper {
    Helper() { EIS_LOGE("built"); }
    void Parse() { EIS_LOGE("parsed"); }
};

TEST_F(HouseLogLine, MemberFunctionsAndConstructorsUseTheirBareNames) {
    Helper helper;
    helper.Parse();
    const auto lines = capture.Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text.rfind("EisLog_test.cpp, Helper, ", 0), 0u) << lines[0].text;
    EXPECT_EQ(lines[1].text.rfind("EisLog_test.cpp, Parse, ", 0), 0u) << lines[1].text;
}

}  // namespace
