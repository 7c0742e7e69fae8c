// Printers: the stream line, the system-log call, the timing prefix, the factory and the property query.
#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>

#include "LogTestHelpers.h"
#include "logging/Chrono.h"
#include "logging/LogPrinterFactory.h"
#include "logging/OStreamLogPrinter.h"
#include "logging/Property.h"
#include "logging/SystemLogPrinter.h"
#include "logging/TimingLogPrinter.h"
#include "support/CountingNew.h"
#include "support/LogCapture.h"
#include "support/TempFiles.h"

namespace {

using ZEZ::Logger;

// A number right-aligned in 6 columns, built without the printer's own formatting.
std::string Column6(long value) {
    // 1234 gets two blanks in front, while 1234567 stays seven wide. The size is compared first
    // because 6 - 7 in an unsigned type would wrap to a huge count.
    std::string digits = std::to_string(value);
    return std::string(digits.size() < 6 ? 6 - digits.size() : 0, ' ') + digits;
}

TEST(OStreamLogPrinter, LineCarriesIdsLevelTagDomainTagAndText) {
    std::ostringstream out;
    ZEZ::OStreamLogPrinter printer(&out);
    logtest::PrintLiteral(printer, Logger::Debug, "D ", "EIS_rorizari", "v=%d %s", 42, "x");
    // Process id first, then the kernel's thread id, each in its own column. Both are asked for at
    // run time since they differ from run to run.
    const std::string expected =
        Column6(getpid()) + " " + Column6(syscall(SYS_gettid)) + " D Tessfold.EIS_rorizari: v=42 x\n";
    EXPECT_EQ(out.str(), expected);
}

TEST(OStreamLogPrinter, StringFormWritesTheSameLine) {
    std::ostringstream a;
    std::ostringstream b;
    ZEZ::OStreamLogPrinter literal(&a);
    ZEZ::OStreamLogPrinter strings(&b);
    logtest::PrintLiteral(literal, Logger::Error, "E ", "tag", "%s|%d", "s", -3);
    const std::string fmt = "%s|%d";
    logtest::PrintStd(strings, Logger::Error, "E ", "tag", &fmt, "s", -3);
    // Whole lines can be compared because both calls come from the same thread, so the ids match,
    // and the plain printer puts no time in front.
    EXPECT_EQ(a.str(), b.str());
    EXPECT_NE(a.str().find("E Tessfold.tag: s|-3\n"), std::string::npos) << a.str();
}

TEST(OStreamLogPrinter, StreamInFailOrBadStateStaysSilent) {
    std::ostringstream failed;
    failed.setstate(std::ios::failbit);
    ZEZ::OStreamLogPrinter printerFail(&failed);
    logtest::PrintLiteral(printerFail, Logger::Error, "E ", "T", "x");
    // str() reads the buffer whatever the state flags say, so an empty result means that nothing
    // was stored.
    EXPECT_EQ(failed.str(), "");

    std::ostringstream bad;
    bad.setstate(std::ios::badbit);
    ZEZ::OStreamLogPrinter printerBad(&bad);
    logtest::PrintLiteral(printerBad, Logger::Error, "E ", "T", "x");
    EXPECT_EQ(bad.str(), "");
}

// Silent: the line goes nowhere, neither to a file nor to the standard streams, and the caller goes on.
TEST(OStreamLogPrinter, FileThatCannotOpenMakesASilentPrinter) {
    ruvov3test::TempDir dir;
    const std::string missing = dir.PathOf("missing/log.txt");  // its folder is never made
    // Points into the string above, which must therefore stay a named variable that outlives the
    // printer.
    const char* path = missing.c_str();
    ZEZ::TimingLogPrinter<ZEZ::FileLogPrinter> printer(path);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    logtest::PrintLiteral(printer, Logger::Error, "E ", "T", "x");
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "");
    // Also checks that printing did not create the file after all.
    EXPECT_FALSE(std::ifstream(path).good());
}

TEST(TimingLogPrinter, PrefixIsLocalTimeAndOneBlank) {
    ZEZ::TimingLogPrinter<ZEZ::ConsoleLogPrinter> console;
    const std::regex prefix(R"(^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3} $)");
    // regex_match must cover the whole string, so a second blank or a missing one fails.
    EXPECT_TRUE(std::regex_match(console.NowToString(), prefix)) << console.NowToString();
    std::ostringstream out;
    ZEZ::OStreamLogPrinter plain(&out);
    // Without the timing wrapper the prefix is empty, which is why the expected line in the first
    // test starts at the process id.
    EXPECT_EQ(plain.NowToString(), "");
}

