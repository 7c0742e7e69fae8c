// Interface records built as a host builds them.
#include "support/RecordBuilders.h"

namespace ruvov3test {

// Only the addresses of these two are put into the create record; their values are not read here.
int g_hostCallerHandle = 0;
int g_hostCropCallback = 0;

VURAVACreateParam MakeCreateParam(const zir_algo_mem_allocator_t* allocator, uint32_t streamType) {
    VURAVACreateParam param;
    // Clearing the whole record first leaves each field not set below at zero, padding bytes
    // included; the other builders do the same.
    std::memset(&param, 0, sizeof(param));
    param.streamType = streamType;
    param.allocator = allocator;
    param.callerHandle = &g_hostCallerHandle;
    // This is the address of an int, so it can be stored and compared but must not be called.
    param.dynamicCropCallBackFunc = &g_hostCropCallback;
    return param;
}

// Sensor size and the zoom limits 1 to 10 are the same for each camera built here. baseZoomRate is
// stored as given, with no clamping to those limits.
CameraSensorConfig MakeCamera(int32_t position, int32_t index, int32_t lensType, float baseZoomRate) {
    CameraSensorConfig camera;
    std::memset(&camera, 0, sizeof(camera));
    camera.cameraPosition = position;
    camera.cameraIndex = index;
    camera.lensType = lensType;
    camera.sensorWidth = 4000;
    camera.sensorHeight = 3000;
    camera.minZoomRate = 1.0f;
    camera.baseZoomRate = baseZoomRate;
    camera.maxZoomRate = 10.0f;
    return camera;
}

OISSensorConfig MakeOisModule(int32_t position, int32_t index, int32_t driveric, uint64_t oisIndexMaxPeriod) {
    OISSensorConfig module;
    std::memset(&module, 0, sizeof(module));
    module.driveric = driveric;
    module.cameraPosition = position;
    module.cameraIndex = index;
    module.sampleInterval = 0.5f;
    module.oisIndexMaxPeriod = oisIndexMaxPeriod;
    return module;
}

StartRecord::StartRecord(const std::string& algoPath, const std::string& pqPath)
    : algoPath_(algoPath), pqPath_(pqPath), tnrPath_("tnr.xml") {
    // The clearing must come before the field values and before Wire(), whose pointers it would
    // otherwise erase.
    std::memset(&param, 0, sizeof(param));
    param.algoType = 1;
    // Position 0 and index 2 name the current camera and match the camera and OIS module added
    // below. A test that changes one side alone leaves the current camera without an entry of its
    // own.
    param.curCamPos = 0;
    param.curCamIndex = 2;
    param.imageColorSpace = 4;
    param.imageInOutSize = ImageInOutSize{4000, 3000, 3840, 2160};
    param.cameraScene = 0;
    param.resolutionType = 1;
    cameras.push_back(MakeCamera(0, 2, 3, 1.0f));
    oisModules.push_back(MakeOisModule(0, 2, 5, 1234));
    GyroSensorConfig gyro;
    std::memset(&gyro, 0, sizeof(gyro));
    gyro.gyroType = 1;
    // The interval and the frequency describe the same rate, 1 / 500 = 0.002, so change them
    // together.
    gyro.sampleInterval = 0.002f;
    gyro.frequency = 500.0f;
    gyros.push_back(gyro);
    AccSensorConfig acc;
    std::memset(&acc, 0, sizeof(acc));
    acc.accType = 1;
    accs.push_back(acc);
    LaserSensorConfig laser;
    std::memset(&laser, 0, sizeof(laser));
    laser.laserType = 1;
    lasers.push_back(laser);
    Wire();
}

void StartRecord::SetPaths(const std::string& algoPath, const std::string& pqPath) {
    // Assigning may move a string's buffer, which leaves the old c_str() pointers in the record
    // invalid until Wire() takes new ones.
    algoPath_ = algoPath;
    pqPath_ = pqPath;
    Wire();
}

// The record owns nothing: its pointers lead into this object's strings and vectors, so it is
// usable only while the object lives and only until the next edit that moves or resizes one of
// them. Scalar fields are not touched, so values a test has set in param survive another call.
void StartRecord::Wire() {
    param.eisAlgo = algoPath_.c_str();
    param.eisPQParameter = pqPath_.c_str();
    // The four camera TNR paths share one string, so they are equal in each record built here.
    param.mainCameraTNR = tnrPath_.c_str();
    param.wideCameraTNR = tnrPath_.c_str();
    param.teleCameraTNR = tnrPath_.c_str();
    param.superTeleCameraTNR = tnrPath_.c_str();
    // Each array record takes the data pointer, the size of one element in bytes and the number of
    // elements, not of bytes. An emptied vector gives length 0, and its pointer may then be null.
    param.cameraSensorConfigs = CameraSensorConfigArray{cameras.data(), sizeof(CameraSensorConfig), cameras.size()};
    param.oisSensorConfigs = OISSensorConfigArray{oisModules.data(), sizeof(OISSensorConfig), oisModules.size()};
    param.gyroSensorConfigs = GyroSensorConfigArray{gyros.data(), sizeof(GyroSensorConfig), gyros.size()};
    param.accSensorConfigs = AccSensorConfigArray{accs.data(), sizeof(AccSensorConfig), accs.size()};
    param.laserSensorConfigs = LaserSensorConfigArray{lasers.data(), sizeof(LaserSensorConfig), lasers.size()};
}

CalculateWarpInfoParam MakeWarpParam(int32_t cameraPosition, int32_t cameraIndex) {
    CalculateWarpInfoParam param;
    // The packs that are not filled below stay all zero, which is what marks them invalid.
    std::memset(&param, 0, sizeof(param));
    WarpInfoParam& frame = param.warpInfoParam;
    frame.index = 1;
    frame.timeStamp = 1000000000LL;
    frame.cameraPosition = cameraPosition;
    frame.cameraIndex = cameraIndex;
    frame.frameRate = 30;
    frame.exposureTime = 10000.0f;  // us, as the header states
    frame.rollingShutterTime = 13.0f;
    frame.zoomRate = 1.0f;
    frame.baseCropRatio = 1.0f;
    frame.srcWidth = 4000;
    frame.srcHeight = 3000;
    frame.dstWidth = 3840;
    frame.dstHeight = 2160;
    frame.ispInW = 4000;
    frame.ispInH = 3000;
    // Entries 0 and 1 keep their zero from the clearing, and entries 2 and 3 repeat ispInW and
    // ispInH, so a test that changes the input size must change these too.
    frame.ispCropRegion[2] = 4000;
    frame.ispCropRegion[3] = 3000;
    return param;
}

}  // namespace ruvov3test
