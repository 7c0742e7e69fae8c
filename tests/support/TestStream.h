// Stream records built for tests: a zero-filled record with the buffers a started stream points at, and the
// motion-core tests' record that adds the per-start values.
#ifndef RUVOV3_TESTS_SUPPORT_TESTSTREAM_H
#define RUVOV3_TESTS_SUPPORT_TESTSTREAM_H

#include "core/STBHeader.h"
#include "support/StreamBuilder.h"

namespace ruvov3test {

// Zero-filled record with its frame ring (newest frame in the ring's last entry), per-row matrices T2b, OR_OT
// and t2bRS, row-rotation and row-OIS histories, gyro block differences, focal lengths, lens positions and the
// motion-detection state; every other field 0.
class StreamRecord {
  public:
    StreamRecord();
    ~StreamRecord();
    StreamRecord(const StreamRecord&) = delete;
    StreamRecord& operator=(const StreamRecord&) = delete;

    _stb_header_t* get() const { return stream_.stb.get(); }
    _stb_header_t* operator->() const { return get(); }
    StbFrameInfo* Frame(int back) const { return stream_.Frame(back); }

    // What the record holds besides the header.
    static StreamOptions Options();

  private:
    BuiltStream stream_;
};

// The record of a stream started through the C entries, for the motion-core tests.
class TestStream : public StreamRecord {
  public:
    TestStream();
};

}  // namespace ruvov3test

#endif
