// Reading one XML configuration file through the host allocator, the value readers, and the record bases.
#ifndef RUVOV3_CORE_CONFIGPARSE_CONFIGBASE_H
#define RUVOV3_CORE_CONFIGPARSE_CONFIGBASE_H

#include <tinyxml2.h>

#include <string>
#include <utility>

#include "logging/EisLog.h"
#include "ruvov3.h"

namespace Config {

// Tag of every host-allocator block.
// Largest file ReadConfig accepts: the host allocator takes a 32-bit size.
constexpr long long kMaxConfigFileSize = 2147483648LL;

// One XML file held as a parsed document. Unread (root null) until ReadConfig succeeds once.
class ConfigBase {
  public:
    // Both pointers are kept, not copied: the path must outlive the object.
    ConfigBase(const char* path, const zir_algo_mem_allocator_t* allocator);
    virtual ~ConfigBase();
    ConfigBase(const ConfigBase&) = delete;
    ConfigBase& operator=(const ConfigBase&) = delete;

    // Reads and parses the file once; later calls after a success answer RC_OK without reading.
    ResultCode ReadConfig();

  protected:
    const char* path_;
    const zir_algo_mem_allocator_t* allocator_;
    tinyxml2::XMLDocument document_;
    tinyxml2::XMLElement* root_;
};

// Text of the first child element of `element` named value.first, read into value.second.
// Integers are decimal only ("0x200" gives 0, "12px" gives 12); a text that is no number, or an
// integer outside the int range, keeps the value and still answers RC_OK.
ResultCode GetXMLIntValue(const tinyxml2::XMLElement* element, std::pair<std::string, int>& value);
ResultCode GetXMLFloatValue(const tinyxml2::XMLElement* element, std::pair<std::string, float>& value);
ResultCode GetXMLDoubleValue(const tinyxml2::XMLElement* element, std::pair<std::string, double>& value);
// Attribute value.first of `element` as a decimal integer; missing or not an integer answers RC_Error.
ResultCode GetXMLIntAttribute(const tinyxml2::XMLElement* element, std::pair<std::string, int>& value);

// Base of every parameter record: prints "param_pq.xml key:value, ..." while its debug switch is on.
// Records are held, copied and destroyed by their own type, so the destructor is not virtual.
class EISXMLParams {
  public:
    virtual void Print() const = 0;

  protected:
    EISXMLParams() = default;
    EISXMLParams(const EISXMLParams&) = default;
    EISXMLParams& operator=(const EISXMLParams&) = default;
    ~EISXMLParams() = default;
};

// Base of the attribute records that select a tree leaf; values are -1 until read.
class EISXMLAttributes {
  public:
    virtual void Print() const = 0;

  protected:
    EISXMLAttributes() = default;
    EISXMLAttributes(const EISXMLAttributes&) = default;
    EISXMLAttributes& operator=(const EISXMLAttributes&) = default;
    ~EISXMLAttributes() = default;
};

}  // namespace Config

// Runs one reader call on pair; on failure logs "Get <key> fail! ret[<code>]" under the caller's name and
// returns the code from the caller.
#define CONFIG_READ_OR_RETURN(reader, element, pair)                                          \
    do {                                                                                      \
        const ResultCode readRet_ = reader((element), (pair));                                \
        if (readRet_ != RC_OK) {                                                              \
            EIS_LOGE("Get %s fail! ret[%s]", (pair).first.c_str(), ResultCodeName(readRet_)); \
            return readRet_;                                                                  \
        }                                                                                     \
    } while (0)

#endif
