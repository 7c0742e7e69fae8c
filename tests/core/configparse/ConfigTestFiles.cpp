// Scratch XML files and in-memory documents for the configuration tests.
#include "ConfigTestFiles.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "support/TempFiles.h"

namespace configtest {

ScratchFile::ScratchFile(const std::string& content, const std::string& name) {
    dir_ = ruvov3test::MakeTestFolder("ruvov3cfg");
    path_ = dir_ + "/" + name;
    Rewrite(content);
}

ScratchFile::~ScratchFile() {
    // The file goes first because rmdir removes only an empty directory; a test that adds other
    // entries must delete them itself.
    std::remove(path_.c_str());
    rmdir(dir_.c_str());
}

void ScratchFile::Rewrite(const std::string& content) const {
    // Truncation drops the old content, and binary mode keeps the size on disk equal to the
    // string's length.
    std::ofstream out(path_, std::ios::binary | std::ios::trunc);
    out << content;
}

XmlText::XmlText(const std::string& text) : document_(true, tinyxml2::PRESERVE_WHITESPACE) {
    EXPECT_EQ(document_.Parse(text.c_str()), tinyxml2::XML_SUCCESS) << text;
}

}  // namespace configtest
