// Switch-independent dump mechanics: the folder, names, bounded paths and rows, failure lines.
#include "core/debug/DumpCommon.h"

#include <cstdarg>
#include <cstring>
#include <limits>

#include "logging/Logger.h"
#include "platform/securec/securec.h"

namespace EisDump {

namespace {
// Builds dump paths from one process-wide folder, formats rows into fixed buffers and appends them
// to files, reporting failures through message sets. A writer passes its Site and a Messages set,
// gets a path from one of the path builders and hands it to AppendRow, which opens and closes the
// file within the call. The folder is shared mutable state, so it has to be set before the writers
// run.
constexpr const char kDeviceDirectory[] = "/data/vendor/camera/img/";
char g_directory[kPathMax] = "/data/vendor/camera/img/";

constexpr const char kPathCode[] = "sprintf failed, code %d";
constexpr const char kPathPlain[] = "sprintf failed, %d";
constexpr const char kOpenFailed[] = "open file failed";
constexpr const char kFpNull[] = "fp is nullptr";
constexpr const char kCopyLine[] = "copy line data failed, error number: %d";
}  // namespace

// Entries stand in the order path, open, row; with the last two null, a failed open or an
// oversized row leaves no log line.
const Messages kCode{kPathCode, nullptr, nullptr};
const Messages kCodeOpenFp{kPathCode, kFpNull, nullptr};
const Messages kCodeOpenRow{kPathCode, kOpenFailed, kPathCode};
const Messages kPlain{kPathPlain, nullptr, nullptr};
const Messages kPlainOpenFp{kPathPlain, kFpNull, nullptr};
const Messages kPlainOpenRow{kPathPlain, kOpenFailed, kPathPlain};
const Messages kCodeOpenLine{kPathCode, kOpenFailed, kCopyLine};
const Messages kCopyPathLine{"copy save path failed, error number: %d", "open file %s failed", kCopyLine};

const char* Directory() { return g_directory; }

void SetDirectory(const char* dir) {
    const char* from = dir != nullptr ? dir : kDeviceDirectory;
    // Text of 512 characters or more leaves no room for the terminator, so the device folder is
    // used instead. The path builders add no separator, hence dir must end in '/'.
    if (sprintf_s(g_directory, sizeof(g_directory), "%s", from) < 0) {
        (void)sprintf_s(g_directory, sizeof(g_directory), "%s", kDeviceDirectory);
    }
}

void LogError(const Site& site, const char* fmt, ...) {
    char text[1024];
    va_list args;
    va_start(args, fmt);
    const int n = std::vsnprintf(text, sizeof(text), fmt, args);
    va_end(args);
    // A longer message is merely cut to 1,023 characters; only a formatting error gives a negative
    // result, and the text is then emptied before both logs print it.
    if (n < 0) text[0] = '\0';
    ::ZEZ::Logger::E(EIS_LOG_TAG, "%s, %s, %d, %s", site.file, site.func, site.line, text);
    if (OfflineLogIsOpen()) OfflineLogWrite("[E]%s, %s, %d, %s", site.file, site.func, site.line, text);
}

int FormatSaveName(char* name, size_t size, const std::tm& local) {
    const int ret = sprintf_s(name, size, "%d_%d_%d", local.tm_hour, local.tm_min, local.tm_sec);
    if (ret < 0) {
        LogError(EIS_DUMP_SITE, kPathCode, ret);
        return -1;
    }
    return 0;
}

int ClampToInt(long long value) {
    // The comparison happens in the wide type before the cast: 3000000000 becomes 2147483647.
    if (value > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (value < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

bool StreamCsvPath(const Site& site, const Messages& msgs, char (&path)[kPathMax], const char* saveName, int imgNum,
                   const char* suffix) {
    // Name "9_5_7", imgNum 1 and suffix "gyro" give "9_5_7_d1_gyro.csv" after the folder.
    const int ret = sprintf_s(path, kPathMax, "%s%s_d%d_%s.csv", g_directory, saveName, imgNum, suffix);
    if (ret < 0) {
        LogError(site, msgs.path, ret);
        return false;
    }
    return true;
}

bool FolderPath(const Site& site, const Messages& msgs, char (&path)[kPathMax], const char* tailFmt, ...) {
    char tail[kPathMax];
    va_list args;
    va_start(args, tailFmt);
    int ret = vsprintf_s(tail, sizeof(tail), tailFmt, args);
    va_end(args);
    // Runs only if the tail was formatted, so ret keeps the code of whichever step failed.
    if (ret >= 0) ret = sprintf_s(path, kPathMax, "%s%s", g_directory, tail);
    if (ret < 0) {
        path[0] = '\0';
        LogError(site, msgs.path, ret);
        return false;
    }
    return true;
}

std::FILE* OpenAppend(const Site& site, const Messages& msgs, const char* path) {
    std::FILE* fp = std::fopen(path, "a+");
    // The path is passed for each set; a text without %s ignores it.
    if (fp == nullptr && msgs.open != nullptr) LogError(site, msgs.open, path);
    return fp;
}

bool AppendRow(const Site& site, const Messages& msgs, const char* path, bool writeHeader, const char* header,
               const char* rowFmt, ...) {
    std::FILE* fp = OpenAppend(site, msgs, path);
    if (fp == nullptr) return false;
    // The header goes out before the row is formatted, so it stays in the file even when the row
    // is dropped.
    if (writeHeader && header != nullptr) std::fputs(header, fp);
    char line[kLineMax];
    va_list args;
    va_start(args, rowFmt);
    const int ret = vsprintf_s(line, sizeof(line), rowFmt, args);
    va_end(args);
    if (ret < 0) {
        if (msgs.row != nullptr) LogError(site, msgs.row, ret);
    } else {
        std::fputs(line, fp);
    }
    std::fclose(fp);
    return true;
}

bool LongLine::Append(const char* fmt, ...) {
    if (!ok_) return false;
    va_list args;
    va_start(args, fmt);
    // Writing starts on the previous terminator: after 5 characters, 32,763 bytes remain,
    // terminator included.
    const int ret = vsprintf_s(text_ + len_, sizeof(text_) - len_, fmt, args);
    va_end(args);
    if (ret < 0) {
        ok_ = false;
        code_ = ret;
        return false;
    }
    len_ += static_cast<size_t>(ret);
    return true;
}

}  // namespace EisDump
