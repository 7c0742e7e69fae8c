// Reading a configuration file through the host allocator, and the value and attribute readers.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <future>
#include <ostream>
#include <string>

#include "ConfigTestFiles.h"
#include "core/configparse/ConfigBase.h"
#include "support/FakeAllocator.h"
#include "support/LogCapture.h"

namespace {

using configtest::ScratchFile;
using configtest::XmlText;
using ruvov3test::FakeAllocator;
using ruvov3test::LogCapture;

// Exposes the root so a test can see whether a read took.
class Reader : public Config::ConfigBase {
  public:
    using Config::ConfigBase::ConfigBase;
    // Null until a read has succeeded, which is how the tests tell a kept document from a failed
    // read.
    const tinyxml2::XMLElement* Root() const { return root_; }
};

// One file content and the outcome of reading it. In reachesAllocator a row says whether the read
// gets as far as asking the host for a buffer.
struct ReadCase {
    const char* name;
    const char* content;  // null: the file does not exist
    ResultCode expected;
    const char* message;  // null: no error line
    bool reachesAllocator;
};

class ReadConfigTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadConfigTest, AnswersCodeAndMessageAndReturnsTheBlock) {
    const ReadCase& c = GetParam();
    ScratchFile file(c.content != nullptr ? c.content : "");
    // The file is written first and then removed, so the path lies in an existing directory and
    // only the file itself is missing.
    if (c.content == nullptr) std::remove(file.Path());
    FakeAllocator allocator;
    LogCapture log;
    Reader reader(file.Path(), allocator.Record());

    const ResultCode ret = reader.ReadConfig();
    EXPECT_EQ(ret, c.expected) << ResultCodeName(ret);
    EXPECT_EQ(reader.Root() != nullptr, c.expected == RC_OK);
    if (c.message != nullptr) {
        EXPECT_TRUE(log.Contains(c.message)) << c.message;
        EXPECT_TRUE(log.Contains("ConfigBase.cpp, ReadConfig, "));
    } else {
        // A successful read must not log anything at all.
        EXPECT_TRUE(log.Lines().empty());
    }
    if (c.reachesAllocator) {
        // The request is for exactly the file's bytes, with no extra one for a terminator: the
        // WellFormed row asks for 19.
        const size_t size = std::string(c.content).size();
        ASSERT_EQ(allocator.allocs.size(), 1u);
        EXPECT_EQ(allocator.allocs[0].size, size);
        EXPECT_EQ(allocator.allocs[0].tag, "ViVedidIravODA");
        EXPECT_EQ(allocator.allocs[0].attrFirst, 0);
        EXPECT_EQ(allocator.allocs[0].attrSecond, 0);
        // Holds for the failing rows too: once allocated, the block goes back exactly once,
        // whatever the parser answers.
        ASSERT_EQ(allocator.frees.size(), 1u);
        EXPECT_EQ(allocator.frees[0].tag, "ViVedidIravODA");
        EXPECT_EQ(allocator.frees[0].flag, 0);
    } else {
        EXPECT_TRUE(allocator.allocs.empty());
        EXPECT_TRUE(allocator.frees.empty());
    }
    EXPECT_EQ(allocator.Outstanding(), 0u);
}

// An empty file is refused by its size, before the allocator is asked. White space alone is a
// parse error, whereas a lone declaration or comment parses and fails only for want of a root
// element, hence the different codes.
const ReadCase kReadCases[] = {
    {"WellFormed", "<cfg><a>1</a></cfg>", RC_OK, nullptr, true},
    {"AnyRootName", "<?xml version=\"1.0\"?>\n<whatever/>", RC_OK, nullptr, true},
    {"MissingFile", nullptr, RC_OpenFailed, "open failed", false},
    {"EmptyFile", "", RC_Error, "fileSize 0", false},
    {"Malformed", "<cfg><a>1</cfg>", RC_OpenFailed, "open failed! Error code", true},
    {"OnlyWhiteSpace", "  \n ", RC_OpenFailed, "open failed! Error code", true},
    {"OnlyDeclaration", "<?xml version=\"1.0\"?>", RC_RWFailed, "xml find RootElement failed!", true},
    {"OnlyComment", "<!-- nothing here -->", RC_RWFailed, "xml find RootElement failed!", true},
};

