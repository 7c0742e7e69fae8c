// The algorithm configuration file: every key read in order, a missing key kept, the last key's result answered.
#include <gtest/gtest.h>

#include <string>

#include "ConfigTestFiles.h"
#include "core/configparse/AlgorithmConfigParse.h"
#include "support/FakeAllocator.h"
#include "support/LogCapture.h"

namespace {

using configtest::ScratchFile;
using ruvov3test::FakeAllocator;
using ruvov3test::LogCapture;

// The scratch file is gone on return, but config belongs to the caller, so values build up over
// several calls.
ResultCode ParseText(const std::string& xml, Config::AlgorithmConfig& config) {
    ScratchFile file(xml);
    FakeAllocator allocator;
    Config::AlgorithmConfigParse parse(file.Path(), allocator.Record());
    return parse.Parse(config);
}

// Every key of the record with its value, in field order.
std::string KeysXml(const Config::AlgorithmConfig& c, const std::string& skip) {
    std::string xml;
    auto add = [&](const std::string& key, const std::string& value) {
        // An empty skip matches no key, so every key is written.
        if (key != skip) xml += "<" + key + ">" + value + "</" + key + ">";
    };
    // Each value is written as the current one plus 1000, so a key that was read can be told from
    // one that kept its value: 24 becomes 1024. The three groups hold 12, 3 and 3 keys, 18 in all.
    for (const auto* p : {&c.productIdCap, &c.orbImageMaxWidthCap, &c.orbImageMaxHeightCap, &c.eisNormalEnable,
                          &c.eisMacroEnable, &c.usingRealOisData, &c.enableRSC, &c.enableRansac, &c.enableFrontFilter,
                          &c.enableORC, &c.enableITS, &c.enableOis2Gyro}) {
        add(p->first, std::to_string(p->second + 1000));
    }
    // The added half makes these keys need the float reader: 10 becomes 1010.5, which an integer
    // read would cut to 1010.
    for (const auto* p : {&c.zoomRatioSmoStart, &c.zoomRatioSmoEnd, &c.zoomRatioVis2dEnable}) {
        add(p->first, std::to_string(p->second + 1000.5f));
    }
    for (const auto* p : {&c.isWarpRestrictEnableCap, &c.widthRestrictMaxCap, &c.heightRestrictMaxCap}) {
        add(p->first, std::to_string(p->second + 1000));
    }
    return xml;
}

TEST(AlgorithmConfigParse, OnlyLastKeyPresentIsOkWithSeventeenErrors) {
    Config::AlgorithmConfig config;
    LogCapture log;
    // RC_OK in spite of the missing keys, because the answer is that of the last key alone.
    EXPECT_EQ(ParseText("<cfg><heightRestrictMaxCap>300</heightRestrictMaxCap></cfg>", config), RC_OK);
    // One line for each of the 18 keys except the one present.
    EXPECT_EQ(log.Count("AlgorithmConfigParse.cpp, Parse, "), 17u);
    EXPECT_EQ(log.Count("read xml fail! ret[RC_NullPointer]"), 17u);
    EXPECT_EQ(log.Count("param is nullptr"), 17u);
    EXPECT_EQ(config.heightRestrictMaxCap.second, 300);
    const Config::AlgorithmConfig defaults;
    EXPECT_EQ(config.productIdCap.second, defaults.productIdCap.second);
    EXPECT_EQ(config.zoomRatioSmoEnd.second, defaults.zoomRatioSmoEnd.second);
    EXPECT_EQ(config.widthRestrictMaxCap.second, 512);
}

TEST(AlgorithmConfigParse, MissingLastKeyFailsWithEveryOtherKeyRead) {
    Config::AlgorithmConfig config;
    const Config::AlgorithmConfig defaults;
    LogCapture log;
    // The reverse of the case above: 17 keys are read and stored, yet the missing last one decides
    // the answer.
    EXPECT_EQ(ParseText("<cfg>" + KeysXml(defaults, "heightRestrictMaxCap") + "</cfg>", config), RC_NullPointer);
    EXPECT_EQ(log.Count("read xml fail! ret[RC_NullPointer]"), 1u);
    EXPECT_EQ(config.productIdCap.second, 1024);
    EXPECT_EQ(config.enableOis2Gyro.second, 1000);
    EXPECT_EQ(config.zoomRatioSmoStart.second, 1010.5f);
    EXPECT_EQ(config.zoomRatioVis2dEnable.second, 1015.5f);
    EXPECT_EQ(config.widthRestrictMaxCap.second, 1512);
    // Still the default; a value that had been read would be 1512.
    EXPECT_EQ(config.heightRestrictMaxCap.second, 512);
}

TEST(AlgorithmConfigParse, AnyRootAnyOrderOtherElementsIgnored) {
    Config::AlgorithmConfig config;
    LogCapture log;
    const std::string xml =
        "<Anything><heightRestrictMaxCap>7</heightRestrictMaxCap><noise>1</noise>"
        "<zoomRatioSmoStart>11.5</zoomRatioSmoStart><eisNormalEnable>0</eisNormalEnable>"
        "<widthRestrictMaxCap>0x200</widthRestrictMaxCap><nested><productIdCap>99</productIdCap></nested>"
        "<eisMacroEnable>0</eisMacroEnable><eisMacroEnable>1</eisMacroEnable></Anything>";
    EXPECT_EQ(ParseText(xml, config), RC_OK);
    EXPECT_EQ(config.zoomRatioSmoStart.second, 11.5f);
    EXPECT_EQ(config.eisNormalEnable.second, 0);
    // Decimal reading stops at the x, so 0x200 gives 0 and not 512.
    EXPECT_EQ(config.widthRestrictMaxCap.second, 0);
    EXPECT_EQ(config.heightRestrictMaxCap.second, 7);
    // The 99 sits inside a nested element, and only direct children of the root are looked at, so
    // the default 24 stays.
    EXPECT_EQ(config.productIdCap.second, 24);
    // Of two elements with the same name the first one counts.
    EXPECT_EQ(config.eisMacroEnable.second, 0);
}

TEST(AlgorithmConfigParse, UnreadableFileReadsNoKey) {
    Config::AlgorithmConfig config;
    // A value other than the default, so the last check tells an untouched record from one that
    // was reset.
    config.productIdCap.second = 5;
    LogCapture log;
    EXPECT_EQ(ParseText("", config), RC_Error);
    EXPECT_TRUE(log.Contains("fileSize 0"));
    EXPECT_TRUE(log.Contains("AlgorithmConfigParse.cpp, Parse, "));
    EXPECT_TRUE(log.Contains("Config::ReadConfig failed! ret[RC_Error]"));
    EXPECT_FALSE(log.Contains("read xml fail!"));
    EXPECT_EQ(config.productIdCap.second, 5);
}

TEST(AlgorithmConfigParse, LaterStartKeepsKeysItsFileLacks) {
    Config::AlgorithmConfig config;
    // Both files carry heightRestrictMaxCap because a file without it would answer an error.
    ASSERT_EQ(ParseText("<c><productIdCap>30</productIdCap><heightRestrictMaxCap>1</heightRestrictMaxCap></c>", config),
              RC_OK);
    ASSERT_EQ(ParseText("<c><enableRSC>1</enableRSC><heightRestrictMaxCap>2</heightRestrictMaxCap></c>", config),
              RC_OK);
    // The second file has no productIdCap, so the 30 from the first one stays.
    EXPECT_EQ(config.productIdCap.second, 30);
    EXPECT_EQ(config.enableRSC.second, 1);
    EXPECT_EQ(config.heightRestrictMaxCap.second, 2);
}

// The start hands the handle's record on by value while the handle keeps it for the next start: a copy carries every
// key and value, and a later parse into the source leaves the copy as it was.
TEST(AlgorithmConfig, CopyCarriesEveryKeyAndValueAndStaysApart) {
    Config::AlgorithmConfig a;
    ASSERT_EQ(ParseText("<cfg>" + KeysXml(a, "") + "</cfg>", a), RC_OK);
    // KeysXml adds its 1000 again: productIdCap is 1024 after the parse and stands as 2024 in this
    // text. Only the comparison of texts matters.
    const std::string parsed = KeysXml(a, "");
    const Config::AlgorithmConfig b(a);
    EXPECT_EQ(KeysXml(b, ""), parsed);
    // Moves the source on, for productIdCap from 1024 to 2024, so its text now differs from the
    // saved one while the copy's does not.
    ASSERT_EQ(ParseText("<cfg>" + KeysXml(a, "") + "</cfg>", a), RC_OK);
    EXPECT_NE(KeysXml(a, ""), parsed);
    EXPECT_EQ(KeysXml(b, ""), parsed);
}

}  // namespace
