// A camera host over the six C entries.
#include "tools/replay/Host.h"

#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace replay {
namespace {

// Trace frames become the C records that the engine's entries take, and one instance is driven
// from creation to destruction. A frame is first converted to host records, then described by a
// parameter that points at them, then passed to one timed call whose results are copied to the
// caller's outcome. Create comes before Start, which refuses a null handle, and Start comes before
// the frame calls, which use the records it builds. The start record holds raw pointers into
// member vectors and strings, so those members must not change while it is in use.
void* HostMalloc(uint32_t size, const char* /*tag*/, zir_alloc_attr /*attr*/) { return std::malloc(size); }
void HostFree(void* block, const char* /*tag*/, int32_t /*flag*/) { std::free(block); }
zir_ibuf* HostGetIbuf(void* /*block*/) { return nullptr; }  // the host keeps no image buffers behind its blocks
void HostCropCallback() {}

// Create passes this object's address to the engine, so it has static storage and outlives every
// host instance that is not itself static.
const zir_algo_mem_allocator_t kAllocator = {HostMalloc, HostFree, HostGetIbuf, nullptr};
int g_callerHandle = 0;  // the host's own handle: any stable address

// What the packs point at for a frame without samples.
const GyroData kNoGyro = {};
// Static storage keeps the address valid after FillWarpParam has returned.
const OISData kNoOis = {};

// The driver's raw code of an OIS value: the value truncated, held to the int32 range.
int32_t RawCode(double v) {
    // The test is negated so that NaN, for which every comparison is false, also ends here and
    // gives the minimum. Converting NaN or an out-of-range double to int32 would be undefined.
    if (!(v > -2147483648.0)) return std::numeric_limits<int32_t>::min();
    if (!(v < 2147483647.0)) return std::numeric_limits<int32_t>::max();
    // The conversion drops the fraction towards zero: 1.7 gives 1 and -1.7 gives -1.
    return static_cast<int32_t>(v);
}

}  // namespace

// Clearing the vectors keeps their capacity, so a reused record stops allocating once it has held
// its largest frame. Refilling makes pointers from an earlier FillWarpParam on the same record
// stale.
void FillHostFrame(const TraceFrame& f, HostFrame* host) {
    HostFrame& h = *host;
    h.gyro.clear();
    h.ois.clear();
    h.matches.clear();
    for (const GyroSample& s : f.gyro) {
        GyroData d;
        // Zeroing the whole record also sets padding and any field not assigned below, so no
        // leftover stack bytes reach the engine.
        std::memset(&d, 0, sizeof(d));
        d.timeStamp = s.timeNs;
        d.x = s.x;
        d.y = s.y;
        d.z = s.z;
        h.gyro.push_back(d);
    }
    for (const OisSample& s : f.ois) {
        OISData d;
        std::memset(&d, 0, sizeof(d));
        d.timeStamp = s.timeNs;
        d.rawX = RawCode(s.x);
        d.rawY = RawCode(s.y);
        d.x = s.x;
        d.y = s.y;
        d.z = s.z;
        h.ois.push_back(d);
    }
    std::memset(&h.matchPack, 0, sizeof(h.matchPack));
    // This follows the matches line and not the number of points, so a frame with an empty match
    // list still gets a pack.
    h.hasMatchPack = f.hasMatches;
    if (f.hasMatches) {
        for (const MatchPoint& m : f.matches) {
            ImgMatchPoint p;
            std::memset(&p, 0, sizeof(p));
            p.curX = m.curX;
            p.curY = m.curY;
            p.refX = m.refX;
            p.refY = m.refY;
            p.state = m.state;
            h.matches.push_back(p);
        }
    }
}

// The record can be returned and moved freely because its match pack holds no pointer yet.
// FillWarpParam sets that pointer at call time.
HostFrame MakeHostFrame(const TraceFrame& f) {
    HostFrame h;
    FillHostFrame(f, &h);
    return h;
}

// The C records have no initial values of their own. The vectors and strings are left out because
// zeroing the bytes of a constructed C++ object would corrupt it.
Host::Host() {
    std::memset(&gyroConfig_, 0, sizeof(gyroConfig_));
    std::memset(&accConfig_, 0, sizeof(accConfig_));
    std::memset(&laserConfig_, 0, sizeof(laserConfig_));
    std::memset(&sensorCfg_, 0, sizeof(sensorCfg_));
    std::memset(&startParam_, 0, sizeof(startParam_));
    std::memset(&result_, 0, sizeof(result_));
    std::memset(&homography_, 0, sizeof(homography_));
    std::memset(tripodOut_, 0, sizeof(tripodOut_));
}

