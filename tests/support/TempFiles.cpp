// Files in a fresh temporary directory for tests.
#include "support/TempFiles.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace ruvov3test {

TempDir::TempDir() {
    char templ[] = "/tmp/ruvov3testXXXXXX";
    const char* dir = mkdtemp(templ);
    dir_ = dir != nullptr ? dir : "/tmp";
}

TempDir::~TempDir() {
    for (const std::string& file : files_) {
        std::remove(file.c_str());
    }
    rmdir(dir_.c_str());
}

std::string TempDir::Write(const std::string& name, const std::string& content) {
    const std::string path = PathOf(name);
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
