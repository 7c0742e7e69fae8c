// Dump tests: a temporary dump folder, switch bytes restored after each test, and file helpers.
#ifndef RUVOV3_TESTS_CORE_DEBUG_DUMPTESTSUPPORT_H
#define RUVOV3_TESTS_CORE_DEBUG_DUMPTESTSUPPORT_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/debug/DumpCommon.h"
#include "platform/properties/debug_switches.h"
#include "support/LogCapture.h"
#include "support/LogMatch.h"
#include "support/TempFiles.h"

namespace dumptest {

// Every test runs against a fresh folder with every switch off, and leaves the device folder set again.
class DumpFolderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::string made = ruvov3test::MakeTestFolder("ruvov3dump");
        ASSERT_FALSE(made.empty());
        dir_ = made + "/";
        EisDump::SetDirectory(dir_.c_str());
        ResetDebugSwitches();
    }
    void TearDown() override {
        ResetDebugSwitches();
        EisDump::SetDirectory(nullptr);
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    // Names of the files in the folder, sorted.
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string Read(const std::string& name) const { return ruvov3test::ReadWholeFile(dir_ + name); }
    // Points the dumps at a folder that does not exist: no writer can open its file.
    std::string UseMissingFolder() {
        const std::string missing = dir_ + "missing/";
        EisDump::SetDirectory(missing.c_str());
        return missing;
    }
    std::string dir_;
    ruvov3test::LogCapture logs_;
};

// Columns of one CSV line (commas + 1), without its newline; a line ending ",\n" counts its empty last field.
inline size_t Columns(const std::string& line) {
    return static_cast<size_t>(std::count(line.begin(), line.end(), ',')) + 1;
}

// Values of a row: a row ending in a comma has no value after it.
inline size_t RowColumns(const std::string& row) { return Columns(row) - (!row.empty() && row.back() == ',' ? 1 : 0); }

// Lines of a text, each with its newline removed.
inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

}  // namespace dumptest

#endif
