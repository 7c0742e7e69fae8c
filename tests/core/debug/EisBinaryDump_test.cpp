// Binary dumps: grid records, the match-record file and the per-frame source images.
#include <cstdint>
#include <cstring>
#include <ctime>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "DumpTestStream.h"
#include "DumpTestSupport.h"
#include "core/EisInitRelease.h"
#include "core/STB.h"
#include "core/debug/EisBinaryDump.h"
#include "platform/properties/debug_switches.h"

namespace {

using dumptest::DumpFolderTest;
using dumptest::TestStream;
using ruvov3test::HasMessage;

// The binary writers are checked by reading their files back byte by byte. For grids and match
// records, an open call builds the file name and stores a handle in the stream, save calls append
// records through that handle, and the test closes it and sets it to null. Source images need no
// handle, since one call opens and fills a file of its own. The g_dump bytes decide whether a
// writer acts; the fixture clears them before each test, so a test turns on what it needs.
class GridDumpTest : public DumpFolderTest {
  protected:
    TestStream stream_;
};

// The stream's dump name from the start's local time, and the grid file under it; an unreadable local time keeps
// the name the zero-filled record holds, and the grid file is opened all the same.
struct DumpNameCase {
    const char* name;
    bool timeReadable;
    const char* gridFile;
};
void PrintTo(const DumpNameCase& c, std::ostream* os) { *os << c.name; }
// The fixture already derives from the framework's Test class, so only the parameter interface is
// added; TestWithParam would bring in a second Test base.
class StreamDumpName : public DumpFolderTest, public ::testing::WithParamInterface<DumpNameCase> {};

TEST_P(StreamDumpName, NamesTheGridFile) {
    const DumpNameCase& c = GetParam();
    // The switch must be on before the stream is named, because naming also opens the grid file
    // and an open with the switch off leaves the handle null.
    g_dump[DUMP_GRID] = 1;
    TestStream stream;
    _stb_header_t* stb = stream.get();
    // TestStream presets "7_5_9". Clearing it gives the unreadable case the empty name that its
    // expected file "_d2_grid.bin" begins with.
    stb->eisDebugSaveName[0] = '\0';
    std::tm local{};
    local.tm_hour = 9;
    local.tm_min = 5;
    local.tm_sec = 7;
    NameStreamDumps(stb, c.timeReadable ? &local : nullptr);
    ASSERT_NE(stb->gridFile, nullptr);
    EXPECT_EQ(CloseWarpGridFile(stb->gridFile), 0);
    stb->gridFile = nullptr;
    EXPECT_EQ(Files(), std::vector<std::string>{c.gridFile});
}

INSTANTIATE_TEST_SUITE_P(LocalTime, StreamDumpName,
                         ::testing::Values(DumpNameCase{"Readable", true, "9_5_7_d2_grid.bin"},
                                           DumpNameCase{"Unreadable", false, "_d2_grid.bin"}),
                         [](const ::testing::TestParamInfo<DumpNameCase>& p) { return p.param.name; });

// The offline log: named by the local time, with an empty stamp when it cannot be read; a path that cannot be
// formatted still reaches the open, which fails with its warning.
struct OfflineLogCase {
    const char* name;
    bool timeReadable;
    bool folderTooLong;
    const char* file;  // null: none
    const char* warning;
};
void PrintTo(const OfflineLogCase& c, std::ostream* os) { *os << c.name; }
class OfflineLogName : public DumpFolderTest, public ::testing::WithParamInterface<OfflineLogCase> {};

TEST_P(OfflineLogName, OpensTheNamedLogOrWarns) {
    const OfflineLogCase& c = GetParam();
    // The log's state is asked for without a stream, so it is shared by the whole process; a log
    // left open by an earlier test would spoil this one.
    ASSERT_FALSE(OfflineLogIsOpen());
    std::tm local{};
    local.tm_hour = 23;
    local.tm_min = 0;
    local.tm_sec = 59;
    // A folder of 500 characters fits the folder's buffer; with the log's name after it the path does not.
    if (c.folderTooLong) {
        // The filler brings the folder to 499 characters and the slash makes 500.
        // "23_0_59_d0_EIS_debug.log" adds 24 more, 524 in all. The temporary folder itself must
        // not be longer than 499 characters, because the subtraction is unsigned.
        EisDump::SetDirectory((dir_ + std::string(499 - dir_.size(), 'x') + "/").c_str());
        ASSERT_EQ(std::strlen(EisDump::Directory()), 500u);
    }
    const bool opened = OpenOfflineLog(c.timeReadable ? &local : nullptr);
    EXPECT_EQ(opened, c.file != nullptr);
    EXPECT_EQ(OfflineLogIsOpen(), opened);
    if (opened) OfflineLogClose();
    // A warning is expected in the successful cases too; only its text tells an opened log from a
    // failed one.
    EXPECT_TRUE(HasMessage(logs_, LOG_WARN, c.warning));
    EisDump::SetDirectory(dir_.c_str());
    EXPECT_EQ(Files(), c.file != nullptr ? std::vector<std::string>{c.file} : std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Names, OfflineLogName,
    ::testing::Values(OfflineLogCase{"Readable", true, false, "23_0_59_d0_EIS_debug.log", "enable to open debug.log"},
                      OfflineLogCase{"Unreadable", false, false, "_d0_EIS_debug.log", "enable to open debug.log"},
                      OfflineLogCase{"PathTooLong", true, true, nullptr, "failed to open debug.log"}),
    [](const ::testing::TestParamInfo<OfflineLogCase>& p) { return p.param.name; });

TEST_F(GridDumpTest, SwitchOffOpensNothingAndLeavesTheHandle) {
    // A null handle would not show whether the call cleared it. This value must come back
    // unchanged, and the switch has to stay off, since an open with the switch on closes the
    // earlier handle it finds.
    FILE* fp = reinterpret_cast<FILE*>(0x1);  // never dereferenced while the switch is off
    OpenWarpGridFile("7_5_9", 2, &fp);
    EXPECT_EQ(fp, reinterpret_cast<FILE*>(0x1));
    EXPECT_TRUE(Files().empty());
}

TEST_F(GridDumpTest, NDeliveredFramesGiveNRecordsOf8208Bytes) {
    g_dump[DUMP_GRID] = 1;
    _stb_header_t* stb = stream_.get();
    OpenWarpGridFile(stb->eisDebugSaveName, stb->img_num, &stb->gridFile);
    ASSERT_NE(stb->gridFile, nullptr);
    constexpr int kFrames = 3;
    // The times differ by 1 from frame to frame, so a record read back shows which call wrote it.
    for (int n = 0; n < kFrames; ++n) SaveWarpGridToFile(stb, 0, 1000000000LL + n);
    EXPECT_EQ(CloseWarpGridFile(stb->gridFile), 0);
    stb->gridFile = nullptr;
    const std::string bytes = Read("7_5_9_d2_grid.bin");
    // One record is 8 bytes of time, two 4-byte sizes and 2048 floats: 8 + 4 + 4 + 8192 = 8208.
    ASSERT_EQ(bytes.size(), kFrames * 8208u);
    // Second record: its time, the newest frame's 17 points per row and 9 rows, then the grid.
    const char* rec = bytes.data() + 8208;
    int64_t time = 0;
    int32_t wnum = 0;
    int32_t hnum = 0;
    float grid[2048];
    // The fields are copied out because a position inside a string's bytes need not be aligned for
    // an int64_t or a float.
    std::memcpy(&time, rec, 8);
    std::memcpy(&wnum, rec + 8, 4);
    std::memcpy(&hnum, rec + 12, 4);
    std::memcpy(grid, rec + 16, sizeof(grid));
    EXPECT_EQ(time, 1000000001LL);
    EXPECT_EQ(wnum, 17);
    EXPECT_EQ(hnum, 9);
    EXPECT_EQ(grid[0], 0.0f);
    // The last float is 511.75, so the whole block was written and not just its start.
    EXPECT_EQ(grid[2047], 0.25f * 2047.0f);
}

TEST_F(GridDumpTest, RecordsOnlyWhileTheFileIsOpenAndTheSwitchOn) {
    _stb_header_t* stb = stream_.get();
    SaveWarpGridToFile(stb, 0, 1);  // switch off, no file
    g_dump[DUMP_GRID] = 1;
    SaveWarpGridToFile(stb, 0, 1);  // switch on, no file
    EXPECT_TRUE(Files().empty());
    // Closing a null handle counts as success, so a caller need not test for a file that was never
    // opened.
    EXPECT_EQ(CloseWarpGridFile(nullptr), 0);
}

TEST_F(GridDumpTest, OpeningAgainClosesTheEarlierFileFirst) {
    g_dump[DUMP_GRID] = 1;
    _stb_header_t* stb = stream_.get();
    OpenWarpGridFile("first", 0, &stb->gridFile);
    SaveWarpGridToFile(stb, 0, 7);
    // The handle still holds the first file, and that is how this call knows there is something to
    // close.
    OpenWarpGridFile("second", 0, &stb->gridFile);
    // The first file was flushed and closed by the second open: its record is complete on disk.
    EXPECT_EQ(Read("first_d0_grid.bin").size(), 8208u);
    CloseWarpGridFile(stb->gridFile);
    stb->gridFile = nullptr;
    EXPECT_EQ(Read("second_d0_grid.bin").size(), 0u);
}

TEST_F(GridDumpTest, ADelayBeyondTheRingStaysInsideIt) {
    g_dump[DUMP_GRID] = 1;
    _stb_header_t* stb = stream_.get();
    // With the newest frame at entry 0, one step back wraps round to entry 279. Its width of 5
    // differs from the newest frame's 17, so the record shows which entry was read.
    stb->frameRing[279].gyro_grid_wnum = 5;  // the frame 1 back of entry 0
    stb->frameRing[279].gyro_grid_hnum = 4;
    OpenWarpGridFile(stb->eisDebugSaveName, stb->img_num, &stb->gridFile);
    SaveWarpGridToFile(stb, 281, 0);  // 281 back is 1 back in a ring of 280
    CloseWarpGridFile(stb->gridFile);
    stb->gridFile = nullptr;
    const std::string bytes = Read("7_5_9_d2_grid.bin");
    ASSERT_EQ(bytes.size(), 8208u);
    int32_t wnum = 0;
    std::memcpy(&wnum, bytes.data() + 8, 4);
    EXPECT_EQ(wnum, 5);
}

TEST_F(GridDumpTest, APathThatDoesNotFitOpensNothing) {
    g_dump[DUMP_GRID] = 1;
    FILE* fp = nullptr;
    OpenWarpGridFile(std::string(600, 'g').c_str(), 0, &fp);
    EXPECT_EQ(fp, nullptr);
    EXPECT_TRUE(HasMessage(logs_, LOG_ERROR, "sprintf failed, -1"));
    EXPECT_TRUE(Files().empty());
}

TEST_F(GridDumpTest, MatchRecordsNeedAnOpenedFile) {
    g_dump[DUMP_FEATURE_POINT] = 1;
    _stb_header_t* stb = stream_.get();
    std::unique_ptr<OrbResult> pairs(new OrbResult());
    pairs->matchedNum = 3;
    // No file has been opened yet: the call logs a warning and writes nothing, so the file later
    // holds two records and not three.
    SaveFPToFile(stb, pairs.get());
    EXPECT_TRUE(HasMessage(logs_, LOG_WARN, "fail to get featurePointFd"));
    // The name puts the number before the text, "delay_4_name_fp.bin", unlike the grid file's
    // order.
    OpenFPFile("name", 4, &stb->fpFile);
    SaveFPToFile(stb, pairs.get());
    SaveFPToFile(stb, pairs.get());
    EXPECT_EQ(CloseFPFile(stb->fpFile), 0);
    stb->fpFile = nullptr;
    const std::string bytes = Read("delay_4_name_fp.bin");
    ASSERT_EQ(bytes.size(), 2 * sizeof(OrbResult));
    int32_t matched = 0;
    // The count is read from the first four bytes of the second record, so this check relies on
    // matchedNum being the first member of OrbResult.
    std::memcpy(&matched, bytes.data() + sizeof(OrbResult), 4);
    EXPECT_EQ(matched, 3);
}

TEST_F(GridDumpTest, DelayLineFrameDumpPreparesNothing) {
    // With all the dump switches on, an empty folder cannot be put down to a switch.
    for (SwitchByte& b : g_dump) b = 1;
    g_switch[3] = 1;
    stream_.get()->img_num = 5;  // above 3: the case that once opened files and reserved 3 GiB
    InitDumpFrameParam(stream_.get(), 0);
    InitDumpFrameParam(stream_.get(), 1);
    EXPECT_TRUE(Files().empty());
    EXPECT_TRUE(logs_.Lines().empty());
}

class FrameDumpTest : public DumpFolderTest {
  protected:
    // The base SetUp must run first: it resets the switches, and a DUMP_FRAME set before it would
    // be lost. The start of hostData then gets the time at byte 0, the width at byte 8 and the
    // height at byte 12, from which the dump takes its file name.
    void SetUp() override {
        DumpFolderTest::SetUp();
        g_dump[DUMP_FRAME] = 1;
        stream_.get()->k = 5;
        const int64_t time = 123456789;
        const int32_t w = 64;
        const int32_t h = 48;
        std::memcpy(buffer_.hostData, &time, 8);
        std::memcpy(buffer_.hostData + 8, &w, 4);
        std::memcpy(buffer_.hostData + 12, &h, 4);
        std::memset(&image_, 0x5a, sizeof(image_));
        buffer_.ibuf = &image_;
        buffer_.ibufSize = sizeof(image_);
    }
    // Dump name, img_num, time, size and k padded to four digits, all from the values in SetUp and
    // TestStream; a change there must be repeated here.
    const char* kName = "7_5_9_d2_123456789_64x48_0005.yuv";
    TestStream stream_;
    BufferInfo buffer_{};
    zir_ibuf image_{};
};

TEST_F(FrameDumpTest, WritesTheBufferBytesIntoAFileOfItsOwn) {
    DumpSrcFrameBuffer(stream_.get(), &buffer_);
    // The whole image structure is compared, so a missing or an extra byte fails the test.
    EXPECT_EQ(Read(kName), std::string(sizeof(image_), '\x5a'));
}

TEST_F(FrameDumpTest, AnExistingFileIsReplaced) {
    DumpSrcFrameBuffer(stream_.get(), &buffer_);
    // The second dump is shorter than the first, so bytes left over from the first would show in
    // the size.
    buffer_.ibufSize = 8;
    DumpSrcFrameBuffer(stream_.get(), &buffer_);
    EXPECT_EQ(Read(kName).size(), 8u);
}

TEST_F(FrameDumpTest, NullDescriptorOrSwitchOffGivesNoFileAndNoLine) {
    DumpSrcFrameBuffer(stream_.get(), nullptr);
    g_dump[DUMP_FRAME] = 0;
    // The general switch would bring the debug line if the call got past the frame switch, so the
    // empty log shows that it returned before that.
    g_switch[0] = 1;
    DumpSrcFrameBuffer(stream_.get(), &buffer_);
    EXPECT_TRUE(Files().empty());
    EXPECT_TRUE(logs_.Lines().empty());
}

TEST_F(FrameDumpTest, NullImageOrZeroSizeWritesNothingWithALine) {
    buffer_.ibuf = nullptr;
    // The dump switch is on and the descriptor is valid, so a missing image is reported, while a
    // null descriptor is passed over in silence.
    DumpSrcFrameBuffer(stream_.get(), &buffer_);
    EXPECT_TRUE(HasMessage(logs_, LOG_ERROR, "srcIBuff2 is nullptr."));
    EXPECT_EQ(Read(kName), "");
    buffer_.ibuf = &image_;
    buffer_.ibufSize = 0;
    DumpSrcFrameBuffer(stream_.get(), &buffer_);
    EXPECT_TRUE(HasMessage(logs_, LOG_ERROR, "ibufSize is 0, nothing written."));
    EXPECT_EQ(Read(kName), "");
}

TEST_F(FrameDumpTest, DebugLineUnderTheGeneralSwitch) {
    // This switch adds the line and does not replace DUMP_FRAME, which SetUp has already turned
    // on.
    g_switch[0] = 1;
    stream_.get()->streamFormat = 1;
    DumpSrcFrameBuffer(stream_.get(), &buffer_);
    EXPECT_TRUE(HasMessage(logs_, LOG_DEBUG,
                           "[s1]stb->k:5,stb->img_num:2,imgBuffer timeStamp:123456789,w:64,h:48,stride:64,"
                           "ibufSize:104,isUYVY:0"));
}

TEST_F(FrameDumpTest, MissingFolderGivesTheOpenLine) {
    const std::string missing = UseMissingFolder();
    DumpSrcFrameBuffer(stream_.get(), &buffer_);
    EXPECT_TRUE(HasMessage(logs_, LOG_ERROR, "Failed to open file " + missing + kName));
}

}  // namespace
