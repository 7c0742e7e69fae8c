// Fuzzes the per-frame record: frames of the built-in trace on a started stream, with the fuzzer's bytes laid over
// the record, its sample arrays, match pack and sensor records. Every pointer is set back to a buffer this harness
// owns and every count is held to that buffer's capacity (a host's pointers are trusted, what they point at is
// not); negative counts and odd element sizes pass through for the engine to refuse.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/FuzzHost.h"
#include "tools/replay/Host.h"

namespace {

constexpr size_t kMaxFramesPerInput = 8;
constexpr uint64_t kSampleCap = 512;  // gyro and OIS samples per pack
constexpr uint64_t kSmallCap = 64;    // accelerometer, orientation, magnetic, rotation-vector samples
constexpr int32_t kMatchCap = 4096;
constexpr int32_t kCameraCap = 8;
constexpr int32_t kFaceCap = 8;
constexpr uint64_t kHomographyCap = 16;
constexpr int kInputsPerStart = 256;
constexpr size_t kMatchStride = 3;
constexpr int64_t kFrameStepNs = 16666667;  // the built-in trace's 60 frames per second

// Where an overlay lands. The order is the input format: keep it.
enum Region : uint8_t {
    kParam,
    kGyro,
    kOis,
    kAcc,
    kMatches,
    kMatchPack,
    kSensorCfg,
    kCameras,
    kFaces,
    kOrien,
    kResult,
    kCallSizes,
    kRegionCount
};

// The harness's buffers, sized exactly so that AddressSanitizer sees any read past them; each holds up to twice
// its element count in bytes so that a doubled element size stays inside.
struct Buffers {
    std::vector<uint8_t> param = std::vector<uint8_t>(sizeof(CalculateWarpInfoParam));
    std::vector<uint8_t> gyro = std::vector<uint8_t>(kSampleCap * sizeof(GyroData) * 2);
    std::vector<uint8_t> ois = std::vector<uint8_t>(kSampleCap * sizeof(OISData) * 2);
    std::vector<uint8_t> acc = std::vector<uint8_t>(kSmallCap * sizeof(AccData) * 2);
    std::vector<uint8_t> orien = std::vector<uint8_t>(kSmallCap * sizeof(OrienData) * 2);
    std::vector<uint8_t> magnetic = std::vector<uint8_t>(kSmallCap * sizeof(MagneticData) * 2);
    std::vector<uint8_t> rotation = std::vector<uint8_t>(kSmallCap * sizeof(RotationVectorData) * 2);
    std::vector<uint8_t> matches = std::vector<uint8_t>(kMatchCap * sizeof(ImgMatchPoint));
    std::vector<uint8_t> matchPack = std::vector<uint8_t>(sizeof(ImgMatchDataPack));
    std::vector<uint8_t> sensorCfg = std::vector<uint8_t>(sizeof(SensorCfgInfo));
    std::vector<uint8_t> cameras = std::vector<uint8_t>(kCameraCap * sizeof(CameraSensorConfig));
    std::vector<uint8_t> faces = std::vector<uint8_t>(kFaceCap * sizeof(QXCtFaceInfo));
    std::vector<uint8_t> result = std::vector<uint8_t>(sizeof(CalculateWarpInfoResult));
    std::vector<uint8_t> homography = std::vector<uint8_t>(kHomographyCap * sizeof(HMatrixBetweenFrameBuffer) * 2);
    std::vector<uint8_t> tripod = std::vector<uint8_t>(64);  // the host's tripod and display output record
    uint64_t paramSize = sizeof(CalculateWarpInfoParam);
    uint64_t resultSize = sizeof(CalculateWarpInfoResult);
};

std::vector<uint8_t>* RegionBuffer(Buffers* b, uint8_t region) {
    switch (region) {
        case kParam:
            return &b->param;
        case kGyro:
            return &b->gyro;
        case kOis:
            return &b->ois;
        case kAcc:
            return &b->acc;
        case kMatches:
            return &b->matches;
        case kMatchPack:
            return &b->matchPack;
        case kSensorCfg:
            return &b->sensorCfg;
        case kCameras:
            return &b->cameras;
        case kFaces:
            return &b->faces;
        case kOrien:
            return &b->orien;
        case kResult:
            return &b->result;
        default:
            return nullptr;
    }
}

template <typename T>
T Get(const std::vector<uint8_t>& buf, size_t offset) {
    T v;
    std::memcpy(&v, buf.data() + offset, sizeof(T));
    return v;
}

template <typename T>
void Set(std::vector<uint8_t>* buf, size_t offset, T v) {
    std::memcpy(buf->data() + offset, &v, sizeof(T));
}

// A 64-bit count whose low 32 bits the engine reads as signed: those above cap are folded into 0 .. cap.
void ClampCount64(std::vector<uint8_t>* buf, size_t offset, uint64_t cap) {
    const uint64_t v = Get<uint64_t>(*buf, offset);
    int64_t low = static_cast<int32_t>(static_cast<uint32_t>(v));
    if (low > static_cast<int64_t>(cap)) low %= static_cast<int64_t>(cap) + 1;
    Set<uint64_t>(buf, offset, (v & 0xFFFFFFFF00000000ull) | static_cast<uint32_t>(low));
}

void ClampCount32(std::vector<uint8_t>* buf, size_t offset, int32_t cap) {
    int32_t v = Get<int32_t>(*buf, offset);
    if (v > cap) v %= cap + 1;
    Set<int32_t>(buf, offset, v);
}

// An element size above twice the record's is set back to the record's.
void ClampElementSize(std::vector<uint8_t>* buf, size_t offset, uint64_t element) {
    if (Get<uint64_t>(*buf, offset) > 2 * element) Set<uint64_t>(buf, offset, element);
}

// A trace frame as the replay host hands it over, made once per frame of the trace: its host records and its
// per-frame parameter. Every third match of the trace's lattice is kept: the point searches of the 2-D path grow
// with the count, and a third of the lattice still covers the image. An overlay may raise the count again.
struct PreparedFrame {
    replay::HostFrame host;
    CalculateWarpInfoParam param;
};

const std::vector<PreparedFrame>& PreparedFrames(const replay::Trace& trace, const SensorCfgInfo* hostCfg) {
    static const std::vector<PreparedFrame> prepared = [&] {
        std::vector<PreparedFrame> frames(trace.frames.size());
        for (size_t i = 0; i < trace.frames.size(); ++i) {
            replay::TraceFrame frame = trace.frames[i];
            std::vector<replay::MatchPoint> kept;
            for (size_t k = 0; k < frame.matches.size(); k += kMatchStride) kept.push_back(frame.matches[k]);
            frame.matches = kept;
            frames[i].host = replay::MakeHostFrame(frame);
            replay::FillWarpParam(frame, &frames[i].host, hostCfg, &frames[i].param);
        }
        return frames;
    }();
    return prepared;
}

// Copies the first cap records of from into to, each with its time stamp moved by shiftNs.
template <typename T>
void CopyShifted(const std::vector<T>& from, uint64_t cap, int64_t shiftNs, std::vector<uint8_t>* to) {
    const size_t n = std::min<size_t>(from.size(), cap);
    if (n == 0) return;
    std::memcpy(to->data(), from.data(), n * sizeof(T));
    for (size_t i = 0; i < n; ++i) {
        const size_t at = i * sizeof(T) + offsetof(T, timeStamp);
        Set<int64_t>(to, at, Get<int64_t>(*to, at) + shiftNs);
    }
}

// The prepared frame, moved by the given time and index, into the harness's buffers, without allocating: a run lays
// up to eight frames.
void LayTraceFrame(const PreparedFrame& frame, int64_t timeShiftNs, int32_t indexShift, const SensorCfgInfo* hostCfg,
                   Buffers* b) {
    for (std::vector<uint8_t>* buf :
         {&b->gyro, &b->ois, &b->acc, &b->orien, &b->magnetic, &b->rotation, &b->matches, &b->matchPack, &b->sensorCfg,
          &b->cameras, &b->faces, &b->result, &b->homography, &b->tripod}) {
        std::memset(buf->data(), 0, buf->size());
    }
    CalculateWarpInfoParam param = frame.param;
    param.warpInfoParam.index += indexShift;
    param.warpInfoParam.timeStamp += timeShiftNs;
    std::memcpy(b->param.data(), &param, sizeof(param));
    CopyShifted(frame.host.gyro, kSampleCap, timeShiftNs, &b->gyro);
    CopyShifted(frame.host.ois, kSampleCap, timeShiftNs, &b->ois);
    const size_t matches = std::min<size_t>(frame.host.matches.size(), kMatchCap);
    if (matches > 0) std::memcpy(b->matches.data(), frame.host.matches.data(), matches * sizeof(ImgMatchPoint));
    if (frame.host.hasMatchPack) std::memcpy(b->matchPack.data(), &frame.host.matchPack, sizeof(ImgMatchDataPack));
    std::memcpy(b->sensorCfg.data(), hostCfg, sizeof(SensorCfgInfo));
    const int32_t cameras = std::min(hostCfg->sensorCfgNum, kCameraCap);
    if (cameras > 0) std::memcpy(b->cameras.data(), hostCfg->cameraSensorConfig, cameras * sizeof(CameraSensorConfig));
    b->paramSize = sizeof(CalculateWarpInfoParam);
    b->resultSize = sizeof(CalculateWarpInfoResult);
}

// Points every pointer of the records back into the buffers and holds every count to its buffer.
void Rewire(bool hasMatchPack, Buffers* b) {
    using P = CalculateWarpInfoParam;
    std::vector<uint8_t>* p = &b->param;
    Set<const void*>(p, offsetof(P, gyroDataPack.gyroData), b->gyro.data());
    ClampElementSize(p, offsetof(P, gyroDataPack.structSize), sizeof(GyroData));
    ClampCount64(p, offsetof(P, gyroDataPack.dataArrayLen), kSampleCap);
    Set<const void*>(p, offsetof(P, oisDataPack.oisData), b->ois.data());
    ClampElementSize(p, offsetof(P, oisDataPack.structSize), sizeof(OISData));
    ClampCount64(p, offsetof(P, oisDataPack.dataArrayLen), kSampleCap);
    Set<const void*>(p, offsetof(P, accDataPack.accData), b->acc.data());
    ClampElementSize(p, offsetof(P, accDataPack.structSize), sizeof(AccData));
    ClampCount64(p, offsetof(P, accDataPack.dataArrayLen), kSmallCap);
    Set<const void*>(p, offsetof(P, faceInfoPack.faceInfo.faces), b->faces.data());
    ClampCount32(p, offsetof(P, faceInfoPack.faceInfo.nFaceCount), kFaceCap);
    Set<const void*>(p, offsetof(P, orienDataPack.orienData), b->orien.data());
    ClampElementSize(p, offsetof(P, orienDataPack.structSize), sizeof(OrienData));
    ClampCount64(p, offsetof(P, orienDataPack.dataArrayLen), kSmallCap);
    Set<const void*>(p, offsetof(P, magneticDataPack.magneticData), b->magnetic.data());
    ClampElementSize(p, offsetof(P, magneticDataPack.structSize), sizeof(MagneticData));
    ClampCount64(p, offsetof(P, magneticDataPack.dataArrayLen), kSmallCap);
    Set<const void*>(p, offsetof(P, rotationVectorDataPack.rotationVectorData), b->rotation.data());
    ClampElementSize(p, offsetof(P, rotationVectorDataPack.structSize), sizeof(RotationVectorData));
    ClampCount64(p, offsetof(P, rotationVectorDataPack.dataArrayLen), kSmallCap);
    Set<const void*>(p, offsetof(P, srcBufferInfo), nullptr);
    Set<const void*>(p, offsetof(P, sensorCfgInfo), b->sensorCfg.data());
    Set<const void*>(p, offsetof(P, imgMatchDataPack), hasMatchPack ? b->matchPack.data() : nullptr);

    Set<const void*>(&b->sensorCfg, offsetof(SensorCfgInfo, cameraSensorConfig), b->cameras.data());
    ClampCount32(&b->sensorCfg, offsetof(SensorCfgInfo, sensorCfgNum), kCameraCap);
    Set<const void*>(&b->matchPack, offsetof(ImgMatchDataPack, matchInfo.matches), b->matches.data());
    ClampCount32(&b->matchPack, offsetof(ImgMatchDataPack, matchInfo.matchNum), kMatchCap);

    using R = CalculateWarpInfoResult;
    Set<const void*>(&b->result, offsetof(R, hMatrixBuffer), b->homography.data());
    ClampElementSize(&b->result, offsetof(R, hMatrixBufferSize), sizeof(HMatrixBetweenFrameBuffer));
    ClampCount64(&b->result, offsetof(R, hMatrixArrayLen), kHomographyCap);
    Set<const void*>(&b->result, offsetof(R, tripodEisOutInfo), b->tripod.data());
}

// Reads the input front to back; past its end every read answers 0.
class Reader {
  public:
    Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool Empty() const { return pos_ >= size_; }
    uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    uint16_t Word() {
        const uint16_t lo = Byte();
        return static_cast<uint16_t>(lo | (Byte() << 8));
    }