Host::~Host() { Shutdown(); }

ResultCode Host::Create() { return Create(&kAllocator); }

// The entry receives the address of handle_, which is null until then. Call this on a host that
// holds no instance, since Shutdown can release only the one handle kept here.
ResultCode Host::Create(const zir_algo_mem_allocator_t* allocator) {
    VURAVACreateParam param;
    std::memset(&param, 0, sizeof(param));
    param.streamType = 1;
    param.allocator = allocator;
    param.callerHandle = &g_callerHandle;
    param.dynamicCropCallBackFunc = reinterpret_cast<void*>(&HostCropCallback);
    VURAVACreateResult result;
    std::memset(&result, 0, sizeof(result));
    return CreateAlgo(&handle_, &param, sizeof(param), &result, sizeof(result));
}

// The first frame of a camera decides its sensor size. A later frame with the same key changes
// nothing, even if its source size differs.
void AddCamera(const TraceFrame& f, std::vector<CameraEntry>* cameras) {
    const uint32_t key = CameraKey(f.cameraPosition, f.cameraIndex);
    for (const CameraEntry& c : *cameras) {
        if (CameraKey(c.position, c.index) == key) return;
    }
    cameras->push_back(CameraEntry{f.cameraPosition, f.cameraIndex, f.srcWidth, f.srcHeight});
}

// Both path members must be set before this runs, because the record stores their c_str pointers.
// Calling it again rebuilds the lists and replaces the earlier pointers.
void Host::BuildStartRecord(const std::vector<CameraEntry>& cameraList, const TraceFrame& first) {
    cameras_.clear();
    oisModules_.clear();
    for (const CameraEntry& c : cameraList) {
        CameraSensorConfig camera;
        std::memset(&camera, 0, sizeof(camera));
        camera.cameraPosition = c.position;
        camera.cameraIndex = c.index;
        camera.sensorWidth = c.sensorWidth;
        camera.sensorHeight = c.sensorHeight;
        camera.minZoomRate = 1.0f;
        camera.baseZoomRate = 1.0f;
        camera.maxZoomRate = 30.0f;
        cameras_.push_back(camera);
        OISSensorConfig module;
        std::memset(&module, 0, sizeof(module));
        module.driveric = 1;
        module.cameraPosition = c.position;
        module.cameraIndex = c.index;
        module.sampleInterval = 0.002f;  // 500 Hz
        oisModules_.push_back(module);
    }
    gyroConfig_.gyroType = 1;
    gyroConfig_.sampleInterval = 0.005f;  // 200 Hz
    gyroConfig_.frequency = 200.0f;
    accConfig_.accType = 1;
    laserConfig_.laserType = 1;

    VURAVAStartParam& p = startParam_;
    std::memset(&p, 0, sizeof(p));
    p.algoType = 1;  // no extra result delay
    p.eisAlgoConfig.isWarpInSubThread = 0;
    p.eisAlgo = algoPath_.c_str();
    p.eisPQParameter = pqPath_.c_str();
    p.mainCameraTNR = tnrPath_.c_str();
    p.wideCameraTNR = tnrPath_.c_str();
    p.teleCameraTNR = tnrPath_.c_str();
    p.superTeleCameraTNR = tnrPath_.c_str();
    p.curCamPos = first.cameraPosition;
    p.curCamIndex = first.cameraIndex;
    p.imageColorSpace = 4;  // UYVY
    p.imageInOutSize = ImageInOutSize{first.srcWidth, first.srcHeight, first.dstWidth, first.dstHeight};
    // The arrays are taken only after the loop has added the last camera, since a push_back may
    // move the elements and leave an earlier data() pointer dangling.
    p.cameraSensorConfigs = CameraSensorConfigArray{cameras_.data(), sizeof(CameraSensorConfig), cameras_.size()};
    p.oisSensorConfigs = OISSensorConfigArray{oisModules_.data(), sizeof(OISSensorConfig), oisModules_.size()};
    p.gyroSensorConfigs = GyroSensorConfigArray{&gyroConfig_, sizeof(GyroSensorConfig), 1};
    p.accSensorConfigs = AccSensorConfigArray{&accConfig_, sizeof(AccSensorConfig), 1};
    p.laserSensorConfigs = LaserSensorConfigArray{&laserConfig_, sizeof(LaserSensorConfig), 1};
    p.cameraScene = 0;
    p.resolutionType = 1;

    // No new sensor zoom rates: the record is there, its update flag is clear.
    sensorCfg_.cameraSensorConfig = cameras_.data();
    sensorCfg_.sensorCfgNum = static_cast<int32_t>(cameras_.size());
    sensorCfg_.isSensorCfgUpdated = 0;
}

