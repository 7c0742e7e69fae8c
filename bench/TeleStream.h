// The benchmark's telephoto stream: a started stream (sensor id 8, zoom 20, 4000 x 3000 to 3840 x 2160) and the
// records of its frames (hand shake on a slow pan, 16 gyro and 16 OIS samples, 1,200 matches), built as a host
// builds them. Shared by the per-frame benchmark and the golden comparison of its outputs.
#ifndef RUVOV3_BENCH_TELESTREAM_H
#define RUVOV3_BENCH_TELESTREAM_H

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ruvov3.h"

namespace ruvov3bench {

// Starts an engine stream and feeds it synthetic frames that repeat exactly from run to run. The
// constructor creates and starts the engine, sizes the sample and match buffers once and attaches
// the output buffers to result. NextFrame then rewrites param from one row of a precomputed rate
// table, so the gyro, OIS and match motion of a frame agree. A caller checks ok first, then
// alternates NextFrame with its own engine call on handle, param and result; the destructor stops
// and destroys the engine.
constexpr int64_t kFramePeriodNs = 33333333;  // 30 fps
constexpr int64_t kGyroPeriodNs = 2000000;    // 500 Hz
constexpr int64_t kOisPeriodNs = 2000000;
constexpr int kMatches = 1200;
constexpr int kTeleIndex = 8;
constexpr int kRateTable = 256;

inline void* HostMalloc(uint32_t size, const char*, zir_alloc_attr) { return std::malloc(size); }
inline void HostFree(void* block, const char*, int32_t) { std::free(block); }
inline zir_ibuf* HostIbuf(void*) { return nullptr; }

// Fields not set here stay zero from the memset, so the record never carries stack garbage into
// StartAlgo.
inline CameraSensorConfig Camera(int index, float baseZoom) {
    CameraSensorConfig c;
    std::memset(&c, 0, sizeof(c));
    c.cameraIndex = index;
    c.lensType = 3;
    c.sensorWidth = 4000;
    c.sensorHeight = 3000;
    c.minZoomRate = 1.0f;
    c.baseZoomRate = baseZoom;
    c.maxZoomRate = 100.0f;
    return c;
}

inline OISSensorConfig OisModule(int index) {
    OISSensorConfig m;
    std::memset(&m, 0, sizeof(m));
    m.driveric = 5;
    m.cameraIndex = index;
    m.sampleInterval = 0.5f;
    m.oisIndexMaxPeriod = 1234;
    return m;
}

// A started telephoto stream and the records of its next frame: hand shake with a slow pan, OIS samples and
// 1,200 matches moving with the shake.
class TeleStream {
  public:
    // sourceDir: the source tree, where the sample configuration files are.
    explicit TeleStream(const std::string& sourceDir)
        : algoPath_(sourceDir + "/config/algo_config.xml"), pqPath_(sourceDir + "/config/param_pq.xml") {
        allocator_ = zir_algo_mem_allocator_t{&HostMalloc, &HostFree, &HostIbuf, nullptr};
        VURAVACreateParam create;
        std::memset(&create, 0, sizeof(create));
        // allocator_ is a member, so the address given here stays valid until the destructor has
        // run DestroyAlgo. The two pointers below reuse it as a stable, non-null address.
        create.allocator = &allocator_;
        create.callerHandle = &allocator_;
        create.dynamicCropCallBackFunc = &allocator_;
        VURAVACreateResult createResult{};
        ok = CreateAlgo(&handle, &create, sizeof(create), &createResult, sizeof(createResult)) == RC_OK;
        // The config records live in members because start below takes raw pointers to them.
        cameras_ = {Camera(2, 1.0f), Camera(kTeleIndex, 3.0f)};
        ois_ = {OisModule(2), OisModule(kTeleIndex)};
        std::memset(&gyroCfg_, 0, sizeof(gyroCfg_));
        gyroCfg_.gyroType = 1;
        // 0.002 s and 500 Hz describe the same rate as kGyroPeriodNs; change the three together.
        gyroCfg_.sampleInterval = 0.002f;
        gyroCfg_.frequency = 500.0f;
        std::memset(&accCfg_, 0, sizeof(accCfg_));
        std::memset(&laserCfg_, 0, sizeof(laserCfg_));
        VURAVAStartParam start;
        std::memset(&start, 0, sizeof(start));
        start.algoType = 1;
        start.eisAlgo = algoPath_.c_str();
        start.eisPQParameter = pqPath_.c_str();
        start.mainCameraTNR = start.wideCameraTNR = start.teleCameraTNR = start.superTeleCameraTNR = "tnr.xml";
        start.curCamIndex = kTeleIndex;
        start.imageColorSpace = 4;
        start.imageInOutSize = ImageInOutSize{4000, 3000, 3840, 2160};
        // Each array record is pointer, element size, element count; the literal 2 must follow the
        // number of entries put in cameras_ and ois_.
        start.cameraSensorConfigs = CameraSensorConfigArray{cameras_.data(), sizeof(CameraSensorConfig), 2};
        start.oisSensorConfigs = OISSensorConfigArray{ois_.data(), sizeof(OISSensorConfig), 2};
        start.gyroSensorConfigs = GyroSensorConfigArray{&gyroCfg_, sizeof(GyroSensorConfig), 1};
        start.accSensorConfigs = AccSensorConfigArray{&accCfg_, sizeof(AccSensorConfig), 1};
        start.laserSensorConfigs = LaserSensorConfigArray{&laserCfg_, sizeof(LaserSensorConfig), 1};
        start.resolutionType = 1;
        VURAVAStartResult startResult{};
        // The short circuit keeps StartAlgo from running on a handle whose creation failed, and ok
        // ends true only when both calls answered RC_OK.
        ok = ok && StartAlgo(handle, &start, sizeof(start), &startResult, sizeof(startResult)) == RC_OK;
        // One row per frame at 30 fps, computed ahead so that NextFrame does no trigonometry. Row
        // 0 is 0.01 and 0.015 * sin(1), about 0.0126.
        for (int i = 0; i < kRateTable; ++i) {
            const double t = i / 30.0;
            rates_[i][0] = 0.02 * std::sin(2 * M_PI * 4.0 * t) + 0.01;  // shake at 4 Hz on a slow pan
            rates_[i][1] = 0.015 * std::sin(2 * M_PI * 5.5 * t + 1.0);
        }
        // Integer division gives 33333333 / 2000000 = 16 samples. The vectors are not resized
        // again, so the data pointers that NextFrame hands out stay valid.
        gyro_.resize(kFramePeriodNs / kGyroPeriodNs);
        oisSamples_.resize(kFramePeriodNs / kOisPeriodNs);
        matches_.resize(kMatches);
        std::memset(&param, 0, sizeof(param));
        std::memset(&result, 0, sizeof(result));
        std::memset(&pack_, 0, sizeof(pack_));
        // The output pointers have to be set after the memset of result, which would clear them.
        // They point to members, so the buffers last as long as the stream.
        result.hMatrixBuffer = &buffer_;
        result.hMatrixBufferSize = sizeof(buffer_);
        result.hMatrixArrayLen = 1;
        result.tripodEisOutInfo = display_;
    }
    ~TeleStream() {
        StopAlgo(handle);
        DestroyAlgo(handle);
    }

