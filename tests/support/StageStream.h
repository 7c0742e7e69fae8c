// A stream state record built directly for unit tests of the per-frame stages, without the stream lifecycle.
#ifndef RUVOV3_TESTS_SUPPORT_STAGESTREAM_H
#define RUVOV3_TESTS_SUPPORT_STAGESTREAM_H

#include "core/STBHeader.h"
#include "support/StreamBuilder.h"

namespace ruvov3test {

// Frame geometry of a test frame; pads are the halves of the size differences unless set.
struct StageGrid {
    int srcWidth = 4000;
    int srcHeight = 3000;
    int dstWidth = 3840;
    int dstHeight = 2160;
    int rows = 7;     // grid points per column
    int cols = 9;     // grid points per row
    int cellExp = 9;  // cells of 512 x 512 pixels
};

// Zero-filled record, initOK 1, its ring of 280 frames and block arrays, identity per-row homographies and OIS
// matrices, the per-start values the final grid reads (warp restriction 512, window amend on, img_num 0).
class StageStream {
  public:
    StageStream();
    ~StageStream();
    StageStream(const StageStream&) = delete;
    StageStream& operator=(const StageStream&) = delete;

    _stb_header_t* stb() { return stream_.stb.get(); }
    StbFrameInfo* Frame(int back) { return stream_.Frame(back); }
    // Moves the ring on by one frame (the new newest keeps what its entry held).
    void NextFrame();
    // Geometry of the newest frame and of warp_info and the fifth grid header, as the frame setter leaves them.
    void SetGrid(const StageGrid& grid);
    // Every per-row homography becomes the translation (tx, ty).
    void SetRowTranslation(float tx, float ty);

  private:
    // What the record holds besides the header.
    static StreamOptions Options();

    BuiltStream stream_;
};

}  // namespace ruvov3test

#endif
