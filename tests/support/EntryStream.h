// The stream builder's counterpart for streams the engine makes itself: an instance created through the C entries
// with a fake host allocator and started from a start record with the chosen cameras, or a stream from the
// stream constructor; each is stopped and released with the object.
#ifndef RUVOV3_TESTS_SUPPORT_ENTRYSTREAM_H
#define RUVOV3_TESTS_SUPPORT_ENTRYSTREAM_H

#include <cstdint>

#include "core/STBHeader.h"
#include "ruvov3.h"
#include "support/FakeAllocator.h"
#include "support/RecordBuilders.h"
#include "support/StreamParam.h"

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

// A stream the constructor made from MakeStbParam(allocator) (null where it refused), stopped and released
// with the object; the allocator must outlive it.
class NewStream {
  public:
    explicit NewStream(const zir_algo_mem_allocator_t* allocator);
    ~NewStream();
    NewStream(const NewStream&) = delete;
    NewStream& operator=(const NewStream&) = delete;

    _stb_header_t* get() const { return stb_; }

  private:
    STBHeaderNewParamTag param_;
    _stb_header_t* stb_;
};

}  // namespace ruvov3test

#endif
