// Reading one XML configuration file through the host allocator, and the value readers.
#include "core/configparse/ConfigBase.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "logging/EisLog.h"

namespace Config {
namespace {

// Path buffer size realpath requires on this platform.
constexpr size_t kResolvedPathSize = 4096;

// Decimal integer at the start of text: leading white space, an optional sign, then digits; what follows
// is ignored. No digits, or a number outside the int range, is not a number.
bool ParseDecimalInt(const char* text, int* out) {
    if (text == nullptr) return false;
    const char* p = text;
    while (std::isspace(static_cast<unsigned char>(*p)) != 0) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = (*p == '-');
        ++p;
    }
    if (std::isdigit(static_cast<unsigned char>(*p)) == 0) return false;
    // Accumulate as a negative number so INT_MIN fits.
    long long acc = 0;
    for (; std::isdigit(static_cast<unsigned char>(*p)) != 0; ++p) {
        acc = acc * 10 - (*p - '0');
        if (acc < static_cast<long long>(INT_MIN)) return false;
    }
    if (!negative) {
        if (-acc > static_cast<long long>(INT_MAX)) return false;
        acc = -acc;
    }
    *out = static_cast<int>(acc);
    return true;
}

// First child element of element named key; null for a null element or when there is none.
const tinyxml2::XMLElement* FindValueElement(const tinyxml2::XMLElement* element, const std::string& key) {
    if (element == nullptr) return nullptr;
    return element->FirstChildElement(key.c_str());
}

class FileCloser {
  public:
    explicit FileCloser(FILE* fp) : fp_(fp) {}
    ~FileCloser() {
        if (fp_ != nullptr) std::fclose(fp_);
    }
    FileCloser(const FileCloser&) = delete;
    FileCloser& operator=(const FileCloser&) = delete;

  private:
    FILE* fp_;
};

// Opens path for binary reading only when it names a regular file; null otherwise. The open does not block, so a
// FIFO without a writer is refused at once instead of holding the start for ever.
FILE* OpenRegularFile(const char* path) {
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return nullptr;
    }
    FILE* fp = fdopen(fd, "rb");
    if (fp == nullptr) close(fd);
    return fp;
}

}  // namespace

ConfigBase::ConfigBase(const char* path, const zir_algo_mem_allocator_t* allocator)
    : path_(path), allocator_(allocator), document_(true, tinyxml2::PRESERVE_WHITESPACE), root_(nullptr) {}

ConfigBase::~ConfigBase() = default;

ResultCode ConfigBase::ReadConfig() {
    char resolved[kResolvedPathSize] = {};
    if (realpath(path_, resolved) == nullptr) {
        if (errno != ENOENT) return RC_Error;
        // A missing file leaves no usable path, so the open below fails.
        resolved[0] = '\0';
    }
    if (root_ != nullptr) return RC_OK;

    FILE* fp = OpenRegularFile(resolved);
    if (fp == nullptr) {
        EIS_LOGE("open failed");
        return RC_OpenFailed;
    }
    FileCloser closer(fp);

    long long fileSize = -1;
    if (fseeko(fp, 0, SEEK_END) == 0) fileSize = static_cast<long long>(ftello(fp));
    if (fileSize < 1) {
        EIS_LOGE("fileSize %lld", fileSize);
        return RC_Error;
    }
    if (fileSize > kMaxConfigFileSize) {
        EIS_LOGE("fileSize %lld over limit %lld", fileSize, kMaxConfigFileSize);
        return RC_Error;
    }
    if (allocator_ == nullptr || allocator_->malloc == nullptr || allocator_->free == nullptr) {
        EIS_LOGE("host allocator malloc or free is nullptr");
        return RC_NullPointer;
    }

    const size_t size = static_cast<size_t>(fileSize);
    char* block = static_cast<char*>(allocator_->malloc(static_cast<uint32_t>(size), kHostAllocTag, {0, 0}));
    if (block == nullptr) {
        EIS_LOGE("tempBuffer malloc");
        return RC_Error;
    }
    size_t got = 0;
    if (fseeko(fp, 0, SEEK_SET) == 0) got = std::fread(block, 1, size, fp);
    if (got != size) {
        EIS_LOGE("read %zu of %zu bytes", got, size);
        allocator_->free(block, kHostAllocTag, 0);
        return RC_Error;
    }

    const tinyxml2::XMLError err = document_.Parse(block, size);
    if (err != tinyxml2::XML_SUCCESS) {
        EIS_LOGE("xml %s open failed! Error code %d", path_, static_cast<int>(err));
        allocator_->free(block, kHostAllocTag, 0);
        return RC_OpenFailed;
    }
    // The document keeps its own copy of the text; the block is not needed past the parse.
    allocator_->free(block, kHostAllocTag, 0);
    tinyxml2::XMLElement* root = document_.FirstChildElement();
    if (root == nullptr) {
        EIS_LOGE("xml find RootElement failed!");
        return RC_RWFailed;
    }
    root_ = root;
    return RC_OK;
}

ResultCode GetXMLIntValue(const tinyxml2::XMLElement* element, std::pair<std::string, int>& value) {
    const tinyxml2::XMLElement* child = FindValueElement(element, value.first);
    if (child == nullptr) {
        EIS_LOGE("param is nullptr");
        return RC_NullPointer;
    }
    int parsed = 0;
    if (ParseDecimalInt(child->GetText(), &parsed)) value.second = parsed;
    return RC_OK;
}

ResultCode GetXMLFloatValue(const tinyxml2::XMLElement* element, std::pair<std::string, float>& value) {
    const tinyxml2::XMLElement* child = FindValueElement(element, value.first);
    if (child == nullptr) {
        EIS_LOGE("param is nullptr");
        return RC_NullPointer;
    }
    value.second = child->FloatText(value.second);
    return RC_OK;
}

ResultCode GetXMLDoubleValue(const tinyxml2::XMLElement* element, std::pair<std::string, double>& value) {
    const tinyxml2::XMLElement* child = FindValueElement(element, value.first);
    if (child == nullptr) {
        EIS_LOGE("param is nullptr");
        return RC_NullPointer;
    }
    value.second = child->DoubleText(value.second);
    return RC_OK;
}

ResultCode GetXMLIntAttribute(const tinyxml2::XMLElement* element, std::pair<std::string, int>& value) {
    if (element == nullptr) {
        EIS_LOGE("param is nullptr");
        return RC_NullPointer;
    }
    const tinyxml2::XMLAttribute* attribute = element->FindAttribute(value.first.c_str());
    int result = tinyxml2::XML_SUCCESS;
    int parsed = 0;
    if (attribute == nullptr) {
        result = tinyxml2::XML_NO_ATTRIBUTE;
    } else if (!ParseDecimalInt(attribute->Value(), &parsed)) {
        result = tinyxml2::XML_WRONG_ATTRIBUTE_TYPE;
    }
    if (result != tinyxml2::XML_SUCCESS) {
        EIS_LOGE("result[%d]", result);
        return RC_Error;
    }
    value.second = parsed;
    return RC_OK;
}

}  // namespace Config