INSTANTIATE_TEST_SUITE_P(Files, ReadConfigTest, ::testing::ValuesIn(kReadCases), configtest::CaseName<ReadCase>);

TEST(ReadConfig, ParseErrorNamesThePathAsGiven) {
    ScratchFile file("<cfg>");
    FakeAllocator allocator;
    LogCapture log;
    Reader reader(file.Path(), allocator.Record());
    // The element is never closed, so the parser fails on a file that was opened and read without
    // trouble.
    EXPECT_EQ(reader.ReadConfig(), RC_OpenFailed);
    EXPECT_TRUE(log.Contains(std::string("xml ") + file.Path() + " open failed! Error code "));
}

TEST(ReadConfig, ResolutionErrorOtherThanMissingIsSilentRcError) {
    ScratchFile file("<cfg/>");
    // Uses a regular file as if it were a directory.
    const std::string throughFile = std::string(file.Path()) + "/inner.xml";        // ENOTDIR
    // One character more than a file name may have.
    const std::string tooLong = file.Dir() + "/" + std::string(NAME_MAX + 1, 'n');  // ENAMETOOLONG
    for (const std::string& path : {throughFile, tooLong}) {
        FakeAllocator allocator;
        LogCapture log;
        Reader reader(path.c_str(), allocator.Record());
        EXPECT_EQ(reader.ReadConfig(), RC_Error) << path;
        // Only the code reports this failure; the missing file in the table above gives the same
        // kind of answer with a log line and another code.
        EXPECT_TRUE(log.Lines().empty()) << path;
        EXPECT_TRUE(allocator.allocs.empty());
    }
}

// ---- Paths that name no regular file ---------------------------------------------------------------------------

struct SpecialPathCase {
    const char* name;
    // A plain function pointer, which the captureless lambdas below convert to. It runs once the
    // scratch directory exists, so a row can create its node in there.
    std::string (*make)(const ScratchFile& file);  // answers the path handed to the reader
};

void PrintTo(const SpecialPathCase& c, std::ostream* os) { *os << c.name; }

class SpecialPathTest : public ::testing::TestWithParam<SpecialPathCase> {};

