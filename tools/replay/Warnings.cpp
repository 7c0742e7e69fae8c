// Sanity checks of a trace's values.
#include "tools/replay/Warnings.h"

#include <cmath>
#include <cstdio>
#include <ostream>

namespace replay {
namespace {

// Six significant digits keep the messages short: INT64_MAX ns, the largest distance reported,
// prints as 9.22337e+09 s, well inside the 32 bytes.
std::string Short(double v) {
    char buf[32];
    std::snprintf(buf, sizeof(buf), "%.6g", v);
    return buf;
}

}  // namespace

// The switch has no default, so a compiler that checks enum switches can point out a kind added
// without a name. kWarningKinds is the array size and ends in "unknown".
const char* WarningKey(WarningKind kind) {
    switch (kind) {
        case kWarnGyroRate: return "gyro_rate";
        case kWarnSampleClock: return "sample_clock";
        case kWarnNoGyro: return "no_gyro";
        case kWarnIspCrop: return "isp_crop";
        case kWarnOutputSize: return "output_size";
        case kWarnExposure: return "exposure";
        case kWarningKinds: break;
    }
    return "unknown";
}

// Sums over the kinds, so a frame that shows two kinds adds two to the total.
int WarningCounts::Total() const {
    int n = 0;
    for (int f : frames) n += f;
    return n;
}

void SanityCheck::Note(WarningKind kind, const TraceFrame& frame, const std::string& what) {
    // The count goes up before either condition can return, so with a null out_ the frames are
    // still counted and just no line is written.
    if (counts_.frames[kind]++ > 0 || out_ == nullptr) return;
    *out_ << "replay: warning: frame " << frame.index << ": " << what << " (frames like it are counted in the summary)\n";
}

void SanityCheck::Check(const TraceFrame& f) {
    double rate = 0.0;
    for (const GyroSample& g : f.gyro) {
        rate = std::fmax(rate, std::fmax(std::fabs(g.x), std::fmax(std::fabs(g.y), std::fabs(g.z))));
    }
    if (rate > kMaxGyroRate) {
        Note(kWarnGyroRate, f,
             "gyro rate " + Short(rate) + " is above " + Short(kMaxGyroRate) + " rad/s: the rates look like deg/s");
    }

    int64_t far = 0;
    const char* farKind = "";
    auto distance = [&](int64_t t, const char* kind) {
        // Saturating: a stamp in another unit can be anywhere in the int64 range.
        int64_t d = 0;
        // Negating INT64_MIN would overflow too, so it shares the saturated value with a
        // difference that does not fit.
        if (__builtin_sub_overflow(t, f.timeNs, &d) || d == INT64_MIN) {
            d = INT64_MAX;
        } else if (d < 0) {
            d = -d;
        }
        // The strict test keeps the earlier sample on a tie; gyro samples are measured first, so
        // an equal OIS distance leaves "gyro" in the message.
        if (d > far) {
            far = d;
            farKind = kind;
        }
    };
    for (const GyroSample& g : f.gyro) distance(g.timeNs, "gyro");
    for (const OisSample& o : f.ois) distance(o.timeNs, "ois");
    if (far > kMaxSampleDistanceNs) {
        Note(kWarnSampleClock, f,
             std::string(farKind) + " time stamp " + Short(static_cast<double>(far) * 1e-9) +
                 " s from the frame's time_ns: the samples are on another clock or in another unit than ns");
    }

    if (f.gyro.empty()) Note(kWarnNoGyro, f, "no gyro samples");

    // Widened before the addition, because two large int32 values could overflow. A crop of 1000 +
    // 2000 ends at 3000, inside an input 4000 wide.
    const int64_t right = static_cast<int64_t>(f.ispCrop[0]) + f.ispCrop[2];
    const int64_t bottom = static_cast<int64_t>(f.ispCrop[1]) + f.ispCrop[3];
    if (right > f.ispInWidth || bottom > f.ispInHeight) {
        Note(kWarnIspCrop, f,
             "ISP crop " + std::to_string(f.ispCrop[0]) + "," + std::to_string(f.ispCrop[1]) + " " +
                 std::to_string(f.ispCrop[2]) + " x " + std::to_string(f.ispCrop[3]) + " leaves the ISP input " +
                 std::to_string(f.ispInWidth) + " x " + std::to_string(f.ispInHeight));
    }

    if (f.dstWidth > f.srcWidth || f.dstHeight > f.srcHeight) {
        Note(kWarnOutputSize, f,
             "output " + std::to_string(f.dstWidth) + " x " + std::to_string(f.dstHeight) +
                 " is larger than the source " + std::to_string(f.srcWidth) + " x " + std::to_string(f.srcHeight));
    }

    // An 8 ms exposure written in us reads 8000 and exceeds the limit of 1000; exactly 1000 still
    // passes.
    if (f.exposureMs > kMaxFrameTimeMs || f.rollingShutterMs > kMaxFrameTimeMs) {
        Note(kWarnExposure, f,
             "exposure_ms " + Short(f.exposureMs) + " or rolling_shutter_ms " + Short(f.rollingShutterMs) +
                 " is above " + Short(kMaxFrameTimeMs) + " ms: the times look like us");
    }
}

}  // namespace replay