// Converting the frames here keeps that work out of the running stream. frames_[i] belongs to
// trace.frames[i], and RunFrame relies on the two having the same order and length.
ResultCode Host::Start(const Trace& trace, const std::string& algoConfigPath, const std::string& pqConfigPath) {
    if (handle_ == nullptr || trace.frames.empty()) return RC_InvalidArgument;
    // Only the address is kept, so the caller's trace must stay alive and unchanged until the last
    // RunFrame by index.
    trace_ = &trace;
    algoPath_ = algoConfigPath;
    pqPath_ = pqConfigPath;
    frames_.clear();
    frames_.reserve(trace.frames.size());
    std::vector<CameraEntry> cameras;
    for (const TraceFrame& f : trace.frames) {
        frames_.push_back(MakeHostFrame(f));
        // Every frame is searched, not just the first, because the camera list is handed over once
        // and must include cameras that the stream switches to later.
        AddCamera(f, &cameras);
    }
    BuildStartRecord(cameras, trace.frames.front());
    return StartStream();
}

ResultCode Host::Start(const std::vector<CameraEntry>& cameras, const TraceFrame& first,
                       const std::string& algoConfigPath, const std::string& pqConfigPath) {
    if (handle_ == nullptr || cameras.empty()) return RC_InvalidArgument;
    // With no trace stored, only the RunFrame that takes a frame may follow this form of Start.
    trace_ = nullptr;
    frames_.clear();
    algoPath_ = algoConfigPath;
    pqPath_ = pqConfigPath;
    BuildStartRecord(cameras, first);
    return StartStream();
}

ResultCode Host::StartStream() {
    VURAVAStartResult result;
    std::memset(&result, 0, sizeof(result));
    return StartAlgo(handle_, &startParam_, sizeof(startParam_), &result, sizeof(result));
}

// The parameter borrows from host and sensorCfg, so both must outlive its use, and host must not
// be refilled before the call is made. host is not const because its match pack is written here.
void FillWarpParam(const TraceFrame& f, HostFrame* host, const SensorCfgInfo* sensorCfg,
                   CalculateWarpInfoParam* param) {
    HostFrame& h = *host;
    std::memset(param, 0, sizeof(*param));
    WarpInfoParam& w = param->warpInfoParam;
    w.index = f.index;
    w.timeStamp = f.timeNs;
    w.cameraPosition = f.cameraPosition;
    w.cameraIndex = f.cameraIndex;
    w.frameRate = f.frameRate;
    // The product is formed in double and rounded to float once: 8.5 ms becomes 8500 us. The
    // rolling shutter time on the next line stays in ms.
    w.exposureTime = static_cast<float>(static_cast<double>(f.exposureMs) * 1000.0);  // the record takes us
    w.rollingShutterTime = f.rollingShutterMs;
    w.zoomRate = f.zoom;
    w.baseCropRatio = 1.0f;
    w.inputOutMode = 0;  // the destination size as given
    w.srcWidth = f.srcWidth;
    w.srcHeight = f.srcHeight;
    w.dstWidth = f.dstWidth;
    w.dstHeight = f.dstHeight;
    w.isoValue = 100;
    w.ispInW = f.ispInWidth;
    w.ispInH = f.ispInHeight;
    for (int k = 0; k < 4; ++k) w.ispCropRegion[k] = f.ispCrop[k];
    w.postZoomRate = 1.0f;

    param->gyroDataPack.isValid = h.gyro.empty() ? 0 : 1;
    // An empty pack still gets a non-null pointer, together with isValid 0 and length 0.
    param->gyroDataPack.gyroData = h.gyro.empty() ? &kNoGyro : h.gyro.data();
    param->gyroDataPack.structSize = sizeof(GyroData);
    param->gyroDataPack.dataArrayLen = h.gyro.size();

    param->oisDataPack.isValid = h.ois.empty() ? 0 : 1;
    param->oisDataPack.oisData = h.ois.empty() ? &kNoOis : h.ois.data();
    param->oisDataPack.structSize = sizeof(OISData);
    param->oisDataPack.dataArrayLen = h.ois.size();
    param->oisDataPack.cameraPosition = f.cameraPosition;
    param->oisDataPack.cameraIndex = f.cameraIndex;

    param->sensorCfgInfo = sensorCfg;
    // Without matches the pointer to the pack stays null from the memset above.
    if (h.hasMatchPack) {
        // Rebuilt every call: the engine may zero matchNum in the host's pack.
        ImgMatchDataPack& pack = h.matchPack;
        pack.isValid = 1;
        pack.matchInfo.orbCropX = f.matchImage.cropX;
        pack.matchInfo.orbCropY = f.matchImage.cropY;
        pack.matchInfo.orbCropWidth = f.matchImage.cropWidth;
        pack.matchInfo.orbCropHeight = f.matchImage.cropHeight;
        pack.matchInfo.orbWidth = f.matchImage.width;
        pack.matchInfo.orbHeight = f.matchImage.height;
        pack.matchInfo.matchNum = static_cast<int32_t>(h.matches.size());
        pack.matchInfo.matches = h.matches.empty() ? nullptr : h.matches.data();
        param->imgMatchDataPack = &pack;
    }
}

