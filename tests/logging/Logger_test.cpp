// Logger facade: level masking, priorities, text passed through "%s", std::string forms, installation.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "LogTestHelpers.h"
#include "logging/Logger.h"
#include "logging/OStreamLogPrinter.h"
#include "logging/SystemLogPrinter.h"
#include "support/LogCapture.h"
#include "support/TempFiles.h"

namespace {

using ZEZ::Logger;

// Drives the Logger facade and checks what comes out, either in a capture of the system log or in
// the file that a file printer wrote. The fixture holds one capture for the length of a test and
// sets the level mask back to All afterwards, because the mask outlives the test. The printer and
// its reference count are shared by the tests too and are not reset here. Tests that must start
// without a printer therefore log one message, so that a printer exists, and then release it.
class LoggerTest : public ::testing::Test {
  protected:
    void TearDown() override { Logger::SetLevel(Logger::All); }
    ruvov3test::LogCapture capture;
};

struct MaskCase {
    const char* name;
    int mask;
    std::vector<std::string> expected;  // texts that reach the system log, in order
};
void PrintTo(const MaskCase& row, std::ostream* os) { *os << row.name; }

// Derives from the fixture as well as the parameter interface, so each row gets its own capture
// and the mask reset.
class LoggerMask : public LoggerTest, public ::testing::WithParamInterface<MaskCase> {};

TEST_P(LoggerMask, OnlyLevelsInTheMaskReachTheSystemLog) {
    // The mask is a plain int so that a row can join bits, as in 4 | 16 = 20; C++ needs the cast
    // to turn it into a Level.
    Logger::SetLevel(static_cast<Logger::Level>(GetParam().mask));
    Logger::D("T", "d");
    Logger::I("T", "i");
    Logger::W("T", "w");
    Logger::E("T", "e");
    // V depends on the same bit as D, so mask 2 gives "d" and then "v".
    Logger::V("T", "v");
    std::vector<std::string> texts;
    for (const auto& line : capture.Lines()) texts.push_back(line.text);
    EXPECT_EQ(texts, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Masks, LoggerMask,
                         ::testing::Values(MaskCase{"All", 31, {"d", "i", "w", "e", "v"}},
                                           MaskCase{"DebugOnly", 2, {"d", "v"}},
                                           MaskCase{"InfoAndError", 4 | 16, {"i", "e"}},
                                           MaskCase{"TraceBitOnly", 1, {}}, MaskCase{"None", 0, {}}),
                         [](const ::testing::TestParamInfo<MaskCase>& p) { return p.param.name; });

TEST_F(LoggerTest, EachLevelGoesOutAtItsPriorityWithDomainAndTag) {
    Logger::D("EIS_rorizari", "d");
    Logger::I("EIS_rorizari", "i");
    Logger::W("EIS_rorizari", "w");
    Logger::E("EIS_rorizari", "e");
    Logger::V("EIS_rorizari", "v");
    const auto lines = capture.Lines();
    ASSERT_EQ(lines.size(), 5u);
    // The last entry belongs to V, which reaches the system log at LOG_DEBUG just like D.
    const LogLevel expected[] = {LOG_DEBUG, LOG_INFO, LOG_WARN, LOG_ERROR, LOG_DEBUG};
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].level, expected[i]) << lines[i].text;
        EXPECT_EQ(lines[i].domain, 0x2BA4u);
        EXPECT_EQ(lines[i].tag, "Tessfold.EIS_rorizari");
    }
}

TEST_F(LoggerTest, PercentSignsInArgumentsArriveUnchanged) {
    // The argument holds conversions of its own. If the finished message were used as a format
    // again, %d and %s would read arguments that do not exist and %n would write through one.
    Logger::E("T", "[%s]", "100% %d %s %n");
    ASSERT_EQ(capture.Lines().size(), 1u);
    EXPECT_EQ(capture.Lines()[0].text, "[100% %d %s %n]");
}

TEST_F(LoggerTest, LongMessageIsComplete) {
    // 5000 characters are below the formatter's cap, so nothing may be cut on the way to the log.
    const std::string text(5000, 'q');
    Logger::E("T", "%s", text.c_str());
    ASSERT_EQ(capture.Lines().size(), 1u);
    EXPECT_EQ(capture.Lines()[0].text, text);
}

