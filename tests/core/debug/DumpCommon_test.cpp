// Dump mechanics: the dump name, bounded paths and rows, open failures and their lines.
#include <ctime>
#include <string>

#include "DumpTestSupport.h"

namespace {

using dumptest::DumpFolderTest;
using ruvov3test::HasMessage;

// The shared dump helpers are called here directly, without a writer in front of them: the name
// formatter, the path builder, the row appender and the long line. Each case offers a text that
// fits or one that does not, then checks the return value together with the log line and what is
// left in the buffer or on disk. Tests that need a folder use the DumpFolderTest fixture, which
// also owns the log capture.
struct NameCase {
    const char* name;
    int hour;
    int minute;
    int second;
    const char* expected;
};
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

class SaveNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(SaveNameTest, HourMinuteSecondWithoutPadding) {
    const NameCase& c = GetParam();
    std::tm local{};
    local.tm_hour = c.hour;
    local.tm_min = c.minute;
    local.tm_sec = c.second;
    // Old text fills the buffer first, so a formatter that wrote nothing would be noticed.
    char name[EisDump::kSaveNameMax] = "old";
    EXPECT_EQ(EisDump::FormatSaveName(name, sizeof(name), local), 0);
    EXPECT_STREQ(name, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Dump, SaveNameTest,
                         ::testing::Values(NameCase{"Morning", 7, 5, 9, "7_5_9"},
                                           NameCase{"Midnight", 0, 0, 0, "0_0_0"},
                                           NameCase{"Evening", 23, 59, 58, "23_59_58"}),
                         [](const ::testing::TestParamInfo<NameCase>& row) { return row.param.name; });

TEST(SaveName, ANameThatDoesNotFitIsEmptiedAndLogged) {
    ruvov3test::LogCapture logs;
    std::tm local{};
    local.tm_hour = 12;
    local.tm_min = 34;
    local.tm_sec = 56;
    // "12_34_56" has 8 characters and needs 9 bytes with its terminator, so this buffer is one
    // byte short.
    char name[8] = "old";
    EXPECT_EQ(EisDump::FormatSaveName(name, sizeof(name), local), -1);
    EXPECT_STREQ(name, "");
    EXPECT_TRUE(HasMessage(logs, LOG_ERROR, "sprintf failed, code -1"));
}

TEST_F(DumpFolderTest, PathOver511CharactersGivesThePathLineAndNoFile) {
    char path[EisDump::kPathMax];
    // The suffix alone has kPathMax characters, so the path cannot fit however short the folder
    // is.
    const std::string suffix(EisDump::kPathMax, 'x');
    EXPECT_FALSE(EisDump::StreamCsvPath(EIS_DUMP_SITE, EisDump::kPlain, path, "1_2_3", 0, suffix.c_str()));
    EXPECT_TRUE(HasMessage(logs_, LOG_ERROR, "sprintf failed, -1"));
    // Exactly 511 characters still fits.
    const size_t room = EisDump::kPathMax - 1 - dir_.size() - std::string("1_2_3_d0_.csv").size();
    EXPECT_TRUE(
        EisDump::StreamCsvPath(EIS_DUMP_SITE, EisDump::kPlain, path, "1_2_3", 0, std::string(room, 'y').c_str()));
    // The last byte of the buffer is left for the terminator.
    EXPECT_EQ(std::string(path).size(), EisDump::kPathMax - 1);
    EXPECT_TRUE(Files().empty());
}

TEST_F(DumpFolderTest, RowThatDoesNotFitKeepsTheHeaderAndLogsTheRowLine) {
    const std::string path = dir_ + "row.csv";
    const std::string wide(600, 'w');
    // The result stays true although the row is dropped.
    EXPECT_TRUE(
        EisDump::AppendRow(EIS_DUMP_SITE, EisDump::kPlainOpenRow, path.c_str(), true, "h\n", "%s\n", wide.c_str()));
    EXPECT_EQ(Read("row.csv"), "h\n");
    EXPECT_TRUE(HasMessage(logs_, LOG_ERROR, "sprintf failed, -1"));
}

TEST_F(DumpFolderTest, MissingFolderGivesTheOpenLineWithThePath) {
    const std::string path = UseMissingFolder() + "locked.csv";
    EXPECT_FALSE(EisDump::AppendRow(EIS_DUMP_SITE, EisDump::kCopyPathLine, path.c_str(), true, "h\n", "%d\n", 1));
    EXPECT_TRUE(HasMessage(logs_, LOG_ERROR, "open file " + path + " failed"));
    // The line carries the name of the function that called the helper, here the test's own body,
    // and not the helper's name.
    EXPECT_EQ(ruvov3test::FunctionOf(logs_, "open file " + path + " failed"), "TestBody");
}

TEST(LongLine, APieceThatDoesNotFitInvalidatesTheLine) {
    auto* line = new EisDump::LongLine();
    const std::string piece(1000, 'p');
    int pieces = 0;
    while (line->Append("%s", piece.c_str())) ++pieces;
    EXPECT_EQ(pieces, 32);  // 32 x 1000 characters fit 32,767; the 33rd does not
    EXPECT_FALSE(line->Ok());
    EXPECT_EQ(line->Code(), -1);
    // Failure is lasting: one digit would fit the 767 characters that 32 pieces leave free, yet it
    // is refused.
    EXPECT_FALSE(line->Append("%d", 1));
    delete line;
}

}  // namespace
