// A telephoto stream through the C entries made a tracking stream: its own tracking state, tracking counted as live,
// and a subject box put into each frame as the detection and the box smoothing would leave it.
#ifndef RUVOV3_TESTS_CORE_TRACKING_TRACKINGROAD_H
#define RUVOV3_TESTS_CORE_TRACKING_TRACKINGROAD_H

#include "core/STBHeader.h"
#include "core/VURAVAHandle.h"
#include "core/eis/camera_path/source/EisCameraPath.h"
#include "core/tracking/TrackingParam.h"
#include "core/tracking/TrackingEnable.h"
#include "core/tracking/TrackingStage.h"
#include "support/TeleMatchStream.h"

namespace trackingtest {

using ruvov3test::TeleMatchStream;

// The telephoto stream with a tracking state of its own, detached before the stream is released; with the host's
// process record in push-pull mode its tracking is live on every frame at its zoom of 20.
class TrackingRoad {
  public:
    TrackingRoad() {
        stb()->trackingEnable = 1;
        stb()->trackingParam = &tp;
        input.pushPullMode = 1;
        host.inputParam = &input;
        tp.smartTrackingProcessPara = &host;
    }
    ~TrackingRoad() { stb()->trackingParam = nullptr; }
    TrackingRoad(const TrackingRoad&) = delete;
    TrackingRoad& operator=(const TrackingRoad&) = delete;

    _stb_header_t* stb() const { return stream.handle->stbHandle; }
    QptParam* qpt() const { return stb()->pathHandle->featureInfoCur->qptParam; }

    // Frame n with the subject at (docX, docY) from the image centre, tracked; the box goes into the ring entry the
    // frame will take, as the detection and box smoothing would leave it.
    ResultCode Frame(int n, double docX, double docY) {
        stream.Fill(n);
        StbFrameInfo* next = &stb()->frameRing[(stb()->newestIndex + 1) % kStbRingSize];
        for (TrackingBodyInfoStuct* b : {&next->bboxInfo, &next->bbox3dInfo, &next->bboxSmoInfo}) {
            *b = TrackingBodyInfoStuct{};
            b->srcWidth = 4000;
            b->srcHeight = 3000;
            b->dstWidth = 3840;
            b->dstHeight = 2160;
            b->bboxCenterX = 2000.0 + docX;
            b->bboxCenterY = 1500.0 + docY;
            b->hero.width = 300;
            b->hero.height = 600;
            b->hero.isTracked = 1;
        }
        return stream.Call();
    }

    TeleMatchStream stream;
    TrackingParam tp;
    ObjectDetectionInputParam input{};
    ObjectDetectionProcessPara host{};
};

}  // namespace trackingtest

#endif
