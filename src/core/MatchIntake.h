// Match intake: the host's matched pairs of the newest frame into the stream, filtered, with their mean motion.
#ifndef RUVOV3_CORE_MATCHINTAKE_H
#define RUVOV3_CORE_MATCHINTAKE_H

#include <cstdint>
#include <vector>

#include "core/eis/OrbResult.h"
#include "core/orb/OrbFeatureFilter.h"
#include "ruvov3.h"

struct _stb_header_t;

constexpr int32_t kPointLackMatches = 51;  // fewer kept pairs mark the frame short of points
constexpr int32_t kDeltaMinMatches = 5;    // fewer pairs give no mean motion

// The host's matches of the newest frame into its OrbResult, filtered; 0 pairs without a usable pack.
void ReceiveImgMatchDataPack(_stb_header_t* stb);
// Converts the host's matches into source pixels; raw receives them unconverted. At most 1,200 are taken.
void ConvertReceivedMatchResult(_stb_header_t* stb, const ImgMatchInfo& info, OrbResult* raw, OrbResult* out);
// Where the gyro motion alone carries each reference point: dst pairs (reference, predicted current point);
// flags[i] = 1 where the prediction placed no point (the pair keeps its current point).
void GetGyroWarpResult(_stb_header_t* stb, const OrbResult& src, OrbResult& dst, std::vector<int32_t>& flags);
// Mean motion of the newest frame's pairs into deltaX, deltaY (0 with fewer than 5 pairs).
void GetDeltaDiff(_stb_header_t* stb);
// The same with the pairs' motion sums given where they hold (sums.pairs equal to the pairs' count).
void GetDeltaDiff(_stb_header_t* stb, const MotionSums& sums);
// Match count taken from a pack: 0 when the count is below 1 or the matches are missing, at most 1,200.
int32_t MatchCountTaken(const ImgMatchInfo& info);

#endif
