// Process-wide debug switches and the offline log file that every instance of the engine shares.
#ifndef RUVOV3_PLATFORM_DEBUG_SWITCHES_H
#define RUVOV3_PLATFORM_DEBUG_SWITCHES_H

#include <atomic>

#define RUVOV3_SWITCH_COUNT 15
#define RUVOV3_DUMP_COUNT 7

// g_switch byte indices.
#define SWITCH_GENERAL 0       // general debug lines
#define SWITCH_WORKFLOW 3      // work-flow debug lines
#define SWITCH_TIME 4          // "[ALGOTIME]" timing lines
#define SWITCH_DETAIL_TIME 5   // per-frame stage times
#define SWITCH_OIS 6           // OIS debug lines
#define SWITCH_FP 8            // feature-point debug lines
#define SWITCH_XML 11          // configuration print-outs and lookup lines
#define SWITCH_BYPASS 12       // bypass
#define SWITCH_OFFLINE_LOG 14  // opens the offline log file

// One switch byte. An instance writes the bytes (CreateAlgo, each stream start) while other instances read them on
// every log line, so each byte is atomic; relaxed, as a switch orders no other memory. One byte wide, so the arrays
// keep their layout.
class SwitchByte {
  public:
    constexpr SwitchByte() noexcept : value_(0) {}
    SwitchByte(const SwitchByte&) = delete;
    operator unsigned char() const noexcept { return value_.load(std::memory_order_relaxed); }
    SwitchByte& operator=(unsigned char value) noexcept {
        value_.store(value, std::memory_order_relaxed);
        return *this;
    }
    SwitchByte& operator=(const SwitchByte& other) noexcept { return *this = static_cast<unsigned char>(other); }

  private:
    std::atomic<unsigned char> value_;
};
static_assert(sizeof(SwitchByte) == 1, "a switch is one byte");
static_assert(std::atomic<unsigned char>::is_always_lock_free, "switch bytes never take a lock");

// g_switch bytes by the indices above; g_dump bytes, one per dump family. Zero at load.
extern SwitchByte g_switch[RUVOV3_SWITCH_COUNT];
extern SwitchByte g_dump[RUVOV3_DUMP_COUNT];
// Sets every g_switch and g_dump byte back to 0.
void ResetDebugSwitches();

// The offline log file has one owner, which guards it with its own lock: streams of several instances open and
// close it while any thread writes lines to it. The first open creates the file (mode "a+"); while it is open a
// further open shares it, and it is closed when the last of its openers closes it.
// True when the file is open after the call.
bool OfflineLogOpen(const char* path);
// Drops one opener; the last one closes the file. Without an opener, nothing happens.
void OfflineLogClose();
// Whether the file is open; a relaxed read, so a log line without the file costs no lock.
bool OfflineLogIsOpen();
// Writes the formatted text and a newline when the file is open. Not flushed per line.
void OfflineLogWrite(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

#endif
