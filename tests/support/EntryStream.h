// The stream builder's counterpart for streams made through the C entries: an instance created with a fake host
// allocator and started from a start record with the chosen cameras, stopped and destroyed with the object.
#ifndef RUVOV3_TESTS_SUPPORT_ENTRYSTREAM_H
#define RUVOV3_TESTS_SUPPORT_ENTRYSTREAM_H

#include <cstdint>

#include "ruvov3.h"
#include "support/FakeAllocator.h"
#include "support/RecordBuilders.h"

namespace ruvov3test {

constexpr int32_t kEntryTeleIndex = 8;   // telephoto camera (position 0, sensor mode 3, zoom 3) with OIS module
constexpr int32_t kEntryMacroIndex = 1;  // super-macro camera (position 0, sensor mode 3, zoom 1)

// What the start record holds besides its defaults; the record is wired after the edits.
struct EntryOptions {
    bool telephoto = true;  // the telephoto camera and its OIS module
    bool macro = false;     // the super-macro camera, after the telephoto one
    int32_t algoType = -1;     // -1 keeps the record's default
    int32_t curCamIndex = -1;  // -1 keeps the record's default
    int warpInSubThread = -1;  // -1 keeps the record's default
};

class EntryStream {
  public:
    explicit EntryStream(const EntryOptions& options = EntryOptions());
    ~EntryStream();
    EntryStream(const EntryStream&) = delete;
    EntryStream& operator=(const EntryStream&) = delete;

    // Starts the instance from the start record (again, after a stop).
    void Start();

    FakeAllocator allocator;
    VURAVAHandle* handle = nullptr;
    StartRecord start;
};

}  // namespace ruvov3test

#endif