TEST(Chrono, NowToStringIs23Characters) {
    const std::string now = ZEZ::Chrono::NowToString();
    // Ten characters of date, one blank, eight of time, a dot and three digits of milliseconds: 10
    // + 1 + 8 + 1 + 3 = 23.
    EXPECT_EQ(now.size(), 23u);
    EXPECT_TRUE(std::regex_match(now, std::regex(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3})"))) << now;
}

// One row of the level table. When sent is false no line is expected and priority is not looked
// at.
struct PriorityCase {
    // Becomes the suffix of the test's name, so it has to be unique and made of letters and
    // digits.
    const char* name;
    bool openLog;
    // A plain int, so that a row can carry a number such as 3 that is cast to the level type
    // unchanged.
    int level;
    bool sent;
    LogLevel priority;
};
// GoogleTest finds this by argument lookup and shows the row's name in messages instead of its raw
// bytes.
void PrintTo(const PriorityCase& row, std::ostream* os) { *os << row.name; }

class SystemLogPriority : public ::testing::TestWithParam<PriorityCase> {};

TEST_P(SystemLogPriority, LevelMapsToPriority) {
    const PriorityCase& c = GetParam();
    ruvov3test::LogCapture capture;
    ZEZ::SystemLogPrinter printer(c.openLog);
    logtest::PrintLiteral(printer, static_cast<Logger::Level>(c.level), "X ", "EIS_rorizari", "%s", "100%");
    const auto lines = capture.Lines();
    // An unmapped level ends here, since there is no lines[0] to look at.
    if (!c.sent) {
        EXPECT_TRUE(lines.empty());
        return;
    }
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, c.priority);
    EXPECT_EQ(lines[0].domain, 0x2BA4u);
    EXPECT_EQ(lines[0].tag, "Tessfold.EIS_rorizari");
    EXPECT_EQ(lines[0].text, "100%");
}

// The mapped levels are 1, 2, 4, 8 and 16. Row 3 combines the bits of 1 and 2 and must send
// nothing, so a level has to match as a whole value. The open-log flag lifts 2 from LOG_DEBUG to
// LOG_INFO but leaves 1 where it is.
INSTANTIATE_TEST_SUITE_P(Levels, SystemLogPriority,
                         ::testing::Values(PriorityCase{"Trace", false, 1, true, LOG_DEBUG},
                                           PriorityCase{"Debug", false, 2, true, LOG_DEBUG},
                                           PriorityCase{"DebugWithOpenLog", true, 2, true, LOG_INFO},
                                           PriorityCase{"TraceWithOpenLog", true, 1, true, LOG_DEBUG},
                                           PriorityCase{"Info", false, 4, true, LOG_INFO},
                                           PriorityCase{"Warning", false, 8, true, LOG_WARN},
                                           PriorityCase{"Error", false, 16, true, LOG_ERROR},
                                           PriorityCase{"UnmappedThree", false, 3, false, LOG_DEBUG},
                                           PriorityCase{"UnmappedThirtyTwo", false, 32, false, LOG_DEBUG}),
                         [](const ::testing::TestParamInfo<PriorityCase>& p) { return p.param.name; });

TEST(SystemLogPrinter, DefaultPrinterHasOpenLogOffOnThisPlatform) {
    // INT_MIN is the answer for a property that is not set, and the default printer has to take it
    // as off.
    EXPECT_EQ(ZEZ::GetIntProperty("vendor.debug.vurava.openlog"), INT_MIN);
    ruvov3test::LogCapture capture;
    ZEZ::TimingLogPrinter<ZEZ::SystemLogPrinter> printer;
    logtest::PrintLiteral(printer, Logger::Debug, "D ", "T", "d");
    ASSERT_EQ(capture.Lines().size(), 1u);
    // With open log on, this Debug line would arrive as LOG_INFO, so the priority reveals the
    // flag.
    EXPECT_EQ(capture.Lines()[0].level, LOG_DEBUG);
}

TEST(SystemLogPrinter, StringFormSendsTheSameText) {
    ruvov3test::LogCapture capture;
    ZEZ::SystemLogPrinter printer(false);
    const std::string fmt = "%d%%";
    logtest::PrintStd(printer, Logger::Warning, "W ", "EIS_rorizari", &fmt, 50);
    ASSERT_EQ(capture.Lines().size(), 1u);
    // The doubled percent sign is format syntax: "%d%%" with 50 gives "50%", as it would for a
    // literal format.
    EXPECT_EQ(capture.Lines()[0].text, "50%");
    EXPECT_EQ(capture.Lines()[0].level, LOG_WARN);
    EXPECT_EQ(capture.Lines()[0].tag, "Tessfold.EIS_rorizari");
}

// Lines around the stack buffers' sizes: the same tag and text as the measured form, and a line of ordinary
// length allocates nothing (an error line may come on every frame).
struct SystemLineCase {
    const char* name;
    // Length of the caller's tag, without the nine characters of "Tessfold." that the printer puts
    // in front.
    size_t tagLength;
    size_t textLength;
    // When false, the allocation count is not checked; the row then tests tag and text alone.
    bool allocationFree;
};
void PrintTo(const SystemLineCase& row, std::ostream* os) {
    *os << row.name << " (tag " << row.tagLength << ", text " << row.textLength << ")";
}