    // Fills param with frame n.
    void NextFrame() {
        // frame_ is widened to 64 bits by kFramePeriodNs before the multiplication. Frame 0 is at
        // one second, which keeps the sample times before it positive.
        const int64_t t = 1000000000LL + frame_ * kFramePeriodNs;
        // The row index wraps, so frame 256 uses row 0 again while its timestamp goes on rising.
        const double* rate = rates_[frame_ % kRateTable];
        WarpInfoParam& f = param.warpInfoParam;
        f.index = frame_;
        f.timeStamp = t;
        f.cameraIndex = kTeleIndex;
        f.frameRate = 30;
        f.exposureTime = 10000.0f;  // us
        f.rollingShutterTime = 13.0f;
        f.zoomRate = 20.0f;
        f.baseCropRatio = 1.0f;
        f.srcWidth = 4000;
        f.srcHeight = 3000;
        f.dstWidth = 3840;
        f.dstHeight = 2160;
        f.ispInW = 4000;
        f.ispInH = 3000;
        // Elements 0 and 1 keep the zeros of the constructor's memset, which makes the region the
        // whole 4000 x 3000 source.
        f.ispCropRegion[2] = 4000;
        f.ispCropRegion[3] = 3000;
        for (size_t i = 0; i < gyro_.size(); ++i) {
            GyroData& g = gyro_[i];
            // Samples run from t - 31333333 to t - 1333333 ns, so none is later than its frame.
            // The next frame's first sample is at t + 2000000, which keeps time rising across
            // frames.
            g.timeStamp = t - kFramePeriodNs + static_cast<int64_t>(i + 1) * kGyroPeriodNs;
            g.x = rate[0];
            g.y = rate[1];
            g.z = 0.0;
        }
        param.gyroDataPack = GyroDataPack{1, gyro_.data(), sizeof(GyroData), gyro_.size()};
        for (size_t i = 0; i < oisSamples_.size(); ++i) {
            OISData& o = oisSamples_[i];
            o.timeStamp = t - kFramePeriodNs + static_cast<int64_t>(i + 1) * kOisPeriodNs;
            // The axes cross over: x follows the y rate and y follows the negated x rate. In frame
            // 0, rate[0] = 0.01 gives y = -0.2.
            o.x = 20.0 * rate[1];
            o.y = -20.0 * rate[0];
        }
        param.oisDataPack.isValid = 1;
        param.oisDataPack.oisData = oisSamples_.data();
        param.oisDataPack.structSize = sizeof(OISData);
        param.oisDataPack.dataArrayLen = oisSamples_.size();
        // With rate[0] between -0.01 and 0.03 the shift stays within -0.4 and 1.2 pixels. Frame 0
        // has 0.4, so match 0 goes from (20, 20) to (20.4, 19.8).
        const float shift = static_cast<float>(rate[0] * 40.0);
        for (int i = 0; i < kMatches; ++i) {
            ImgMatchPoint& m = matches_[i];
            // The matches form 40 columns and 30 rows, from (20, 20) to (605, 426), which leaves
            // them inside the 640 x 480 image after the shift. Match 41 is at (35, 34).
            m.refX = 20.0f + static_cast<float>(i % 40) * 15.0f;
            m.refY = 20.0f + static_cast<float>(i / 40) * 14.0f;
            m.curX = m.refX + shift;
            m.curY = m.refY - 0.5f * shift;
            m.state = 1;
        }
        pack_.isValid = 1;
        pack_.matchInfo = ImgMatchInfo{};
        // 3000 / 640 and 2250 / 480 are both 4.6875, so the crop has the same scale on both axes.
        pack_.matchInfo.orbCropWidth = 3000;
        pack_.matchInfo.orbCropHeight = 2250;
        pack_.matchInfo.orbWidth = 640;
        pack_.matchInfo.orbHeight = 480;
        pack_.matchInfo.matchNum = kMatches;
        pack_.matchInfo.matches = matches_.data();
        param.imgMatchDataPack = &pack_;
        // Counted last, because the index, the timestamp and the table row above must come from
        // the same frame number.
        ++frame_;
    }

    bool ok = false;
    VURAVAHandle* handle = nullptr;
    CalculateWarpInfoParam param;
    CalculateWarpInfoResult result;

  private:
    // A copy would hold the same engine handle and stop it twice, and its param and result would
    // point into the other object's buffers.
    TeleStream(const TeleStream&) = delete;
    TeleStream& operator=(const TeleStream&) = delete;

    zir_algo_mem_allocator_t allocator_;
    std::vector<CameraSensorConfig> cameras_;
    std::vector<OISSensorConfig> ois_;
    GyroSensorConfig gyroCfg_;
    AccSensorConfig accCfg_;
    LaserSensorConfig laserCfg_;
    std::string algoPath_;
    std::string pqPath_;
    double rates_[kRateTable][2];
    std::vector<GyroData> gyro_;
    std::vector<OISData> oisSamples_;
    std::vector<ImgMatchPoint> matches_;
    ImgMatchDataPack pack_;
    HMatrixBetweenFrameBuffer buffer_;
    uint8_t display_[64] = {};
    int frame_ = 0;
};

}  // namespace ruvov3bench

#endif
