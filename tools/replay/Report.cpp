// Output of a replay run.
#include "tools/replay/Report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <ostream>
#include <unordered_map>

namespace replay {
namespace {

std::string Fixed(double v, int decimals) {
    if (!std::isfinite(v)) return "n/a";
    char buf[64];
    std::snprintf(buf, sizeof(buf), "%.*f", decimals, v);
    return buf;
}

// A code by its name; a value without a name also by its number, so that two such codes stay apart.
std::string CodeText(ResultCode code) {
    std::string name = ResultCodeName(code);
    if (name != "unknow error code") return name;
    char buf[32];
    std::snprintf(buf, sizeof(buf), " 0x%08X", static_cast<unsigned>(code));
    return name + buf;
}

}  // namespace

void WriteFrameCsvHeader(std::ostream& out) {
    out << "call,param_index,result,index,grid_result,warp_time_ns,cgrid_offset_h,cgrid_offset_v,cgrid_size_exp_h,"
           "cgrid_size_exp_v,cgrid_sector_h,cgrid_sector_v,grid_mark,input_width,input_height,output_width,"
           "output_height,out_offset_x,out_offset_y,corners_result,corner0_x,corner0_y,corner1_x,corner1_y,"
           "corner2_x,corner2_y,corner3_x,corner3_y,centre_dx,centre_dy,inside_pads,call_us\n";
}

void WriteFrameCsvRow(std::ostream& out, const FrameOutcome& o) {
    out << o.call << ',' << o.paramIndex << ',' << CodeText(o.code);
    if (o.code != RC_OK) {
        out << std::string(29, ',') << Fixed(o.callMicros, 1) << '\n';
        return;
    }
    const kel_grid_info& g = o.grid.grid_info_float;
    const kel_image_info& im = o.grid.image_info;
    out << ',' << o.index << ',' << o.gridResult << ',' << o.warpTimeNs << ',' << g.cgrid_offset_h << ','
        << g.cgrid_offset_v << ',' << g.cgrid_size_exp_h << ',' << g.cgrid_size_exp_v << ',' << g.cgrid_sector_h << ','
        << g.cgrid_sector_v << ',' << g.gridMark << ',' << im.inputwidth << ',' << im.inputheight << ','
        << im.outputwidth << ',' << im.outputheight << ',' << o.grid.outOffsetX << ',' << o.grid.outOffsetY << ','
        << o.cornersResult;
    for (int k = 0; k < 4; ++k) out << ',' << Fixed(o.corners[k][0], 4) << ',' << Fixed(o.corners[k][1], 4);
    float dx = 0.0f;
    float dy = 0.0f;
    if (CentreDisplacement(o.grid, &dx, &dy)) {
        out << ',' << Fixed(dx, 4) << ',' << Fixed(dy, 4);
    } else {
        out << ",,";
    }
    out << ',' << (WindowInsidePads(o.grid) ? 1 : 0) << ',' << Fixed(o.callMicros, 1) << '\n';
}

std::vector<PathSample> BuildPath(const Trace& trace, const std::vector<FrameOutcome>& outcomes) {
    std::vector<PathSample> path(trace.frames.size());
    std::unordered_map<int32_t, size_t> position;
    for (size_t i = 0; i < trace.frames.size(); ++i) {
        position[trace.frames[i].index] = i;
        PathSample& s = path[i];
        s.hasStep = MeanMatchStep(trace.frames[i], &s.stepX, &s.stepY);
    }
    for (const FrameOutcome& o : outcomes) {
        if (!o.Delivered()) continue;
        auto it = position.find(o.index);
        if (it == position.end()) continue;
        PathSample& s = path[it->second];
        s.delivered = GridCorrection(o.grid, &s.corrX, &s.corrY);
    }
    return path;
}

Summary Summarise(const Trace& trace, const std::vector<FrameOutcome>& outcomes) {
    Summary s;
    std::vector<double> times;
    times.reserve(outcomes.size());
    for (const FrameOutcome& o : outcomes) {
        ++s.calls;
        times.push_back(o.callMicros);
        if (o.code != RC_OK) {
            auto it = std::find_if(s.failures.begin(), s.failures.end(),
                                   [&](const CodeCount& c) { return c.code == o.code; });
            if (it == s.failures.end()) {
                s.failures.push_back(CodeCount{o.code, 1});
            } else {
                ++it->count;
            }
            continue;
        }
        if (!o.Delivered()) continue;
        ++s.delivered;
        if (WindowInsidePads(o.grid)) ++s.insidePads;
    }
    s.medianMicros = Percentile(times, 50.0);
    s.p99Micros = Percentile(times, 99.0);
    s.steadiness = MeasureSteadiness(BuildPath(trace, outcomes));
    return s;
}

void WriteSummary(std::ostream& out, const Summary& s) {
    out << "frames: " << s.calls << " replayed, " << s.delivered << " delivered\n";
    out << "result codes other than RC_OK:";
    if (s.failures.empty()) out << " none";
    for (size_t i = 0; i < s.failures.size(); ++i) {
        out << (i == 0 ? " " : ", ") << CodeText(s.failures[i].code) << " x" << s.failures[i].count;
    }
    out << '\n';
    out << "CalculateWarpInfo per frame: median " << Fixed(s.medianMicros, 1) << " us, 99th percentile "
        << Fixed(s.p99Micros, 1) << " us\n";
    const Steadiness& st = s.steadiness;
    if (st.terms == 0) {
        out << "steadiness (jitter energy, delivered / raw): n/a, no three consecutive delivered frames with matches\n";
    } else {
        out << "steadiness (jitter energy, delivered / raw): x " << Fixed(st.RatioX(), 4) << ", y "
            << Fixed(st.RatioY(), 4) << ", both " << Fixed(st.Ratio(), 4) << " over " << st.terms << " frames\n";
    }
    out << "window inside the pads: ";
    if (s.delivered == 0) {
        out << "n/a, no frame delivered\n";
    } else if (s.insidePads == s.delivered) {
        out << "yes, on all " << s.delivered << " delivered frames\n";
    } else {
        out << "no, on " << s.insidePads << " of " << s.delivered << " delivered frames\n";
    }
}

bool WritePathSvg(const std::string& path, const std::vector<PathSample>& samples) {
    // Raw path: the summed raw steps; delivered path: raw minus the correction, where a grid was delivered.
    const size_t n = samples.size();
    std::vector<double> raw[2] = {std::vector<double>(n, 0.0), std::vector<double>(n, 0.0)};
    for (size_t i = 1; i < n; ++i) {
        raw[0][i] = raw[0][i - 1] + (samples[i].hasStep ? samples[i].stepX : 0.0);
        raw[1][i] = raw[1][i - 1] + (samples[i].hasStep ? samples[i].stepY : 0.0);
    }
    std::ofstream out(path);
    if (!out) return false;
    constexpr double kWidth = 900.0, kPanel = 280.0, kMargin = 50.0;
    out << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << kWidth << "\" height=\""
        << 2 * (kPanel + kMargin) + kMargin << "\" font-family=\"sans-serif\" font-size=\"12\">\n";
    out << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    const char* names[2] = {"x", "y"};
    for (int axis = 0; axis < 2; ++axis) {
        double lo = std::numeric_limits<double>::infinity();
        double hi = -lo;
        for (size_t i = 0; i < n; ++i) {
            lo = std::min(lo, raw[axis][i]);
            hi = std::max(hi, raw[axis][i]);
            if (samples[i].delivered) {
                const double d = raw[axis][i] - (axis == 0 ? samples[i].corrX : samples[i].corrY);
                lo = std::min(lo, d);
                hi = std::max(hi, d);
            }
        }
        if (!(hi > lo)) {
            lo = std::isfinite(lo) ? lo - 1.0 : -1.0;
            hi = lo + 2.0;
        }
        const double top = kMargin + axis * (kPanel + kMargin);
        const double plotW = kWidth - 2 * kMargin;
        auto px = [&](size_t i) { return kMargin + (n > 1 ? plotW * static_cast<double>(i) / (n - 1) : 0.0); };
        auto py = [&](double v) { return top + kPanel * (hi - v) / (hi - lo); };
        out << "<rect x=\"" << kMargin << "\" y=\"" << top << "\" width=\"" << plotW << "\" height=\"" << kPanel
            << "\" fill=\"none\" stroke=\"#888\"/>\n";
        out << "<text x=\"" << kMargin << "\" y=\"" << top - 8 << "\">" << names[axis] << " path, source pixels ("
            << Fixed(lo, 1) << " .. " << Fixed(hi, 1) << ") against frame; grey raw, blue delivered</text>\n";
        out << "<polyline fill=\"none\" stroke=\"#999\" stroke-width=\"1.5\" points=\"";
        for (size_t i = 0; i < n; ++i) out << Fixed(px(i), 2) << ',' << Fixed(py(raw[axis][i]), 2) << ' ';
        out << "\"/>\n";
        bool open = false;
        for (size_t i = 0; i < n; ++i) {
            if (!samples[i].delivered) {
                if (open) out << "\"/>\n";
                open = false;
                continue;
            }
            if (!open) out << "<polyline fill=\"none\" stroke=\"#1f5fbf\" stroke-width=\"1.5\" points=\"";
            open = true;
            const double d = raw[axis][i] - (axis == 0 ? samples[i].corrX : samples[i].corrY);
            out << Fixed(px(i), 2) << ',' << Fixed(py(d), 2) << ' ';
        }
        if (open) out << "\"/>\n";
    }
    out << "</svg>\n";
    out.flush();
    return static_cast<bool>(out);
}

}  // namespace replay
