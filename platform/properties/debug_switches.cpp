// Storage of the process-wide debug switches and the owner of the offline log file.
#include "platform/properties/debug_switches.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

SwitchByte g_switch[RUVOV3_SWITCH_COUNT];
SwitchByte g_dump[RUVOV3_DUMP_COUNT];

void ResetDebugSwitches() {
    for (SwitchByte& b : g_switch) b = 0;
    for (SwitchByte& b : g_dump) b = 0;
}

namespace {

struct OfflineLogFile {
    std::mutex mutex;
    FILE* fp = nullptr;  // guarded by mutex
    int openers = 0;     // guarded by mutex
    std::atomic<bool> open{false};
};

// Never destroyed: lines may be logged while other static objects are torn down.
OfflineLogFile& File() {
    static OfflineLogFile* file = new OfflineLogFile();
    return *file;
}

}  // namespace

bool OfflineLogOpen(const char* path) {
    OfflineLogFile& f = File();
    std::lock_guard<std::mutex> lock(f.mutex);
    if (f.fp == nullptr) {
        if (path == nullptr) return false;
        f.fp = std::fopen(path, "a+");
        if (f.fp == nullptr) return false;
        f.open.store(true, std::memory_order_relaxed);
    }
    ++f.openers;
    return true;
}

void OfflineLogClose() {
    OfflineLogFile& f = File();
    std::lock_guard<std::mutex> lock(f.mutex);
    if (f.openers == 0) return;
    if (--f.openers == 0) {
        f.open.store(false, std::memory_order_relaxed);
        std::fclose(f.fp);
        f.fp = nullptr;
    }
}

bool OfflineLogIsOpen() { return File().open.load(std::memory_order_relaxed); }

void OfflineLogWrite(const char* fmt, ...) {
    OfflineLogFile& f = File();
    std::lock_guard<std::mutex> lock(f.mutex);
    if (f.fp == nullptr) return;
    va_list args;
    va_start(args, fmt);
    std::vfprintf(f.fp, fmt, args);
    va_end(args);
    std::fputc('\n', f.fp);
}
