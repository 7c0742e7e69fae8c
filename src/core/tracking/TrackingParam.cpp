#include "core/tracking/TrackingParam.h"
#include <cstddef>

TrackingParam::TrackingParam() : trackingInfoVec(static_cast<size_t>(kTrackingVecSize), TrackingBodyInfoStuct{}) {}
