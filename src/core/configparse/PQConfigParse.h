// The PQ parameter file: its nine groups, the reader and the lookups that pick a parameter set.
#ifndef RUVOV3_CORE_CONFIGPARSE_PQCONFIGPARSE_H
#define RUVOV3_CORE_CONFIGPARSE_PQCONFIGPARSE_H

#include <cstdint>
#include <string>
#include <utility>

#include "core/configparse/ConfigBase.h"
#include "core/configparse/PQAFParams.h"
#include "core/configparse/PQEISParams.h"
#include "core/configparse/PQIntensityParams.h"
#include "core/configparse/PQOISSensorParams.h"
#include "core/configparse/PQOrbParams.h"
#include "core/configparse/PQQptParams.h"
#include "core/configparse/PQSensorModeSwitchParams.h"
#include "core/configparse/PQTrackingParams.h"
#include "core/configparse/PQZoomStabilizationParams.h"

// Resolution code of the start parameters; only printed by GetResolutionType.
typedef int32_t RuvoResType;

namespace Config {

// The groups of the PQ file, each beside its tag. Filled by every parse, never emptied.
class PQConfig {
  public:
    PQConfig();
    ~PQConfig() = default;
    PQConfig(const PQConfig&) = delete;
    PQConfig& operator=(const PQConfig&) = delete;

    // Tree lookups: copy the fitting set (or the record's defaults when there is none) into out; always RC_OK.
    ResultCode UpdateAFParams(int cameraPosition, int cameraIndex, AFParams& out);
    ResultCode UpdateOISSensorParams(int cameraIndex, int driverIC, int gyroSensor, int actuatorType, int sensorMode,
                                     int resolution, OISSensorParams& out);
    ResultCode UpdateEISParams(int cameraPosition, int cameraIndex, int gyroSensor, int sensorMode, int resolution,
                               int fps, int cameraScene, int cameraLensType, EISParams& out);
    ResultCode UpdateZoomStabilizationParams(int cameraPosition, int cameraIndex, int cameraLensType, int resolution,
                                             ZoomStabilizationParams& out);
    ResultCode UpdateSensorModeSwitchParams(int cameraPosition, int cameraIndex, int resolution,
                                            SensorModeSwitchParams& out);
    // Flat copies; always RC_OK.
    ResultCode UpdateStabIntensityXmlParams(StabIntensityParams& out);
    ResultCode UpdateTrackingXmlParams(TrackingParams& out);
    ResultCode UpdateQptXmlParams(QptParams& out);
    ResultCode UpdateOrbXmlParams(OrbParams& out);

    // 2 for width / height exactly 1, 3 above 2, else 1; a height of 0 gives 3 for a positive width, else 1.
    static int GetResolutionType(RuvoResType type, const int& width, const int& height);
    // 3 when flag is set, else 1 for 30, 2 for 60, -1 otherwise.
    static int GetFpsType(bool flag, int fps);

    std::pair<std::string, AFTreeNode> afParams;
    std::pair<std::string, OISSensorTreeNode> oisSensorParams;
    std::pair<std::string, EISTreeNode> eisParams;
    std::pair<std::string, ZoomStabilizationParamsTreeNode> zoomStabilizationParams;
    std::pair<std::string, SensorModeSwitchParamsTreeNode> sensorModeSwitchParams;
    std::pair<std::string, StabIntensityParams> stabIntensityParams;
    std::pair<std::string, TrackingParams> trackingParams;
    std::pair<std::string, QptParams> qptParams;
    std::pair<std::string, OrbParams> orbParams;
};

class PQConfigParse : public ConfigBase {
  public:
    PQConfigParse(const char* path, const zir_algo_mem_allocator_t* allocator);
    ~PQConfigParse() override = default;

    // RC_OK, or the code of the read or of a failed AF, OISSensor, EIS or ZoomStabilization group.
    ResultCode Parse(PQConfig& config);
};

}  // namespace Config

#endif
