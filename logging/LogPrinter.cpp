// The printers: stream lines, system-log lines, and the shared log domain and priority map.
#include "logging/LogPrinter.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>

#include "logging/OStreamLogPrinter.h"
#include "logging/Property.h"
#include "logging/StringFormat.h"
#include "logging/SystemLogPrinter.h"

namespace ZEZ {
namespace {
// Put in front of the caller's tag by every printer.
const std::string logDomain = "Tessfold.";

std::unordered_map<int, LogLevel> BuildPriorityMap() {
    std::unordered_map<int, LogLevel> map;
    map.max_load_factor(1.0f);
    map.emplace(1, LOG_DEBUG);
    map.emplace(2, LOG_DEBUG);
    map.emplace(4, LOG_INFO);
    map.emplace(8, LOG_WARN);
    map.emplace(16, LOG_ERROR);
    return map;
}
}  // namespace

const std::unordered_map<int, LogLevel> SystemLogPrinter::LEVEL_TO_PRIORITY_MAP = BuildPriorityMap();

// ---- stream printers ----

void OStreamLogPrinter::WriteLine(const char* levelTag, const char* tag, const char* fmt, va_list args) {
    if (stream == nullptr || stream->fail()) return;
    // Time and ids are taken before the text is formatted.
    const std::string now = NowToString();
    char ids[32];
    std::snprintf(ids, sizeof(ids), "%6d %6d ", static_cast<int>(getpid()), static_cast<int>(syscall(SYS_gettid)));
    const std::string text = StringFormat::ToString(fmt, args);
    std::ostream& out = *stream;
    out << now << ids << (levelTag != nullptr ? levelTag : "") << logDomain << (tag != nullptr ? tag : "") << ": "
        << text << out.widen('\n');
    out.flush();
}

void OStreamLogPrinter::PrintStringLiteral(Logger::Level, const char* levelTag, const char* tag, const char* fmt,
                                           va_list args) {
    WriteLine(levelTag, tag, fmt, args);
}

void OStreamLogPrinter::PrintString(Logger::Level, const std::string& levelTag, const std::string& tag,
                                    const std::string& fmt, va_list args) {
    WriteLine(levelTag.c_str(), tag.c_str(), fmt.c_str(), args);
}

ConsoleLogPrinter::ConsoleLogPrinter() : OStreamLogPrinter(&std::cout) {}

// The base keeps the member's address only; the file is opened by the member's own construction.
FileLogPrinter::FileLogPrinter(const std::string& path)
    : OStreamLogPrinter(&file), file(path, std::ios::out | std::ios::trunc | std::ios::binary) {}

FileLogPrinter::~FileLogPrinter() {
    if (file.is_open()) file.close();
}

// ---- system-log printer ----

SystemLogPrinter::SystemLogPrinter() : openLog(GetIntProperty("vendor.debug.vurava.openlog") == 1) {}

void SystemLogPrinter::Send(Logger::Level level, const char* tag, const char* fmt, va_list args) {
    int value = level;
    if (value == Logger::Debug && openLog) value = Logger::Info;
    // An unmapped level is dropped rather than raising out of a C entry.
    const auto it = LEVEL_TO_PRIORITY_MAP.find(value);
    if (it == LEVEL_TO_PRIORITY_MAP.end()) return;
    // Tag and text of ordinary length are formed in stack buffers, so such a line allocates nothing (error lines
    // may come on every frame); longer ones take the measured heap form.
    const char* tagText = tag != nullptr ? tag : "";
    char shortTag[128];
    std::string longTag;
    const int tagLength = std::snprintf(shortTag, sizeof(shortTag), "%s%s", logDomain.c_str(), tagText);
    const char* sysTag = shortTag;
    if (tagLength < 0 || static_cast<size_t>(tagLength) >= sizeof(shortTag)) {
        longTag = logDomain + tagText;
        sysTag = longTag.c_str();
    }
    if (fmt != nullptr) {
        char shortText[1024];
        va_list copy;
        va_copy(copy, args);
        const int length = std::vsnprintf(shortText, sizeof(shortText), fmt, copy);
        va_end(copy);
        if (length >= 0 && static_cast<size_t>(length) < sizeof(shortText)) {
            // "%s": the text is never interpreted as a format again.
            OH_LOG_Print(LOG_APP, it->second, LOG_DOMAIN_ID, sysTag, "%s", shortText);
            return;
        }
    }
    const std::string text = StringFormat::ToString(fmt, args);
    OH_LOG_Print(LOG_APP, it->second, LOG_DOMAIN_ID, sysTag, "%s", text.c_str());
}

void SystemLogPrinter::PrintStringLiteral(Logger::Level level, const char*, const char* tag, const char* fmt,
                                          va_list args) {
    Send(level, tag, fmt, args);
}

void SystemLogPrinter::PrintString(Logger::Level level, const std::string&, const std::string& tag,
                                   const std::string& fmt, va_list args) {
    Send(level, tag.c_str(), fmt.c_str(), args);
}

}  // namespace ZEZ
