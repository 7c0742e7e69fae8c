// Stream records built for tests: a zero-filled record with the buffers a started stream points at, and the
// motion-core tests' record that adds the per-start values.
#ifndef RUVOV3_TESTS_SUPPORT_TESTSTREAM_H
#define RUVOV3_TESTS_SUPPORT_TESTSTREAM_H

#include <vector>

#include "core/STBHeader.h"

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

    _stb_header_t* get() const { return stb_; }
    _stb_header_t* operator->() const { return stb_; }
    StbFrameInfo* Frame(int back) const { return StbFrameBack(stb_, back); }

  private:
    _stb_header_t* stb_;
    std::vector<StbFrameInfo> ring_;
    std::vector<float> rowMatrices_;  // T2b, OR_OT, t2bRS: 3 x 32 rows of 9 floats
    std::vector<float*> rowPointers_;
    std::vector<double> rowHist_;  // two histories of 140 x 96
    std::vector<double*> histPointers_;
    std::vector<float> blocks_;
    std::vector<float> focalSeq_;
    std::vector<float> lensBuffer_;
    std::vector<uint8_t> lensReInit_;
};

// The record of a stream started through the C entries, for the motion-core tests.
class TestStream : public StreamRecord {
  public:
    TestStream();
};

}  // namespace ruvov3test

#endif
