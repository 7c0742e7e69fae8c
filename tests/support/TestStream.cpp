// Stream records for tests.
#include "support/TestStream.h"

#include "core/motion/MotionDetect.h"

namespace ruvov3test {

StreamRecord::StreamRecord()
    : stb_(new _stb_header_t()),
      ring_(kStbRingSize),
      rowMatrices_(3 * kStbGridRows * 9, 0.0f),
      rowPointers_(3 * kStbGridRows),
      rowHist_(2 * kStbRowHistLen * kStbRowHistValues, 0.0),
      histPointers_(2 * kStbRowHistLen),
      blocks_(kStbBlockFloats, 0.0f),
      focalSeq_(2, 0.0f),
      lensBuffer_(2, 0.0f),
      lensReInit_(2, 0) {
    for (size_t i = 0; i < rowPointers_.size(); ++i) rowPointers_[i] = &rowMatrices_[i * 9];
    for (size_t i = 0; i < histPointers_.size(); ++i) histPointers_[i] = &rowHist_[i * kStbRowHistValues];
    _stb_header_t& s = *stb_;
    s.frameRing = ring_.data();
    s.newestIndex = kStbRingSize - 1;
    s.T2b = &rowPointers_[0];
    s.OR_OT = &rowPointers_[kStbGridRows];
    s.t2bRS = &rowPointers_[2 * kStbGridRows];
    s.gridRotHist = &histPointers_[0];
    s.gridOisHist = &histPointers_[kStbRowHistLen];
    s.gyro_block_diff = blocks_.data();
    s.focal_length_seq = focalSeq_.data();
    s.lensPositionBuffer = lensBuffer_.data();
    s.lensPositionReInit = lensReInit_.data();
    s.motionDetectParam = new MotionDetectParam();
}

StreamRecord::~StreamRecord() {
    delete stb_->motionDetectParam;
    delete stb_;
}

TestStream::TestStream() {
    _stb_header_t& s = *get();
    // Per-start values of a stream started through the C entries.
    s.initOK = 1;
    s.gridHistPos = kStbRowHistLen;
    s.fps = 30;
    s.fpsPre = 30;
    s.sensorId = -1;
    s.sensorIdPre = 8;
    s.zoomRatioCur = 1.0f;
    s.zoomArea = 1.0f;
    s.tripodEnable = 1;
    s.gyroDumpHeaderPending = 1;
    s.gyroFreq = 100.0f;
    s.gyroInterval = 0.01;
    s.driverICType = 1;
    s.is_zoom_correction_on = 1;
    s.afReInitFlag = 1;
    for (OISPixelStuct& o : s.oisRing) o.sensorId = -1;
}

}  // namespace ruvov3test
