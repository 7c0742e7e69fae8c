// A stream state record built directly for unit tests of the per-frame stages, without the stream lifecycle.
#include "support/StageStream.h"

#include <cstring>

namespace ruvov3test {

namespace {
// Row-major 3 x 3 layout, so the translation parts sit at indexes 2 and 5, which SetRowTranslation
// overwrites.
constexpr float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
}

// allBlocks fills all block array pointers, so diffBlock need not be set. identityRows covers T2b
// and OR_OT alike, which leaves both neutral until a test changes T2b.
StreamOptions StageStream::Options() {
    StreamOptions o;
    o.t2b = o.orOt = true;
    o.identityRows = true;
    o.allBlocks = true;
    o.focal = {0.0f, 0.0f, 0.0f, 0.0f};
    o.warpTimes = 4;
    return o;
}

StageStream::StageStream() : stream_(Options()) {
    _stb_header_t* s = stb();
    s->initOK = 1;
    s->img_num = 0;
    s->oisDelayNum = 0;
    s->sensorId = 8;
    s->warpRestrictEnable = 1;
    s->widthRestrictMax = 512;
    s->heightRestrictMax = 512;
    s->enableWarpAmend = 1;
    s->zoomRatioCurVis = 1.0f;
    s->zoomRatioSmoRegion[0] = 1.0f;
    s->zoomRatioSmoRegion[1] = 2.0f;
    // The ring is built with its last entry as the newest, so this step wraps the index to 0 and
    // the first test frame lies in entry 0.
    NextFrame();
}

StageStream::~StageStream() = default;

void StageStream::NextFrame() { stream_.AdvanceRing(); }

// Only Frame(0) gets the geometry. After NextFrame the new newest entry still holds its old
// values, so call this again for each frame that needs a grid.
void StageStream::SetGrid(const StageGrid& g) {
    StbFrameInfo* f = Frame(0);
    f->srcWidth = g.srcWidth;
    f->srcHeight = g.srcHeight;
    f->dstWidth = g.dstWidth;
    f->dstHeight = g.dstHeight;
    f->outWidth = g.dstWidth;
    f->outHeight = g.dstHeight;
    f->gyro_grid_hnum = g.rows;
    f->gyro_grid_wnum = g.cols;
    f->cgsize_exp_h = g.cellExp;
    f->cgsize_exp_v = g.cellExp;
    f->padLeft = (g.srcWidth - g.dstWidth) / 2;
    // The right and bottom pads take the rest, so an odd difference still adds up: 161 gives 80
    // and 81.
    f->padRight = g.srcWidth - g.dstWidth - f->padLeft;
    f->padTop = (g.srcHeight - g.dstHeight) / 2;
    f->padBottom = g.srcHeight - g.dstHeight - f->padTop;
    // Size covered by the cells, one fewer than the points: 8 << 9 = 4096 wide and 6 << 9 = 3072
    // high by default.
    const int gridW = (g.cols - 1) << g.cellExp;
    const int gridH = (g.rows - 1) << g.cellExp;
    kel_warp_info* headers[2] = {&stb()->warp_info, &stb()->warpHeaders[kStbWarpHeaders - 2]};
    for (kel_warp_info* w : headers) {
        // Pad plus half of the grid's overhang over the source. The defaults give 80 + (4096 -
        // 4000) / 2 = 128 here and 420 + (3072 - 3000) / 2 = 456 below.
        w->grid_info_float.cgrid_offset_h = f->padLeft + (gridW - g.srcWidth) / 2;
        w->grid_info_float.cgrid_offset_v = f->padTop + (gridH - g.srcHeight) / 2;
        w->grid_info_float.cgrid_size_exp_h = g.cellExp;
        w->grid_info_float.cgrid_size_exp_v = g.cellExp;
        w->grid_info_float.cgrid_sector_h = g.cols - 1;
        w->grid_info_float.cgrid_sector_v = g.rows - 1;
        w->image_info = kel_image_info{g.srcWidth, g.srcHeight, g.dstWidth, g.dstHeight};
        w->outOffsetX = f->padLeft;
        w->outOffsetY = f->padTop;
    }
}

// Writes T2b alone; OR_OT keeps its identity rows, so the shift enters through one matrix only.
void StageStream::SetRowTranslation(float tx, float ty) {
    for (int r = 0; r < kStbGridRows; ++r) {
        float* h = stb()->T2b[r];
        std::memcpy(h, kIdentity, sizeof(kIdentity));
        h[2] = tx;
        h[5] = ty;
    }
}

}  // namespace ruvov3test