// Fixed storage rather than a std::string, because the sink fills it while allocations are being
// counted. The longest tag here, 9 + 119 characters, fits with its terminator.
char g_lastTag[256];
size_t g_lastTagLength = 0;
size_t g_lastTextLength = 0;
char g_lastTextEnd = '\0';
void KeepLine(LogType, LogLevel, unsigned int, const char* tag, const char* text, void*) {
    g_lastTagLength = std::strlen(tag);
    std::snprintf(g_lastTag, sizeof(g_lastTag), "%s", tag);
    g_lastTextLength = std::strlen(text);
    // An empty text has no last character, and the index would wrap below zero.
    g_lastTextEnd = g_lastTextLength > 0 ? text[g_lastTextLength - 1] : '\0';
}

class SystemLogPrinterLine : public ::testing::TestWithParam<SystemLineCase> {};

TEST_P(SystemLogPrinterLine, SameTagAndTextAndNoAllocationForAnOrdinaryLine) {
    const SystemLineCase& c = GetParam();
    const std::string tag(c.tagLength, 't');
    // The closing 'z' shows up a text that lost its end. textLength must be at least 1, or the
    // subtraction wraps.
    const std::string text = std::string(c.textLength - 1, 'x') + "z";
    ZEZ::SystemLogPrinter printer(false);
    OH_LOG_SetSink(&KeepLine, nullptr);
    size_t allocations = 0;
    {
        // The strings and the sink are prepared before the counter starts, so that the count
        // covers the print call alone.
        ruvov3test::AllocationCounter counter;
        logtest::PrintLiteral(printer, Logger::Error, "E ", tag.c_str(), "%s", text.c_str());
        allocations = counter.Count();
    }
    // Takes the sink out before the checks, so later lines no longer reach KeepLine.
    OH_LOG_SetSink(nullptr, nullptr);
    EXPECT_EQ(g_lastTagLength, 9 + c.tagLength);
    EXPECT_EQ(std::string(g_lastTag).substr(0, 9), "Tessfold.");
    EXPECT_EQ(g_lastTextLength, c.textLength);
    EXPECT_EQ(g_lastTextEnd, 'z');
    if (c.allocationFree) {
        EXPECT_EQ(allocations, 0u);
    }
}

// The rows sit on both sides of each limit. A text of 1023 characters and its terminator fill 1024
// bytes, and one more character needs the heap. For the tag, 9 + 118 + 1 makes 128 bytes, and 119
// goes one over.
INSTANTIATE_TEST_SUITE_P(Sizes, SystemLogPrinterLine,
                         ::testing::Values(SystemLineCase{"Ordinary", 12, 80, true},
                                           SystemLineCase{"LongestStackText", 12, 1023, true},
                                           SystemLineCase{"TextOverTheStackBuffer", 12, 1024, false},
                                           SystemLineCase{"LongText", 12, 5000, false},
                                           SystemLineCase{"LongestStackTag", 118, 80, true},
                                           SystemLineCase{"TagOverTheStackBuffer", 119, 80, false}),
                         [](const ::testing::TestParamInfo<SystemLineCase>& p) { return p.param.name; });

TEST(GetIntProperty, EveryNameAnswersNotSet) {
    for (const char* name : {"vendor.debug.vurava.openlog", "vendor.vurava.eis_switch_open", "", "x"}) {
        EXPECT_EQ(ZEZ::GetIntProperty(name), INT_MIN) << name;
    }
    // A null name must get the same answer as an unknown one, without being read.
    EXPECT_EQ(ZEZ::GetIntProperty(nullptr), INT_MIN);
}

TEST(LogPrinterFactory, EachCategoryMakesItsTimingPrinter) {
    using F = ZEZ::LogPrinterFactory;
    auto system = F::Create(F::Category<F::System>());
    auto console = F::Create(F::Category<F::Console>());
    const std::string made = ruvov3test::MakeTestFile("ruvov3_factory");
    ASSERT_FALSE(made.empty());
    const char* path = made.c_str();
    auto file = F::Create(F::Category<F::File>(), path);
    // Create returns a pointer to a more general type, so dynamic_cast is used to see which
    // printer was really built for the category.
    EXPECT_NE(dynamic_cast<ZEZ::TimingLogPrinter<ZEZ::SystemLogPrinter>*>(system.get()), nullptr);
    EXPECT_NE(dynamic_cast<ZEZ::TimingLogPrinter<ZEZ::ConsoleLogPrinter>*>(console.get()), nullptr);
    EXPECT_NE(dynamic_cast<ZEZ::TimingLogPrinter<ZEZ::FileLogPrinter>*>(file.get()), nullptr);
    // The printer is destroyed before the file it was given is removed.
    file.reset();
    std::remove(path);
}

}  // namespace
