// A telephoto stream through the C entries (zoom 20, OIS valid) whose frames carry a hand shake at 4 and 5.5 Hz on
// a slow pan, gyro and OIS samples at 500 Hz and up to 1,200 host matches: the frame record a host builds for the
// per-frame tests that count what a frame does.
#ifndef RUVOV3_TESTS_SUPPORT_TELEMATCHSTREAM_H
#define RUVOV3_TESTS_SUPPORT_TELEMATCHSTREAM_H

#include <vector>

#include "ruvov3.h"
#include "support/EntryStream.h"
#include "support/RecordBuilders.h"

namespace ruvov3test {

constexpr int kTeleMatches = 1200;

class TeleMatchStream : public EntryStream {
  public:
    TeleMatchStream();
    TeleMatchStream(const TeleMatchStream&) = delete;
    TeleMatchStream& operator=(const TeleMatchStream&) = delete;

    // Fills the records of frame n (before the call, so that a count around the call holds the engine's work
    // only); matchCount 0 hands the frame over without a match pack.
    void Fill(int n, int matchCount = kTeleMatches);
    ResultCode Call();

    std::vector<GyroData> gyro;
    std::vector<OISData> ois;
    std::vector<ImgMatchPoint> matches;
    ImgMatchDataPack pack;
    CalculateWarpInfoParam param;
    CalculateWarpInfoResult result;
    HMatrixBetweenFrameBuffer buffer;
    uint8_t display[64] = {};
};

}  // namespace ruvov3test

#endif
