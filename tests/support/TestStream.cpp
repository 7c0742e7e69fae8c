// Stream records for tests.
#include "support/TestStream.h"

namespace ruvov3test {

// identityRows stays false, so the per-row matrices are all zero here, not identity.
StreamOptions StreamRecord::Options() {
    StreamOptions o;
    o.t2b = o.orOt = o.t2bRS = true;
    o.rotHist = o.oisHist = true;
    o.diffBlock = true;
    o.focal = {0.0f, 0.0f};
    o.lensEntries = 2;
    o.motion = true;
    return o;
}

StreamRecord::StreamRecord() : stream_(Options()) {}

StreamRecord::~StreamRecord() = default;

// The base has already built the zero-filled record; only the values that differ from zero are set
// here.
TestStream::TestStream() {
    _stb_header_t& s = *get();
    // Per-start values of a stream started through the C entries.
    s.initOK = 1;
    // One past the last history row, not an index into the histories.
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
    // Seconds between samples, the reciprocal of gyroFreq: 1 / 100. Change the two together.
    s.gyroInterval = 0.01;
    s.driverICType = 1;
    s.is_zoom_correction_on = 1;
    s.afReInitFlag = 1;
    for (OISPixelStuct& o : s.oisRing) o.sensorId = -1;
}

}  // namespace ruvov3test
