// House log line: exact prefix and text, switch-governed debug lines, the offline copy.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

#include "logging/EisLog.h"
#include "support/LogCapture.h"
#include "support/TempFiles.h"

namespace {

// Fixture that gives each test its own capture of system-log lines and puts back the process-wide
// state the tests change, two debug switches and the offline file, so that no result depends on
// the order of the tests.
class HouseLogLine : public ::testing::Test {
  protected:
    // Runs even when a test stops at a failed ASSERT. Opens are counted, so one close is not
    // enough if two openers are left over; the loop closes until none remains.
    void TearDown() override {
        g_switch[SWITCH_GENERAL] = 0;
        g_switch[SWITCH_WORKFLOW] = 0;
        while (OfflineLogIsOpen()) OfflineLogClose();
    }
    ruvov3test::LogCapture capture;
};

TEST_F(HouseLogLine, ErrorLineHasExactPrefixAndText) {
    // The macro reports the line it stands on, so the logging statement must stay directly below
    // this one.
    const int line = __LINE__ + 1;
    // The argument itself holds a percent sign: 7 and "50%" must give "value 7, 50%", which a
    // second formatting pass over the finished text would spoil.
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
    // The switch is looked at on each call: the same statement stays silent for flow 1 and flow 2
    // and prints flow 3.
    g_switch[SWITCH_WORKFLOW] = 1;
    EIS_LOGD(SWITCH_WORKFLOW, "flow %d", 3);
    const auto lines = capture.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, LOG_DEBUG);
    EXPECT_NE(lines[0].text.find("EisLog_test.cpp, TestBody, "), std::string::npos);
    EXPECT_NE(lines[0].text.find(", flow 3"), std::string::npos);
}

TEST_F(HouseLogLine, WithoutOfflineFileOnlyTheSystemLogIsWritten) {
    ASSERT_FALSE(OfflineLogIsOpen());
    EIS_LOGE("alone");
    EXPECT_EQ(capture.Count("alone"), 1u);
}

TEST_F(HouseLogLine, OfflineFileGetsDebugAndErrorLinesOnly) {
    ruvov3test::TempDir dir;
    const std::string path = dir.PathOf("offline.log");
    ASSERT_TRUE(OfflineLogOpen(path.c_str()));
    g_switch[SWITCH_GENERAL] = 1;
    const int lineE = __LINE__ + 1;
    EIS_LOGE("err %d", 1);
    EIS_LOGI("info %d", 2);
    EIS_LOGW("warn %d", 3);
    const int lineD = __LINE__ + 1;
    EIS_LOGD(SWITCH_GENERAL, "dbg %s", "x%y");
    const std::string expected = "[E]EisLog_test.cpp, TestBody, " + std::to_string(lineE) + ", err 1\n" +
                                 "[D]EisLog_test.cpp, TestBody, " + std::to_string(lineD) + ", dbg x%y\n";
    // Closed before it is read, so the comparison does not depend on when the writer flushes.
    OfflineLogClose();
    EXPECT_EQ(ruvov3test::ReadWholeFile(path), expected);
    // The system log still receives the four lines, although the file holds two.
    EXPECT_EQ(capture.Lines().size(), 4u);
    std::remove(path.c_str());
}

// Two streams with the offline switch on share the one file: the second open neither replaces nor leaks it, and
// the file stays open until both have closed it.
TEST_F(HouseLogLine, OfflineFileIsSharedByItsOpenersAndClosedByTheLast) {
    ruvov3test::TempDir dir;
    const std::string first = dir.PathOf("first.log");
    const std::string second = dir.PathOf("second.log");
    ASSERT_TRUE(OfflineLogOpen(first.c_str()));
    // Returns true although its path is not used: the caller counts as an opener and owes a close.
    ASSERT_TRUE(OfflineLogOpen(second.c_str()));
    EIS_LOGE("while both are open");
    OfflineLogClose();
    EXPECT_TRUE(OfflineLogIsOpen());
    EIS_LOGE("after one closed");
    OfflineLogClose();
    EXPECT_FALSE(OfflineLogIsOpen());
    EIS_LOGE("after both closed");
    OfflineLogClose();  // a close without an opener changes nothing
    const std::string text = ruvov3test::ReadWholeFile(first);
    EXPECT_NE(text.find(", while both are open\n"), std::string::npos) << text;
    EXPECT_NE(text.find(", after one closed\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("after both closed"), std::string::npos) << text;
    // Opening for reading does not create a file, so null shows that the second path was never
    // made.
    std::FILE* other = std::fopen(second.c_str(), "r");
    EXPECT_EQ(other, nullptr);
    if (other != nullptr) std::fclose(other);
    std::remove(first.c_str());
}

// One stream opens and closes the offline file while another thread logs: every line either reaches the open file
// whole or is not copied, and nothing is written through a closed file (under ThreadSanitizer: no race).
TEST_F(HouseLogLine, LinesWhileAnotherStreamOpensAndClosesTheOfflineFile) {
    ruvov3test::TempDir dir;
    const std::string path = dir.PathOf("shared.log");
    std::atomic<bool> done{false};
    std::thread stream([&] {
        for (int i = 0; i < 200; ++i) {
            if (OfflineLogOpen(path.c_str())) OfflineLogClose();
        }
        done = true;
    });
    int written = 0;
    // Goes on until the other thread has finished and at least 50 lines are written. If that
    // thread ends after 10 lines, 40 more follow with the file closed.
    while (!done || written < 50) {
        EIS_LOGE("line %d", written);
        ++written;
    }
    stream.join();
    EXPECT_FALSE(OfflineLogIsOpen());
    const std::string text = ruvov3test::ReadWholeFile(path);
    size_t lines = 0;
    for (size_t at = 0; (at = text.find("[E]EisLog_test.cpp, TestBody, ", at)) != std::string::npos; ++at) ++lines;
    // One newline for each prefix: a torn or merged line would upset the balance. The number
    // itself is not fixed, because scheduling decides which lines meet an open file.
    EXPECT_EQ(static_cast<size_t>(std::count(text.begin(), text.end(), '\n')), lines);
    std::remove(path.c_str());
}

TEST_F(HouseLogLine, OfflineFileThatCannotBeOpenedStaysClosed) {
    ruvov3test::TempDir dir;
    // The folder "missing" is never made, so the file cannot be created in it.
    EXPECT_FALSE(OfflineLogOpen(dir.PathOf("missing/offline.log").c_str()));
    EXPECT_FALSE(OfflineLogIsOpen());
    EIS_LOGE("nowhere to copy");
    EXPECT_EQ(capture.Count("nowhere to copy"), 1u);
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
    // rfind with position 0 matches at the start of the text or not at all. The comma right after
    // the name rules out a class qualifier or a parameter list.
    EXPECT_EQ(lines[0].text.rfind("EisLog_test.cpp, Helper, ", 0), 0u) << lines[0].text;
    EXPECT_EQ(lines[1].text.rfind("EisLog_test.cpp, Parse, ", 0), 0u) << lines[1].text;
}

}  // namespace