// i must be below the number of frames given to Start, as no bound is checked. Calls count from 1,
// so frame 0 is call 1.
void Host::RunFrame(size_t i, FrameOutcome* outcome) {
    Call(trace_->frames[i], &frames_[i], static_cast<int>(i) + 1, outcome);
}

// Each frame is converted into the one streamFrame_, so this memory follows the largest frame and
// not the length of the trace.
void Host::RunFrame(const TraceFrame& frame, int call, FrameOutcome* outcome) {
    FillHostFrame(frame, &streamFrame_);
    Call(frame, &streamFrame_, call, outcome);
}

void Host::Call(const TraceFrame& frame, HostFrame* host, int call, FrameOutcome* outcome) {
    CalculateWarpInfoParam param;
    FillWarpParam(frame, host, &sensorCfg_, &param);
    // The record is cleared before its buffer pointers are set, because clearing it afterwards
    // would erase them.
    std::memset(&result_, 0, sizeof(result_));
    result_.hMatrixBuffer = &homography_;
    result_.hMatrixBufferSize = sizeof(homography_);
    result_.hMatrixArrayLen = 1;
    result_.tripodEisOutInfo = tripodOut_;

    // The clock covers the entry alone: building the parameter lies before it and copying the
    // results after it. A steady clock is not shifted by changes of the system time.
    const auto before = std::chrono::steady_clock::now();
    const ResultCode rc = CalculateWarpInfo(handle_, &param, sizeof(param), &result_, sizeof(result_));
    const auto after = std::chrono::steady_clock::now();

    outcome->call = call;
    outcome->paramIndex = param.warpInfoParam.index;
    outcome->code = rc;
    outcome->callMicros = std::chrono::duration<double, std::micro>(after - before).count();
    // The number, parameter index, code and time are set even for a failed call. The later fields
    // keep what the caller's outcome held before, so a reused outcome must be read by its code
    // first.
    if (rc != RC_OK) return;
    // This comes from the result and can differ from paramIndex when the engine answers for
    // another frame than the one handed in.
    outcome->index = result_.index;
    outcome->warpTimeNs = result_.warpTime;
    outcome->gridResult = result_.gridCalculateResult;
    outcome->cornersResult = result_.warpCornersResult;
    // Through the record's bytes: the corners lie unaligned in the packed record.
    std::memcpy(outcome->corners,
                reinterpret_cast<const uint8_t*>(&result_) + offsetof(CalculateWarpInfoResult, corners),
                sizeof(outcome->corners));
    // Copying the record by value keeps the grid after the next call, which clears and refills
    // result_.
    std::memcpy(&outcome->grid, &result_.warpInfo, sizeof(outcome->grid));
}

// A null handle makes this a no-op, so the destructor may follow an explicit call, or a Create
// that left no instance.
void Host::Shutdown() {
    if (handle_ == nullptr) return;
    StopAlgo(handle_);  // a host stops before it destroys, also after a failed start
    DestroyAlgo(handle_);
    handle_ = nullptr;
}

}  // namespace replay
