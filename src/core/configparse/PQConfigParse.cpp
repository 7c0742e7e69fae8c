// The PQ parameter file: groups, reader, lookups and the resolution and frame-rate classes.
#include "core/configparse/PQConfigParse.h"

#include <tuple>

#include "logging/EisLog.h"

namespace Config {
namespace {

// Gyro sensor number to the class the EIS sets are keyed by.
int MapEisGyroSensor(int gyroSensor) {
    // Sensors that share one set fold onto a single number: 5 gives 2, 4 gives 0, 11 gives 6 and
    // 10 gives 9. Each class number maps to itself, so mapping a value twice does no harm.
    switch (gyroSensor) {
        case 1:
        case 2:
        case 5:
        case 8:
            return 2;
        case 0:
        case 4:
            return 0;
        case 3:
        case 6:
        case 11:
            return 6;
        case 9:
        case 10:
        case 12:
            return 9;
        default:
            // Numbers without a case, such as 7 or 13, are their own class.
            return gyroSensor;
    }
}

// Gyro sensor number to the class the OIS sets are keyed by: as for EIS except 9 to 12, which stay.
int MapOisGyroSensor(int gyroSensor) {
    // This test has to come first, since the EIS mapping would fold 9, 10 and 12 into 9 and turn
    // 11 into 6. Sensor 12 therefore stays 12 here, while sensor 5 still becomes 2.
    if (gyroSensor >= 9 && gyroSensor <= 12) return gyroSensor;
    return MapEisGyroSensor(gyroSensor);
}

// A default-constructed record kept once, so a miss on every frame copies into the caller's record
// without building key strings again.
template <typename P>
const P& Defaults() {
    // Each record type gets its own static, built on the first miss for that type. It is const and
    // shared, so callers copy it and never change it.
    static const P defaults;
    return defaults;
}

// A flat group's copy for the caller, printed as handed out.
template <typename P>
ResultCode CopyOut(const P& held, P& out) {
    out = held;
    out.Print();
    return RC_OK;
}

}  // namespace

// A tree node takes a name and a value, so its pair is built piecewise: the first tuple makes the
// tag, the second makes the node in place, without copying or moving a tree. The flat groups start
// from default-constructed records, which is what their lookups hand out until a parse changes
// them. Parse searches the file by the tag in first, so changing that string changes which
// elements are read.
PQConfig::PQConfig()
    : afParams(std::piecewise_construct, std::forward_as_tuple("AF"), std::forward_as_tuple("AF", 0)),
      oisSensorParams(std::piecewise_construct, std::forward_as_tuple("OISSensor"),
                      std::forward_as_tuple("OISSensor", 0)),
      eisParams(std::piecewise_construct, std::forward_as_tuple("EIS"), std::forward_as_tuple("EIS", 0)),
      zoomStabilizationParams(std::piecewise_construct, std::forward_as_tuple("ZoomStabilization"),
                              std::forward_as_tuple("ZoomStabilization", 0)),
      sensorModeSwitchParams(std::piecewise_construct, std::forward_as_tuple("SensorModeSwitch"),
                             std::forward_as_tuple("SensorModeSwitch", 0)),
      stabIntensityParams("StabIntensityParam", StabIntensityParams()),
      trackingParams("TrackingParam", TrackingParams()),
      qptParams("QptParam", QptParams()),
      orbParams("OrbParam", OrbParams()) {}

// The set is copied out of the tree, so the caller keeps no pointer into it. A hit and a miss both
// answer RC_OK; only the log tells them apart.
ResultCode PQConfig::UpdateAFParams(int cameraPosition, int cameraIndex, AFParams& out) {
    const AFParams* found = afParams.second.FindByAttributes(cameraPosition, cameraIndex);
    if (found != nullptr) {
        out = *found;
    } else {
        EIS_LOGD(SWITCH_XML, "UpdateAFParams fail! cameraPosition[%d] cameraIndex[%d] use default params",
                 cameraPosition, cameraIndex);
        // For AF this hands out codes 234 to 897, positions 5.68 to 6.06 and fovcEnable 0,
        // replacing whatever out held before.
        out = Defaults<AFParams>();
    }
    EIS_LOGD(SWITCH_XML, "param_pq.xml cameraPosition[%d] cameraIndex[%d]", cameraPosition, cameraIndex);
    out.Print();
    return RC_OK;
}

ResultCode PQConfig::UpdateOISSensorParams(int cameraIndex, int driverIC, int gyroSensor, int actuatorType,
                                           int sensorMode, int resolution, OISSensorParams& out) {
    // The tree is asked for the mapped class, not the raw sensor number. Sensor 10 is looked up as
    // 10 here but as 9 in UpdateEISParams, so the two groups need different gyro keys for the same
    // hardware.
    const int mapGyroSensor = MapOisGyroSensor(gyroSensor);
    const OISSensorParams* found = oisSensorParams.second.FindByAttributes(cameraIndex, driverIC, mapGyroSensor,
                                                                           actuatorType, sensorMode, resolution);
    if (found != nullptr) {
        out = *found;
    } else {
        // Unlike the AF miss, this one is logged as an error and without a debug switch. Both gyro
        // numbers are printed because the mapped one is what failed to match.
        EIS_LOGE(
            "UpdateOISSensorParams fail! cameraIndex[%d] driverIC[%d]gyroSensor[%d] mapGyroSensor[%d] "
            "actuatorType[%d] sensorMode[%d] resolution[%d] use default params",
            cameraIndex, driverIC, gyroSensor, mapGyroSensor, actuatorType, sensorMode, resolution);
        out = Defaults<OISSensorParams>();
    }
    EIS_LOGD(SWITCH_GENERAL,
             "param_pq.xml cameraIndex[%d] driverIC[%d] gyroSensor[%d] mapGyroSensor[%d] actuatorType[%d] "
             "sensorMode[%d] resolution[%d]",
             cameraIndex, driverIC, gyroSensor, mapGyroSensor, actuatorType, sensorMode, resolution);
    out.Print();
    return RC_OK;
}

ResultCode PQConfig::UpdateEISParams(int cameraPosition, int cameraIndex, int gyroSensor, int sensorMode,
                                     int resolution, int fps, int cameraScene, int cameraLensType, EISParams& out) {
    // Sensor 11 is looked up as 6 and sensor 12 as 9; only the EIS mapping applies to this tree.
    const int mapGyroSensor = MapEisGyroSensor(gyroSensor);
    // All eight keys are plain ints, so the compiler will not notice two of them swapped. Keep the
    // order when adding or moving a key.
    const EISParams* found = eisParams.second.FindByAttributes(cameraPosition, cameraIndex, mapGyroSensor, sensorMode,
                                                               resolution, fps, cameraScene, cameraLensType);
    if (found != nullptr) {
        out = *found;
    } else {
        EIS_LOGE(
            "UpdateEISParams fail! cameraPosition[%d] cameraIndex[%d] gyroSensor[%d] mapGyroSensor[%d] "
            "sensorMode[%d] resolution[%d] fps[%d] cameraScene[%d] cameraLensType[%d] use default params",
            cameraPosition, cameraIndex, gyroSensor, mapGyroSensor, sensorMode, resolution, fps, cameraScene,
            cameraLensType);
        out = Defaults<EISParams>();
    }
    EIS_LOGD(SWITCH_GENERAL,
             "param_pq.xml cameraPosition[%d] cameraIndex[%d] gyroSensor[%d] mapGyroSensor[%d] sensorMode[%d] "
             "resolution[%d] fps[%d] cameraScene[%d] cameraLensType[%d]",
             cameraPosition, cameraIndex, gyroSensor, mapGyroSensor, sensorMode, resolution, fps, cameraScene,
             cameraLensType);
    out.Print();
    return RC_OK;
}

ResultCode PQConfig::UpdateZoomStabilizationParams(int cameraPosition, int cameraIndex, int cameraLensType,
                                                   int resolution, ZoomStabilizationParams& out) {
    // The lens type comes before the resolution here, the reverse of the EIS lookup. Both are
    // ints, so a call copied from there would compile and search with the wrong keys.
    const ZoomStabilizationParams* found =
        zoomStabilizationParams.second.FindByAttributes(cameraPosition, cameraIndex, cameraLensType, resolution);
    if (found != nullptr) {
        out = *found;
    } else {
        EIS_LOGD(SWITCH_XML,
                 "UpdateZoomStabilizationParams fail! cameraPosition[%d] cameraIndex[%d] cameraLensType[%d] "
                 "resolution[%d] use default params",
                 cameraPosition, cameraIndex, cameraLensType, resolution);
        out = Defaults<ZoomStabilizationParams>();
    }
    EIS_LOGD(SWITCH_XML, "param_pq.xml cameraPosition[%d] cameraIndex[%d] cameraLensType[%d] resolution[%d]",
             cameraPosition, cameraIndex, cameraLensType, resolution);
    out.Print();
    return RC_OK;
}

ResultCode PQConfig::UpdateSensorModeSwitchParams(int cameraPosition, int cameraIndex, int resolution,
                                                  SensorModeSwitchParams& out) {
    // Parse tolerates a failure of this group, so the tree may lack sets even after a successful
    // parse; lookups then fall back to the defaults below.
    const SensorModeSwitchParams* found =
        sensorModeSwitchParams.second.FindByAttributes(cameraPosition, cameraIndex, resolution);
    if (found != nullptr) {
        out = *found;
    } else {
        EIS_LOGD(SWITCH_XML,
                 "UpdateSensorModeSwitchParams fail! cameraPosition[%d] cameraIndex[%d] resolution[%d] use default "
                 "params",
                 cameraPosition, cameraIndex, resolution);
        out = Defaults<SensorModeSwitchParams>();
    }
    EIS_LOGD(SWITCH_XML, "param_pq.xml cameraPosition[%d] cameraIndex[%d] resolution[%d]", cameraPosition, cameraIndex,
             resolution);
    out.Print();
    return RC_OK;
}

// The flat groups have no keys and so no miss: the caller gets the held record, which carries its
// constructor's values where no parse has replaced them.
ResultCode PQConfig::UpdateStabIntensityXmlParams(StabIntensityParams& out) {
    return CopyOut(stabIntensityParams.second, out);
}

ResultCode PQConfig::UpdateTrackingXmlParams(TrackingParams& out) { return CopyOut(trackingParams.second, out); }

ResultCode PQConfig::UpdateQptXmlParams(QptParams& out) { return CopyOut(qptParams.second, out); }

ResultCode PQConfig::UpdateOrbXmlParams(OrbParams& out) { return CopyOut(orbParams.second, out); }

int PQConfig::GetResolutionType(RuvoResType type, const int& width, const int& height) {
    constexpr int kResolutionSquare = 2;
    constexpr int kResolutionWide = 3;
    constexpr int kResolutionOther = 1;
    int resolution = kResolutionOther;
    // Stays 0 when height is 0, so the log then shows a ratio of 0 even if the result is 3.
    float ratio = 0.0f;
    if (height == 0) {
        // No ratio to form: a positive width counts as wide, as an infinite ratio would.
        resolution = (width > 0) ? kResolutionWide : kResolutionOther;
    } else {
        ratio = static_cast<float>(width) / static_cast<float>(height);
        // The exact comparison works because equal sizes divide to exactly 1. A frame of 1080x1081
        // gives about 0.999 and is not square.
        if (ratio == 1.0f) {
            resolution = kResolutionSquare;
        } else if (ratio > 2.0f) {
            resolution = kResolutionWide;
        }
    }
    EIS_LOGD(SWITCH_GENERAL, "resolutionType:%d,resolutionEncode:%d,srcWH:(%d,%d),resRatio:%f", static_cast<int>(type),
             resolution, width, height, static_cast<double>(ratio));
    return resolution;
}

int PQConfig::GetFpsType(bool flag, int fps) {
    // The flag wins over the rate, so a set flag with 30 gives 3. Without it only the exact rates
    // count: 29 or 120 gives -1.
    if (flag) return 3;
    if (fps == 30) return 1;
    if (fps == 60) return 2;
    return -1;
}

PQConfigParse::PQConfigParse(const char* path, const zir_algo_mem_allocator_t* allocator)
    : ConfigBase(path, allocator) {}

// The read must come first because it sets root_, which every group parser searches. The first
// four groups are required and end the parse on failure; the other five are not. Nothing is rolled
// back, so after an error config may hold some groups filled and others as constructed.
ResultCode PQConfigParse::Parse(PQConfig& config) {
    ResultCode ret = ReadConfig();
    // Without this return a failed first read would leave root_ null, and the AF parser would
    // answer RC_NullPointer in place of the read's own code.
    if (ret != RC_OK) {
        EIS_LOGE("Config::ReadConfig failed! ret[%s]", ResultCodeName(ret));
        return ret;
    }
    ret = AFParamsXMLParse(root_, config.afParams.second, config.afParams.first);
    // A file without a single AF element fails here too, and the groups after it are then not
    // parsed.
    if (ret != RC_OK) {
        EIS_LOGE("AFParamsXMLParse fail!, ret[%s]", ResultCodeName(ret));
        return ret;
    }
    ret = OISSensorXMLParse(root_, config.oisSensorParams.second, config.oisSensorParams.first);
    if (ret != RC_OK) {
        EIS_LOGE("OISSensorXMLParse fail!, ret[%s]", ResultCodeName(ret));
        return ret;
    }
    ret = EISParamsXMLParse(root_, config.eisParams.second, config.eisParams.first);
    if (ret != RC_OK) {
        EIS_LOGE("EISParamsXMLParse fail!, ret[%s]", ResultCodeName(ret));
        return ret;
    }
    ret = ZoomStabilizationParamsXMLParse(root_, config.zoomStabilizationParams.second,
                                          config.zoomStabilizationParams.first);
    // Last of the required groups. A failure returns its code although the AF, OISSensor and EIS
    // trees are already filled.
    if (ret != RC_OK) {
        EIS_LOGE("ZoomStabilizationParamsXMLParse fail!, ret[%s]", ResultCodeName(ret));
        return ret;
    }
    // From here on a failing group only logs and keeps what it holds.
    ret = SensorModeSwitchParamsXMLParse(root_, config.sensorModeSwitchParams.second,
                                         config.sensorModeSwitchParams.first);
    // Nothing is printed here, unlike for the flat groups below: this group is a tree, and its
    // defaults are chosen per lookup in UpdateSensorModeSwitchParams.
    if (ret != RC_OK) EIS_LOGE("SensorModeSwitchParamsXMLParse fail! use default params, ret[%s]", ResultCodeName(ret));
    ret = StabIntensityParamsXMLParse(root_, config.stabIntensityParams.second, config.stabIntensityParams.first);
    if (ret != RC_OK) {
        EIS_LOGE("StabIntensityParamsXMLParse fail! use default params ret[%s]", ResultCodeName(ret));
        // Logs the record as it now stands, which is what UpdateStabIntensityXmlParams will hand
        // out.
        config.stabIntensityParams.second.Print();
    }
    ret = TrackingParamsXMLParse(root_, config.trackingParams.second, config.trackingParams.first);
    // Each group overwrites ret, so a failure here neither stops the Qpt and Orb groups nor
    // reaches the caller.
    if (ret != RC_OK) {
        EIS_LOGE("TrackingParamsXMLParse fail! use default params ret[%s]", ResultCodeName(ret));
        config.trackingParams.second.Print();
    }
    ret = QptParamsXMLParse(root_, config.qptParams.second, config.qptParams.first);
    if (ret != RC_OK) {
        EIS_LOGE("QptParamsXMLParse fail! use default params ret[%s]", ResultCodeName(ret));
        config.qptParams.second.Print();
    }
    ret = OrbParamsXMLParse(root_, config.orbParams.second, config.orbParams.first);
    if (ret != RC_OK) {
        EIS_LOGE("OrbParamsXMLParse fail! use default params ret[%s]", ResultCodeName(ret));
        config.orbParams.second.Print();
    }
    // Reached even if all five optional groups failed, so RC_OK vouches only for the read and the
    // four required groups.
    return RC_OK;
}

}  // namespace Config