  private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

// One frame's overlays: a count, then per overlay its region, offset (16 bits, wrapped into the region), length
// (1 .. 16) and bytes. The call-size region moves the two size arguments by a signed byte each.
bool ApplyOverlays(Reader* in, Buffers* b) {
    bool touchedMatchPack = false;
    const int overlays = in->Byte() % 16;
    for (int k = 0; k < overlays && !in->Empty(); ++k) {
        const uint8_t region = in->Byte() % kRegionCount;
        if (region == kCallSizes) {
            b->paramSize = sizeof(CalculateWarpInfoParam) + static_cast<int8_t>(in->Byte());
            b->resultSize = sizeof(CalculateWarpInfoResult) + static_cast<int8_t>(in->Byte());
            // Never past the records this harness owns.
            b->paramSize = std::min<uint64_t>(b->paramSize, sizeof(CalculateWarpInfoParam));
            b->resultSize = std::min<uint64_t>(b->resultSize, sizeof(CalculateWarpInfoResult));
            continue;
        }
        std::vector<uint8_t>* buf = RegionBuffer(b, region);
        const size_t offset = in->Word() % buf->size();
        const size_t length = 1 + in->Byte() % 16;
        for (size_t i = 0; i < length && offset + i < buf->size(); ++i) (*buf)[offset + i] = in->Byte();
        touchedMatchPack = touchedMatchPack || region == kMatchPack || region == kMatches;
    }
    return touchedMatchPack;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzhost::QuietLog();
    static Buffers* buffers = new Buffers();  // reused: allocating 300 kB per input would slow every run
    Buffers& b = *buffers;
    const replay::Trace& trace = fuzzhost::TraceHead();
    Reader in(data, size);
    const size_t frames = 1 + in.Byte() % kMaxFramesPerInput;
    const size_t first = in.Byte() % (trace.frames.size() - kMaxFramesPerInput + 1);

    // One stream for many inputs, restarted every kInputsPerStart: a start spawns four workers and clears 33 MB,
    // more than an input's frames cost. Between restarts state carries over from input to input, as on a host's
    // long stream, so a fault may need the inputs before the one written out: replay the corpus, then it.
    static replay::Host* host = nullptr;
    static int inputsSinceStart = 0;
    if (host == nullptr) {
        host = new replay::Host();
        if (host->Create() != RC_OK) std::abort();
        inputsSinceStart = kInputsPerStart;
    }
    if (inputsSinceStart == kInputsPerStart) {
        StopAlgo(host->Handle());
        if (host->Start(trace, fuzzhost::SampleAlgoConfig(), fuzzhost::SamplePqConfig()) != RC_OK) std::abort();
        inputsSinceStart = 0;
    }
    ++inputsSinceStart;
    for (size_t f = 0; f < frames; ++f) {
        const replay::TraceFrame& frame = trace.frames[first + f];
        // Each input's frames come after the previous input's, in time and index.
        const int64_t span = trace.frames.back().timeNs - trace.frames.front().timeNs + kFrameStepNs;
        LayTraceFrame(PreparedFrames(trace, host->SensorConfig())[first + f], span * inputsSinceStart,
                      static_cast<int32_t>(trace.frames.size()) * inputsSinceStart, host->SensorConfig(), &b);
        const bool touchedPack = ApplyOverlays(&in, &b);
        Rewire(frame.hasMatches || touchedPack, &b);
        auto* result = reinterpret_cast<CalculateWarpInfoResult*>(b.result.data());
        const ResultCode rc =
            CalculateWarpInfo(host->Handle(), reinterpret_cast<const CalculateWarpInfoParam*>(b.param.data()),
                              b.paramSize, result, b.resultSize);
        fuzzhost::CheckResult(rc, *result);
    }
    return 0;
}
