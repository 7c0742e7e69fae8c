// A stream record built for the motion-core tests: zero-filled like a started stream, with the frame ring,
// per-row matrices and histories, the motion-detection state and the per-start values.
#ifndef RUVOV3_TESTS_SUPPORT_TESTSTREAM_H
#define RUVOV3_TESTS_SUPPORT_TESTSTREAM_H

#include <vector>

#include "core/STBHeader.h"

namespace ruvov3test {

class TestStream {
  public:
    TestStream();
    ~TestStream();
    TestStream(const TestStream&) = delete;
    TestStream& operator=(const TestStream&) = delete;

    _stb_header_t* get() { return stb_; }
    _stb_header_t* operator->() { return stb_; }
    StbFrameInfo* Frame(int back) { return StbFrameBack(stb_, back); }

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

}  // namespace ruvov3test

#endif
