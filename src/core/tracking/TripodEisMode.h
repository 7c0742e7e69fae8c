// Display-facing tripod and mode value of the newest frame.
#ifndef RUVOV3_CORE_TRACKING_TRIPODEISMODE_H
#define RUVOV3_CORE_TRACKING_TRIPODEISMODE_H

#include <cstdint>

struct _stb_header_t;

// Values of the mode word.
enum TripodEisMode : int32_t {
    TRIPOD_EIS_MODE_NONE = 0,
    TRIPOD_EIS_MODE_TRIPOD = 1,   // moon-static, or the show delay after it
    TRIPOD_EIS_MODE_POWER = 2,    // touch-held power mode
    TRIPOD_EIS_MODE_LEAKING = 3,  // power mode fading out
};

constexpr int32_t kMoonStageOut = 5;
constexpr int32_t kMoonStageStatic = 6;
constexpr int32_t kTripodShowDelayMoon = 15;  // calls the tripod indication stays after a moon scene leaves static

extern "C" {
// Writes the mode word; keeps it unchanged when the newest telephoto frame with the 2-D stage on is in a stage
// other than out or static and no later rule applies. mode must not be null.
void ReturnTripodEisModeForUXMoon(_stb_header_t* stb, int32_t* tripodEisMode);
}

#endif
