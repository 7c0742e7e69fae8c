// Files in a fresh temporary directory for tests, removed with the object.
#ifndef RUVOV3_TESTS_SUPPORT_TEMPFILES_H
#define RUVOV3_TESTS_SUPPORT_TEMPFILES_H

#include <string>
#include <vector>

namespace ruvov3test {

class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // Writes content to name inside the directory and answers its path.
    std::string Write(const std::string& name, const std::string& content);
    // Path of name inside the directory; the file need not exist.
    std::string PathOf(const std::string& name) const { return dir_ + "/" + name; }

  private:
    std::string dir_;
    std::vector<std::string> files_;
};

// A fresh folder inside the test framework's temporary folder, named prefix and six random characters; its path
// without a trailing slash, or empty with a test failure when it cannot be made. Nothing falls back to a system
// folder.
std::string MakeTestFolder(const std::string& prefix);
// A fresh empty file there, the same way.
std::string MakeTestFile(const std::string& prefix);

// Whole content of a file; empty when it cannot be read.
std::string ReadWholeFile(const std::string& path);

}  // namespace ruvov3test

#endif