TEST_F(LoggerTest, MessageThatCannotBeFormattedIsSentEmpty) {
    // 0x100 has no encoding in the C locale, so the conversion fails. The message still goes out
    // once, with its own priority and an empty text.
    Logger::E("T", "%lc", static_cast<wint_t>(0x100));
    const auto lines = capture.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "");
    EXPECT_EQ(lines[0].level, LOG_ERROR);
}

TEST_F(LoggerTest, StringFormsMatchTheLiteralForms) {
    const std::string tag = "EIS_rorizari";
    const std::string fmt = "%s=%d";
    Logger::E(tag, fmt, "a", 1);
    Logger::W(tag, "%s=%d", "b", 2);
    Logger::I("EIS_rorizari", fmt, "c", 3);
    Logger::D(tag, fmt, "d", 4);
    Logger::V(tag, fmt, "e", 5);
    const auto lines = capture.Lines();
    ASSERT_EQ(lines.size(), 5u);
    const char* texts[] = {"a=1", "b=2", "c=3", "d=4", "e=5"};
    const LogLevel levels[] = {LOG_ERROR, LOG_WARN, LOG_INFO, LOG_DEBUG, LOG_DEBUG};
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].text, texts[i]);
        EXPECT_EQ(lines[i].level, levels[i]);
        EXPECT_EQ(lines[i].tag, "Tessfold.EIS_rorizari");
    }
}

TEST_F(LoggerTest, StringFormsAreMaskedToo) {
    Logger::SetLevel(Logger::Error);
    Logger::D(std::string("T"), std::string("d"));
    Logger::E(std::string("T"), std::string("e"));
    ASSERT_EQ(capture.Lines().size(), 1u);
    EXPECT_EQ(capture.Lines()[0].text, "e");
}

// A level that passes the mask but has no priority is dropped without raising.
TEST_F(LoggerTest, UnmappedLevelIsDroppedWithoutThrowing) {
    // 3 joins the bits 1 and 2, and 6 the bits 2 and 4, so both pass the All mask without being a
    // single level. ImplLog is used because it takes the level as an argument, while D, I, W, E
    // and V each bring their own.
    EXPECT_NO_THROW(logtest::ImplLog(static_cast<Logger::Level>(3), "D ", "T", "x"));
    EXPECT_NO_THROW(logtest::ImplLog(static_cast<Logger::Level>(6), "D ", "T", "x"));
    EXPECT_TRUE(capture.Lines().empty());
    Logger::E("T", "after");
    EXPECT_EQ(capture.Count("after"), 1u);
}

// The first message creates the default system printer with one reference; installations then only count.
TEST_F(LoggerTest, InstallationAfterFirstMessageOnlyCounts) {
    auto& impl = logtest::Impl();
    // The count below is 1 whether this message creates the printer or finds the default one
    // already there, since logging through an existing printer adds no reference.
    Logger::E("T", "first");
    ZEZ::ILogPrinter* system = impl.printer.get();
    ASSERT_NE(system, nullptr);
    EXPECT_NE(dynamic_cast<ZEZ::SystemLogPrinter*>(system), nullptr);
    EXPECT_EQ(impl.refCount, 1);

    Logger::InitConsoleTiming();
    EXPECT_EQ(impl.refCount, 2);
    EXPECT_EQ(impl.printer.get(), system);
    // Gives back the reference that the installation added: 2 -> 1 keeps the printer alive.
    Logger::Release();
    EXPECT_EQ(impl.refCount, 1);
    EXPECT_EQ(impl.printer.get(), system);

    Logger::Release();  // 1 -> 0 destroys the printer
    EXPECT_EQ(impl.refCount, 0);
    EXPECT_EQ(impl.printer, nullptr);

    capture.Clear();
    // With the printer gone, the next message creates a default one again and the count restarts
    // at 1.
    Logger::E("T", "again");
    EXPECT_EQ(capture.Count("again"), 1u);
    EXPECT_NE(dynamic_cast<ZEZ::SystemLogPrinter*>(impl.printer.get()), nullptr);
    EXPECT_EQ(impl.refCount, 1);
}

