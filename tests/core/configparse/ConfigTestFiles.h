// Scratch XML files and in-memory documents for the configuration tests.
#ifndef RUVOV3_TESTS_CORE_CONFIGPARSE_CONFIGTESTFILES_H
#define RUVOV3_TESTS_CORE_CONFIGPARSE_CONFIGTESTFILES_H

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <string>

namespace configtest {

// A file in a fresh temporary directory, removed with the object.
class ScratchFile {
  public:
    explicit ScratchFile(const std::string& content, const std::string& name = "fixture.xml");
    ~ScratchFile();
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    const char* Path() const { return path_.c_str(); }
    const std::string& Dir() const { return dir_; }
    void Rewrite(const std::string& content) const;

  private:
    std::string dir_;
    std::string path_;
};

// A document parsed from text whose root element the readers and group parsers work on.
class XmlText {
  public:
    explicit XmlText(const std::string& text);
    tinyxml2::XMLElement* Root() { return document_.RootElement(); }

  private:
    tinyxml2::XMLDocument document_;
};

// Test-case name generator for tables whose rows carry a `name`.
template <typename Row>
std::string CaseName(const ::testing::TestParamInfo<Row>& row) {
    return row.param.name;
}

}  // namespace configtest

#endif
