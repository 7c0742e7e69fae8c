// System log of this platform: the standard-error line and the capture sink.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "platform/hilog/log.h"
#include "support/LogCapture.h"

namespace {

// Checks where OH_LOG_Print sends a message: to standard error as one finished line, or to a sink
// as separate fields while a LogCapture exists. The parameterised test prints the same message at
// four levels and compares the whole line, so the expected lines differ only in their first
// letter. The second test depends on scope, because the capture must be gone before standard error
// can receive lines again.
struct LineCase {
    const char* name;
    LogLevel level;
    const char* expected;
};
void PrintTo(const LineCase& row, std::ostream* os) { *os << row.name; }

class SystemLogLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(SystemLogLine, StandardErrorLineCarriesLetterDomainTagAndText) {
    ::testing::internal::CaptureStderr();
    // The domain comes out as 0x and capital hex digits, and the line ends in a newline that the
    // format does not contain.
    OH_LOG_Print(LOG_APP, GetParam().level, 0x2BA4, "Tessfold.EIS_rorizari", "%s, %s, %d, %s", "mthread.cpp",
                 "MThread_Create", 12, "Enable all loglevels for ohos.");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Levels, SystemLogLine,
    ::testing::Values(
        LineCase{"Debug", LOG_DEBUG,
                 "D 0x2BA4 Tessfold.EIS_rorizari: mthread.cpp, MThread_Create, 12, Enable all loglevels for ohos.\n"},
        LineCase{"Info", LOG_INFO,
                 "I 0x2BA4 Tessfold.EIS_rorizari: mthread.cpp, MThread_Create, 12, Enable all loglevels for ohos.\n"},
        LineCase{"Warn", LOG_WARN,
                 "W 0x2BA4 Tessfold.EIS_rorizari: mthread.cpp, MThread_Create, 12, Enable all loglevels for ohos.\n"},
        LineCase{"Error", LOG_ERROR,
                 "E 0x2BA4 Tessfold.EIS_rorizari: mthread.cpp, MThread_Create, 12, Enable all loglevels for ohos.\n"}),
    [](const ::testing::TestParamInfo<LineCase>& p) { return p.param.name; });

TEST(SystemLog, SinkReceivesFormattedTextInsteadOfStandardError) {
    ::testing::internal::CaptureStderr();
    {
        // Lives in a block of its own, so that its destructor runs before the last print, which
        // has to reach standard error.
        ruvov3test::LogCapture capture;
        const std::string longText(3000, 'z');
        OH_LOG_Print(LOG_APP, LOG_WARN, 0x2BA4, "Tessfold.T", "%s", longText.c_str());
        const auto lines = capture.Lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].level, LOG_WARN);
        EXPECT_EQ(lines[0].domain, 0x2BA4u);
        EXPECT_EQ(lines[0].tag, "Tessfold.T");
        EXPECT_EQ(lines[0].text, longText);
    }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    // With the sink removed, lines go to standard error again.
    ::testing::internal::CaptureStderr();
    // The domain is not padded: 0x10 stays two digits long.
    OH_LOG_Print(LOG_APP, LOG_INFO, 0x10, "tag", "n=%d", 5);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "I 0x10 tag: n=5\n");
}

}  // namespace