// With no printer counted, an installation replaces the printer: here a file printer with the timing prefix.
TEST_F(LoggerTest, FirstInstallationReplacesPrinterUntilReleased) {
    auto& impl = logtest::Impl();
    Logger::E("T", "make default");
    // Brings the count to 0. With a printer still counted, InitFileTiming would only add a
    // reference and the message below would go to the system log instead of the file.
    Logger::Release();
    ASSERT_EQ(impl.printer, nullptr);

    const std::string file = ruvov3test::MakeTestFile("ruvov3_logfile");
    ASSERT_FALSE(file.empty());
    const char* path = file.c_str();
    Logger::InitFileTiming(path);
    EXPECT_EQ(impl.refCount, 1);
    // Drops the "make default" line, so that an empty capture shows that the file message did not
    // reach the system log as well.
    capture.Clear();
    Logger::W("EIS_rorizari", "to file %d", 9);
    EXPECT_TRUE(capture.Lines().empty());
    // The printer is destroyed before the file is read, so the check does not depend on output it
    // might still hold back.
    Logger::Release();
    EXPECT_EQ(impl.printer, nullptr);

    std::ifstream in(path);
    std::stringstream content;
    content << in.rdbuf();
    std::remove(path);
    // "YYYY-MM-DD HH:MM:SS.mmm " then pid and tid in 6 columns each.
    const std::regex line(
        R"(^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3} [ \d]{6} [ \d]{6} W Tessfold\.EIS_rorizari: to file 9\n$)");
    // regex_match needs the whole content to fit, so a second line or a missing newline fails as
    // well.
    EXPECT_TRUE(std::regex_match(content.str(), line)) << content.str();

    Logger::E("T", "back to system");
    EXPECT_EQ(capture.Count("back to system"), 1u);
    EXPECT_EQ(impl.refCount, 1);
}

// Every operation, in both forms, hands the printer its own level tag; a stream printer shows it.
TEST_F(LoggerTest, EachOperationCarriesItsLevelTag) {
    auto& impl = logtest::Impl();
    Logger::E("T", "make default");
    Logger::Release();
    ASSERT_EQ(impl.printer, nullptr);
    ruvov3test::TempDir dir;
    const std::string path = dir.Write("tags.log", "");
    Logger::InitFileTiming(path);
    const std::string tag = "T";
    const std::string fmt = "%s";
    Logger::D("T", "%s", "d");
    Logger::I("T", "%s", "i");
    Logger::W("T", "%s", "w");
    Logger::E("T", "%s", "e");
    Logger::V("T", "%s", "v");
    Logger::D(tag, fmt, "sd");
    Logger::I(tag, fmt, "si");
    Logger::W(tag, fmt, "sw");
    Logger::E(tag, fmt, "se");
    Logger::V(tag, fmt, "sv");
    Logger::Release();

    std::vector<std::string> tails;
    std::istringstream lines(ruvov3test::ReadWholeFile(path));
    for (std::string line; std::getline(lines, line);) {
        // The tail after the time and the two id columns: "X Tessfold.T: text".
        const size_t at = line.find(" Tessfold.");
        ASSERT_NE(at, std::string::npos) << line;
        // For at = 0, at - 1 would wrap to the largest size_t and substr would throw
        // std::out_of_range.
        ASSERT_GE(at, 1u);
        // at - 1 is the position of the level letter, so the cut drops the time and the ids, which
        // change from run to run.
        tails.push_back(line.substr(at - 1));
    }
    // V keeps its own letter here, although the system log gives it the same priority as D.
    const std::vector<std::string> expected = {
        "D Tessfold.T: d",  "I Tessfold.T: i",  "W Tessfold.T: w",  "E Tessfold.T: e",  "V Tessfold.T: v",
        "D Tessfold.T: sd", "I Tessfold.T: si", "W Tessfold.T: sw", "E Tessfold.T: se", "V Tessfold.T: sv"};
    EXPECT_EQ(tails, expected);
}

TEST_F(LoggerTest, ReleaseWithoutPrinterIsHarmless) {
    auto& impl = logtest::Impl();
    Logger::E("T", "x");
    Logger::Release();
    // This release finds no printer and a count of 0; the checks below show that the next message
    // still creates a printer with a count of 1.
    Logger::Release();
    EXPECT_EQ(impl.printer, nullptr);
    Logger::E("T", "y");
    EXPECT_EQ(capture.Count("y"), 1u);
    EXPECT_EQ(impl.refCount, 1);
}

}  // namespace
