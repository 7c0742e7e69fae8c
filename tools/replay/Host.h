// A camera host over the six C entries: the records a host builds from a trace and one instance's lifecycle.
#ifndef RUVOV3_TOOLS_REPLAY_HOST_H
#define RUVOV3_TOOLS_REPLAY_HOST_H

#include <cstdint>
#include <string>
#include <vector>

#include "ruvov3.h"
#include "tools/replay/Trace.h"

namespace replay {

// What one CalculateWarpInfo call handed back.
struct FrameOutcome {
    int call = 0;             // 1 for the first call
    int32_t paramIndex = 0;   // index of the frame handed in
    ResultCode code = RC_OK;  // the entry's answer; the fields below only when RC_OK
    double callMicros = 0.0;  // wall time of the call
    int32_t index = 0;        // frame whose grid this is
    int64_t warpTimeNs = 0;
    int32_t gridResult = 0;  // 0 grid valid, 1 still delaying
    int32_t cornersResult = 0;
    double corners[4][2] = {};  // x, y
    kel_warp_info grid{};       // the delivered grid record, whole
    bool Delivered() const { return code == RC_OK && gridResult == 0; }
};

// The records of one frame as a host holds them, built before the stream runs.
struct HostFrame {
    std::vector<GyroData> gyro;
    std::vector<OISData> ois;
    std::vector<ImgMatchPoint> matches;
    ImgMatchDataPack matchPack;
    bool hasMatchPack = false;
};

// A trace frame's samples and matches as host records.
HostFrame MakeHostFrame(const TraceFrame& frame);
// The same into a host's records, keeping their buffers.
void FillHostFrame(const TraceFrame& frame, HostFrame* host);

// The per-frame parameter as a host fills it from a frame and its host records: the frame description, the gyro
// and OIS packs (valid when there are samples; they point at a zeroed record when there are none), the host's
// sensor-configuration record and, when the frame has matches, its match pack (rebuilt, since the engine may
// zero its count).
void FillWarpParam(const TraceFrame& frame, HostFrame* host, const SensorCfgInfo* sensorCfg,
                   CalculateWarpInfoParam* param);

// A camera of the stream: its key and the sensor size of its first frame.
struct CameraEntry {
    int32_t position = 0;
    int32_t index = 0;
    int32_t sensorWidth = 0;
    int32_t sensorHeight = 0;
};

// Adds the frame's camera to the list unless its key is there already (the order of first appearance).
void AddCamera(const TraceFrame& frame, std::vector<CameraEntry>* cameras);

class Host {
  public:
    Host();
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // CreateAlgo with a host allocator (malloc and free unless one is given), caller handle and crop callback.
    ResultCode Create();
    ResultCode Create(const zir_algo_mem_allocator_t* allocator);
    // StartAlgo with the trace's cameras (one camera and OIS module per camera key, in order of appearance) and
    // the first frame's camera and sizes; also turns every frame into host records.
    ResultCode Start(const Trace& trace, const std::string& algoConfigPath, const std::string& pqConfigPath);
    // StartAlgo for a trace read as a stream: its cameras and its first frame; frames then go through RunFrame.
    ResultCode Start(const std::vector<CameraEntry>& cameras, const TraceFrame& first,
                     const std::string& algoConfigPath, const std::string& pqConfigPath);
    // CalculateWarpInfo for frame i of the trace given to Start.
    void RunFrame(size_t i, FrameOutcome* outcome);
    // CalculateWarpInfo for one frame of the stream; call is its number, 1 for the first.
    void RunFrame(const TraceFrame& frame, int call, FrameOutcome* outcome);
    // StopAlgo, then DestroyAlgo; safe to call more than once.
    void Shutdown();

    // The instance and the sensor-configuration record the frames carry, for hosts that build their own records.
    VURAVAHandle* Handle() const { return handle_; }
    const SensorCfgInfo* SensorConfig() const { return &sensorCfg_; }

  private:
    void BuildStartRecord(const std::vector<CameraEntry>& cameras, const TraceFrame& first);
    ResultCode StartStream();
    void Call(const TraceFrame& frame, HostFrame* host, int call, FrameOutcome* outcome);

    VURAVAHandle* handle_ = nullptr;
    const Trace* trace_ = nullptr;
    std::vector<HostFrame> frames_;
    HostFrame streamFrame_;  // records of the stream's current frame
    std::vector<CameraSensorConfig> cameras_;
    std::vector<OISSensorConfig> oisModules_;
    GyroSensorConfig gyroConfig_;
    AccSensorConfig accConfig_;
    LaserSensorConfig laserConfig_;
    SensorCfgInfo sensorCfg_;
    std::string algoPath_;
    std::string pqPath_;
    std::string tnrPath_;
    VURAVAStartParam startParam_;
    CalculateWarpInfoResult result_;
    HMatrixBetweenFrameBuffer homography_;
    uint8_t tripodOut_[64];  // the host's tripod and display output record
};

}  // namespace replay

#endif
