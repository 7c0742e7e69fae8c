// Interface records built as a host builds them, and typed access to a record's bytes at fixed offsets.
#ifndef RUVOV3_TESTS_SUPPORT_RECORDBUILDERS_H
#define RUVOV3_TESTS_SUPPORT_RECORDBUILDERS_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "ruvov3.h"

namespace ruvov3test {

// Value of type T stored at byte offset of a record.
template <typename T>
T ReadAt(const void* record, size_t offset) {
    T value;
    std::memcpy(&value, static_cast<const uint8_t*>(record) + offset, sizeof(T));
    return value;
}

template <typename T>
void WriteAt(void* record, size_t offset, T value) {
    std::memcpy(static_cast<uint8_t*>(record) + offset, &value, sizeof(T));
}

// Host words a create record carries; any distinct non-null addresses do.
extern int g_hostCallerHandle;
extern int g_hostCropCallback;

// Create record: allocator, caller handle and dynamic-crop callback set, everything else zero.
VURAVACreateParam MakeCreateParam(const zir_algo_mem_allocator_t* allocator, uint32_t streamType = 1);

CameraSensorConfig MakeCamera(int32_t position, int32_t index, int32_t lensType, float baseZoomRate);
OISSensorConfig MakeOisModule(int32_t position, int32_t index, int32_t driveric, uint64_t oisIndexMaxPeriod);

// Start record with the sensor arrays and paths it points to. Defaults: one main camera (position 0, index 2),
// its OIS module, one gyro (500 Hz), accelerometer and laser; 4000 x 3000 in, 3840 x 2160 out.
class StartRecord {
  public:
    explicit StartRecord(const std::string& algoPath = "config/algo_config.xml",
                         const std::string& pqPath = "config/param_pq.xml");
    StartRecord(const StartRecord&) = delete;
    StartRecord& operator=(const StartRecord&) = delete;

    // Points the record's arrays at the vectors again (struct sizes and lengths too), after an edit.
    void Wire();
    void SetPaths(const std::string& algoPath, const std::string& pqPath);

    VURAVAStartParam param;
    std::vector<CameraSensorConfig> cameras;
    std::vector<OISSensorConfig> oisModules;
    std::vector<GyroSensorConfig> gyros;
    std::vector<AccSensorConfig> accs;
    std::vector<LaserSensorConfig> lasers;

  private:
    std::string algoPath_;
    std::string pqPath_;
    std::string tnrPath_;
};

// Per-frame record of one frame of the given camera: 4000 x 3000 in, 3840 x 2160 out, every pack invalid.
CalculateWarpInfoParam MakeWarpParam(int32_t cameraPosition, int32_t cameraIndex);

}  // namespace ruvov3test

#endif
