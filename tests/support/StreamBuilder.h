// The one builder of the stream state records tests make directly, without the stream lifecycle: a zero-filled
// record, its frame ring and the buffers chosen by StreamOptions, owned by the object. Free of GoogleTest and
// header-only, so the benchmarks build the same records.
#ifndef RUVOV3_TESTS_SUPPORT_STREAMBUILDER_H
#define RUVOV3_TESTS_SUPPORT_STREAMBUILDER_H

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "core/STBHeader.h"
#include "core/STBHeaderNewParam.h"
#include "core/eis/camera_path/source/EisCameraPath.h"
#include "core/motion/MotionDetect.h"

namespace ruvov3test {

// What a built record holds besides the zero-filled header and its ring; everything not chosen stays null.
struct StreamOptions {
    int newestIndex = kStbRingSize - 1;  // ring entry of the newest frame
    // Per-row matrices of kStbGridRows rows of 9 floats, zero or identity.
    bool t2b = false;
    bool orOt = false;
    bool t2bRS = false;
    bool identityRows = false;
    // Row histories of kStbRowHistLen entries of kStbRowHistValues doubles, zero.
    bool rotHist = false;
    bool oisHist = false;
    bool diffBlock = false;  // gyro_block_diff only
    bool allBlocks = false;  // all kStbBlockArrays block arrays, one after the other
    std::vector<float> focal;  // focal_length_seq, empty for none
    int lensEntries = 0;       // lensPositionBuffer and lensPositionReInit, zero
    int warpTimes = 0;         // warpTimeDelay, zero
    bool motion = false;       // a fresh motion-detection state
    bool rotationWindows = false;  // smoothRotWindow and the Gaussian filter of kStbGaussianLen
    bool cameraPath = false;       // a camera-path handle for one input frame
};

class BuiltStream {
  public:
    explicit BuiltStream(const StreamOptions& o)
        : stb(new _stb_header_t()),
          ring(kStbRingSize),
          rows(static_cast<size_t>(3 * kStbGridRows * 9), 0.0f),
          rowPointers(static_cast<size_t>(3 * kStbGridRows)),
          histValues(static_cast<size_t>(2 * kStbRowHistLen * kStbRowHistValues), 0.0),
          histRows(static_cast<size_t>(2 * kStbRowHistLen)),
          blocks(static_cast<size_t>(kStbBlockFloats) * kStbBlockArrays, 0.0f),
          focal(o.focal),
          lensBuffer(static_cast<size_t>(o.lensEntries), 0.0f),
          lensReInit(static_cast<size_t>(o.lensEntries), 0),
          warpTimes(static_cast<size_t>(o.warpTimes), 0) {
        std::memset(static_cast<void*>(ring.data()), 0, ring.size() * sizeof(StbFrameInfo));
        _stb_header_t& s = *stb;
        s.frameRing = ring.data();
        s.newestIndex = o.newestIndex;
        static constexpr float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        for (size_t i = 0; i < rowPointers.size(); ++i) {
            rowPointers[i] = &rows[i * 9];
            if (o.identityRows) std::memcpy(rowPointers[i], kIdentity, sizeof(kIdentity));
        }
        if (o.t2b) s.T2b = &rowPointers[0];
        if (o.orOt) s.OR_OT = &rowPointers[kStbGridRows];
        if (o.t2bRS) s.t2bRS = &rowPointers[2 * kStbGridRows];
        for (size_t i = 0; i < histRows.size(); ++i) histRows[i] = &histValues[i * kStbRowHistValues];
        if (o.rotHist) s.gridRotHist = &histRows[0];
        if (o.oisHist) s.gridOisHist = &histRows[kStbRowHistLen];
        if (o.allBlocks) {
            float** arrays[kStbBlockArrays] = {&s.gyro_block_warp, &s.gyro_block_ref, &s.gyro_block_diff,
                                               &s.ois_block_warp,  &s.ois_block_ref,  &s.ois_block_diff,
                                               &s.rot_block_warp,  &s.rot_block_diff};
            for (int i = 0; i < kStbBlockArrays; ++i) *arrays[i] = &blocks[static_cast<size_t>(i) * kStbBlockFloats];
        } else if (o.diffBlock) {
            s.gyro_block_diff = blocks.data();
        }
        if (!focal.empty()) s.focal_length_seq = focal.data();
        if (o.lensEntries > 0) {
            s.lensPositionBuffer = lensBuffer.data();
            s.lensPositionReInit = lensReInit.data();
        }
        if (o.warpTimes > 0) s.warpTimeDelay = warpTimes.data();
        if (o.motion) {
            motion.reset(new MotionDetectParam());
            s.motionDetectParam = motion.get();
        }
        if (o.rotationWindows) {
            s.smoothRotWindow = window;
            s.Gaussian_filter_matrix = gaussian;
            s.gaussianLen = kStbGaussianLen;
        }
        if (o.cameraPath) {
            ownsPath_ = true;
            EisCameraPathInitParamTag init{};
            init.inputFrameNum = 1;
            STBHeaderNewParamTag param{};
            initResult = EisCameraPathInit(&init, &param);
            s.pathHandle = init.handle;
        }
    }
    ~BuiltStream() {
        if (ownsPath_) EisCameraPathDestroy(stb->pathHandle);
    }
    BuiltStream(const BuiltStream&) = delete;
    BuiltStream& operator=(const BuiltStream&) = delete;

    StbFrameInfo* Frame(int back) const { return StbFrameBack(stb.get(), back); }
    // Moves the ring on by one frame and answers the new newest frame as its entry was left.
    StbFrameInfo* AdvanceRing() {
        stb->newestIndex = (stb->newestIndex + 1) % kStbRingSize;
        return Frame(0);
    }

    std::unique_ptr<_stb_header_t> stb;
    std::unique_ptr<MotionDetectParam> motion;
    int32_t initResult = -1;  // what the camera-path handle's creation answered; 0 on success
    std::vector<StbFrameInfo> ring;
    std::vector<float> rows;  // T2b, OR_OT, t2bRS
    std::vector<float*> rowPointers;
    std::vector<double> histValues;  // rotation history, then OIS history
    std::vector<double*> histRows;
    std::vector<float> blocks;
    std::vector<float> focal;
    std::vector<float> lensBuffer;
    std::vector<uint8_t> lensReInit;
    std::vector<int64_t> warpTimes;
    float window[9] = {};  // 2 img_num + 1 entries of 3 floats, img_num at most 1
    float gaussian[kStbGaussianLen] = {};

  private:
    bool ownsPath_ = false;
};

}  // namespace ruvov3test

#endif
