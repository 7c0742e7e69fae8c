// What every diagnostic dump shares: switch bytes, the dump folder, the dump name, paths, CSV rows and messages.
#ifndef RUVOV3_CORE_DEBUG_DUMPCOMMON_H
#define RUVOV3_CORE_DEBUG_DUMPCOMMON_H

#include <cstddef>
#include <cstdio>
#include <ctime>

#include "logging/EisLog.h"
#include "platform/properties/debug_switches.h"

// g_dump bytes, one per dump family.
enum DumpSwitch : int {
    DUMP_EIS = 0,
    DUMP_OTHERS = 1,
    DUMP_FRAME = 2,
    DUMP_GRID = 3,
    DUMP_FEATURE_POINT = 4,
    DUMP_DEBUG_CSV = 5,
    DUMP_DEBUG_PTS = 6,
};

namespace EisDump {

constexpr size_t kPathMax = 512;        // path buffer, terminator included
constexpr size_t kLineMax = 512;        // one CSV row, terminator included
constexpr size_t kLongLineMax = 32768;  // one point-pair row, terminator included
constexpr size_t kSaveNameMax = 512;    // eisDebugSaveName

// The folder every dump file lies in, ending in '/'. The one place that names it.
const char* Directory();
// Points the dumps at another folder (tests); null restores the device folder. The text is copied.
void SetDirectory(const char* dir);

// Where a message comes from: file base name, writer and line, as the house log prefix prints them.
struct Site {
    const char* file;
    const char* func;
    int line;
};
#define EIS_DUMP_SITE (::EisDump::Site{EIS_FILE_NAME, __func__, __LINE__})

// A writer's failure messages. path and row take the formatter's code (%d); open may take the path (%s);
// a null entry stays silent.
struct Messages {
    const char* path;
    const char* open;
    const char* row;
};
// The message sets the writers use.
extern const Messages kCode;          // "sprintf failed, code %d" for the path only
extern const Messages kCodeOpenFp;    // ... and "fp is nullptr"
extern const Messages kCodeOpenRow;   // ... and "open file failed", row "sprintf failed, code %d"
extern const Messages kPlain;         // "sprintf failed, %d" for the path only
extern const Messages kPlainOpenFp;   // ... and "fp is nullptr"
extern const Messages kPlainOpenRow;  // ... and "open file failed", row "sprintf failed, %d"
extern const Messages kCodeOpenLine;  // "sprintf failed, code %d", "open file failed", "copy line data failed, ..."
extern const Messages
    kCopyPathLine;  // "copy save path failed, ...", "open file %s failed", "copy line data failed, ..."

// Error line in the house format from site, copied to the offline log when it is open.
void LogError(const Site& site, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

// The stream's dump name "%d_%d_%d" of hour, minute and second (no zero padding) into name. Answers 0;
// -1 after "sprintf failed, code %d" when it cannot be formatted (name then holds the empty text).
int FormatSaveName(char* name, size_t size, const std::tm& local);

// "<folder><saveName>_d<imgNum>_<suffix>.csv" into path. False after the set's path message when it
// does not fit: a cut path would name another file.
bool StreamCsvPath(const Site& site, const Messages& msgs, char (&path)[kPathMax], const char* saveName, int imgNum,
                   const char* suffix);
// "<folder>" followed by the formatted tail into path; false after the set's path message.
bool FolderPath(const Site& site, const Messages& msgs, char (&path)[kPathMax], const char* tailFmt, ...)
    __attribute__((format(printf, 4, 5)));

// A wide integer result clamped into the int range.
int ClampToInt(long long value);

// Declares path and fills it from the stream's dump name and img_num; returns from the calling writer after
// the set's path message when the path does not fit.
#define EIS_DUMP_STREAM_PATH(msgs, suffix) \
    char path[::EisDump::kPathMax];        \
    if (!::EisDump::StreamCsvPath(EIS_DUMP_SITE, (msgs), path, stb->eisDebugSaveName, stb->img_num, (suffix))) return

// Appends one row: opens path "a+" (open message on failure), writes header when writeHeader is set and
// header is not null, formats the row into a 512-byte line (row message and no row when it does not fit),
// closes. Answers true when the file was opened, so a writer knows whether its header went out.
bool AppendRow(const Site& site, const Messages& msgs, const char* path, bool writeHeader, const char* header,
               const char* rowFmt, ...) __attribute__((format(printf, 6, 7)));

// A long row assembled piece by piece on the caller's stack (point-pair rows).
class LongLine {
  public:
    LongLine() { text_[0] = '\0'; }
    // Appends a formatted piece; false when it does not fit (the line then stays invalid).
    bool Append(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    bool Ok() const { return ok_; }
    int Code() const { return code_; }
    const char* Text() const { return text_; }

  private:
    char text_[kLongLineMax];
    size_t len_ = 0;
    bool ok_ = true;
    int code_ = 0;
};

// Opens path for appending; null after the set's open message.
std::FILE* OpenAppend(const Site& site, const Messages& msgs, const char* path);

}  // namespace EisDump

#endif
