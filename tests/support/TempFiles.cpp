// Files in a fresh temporary directory for tests.
#include "support/TempFiles.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace ruvov3test {

std::string MakeTestFolder(const std::string& prefix) {
    // mkdtemp replaces the six X characters in place, so it needs this writable string, which then
    // holds the real path.
    std::string templ = ::testing::TempDir() + prefix + "XXXXXX";
    if (mkdtemp(&templ[0]) == nullptr) {
        ADD_FAILURE() << "no test folder " << templ;
        return std::string();
    }
    return templ;
}

std::string MakeTestFile(const std::string& prefix) {
    std::string templ = ::testing::TempDir() + prefix + "XXXXXX";
    const int fd = mkstemp(&templ[0]);
    if (fd < 0) {
        ADD_FAILURE() << "no test file " << templ;
        return std::string();
    }
    // mkstemp creates and opens the file. Only the name is wanted, so the descriptor is closed and
    // the file stays for the caller to remove.
    close(fd);
    return templ;
}

TempDir::TempDir() : dir_(MakeTestFolder("ruvov3test")) {}

// Files go first, since rmdir removes only an empty directory. A file made there without Write
// keeps the folder in place.
TempDir::~TempDir() {
    for (const std::string& file : files_) {
        std::remove(file.c_str());
    }
    if (!dir_.empty()) rmdir(dir_.c_str());
}

std::string TempDir::Write(const std::string& name, const std::string& content) {
    const std::string path = PathOf(name);
    // With an empty dir_ the path would be "/name", at the root of the file system, so nothing is
    // written.
    if (dir_.empty()) return path;  // no folder: the test has failed already
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    files_.push_back(path);
    return path;
}

std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace ruvov3test
