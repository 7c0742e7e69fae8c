// Dimensions, units, axis conventions and the version every part of the engine shares: each is defined here once.
#ifndef RUVOV3_CORE_ENGINEFACTS_H
#define RUVOV3_CORE_ENGINEFACTS_H

#include <cstdint>

// ---- Dimensions ----
constexpr int kGridRows = 32;                            // grid rows, also the per-row matrices and rotations
constexpr int kGridCols = 32;                            // grid points per row
constexpr int kGridRowFloats = kGridCols * 2;            // floats of one grid row: (x, y) per point
constexpr int kGridFloats = kGridRows * kGridRowFloats;  // 2,048 floats of one grid array
constexpr int kMaxMatches = 1200;                        // matched pairs of one frame
constexpr int kRingFrames = 280;                         // frame records in a stream's ring
static_assert(kGridFloats == 2048, "a grid array is 32 x 32 points of (x, y)");

// ---- Zoom ----
// Base zoom of the telephoto camera: the host's zoom ratio divided by it is the visible zoom.
constexpr double kTeleBaseZoom = 1.105;
constexpr float kTeleBaseZoomF = static_cast<float>(kTeleBaseZoom);
static_assert(kTeleBaseZoomF == 1.105f, "the float base zoom is the float nearest 1.105");

// ---- Time ----
constexpr double kSecondsPerNs = 1e-9;
constexpr double kNsPerSecond = 1e9;
// Host time stamps are nanoseconds; the motion core works in seconds.
inline double NsToSeconds(int64_t ns) { return static_cast<double>(ns) * kSecondsPerNs; }
inline double SecondsToNs(double seconds) { return seconds * kNsPerSecond; }
// Microseconds of a stage clock as the milliseconds of the stage-time lines.
inline float UsToMs(int64_t us) { return static_cast<float>(us) / 1000.0f; }

// ---- Axes ----
// The camera path works in its own axis order: x = -rotation y, y = -rotation x, z = -rotation z.
inline void ToPathAxes(const double* rot, double& x, double& y, double& z) {
    x = -rot[1];
    y = -rot[0];
    z = -rot[2];
}
// Back from the path's axis order to the gyro's.
inline void FromPathAxes(const double* path, double* rot) {
    rot[0] = -path[1];
    rot[1] = -path[0];
    rot[2] = -path[2];
}

// ---- Version ----
// The algorithm version in the debug record and the line the interface logs when an engine is created; the two
// say the same version. The library's own version (CMake's project version) is the package's, a separate number.
constexpr int32_t kAlgoVersion = 395;
#define RUVOV3_ALGO_VERSION_TEXT "3.9.5"
constexpr const char* kAlgoVersionLine =
    "EIS_rorizari version " RUVOV3_ALGO_VERSION_TEXT " - 231207:Tel CalibAngleZ Rot Tripod issue fix";
static_assert(RUVOV3_ALGO_VERSION_TEXT[0] - '0' == kAlgoVersion / 100 &&
                  RUVOV3_ALGO_VERSION_TEXT[2] - '0' == kAlgoVersion / 10 % 10 &&
                  RUVOV3_ALGO_VERSION_TEXT[4] - '0' == kAlgoVersion % 10,
              "the version line and the algorithm version agree");

#endif