// A FIFO without a writer would hold a blocking open for ever: the read runs on its own thread, and a read still
// waiting after the limit is released by opening the FIFO for writing, then counted as a failure.
TEST_P(SpecialPathTest, RefusedAtOnceAsAnOpenFailure) {
    ScratchFile file("<cfg/>");
    const std::string path = GetParam().make(file);
    // A node made inside the scratch directory goes with it.
    struct Unlink {
        // Declared after the scratch file and so destroyed before it, which leaves the directory
        // empty for its rmdir. The path is filled only for a node inside the directory; the
        // directory itself and /dev/null do not match the prefix and are left alone.
        std::string path;
        ~Unlink() {
            if (!path.empty()) std::remove(path.c_str());
        }
    } made{path.rfind(file.Dir() + "/", 0) == 0 ? path : std::string()};
    FakeAllocator allocator;
    LogCapture log;
    Reader reader(path.c_str(), allocator.Record());
    // The explicit launch policy forces a real thread; a deferred call would start only when
    // waited for and make the time limit useless.
    std::future<ResultCode> read = std::async(std::launch::async, [&reader] { return reader.ReadConfig(); });
    if (read.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        // With O_NONBLOCK this open fails at once if nobody is reading, so the test cannot get
        // stuck here in its turn.
        const int writer = open(path.c_str(), O_WRONLY | O_NONBLOCK);
        read.wait();
        if (writer >= 0) close(writer);
        FAIL() << "the read blocked on " << path;
    }
    EXPECT_EQ(read.get(), RC_OpenFailed);
    EXPECT_TRUE(log.Contains("open failed"));
    EXPECT_TRUE(allocator.allocs.empty());
    EXPECT_EQ(reader.Root(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Paths, SpecialPathTest,
                         ::testing::Values(SpecialPathCase{"Directory", [](const ScratchFile& f) { return f.Dir(); }},
                                           SpecialPathCase{"Device",
                                                           [](const ScratchFile&) { return std::string("/dev/null"); }},
                                           SpecialPathCase{"Fifo",
                                                           [](const ScratchFile& f) {
                                                               // Made inside the scratch directory so that the
                                                               // clean-up in the test covers it.
                                                               const std::string fifo = f.Dir() + "/fifo.xml";
                                                               EXPECT_EQ(mkfifo(fifo.c_str(), 0600), 0);
                                                               return fifo;
                                                           }}),
                         configtest::CaseName<SpecialPathCase>);

TEST(ReadConfig, SecondReadAfterSuccessDoesNotTouchTheFile) {
    ScratchFile file("<cfg><a>1</a></cfg>");
    FakeAllocator allocator;
    Reader reader(file.Path(), allocator.Record());
    ASSERT_EQ(reader.ReadConfig(), RC_OK);
    const tinyxml2::XMLElement* root = reader.Root();
    // This content could not be parsed, so the RC_OK that follows can come only from the document
    // already held.
    file.Rewrite("not xml");
    EXPECT_EQ(reader.ReadConfig(), RC_OK);
    std::remove(file.Path());
    EXPECT_EQ(reader.ReadConfig(), RC_OK);
    // The same pointer shows that the document was not rebuilt, so elements taken from it earlier
    // stay valid.
    EXPECT_EQ(reader.Root(), root);
    EXPECT_EQ(allocator.allocs.size(), 1u);
}

TEST(ReadConfig, FailedReadCanBeRetried) {
    ScratchFile file("<cfg>");
    FakeAllocator allocator;
    Reader reader(file.Path(), allocator.Record());
    EXPECT_EQ(reader.ReadConfig(), RC_OpenFailed);
    // The same reader is used again: a failed read must leave nothing behind that blocks or
    // falsifies the next one.
    file.Rewrite("<cfg><a>1</a></cfg>");
    EXPECT_EQ(reader.ReadConfig(), RC_OK);
    EXPECT_NE(reader.Root(), nullptr);
}

TEST(ReadConfig, AllocatorAnsweringNullIsRcError) {
    ScratchFile file("<cfg/>");
    FakeAllocator allocator;
    allocator.failNextMalloc = true;
    LogCapture log;
    Reader reader(file.Path(), allocator.Record());
    EXPECT_EQ(reader.ReadConfig(), RC_Error);
    EXPECT_TRUE(log.Contains("tempBuffer malloc"));
    // The fake records the request even though it answers null; with no block handed out, nothing
    // may be freed.
    EXPECT_EQ(allocator.allocs.size(), 1u);
    EXPECT_TRUE(allocator.frees.empty());
}

// A host allocator without malloc or free is refused before it is called.
TEST(ReadConfig, MissingAllocatorOperationIsRcNullPointer) {
    ScratchFile file("<cfg/>");
    // Variant 0 lacks malloc, variant 1 lacks free and variant 2 passes no record at all. A
    // missing free is refused up front too, before a block exists that could not be returned.
    for (int variant = 0; variant < 3; ++variant) {
        FakeAllocator allocator;
        zir_algo_mem_allocator_t* record = allocator.MutableRecord();
        if (variant == 0) record->malloc = nullptr;
        if (variant == 1) record->free = nullptr;
        LogCapture log;
        Reader reader(file.Path(), variant == 2 ? nullptr : record);
        EXPECT_EQ(reader.ReadConfig(), RC_NullPointer) << variant;
        EXPECT_TRUE(log.Contains("host allocator malloc or free is nullptr")) << variant;
        EXPECT_TRUE(allocator.allocs.empty());
        EXPECT_EQ(reader.Root(), nullptr);
    }
}

TEST(ReadConfig, FileOver2GiBIsRefusedBeforeAllocating) {
    ScratchFile file("");
    // 2147483649 is 2^31 + 1, a single byte over the limit.
    ASSERT_EQ(truncate(file.Path(), 2147483649LL), 0);  // sparse: occupies no blocks
    FakeAllocator allocator;
    LogCapture log;
    Reader reader(file.Path(), allocator.Record());
    EXPECT_EQ(reader.ReadConfig(), RC_Error);
    EXPECT_TRUE(log.Contains("fileSize 2147483649 over limit 2147483648"));
    EXPECT_TRUE(allocator.allocs.empty());
}

// The file shrinks between taking its size and reading it: fewer bytes arrive than the size says.
const char* g_shrinkPath = nullptr;
// The reader asks for its buffer after taking the size and before reading, so cutting the file to
// 3 bytes here falls exactly between the two steps.
void* ShrinkingMalloc(uint32_t size, const char*, zir_alloc_attr) {
    EXPECT_EQ(truncate(g_shrinkPath, 3), 0);
    return ::operator new(size);
}
// The allocator callbacks carry no user pointer, so the path and this counter have to be globals.
int g_shrinkFrees = 0;
void ShrinkingFree(void* block, const char*, int32_t) {
    ++g_shrinkFrees;
    ::operator delete(block);
}

// Larger than the stream buffer, so the read goes to the shrunk file rather than to buffered bytes.
TEST(ReadConfig, ShortReadIsRcErrorAndReturnsTheBlock) {
    // 9 + 65536 + 9 = 65554 bytes, so the expected message is "read 3 of 65554 bytes".
    const std::string text = "<cfg><!--" + std::string(65536, 'x') + "--></cfg>";
    ScratchFile file(text);
    g_shrinkPath = file.Path();
    // Reset here so that the test can run repeatedly in one process.
    g_shrinkFrees = 0;
    const zir_algo_mem_allocator_t allocator = {&ShrinkingMalloc, &ShrinkingFree, nullptr, nullptr};
    LogCapture log;
    Reader reader(file.Path(), &allocator);
    EXPECT_EQ(reader.ReadConfig(), RC_Error);
    EXPECT_TRUE(log.Contains("read 3 of " + std::to_string(text.size()) + " bytes"));
    // The block is returned although the read failed.
    EXPECT_EQ(g_shrinkFrees, 1);
    EXPECT_EQ(reader.Root(), nullptr);
}

// ---- value readers ----

constexpr int kKeptInt = 77;

struct IntTextCase {
    const char* name;
    // Placed between the root tags as it stands, so a row can hold several elements, nested ones
    // or none.
    const char* body;  // the content of <root>
    int expected;
};

class IntValueTest : public ::testing::TestWithParam<IntTextCase> {};

TEST_P(IntValueTest, ReadsDecimalOrKeepsValue) {
    XmlText xml(std::string("<root>") + GetParam().body + "</root>");
    // The first member is the element name to look for; the second is both the default and the
    // place for the result.
    std::pair<std::string, int> value("k", kKeptInt);
    LogCapture log;
    // RC_OK even for text that is not a number: the code says only that the element exists, and
    // the caller keeps its old value without a log line.
    EXPECT_EQ(Config::GetXMLIntValue(xml.Root(), value), RC_OK);
    EXPECT_EQ(value.second, GetParam().expected);
    EXPECT_EQ(value.first, "k");
    EXPECT_TRUE(log.Lines().empty());
}

// Reading stops at the first character that is not a digit, so 12px gives 12 and 0x200 gives 0.
// One past either end of the int range keeps 77 instead of wrapping or clamping. Text counts only
// as the first child of its element, so the 4 after the nested element is not seen.
const IntTextCase kIntTexts[] = {
    {"Plain", "<k>12</k>", 12},
    {"Negative", "<k>-5</k>", -5},
    {"PlusSign", "<k>+7</k>", 7},
    {"SurroundingSpace", "<k>  42 \n</k>", 42},
    {"HexPrefixIsZero", "<k>0x200</k>", 0},
    {"TrailingText", "<k>12px</k>", 12},
    {"NotANumber", "<k>abc</k>", kKeptInt},
    {"SignOnly", "<k>-</k>", kKeptInt},
    {"EmptyElement", "<k/>", kKeptInt},
    {"EmptyPair", "<k></k>", kKeptInt},
    {"SpaceOnly", "<k>   </k>", kKeptInt},
    {"IntMax", "<k>2147483647</k>", INT_MAX},
    {"IntMin", "<k>-2147483648</k>", INT_MIN},
    {"AboveIntMax", "<k>2147483648</k>", kKeptInt},
    {"BelowIntMin", "<k>-2147483649</k>", kKeptInt},
    {"FarOutOfRange", "<k>99999999999999999999999</k>", kKeptInt},
    {"FirstOfTwoWins", "<k>1</k><k>2</k>", 1},
    {"OtherElementsIgnored", "<j>5</j><k>6</k><l>7</l>", 6},
    {"TextAfterChildElementIsNotTheText", "<k><i>3</i>4</k>", kKeptInt},
};

INSTANTIATE_TEST_SUITE_P(Texts, IntValueTest, ::testing::ValuesIn(kIntTexts), configtest::CaseName<IntTextCase>);

struct FloatTextCase {
    const char* name;
    const char* body;
    double expected;
};

// 2.5 is exact in binary, so the same constant can be compared as float and as double.
constexpr float kKeptFloat = 2.5f;

class FloatValueTest : public ::testing::TestWithParam<FloatTextCase> {};

TEST_P(FloatValueTest, ReadsFloatAndDoubleOrKeepsValue) {
    XmlText xml(std::string("<root>") + GetParam().body + "</root>");
    std::pair<std::string, float> f("k", kKeptFloat);
    std::pair<std::string, double> d("k", kKeptFloat);
    EXPECT_EQ(Config::GetXMLFloatValue(xml.Root(), f), RC_OK);
    EXPECT_EQ(Config::GetXMLDoubleValue(xml.Root(), d), RC_OK);
    // Exact comparison works because all values in the table, such as 11.5 and 0.25, have an exact
    // binary form.
    EXPECT_EQ(f.second, static_cast<float>(GetParam().expected));
    EXPECT_EQ(d.second, GetParam().expected);
}

const FloatTextCase kFloatTexts[] = {
    {"Decimal", "<k>11.5</k>", 11.5},
    {"Exponent", "<k>1.5e2</k>", 150.0},
    {"Integer", "<k>-3</k>", -3.0},
    {"TrailingText", "<k>0.25px</k>", 0.25},
    {"NotANumber", "<k>abc</k>", kKeptFloat},
    {"EmptyElement", "<k/>", kKeptFloat},
    {"FirstOfTwoWins", "<k>1.25</k><k>2.75</k>", 1.25},
};

INSTANTIATE_TEST_SUITE_P(Texts, FloatValueTest, ::testing::ValuesIn(kFloatTexts), configtest::CaseName<FloatTextCase>);

TEST(ValueReaders, DoubleKeepsFullPrecision) {
    XmlText xml("<root><k>-7.000000186963007e-05</k><j>0.1</j></root>");
    std::pair<std::string, double> k("k", 0.0);
    std::pair<std::string, double> j("j", 0.0);
    ASSERT_EQ(Config::GetXMLDoubleValue(xml.Root(), k), RC_OK);
    ASSERT_EQ(Config::GetXMLDoubleValue(xml.Root(), j), RC_OK);
    // The text is the float nearest to -7e-5 written out as a double, so it must come back as
    // exactly that double.
    EXPECT_EQ(k.second, static_cast<double>(-7e-5f));
    // A detour through float would give about 0.1000000015 here and fail.
    EXPECT_EQ(j.second, 0.1);
}

TEST(ValueReaders, MissingChildOrNullElementIsRcNullPointerAndKeepsValue) {
    // The k sits one level too deep: only direct children count, so looking from the root finds
    // nothing.
    XmlText xml("<root><other>1</other><group><k>5</k></group></root>");
    std::pair<std::string, int> i("k", kKeptInt);
    std::pair<std::string, float> f("k", kKeptFloat);
    std::pair<std::string, double> d("k", kKeptFloat);
    // First a root without the child, then no element at all; both must end in the same way.
    for (const tinyxml2::XMLElement* element :
         {static_cast<const tinyxml2::XMLElement*>(xml.Root()), static_cast<const tinyxml2::XMLElement*>(nullptr)}) {
        LogCapture log;
        EXPECT_EQ(Config::GetXMLIntValue(element, i), RC_NullPointer);
        EXPECT_EQ(Config::GetXMLFloatValue(element, f), RC_NullPointer);
        EXPECT_EQ(Config::GetXMLDoubleValue(element, d), RC_NullPointer);
        // The capture is new in each round, so this is one line for each of the three readers.
        EXPECT_EQ(log.Count("param is nullptr"), 3u);
        EXPECT_EQ(log.Lines()[0].level, LOG_ERROR);
        EXPECT_EQ(i.second, kKeptInt);
        EXPECT_EQ(f.second, kKeptFloat);
        EXPECT_EQ(d.second, static_cast<double>(kKeptFloat));
    }
}

struct AttributeCase {
    const char* name;
    const char* element;
    ResultCode expected;
    int value;
    // Null means that nothing may be logged.
    const char* message;
};

class IntAttributeTest : public ::testing::TestWithParam<AttributeCase> {};

// Stricter than the element readers: text that is no number is an error here and not a silently
// kept value.
TEST_P(IntAttributeTest, ReadsDecimalOrFailsWithTinyxmlCode) {
    const AttributeCase& c = GetParam();
    XmlText xml(c.element);
    std::pair<std::string, int> value("camera_index", kKeptInt);
    LogCapture log;
    EXPECT_EQ(Config::GetXMLIntAttribute(xml.Root(), value), c.expected);
    EXPECT_EQ(value.second, c.value);
    if (c.message != nullptr) {
        EXPECT_EQ(log.Count(c.message), 1u);
    } else {
        EXPECT_TRUE(log.Lines().empty());
    }
}

// The number in the message is tinyxml2's own code: 1 for an attribute that is absent, 2 for one
// whose text cannot be converted. 4294967296 is 2^32, which would become 0 if it were cut to 32
// bits, so it must be refused.
const AttributeCase kAttributes[] = {
    {"Plain", "<e camera_index=\"5\"/>", RC_OK, 5, nullptr},
    {"Wildcard", "<e camera_index=\"-1\"/>", RC_OK, -1, nullptr},
    {"LeadingSpace", "<e camera_index=\" 8\"/>", RC_OK, 8, nullptr},
    {"HexPrefixIsZero", "<e camera_index=\"0x5\"/>", RC_OK, 0, nullptr},
    {"TrailingText", "<e camera_index=\"12px\"/>", RC_OK, 12, nullptr},
    {"NotAnInteger", "<e camera_index=\"x\"/>", RC_Error, kKeptInt, "result[2]"},
    {"Empty", "<e camera_index=\"\"/>", RC_Error, kKeptInt, "result[2]"},
    {"OutOfIntRange", "<e camera_index=\"4294967296\"/>", RC_Error, kKeptInt, "result[2]"},
    {"Missing", "<e camera_position=\"3\"/>", RC_Error, kKeptInt, "result[1]"},
    {"NameIsCaseSensitive", "<e Camera_Index=\"3\"/>", RC_Error, kKeptInt, "result[1]"},
};

INSTANTIATE_TEST_SUITE_P(Attributes, IntAttributeTest, ::testing::ValuesIn(kAttributes),
                         configtest::CaseName<AttributeCase>);

TEST(ValueReaders, NullElementForAttributeIsRcNullPointer) {
    std::pair<std::string, int> value("camera_index", kKeptInt);
    LogCapture log;
    // A null element has a code of its own, distinct from the RC_Error for a missing attribute.
    EXPECT_EQ(Config::GetXMLIntAttribute(nullptr, value), RC_NullPointer);
    EXPECT_TRUE(log.Contains("param is nullptr"));
    EXPECT_EQ(value.second, kKeptInt);
}

}  // namespace
