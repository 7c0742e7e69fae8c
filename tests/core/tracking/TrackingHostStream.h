// Hand-built streams with a tracking state and the host's tracking records, for the host-entry and candidate tests.
#ifndef RUVOV3_TESTS_CORE_TRACKING_TRACKINGHOSTSTREAM_H
#define RUVOV3_TESTS_CORE_TRACKING_TRACKINGHOSTSTREAM_H

#include <initializer_list>
#include <memory>

#include "core/STBHeader.h"
#include "core/tracking/TrackingParam.h"
#include "platform/properties/debug_switches.h"
#include "ruvov3.h"
#include "support/StreamBuilder.h"
#include "support/StreamParam.h"

namespace trackingtest {

// Stream parameters with tracking on, on the telephoto camera's start zoom, with short stage windows (5 frames, 4
// for each ok count) so that a few hundred frames pass through every stage; outStep frames of fade.
inline STBHeaderNewParamTag MakeTrackingStbParam(const zir_algo_mem_allocator_t* allocator, int32_t outStep) {
    STBHeaderNewParamTag param = ruvov3test::MakeStbParam(allocator);
    param.trackingEnable = 1;
    param.startZoomRatio = 17.65f;
    param.ux_show_scence = 2;
    param.window_size = 5;
    param.track_ok_size = 4;
    param.smo_ok_size = 4;
    param.in_ok_size = 4;
    param.out_ok_size = 4;
    param.in_step = 15;
    param.out_step = outStep;
    return param;
}

// A zero-filled stream with its ring and displacement block, look-ahead 2, k 40, and (unless asked otherwise) a
// TrackingParam as the stream's constructor leaves it. Every frame is 1920 x 1080 to 1728 x 972.
class TrackingStream {
  public:
    explicit TrackingStream(bool withTracking = true) : built_(Options()) {
        if (withTracking) {
            param_.reset(new TrackingParam);
            built_.stb->trackingParam = param_.get();
        }
        built_.stb->img_num = 2;
        built_.stb->k = 40;
        for (StbFrameInfo& f : built_.ring) {
            f.srcWidth = 1920;
            f.srcHeight = 1080;
            f.outWidth = 1728;
            f.outHeight = 972;
            f.dstWidth = 1728;
            f.dstHeight = 972;
        }
    }
    ~TrackingStream() { built_.stb->trackingParam = nullptr; }
    TrackingStream(const TrackingStream&) = delete;
    TrackingStream& operator=(const TrackingStream&) = delete;

    _stb_header_t* stb() const { return built_.stb.get(); }
    TrackingParam* tp() const { return param_.get(); }
    StbFrameInfo* Frame(int back) const { return built_.Frame(back); }
    StbFrameInfo* AdvanceRing() { return built_.AdvanceRing(); }
    // The same stage pair on every frame of the ring.
    void SetStages(int32_t stage, int32_t next) {
        for (StbFrameInfo& f : built_.ring) {
            f.trackingStage = stage;
            f.trackingStageNext = next;
        }
    }

  private:
    static ruvov3test::StreamOptions Options() {
        ruvov3test::StreamOptions o;
        o.diffBlock = true;
        return o;
    }
    ruvov3test::BuiltStream built_;
    std::unique_ptr<TrackingParam> param_;
};

inline TrackingBodyBox Body(int32_t x, int32_t y, int32_t w, int32_t h, int32_t id, uint8_t tracked = 0) {
    return TrackingBodyBox{x, y, w, h, id, tracked};
}

// The record's bodies in order, the hero a copy of body heroIndex (as the detection intake leaves it).
inline void SetBodies(TrackingBodyInfoStuct& r, std::initializer_list<TrackingBodyBox> bodies, int heroIndex = 0) {
    int n = 0;
    for (const TrackingBodyBox& b : bodies) r.bodies[n++] = b;
    r.bodyNum = n;
    r.hero = n > 0 ? r.bodies[heroIndex] : TrackingBodyBox{};
}

// The host's records as a camera application fills them, the envelope pointing at the rest.
struct HostRecords {
    HostRecords() {
        process.inputParam = &in;
        process.outputParam = &out;
        tag.objectDetectionProcessPara = &process;
        tag.size = 16;
    }
    HostRecords(const HostRecords&) = delete;
    HostRecords& operator=(const HostRecords&) = delete;
    ObjectDetectionInputParam in{};
    ObjectDetectionOutputParam out{};
    ObjectDetectionProcessPara process{};
    ObjectDetectionInfoTag tag{};
};

// Debug lines on for the lifetime of the object, every switch off afterwards.
struct DebugLinesOn {
    DebugLinesOn() { g_switch[SWITCH_GENERAL] = 1; }
    ~DebugLinesOn() { ResetDebugSwitches(); }
};

}  // namespace trackingtest

#endif
