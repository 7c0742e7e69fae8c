// Output of a replay run.
#include "tools/replay/Report.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <ostream>
#include <system_error>

namespace replay {
namespace {

// Gathers the frames and outcomes of a replay run into summary figures and plot data, and writes
// results as CSV, text, key=value lines and SVG. RunRecorder takes a frame through AddFrame before
// the outcome that refers to it; frames wait in pending_ so that a later grid can still be
// attached, then Settle passes them in order to the steadiness meters and the plot. Finish drains
// that queue and fills in the percentiles and steadiness, so it must come last. Summarise runs
// this sequence over a whole trace. Fixed and Exact turn numbers into text and give n/a for values
// that are not finite.
std::string Fixed(double v, int decimals) {
    if (!std::isfinite(v)) return "n/a";
    char buf[64];
    std::snprintf(buf, sizeof(buf), "%.*f", decimals, v);
    return buf;
}

// Shortest text that reads back to the same value; "n/a" for a value that is not finite.
template <typename T>
std::string Exact(T v) {
    if (!std::isfinite(v)) return "n/a";
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof(buf), v);
    if (ec != std::errc()) return "n/a";
    // to_chars writes no terminating zero, so the string is built from the range up to end.
    return std::string(buf, end);
}

// A code by its name; a value without a name also by its number, so that two such codes stay apart.
std::string CodeText(ResultCode code) {
    std::string name = ResultCodeName(code);
    // This text must equal what ResultCodeName returns for a code without a name; if the two drift
    // apart, such codes lose their number here and put spaces into the keys of CodeKey.
    if (name != "unknow error code") return name;
    char buf[32];
    std::snprintf(buf, sizeof(buf), " 0x%08X", static_cast<unsigned>(code));
    return name + buf;
}

// The same as a key: letters, digits and underscores only.
std::string CodeKey(ResultCode code) {
    std::string name = ResultCodeName(code);
    if (name == "unknow error code") {
        char buf[32];
        // The number replaces the name instead of following it, because the name's spaces do not
        // fit a key. A code of 5 becomes 0x00000005.
        std::snprintf(buf, sizeof(buf), "0x%08X", static_cast<unsigned>(code));
        return buf;
    }
    return name;
}

struct GridShape {
    int rows = 0;
    int cols = 0;
};

// The used points of a grid whose header is usable; false otherwise.
bool Shape(const kel_warp_info& grid, GridShape* shape) {
    const kel_grid_info& g = grid.grid_info_float;
    if (g.cgrid_sector_h < 1 || g.cgrid_sector_h > 31 || g.cgrid_sector_v < 1 || g.cgrid_sector_v > 31) return false;
    // Exponents of 0 to 20 keep the cell sides computed by PointInWindow between 1 and 1048576
    // pixels.
    if (g.cgrid_size_exp_h < 0 || g.cgrid_size_exp_h > 20 || g.cgrid_size_exp_v < 0 || g.cgrid_size_exp_v > 20) {
        return false;
    }
    shape->cols = g.cgrid_sector_h + 1;
    shape->rows = g.cgrid_sector_v + 1;
    return true;
}

// Position of grid point (row, col) in the output window, pixels.
void PointInWindow(const kel_grid_info& g, int row, int col, double* x, double* y) {
    *x = -static_cast<double>(g.cgrid_offset_h) + static_cast<double>(col) * std::ldexp(1.0, g.cgrid_size_exp_h);
    *y = -static_cast<double>(g.cgrid_offset_v) + static_cast<double>(row) * std::ldexp(1.0, g.cgrid_size_exp_v);
}

// A delivered grid that moves nothing: every used displacement 0 and the window centred.
bool ZeroGrid(const kel_warp_info& grid) {
    GridShape shape;
    if (!Shape(grid, &shape)) return false;
    for (int i = 0; i < shape.rows * shape.cols; ++i) {
        // Negative zero compares equal to 0 and passes, while a NaN displacement compares unequal
        // and makes the grid count as not zero.
        if (grid.grid[i].x != 0.0f || grid.grid[i].y != 0.0f) return false;
    }
    const kel_image_info& im = grid.image_info;
    // The halving is the same as in GridCorrection, so a grid accepted here with a usable header
    // has a correction of 0 on both axes.
    return grid.outOffsetX == (im.inputwidth - im.outputwidth) / 2 &&
           grid.outOffsetY == (im.inputheight - im.outputheight) / 2;
}

}  // namespace

// The column order is shared with WriteFrameCsvRow: 31 columns, plus call_us when timing is set. A
// new column must be added to both functions, including the count of empty fields for failed
// calls, and both need the same timing value.
void WriteFrameCsvHeader(std::ostream& out, bool timing) {
    out << "call,param_index,result,index,grid_result,warp_time_ns,cgrid_offset_h,cgrid_offset_v,cgrid_size_exp_h,"
           "cgrid_size_exp_v,cgrid_sector_h,cgrid_sector_v,grid_mark,input_width,input_height,output_width,"
           "output_height,out_offset_x,out_offset_y,corners_result,corner0_x,corner0_y,corner1_x,corner1_y,"
           "corner2_x,corner2_y,corner3_x,corner3_y,centre_dx,centre_dy,inside_pads"
        << (timing ? ",call_us\n" : "\n");
}

void WriteFrameCsvRow(std::ostream& out, const FrameOutcome& o, bool timing) {
    out << o.call << ',' << o.paramIndex << ',' << CodeText(o.code);
    if (o.code != RC_OK) {
        // A failed call has only the first three columns; these commas stand for the other 28, so
        // call_us still lands under its heading.
        out << std::string(28, ',');
        if (timing) out << ',' << Fixed(o.callMicros, 1);
        out << '\n';
        return;
    }
    const kel_grid_info& g = o.grid.grid_info_float;
    const kel_image_info& im = o.grid.image_info;
    out << ',' << o.index << ',' << o.gridResult << ',' << o.warpTimeNs << ',' << g.cgrid_offset_h << ','
        << g.cgrid_offset_v << ',' << g.cgrid_size_exp_h << ',' << g.cgrid_size_exp_v << ',' << g.cgrid_sector_h << ','
        << g.cgrid_sector_v << ',' << g.gridMark << ',' << im.inputwidth << ',' << im.inputheight << ','
        << im.outputwidth << ',' << im.outputheight << ',' << o.grid.outOffsetX << ',' << o.grid.outOffsetY << ','
        << o.cornersResult;
    for (int k = 0; k < 4; ++k) out << ',' << Exact(o.corners[k][0]) << ',' << Exact(o.corners[k][1]);
    float dx = 0.0f;
    float dy = 0.0f;
    if (CentreDisplacement(o.grid, &dx, &dy)) {
        out << ',' << Exact(dx) << ',' << Exact(dy);
    } else {
        // Two empty fields keep inside_pads in its column when the grid has no usable centre
        // point.
        out << ",,";
    }
    // A grid with an unusable header also gives 0 here, not just one that leaves the pads.
    out << ',' << (WindowInsidePads(o.grid) ? 1 : 0);
    if (timing) out << ',' << Fixed(o.callMicros, 1);
    out << '\n';
}

void WriteGridCsvHeader(std::ostream& out) { out << "call,index,row,col,window_x,window_y,dx,dy\n"; }

void WriteGridCsvRows(std::ostream& out, const FrameOutcome& o) {
    GridShape shape;
    // An outcome without a delivered grid or with an unusable header adds no rows at all, so a
    // reader of the file must expect gaps in the call numbers.
    if (!o.Delivered() || !Shape(o.grid, &shape)) return;
    // Shape limits each side to 32 points but not their product; this check keeps the index below
    // within the grid array.
    if (shape.rows * shape.cols > KEL_WARP_GRID_CAPACITY) return;
    for (int r = 0; r < shape.rows; ++r) {
        for (int c = 0; c < shape.cols; ++c) {
            double x = 0.0, y = 0.0;
            // The position is that of the undisplaced point: with offset 64 and exponent 7, column
            // 2 lies at -64 + 2 * 128 = 192.
            PointInWindow(o.grid.grid_info_float, r, c, &x, &y);
            const kel_grid_point& p = o.grid.grid[r * shape.cols + c];
            out << o.call << ',' << o.index << ',' << r << ',' << c << ',' << Exact(x) << ',' << Exact(y) << ','
                << Exact(p.x) << ',' << Exact(p.y) << '\n';
        }
    }
}

// A false result has two kinds of cause. A missing or unusable grid, or an empty picture area, is
// found before the file is opened and leaves the path untouched; a failed open or write is found
// afterwards and may leave a partial file.
bool WriteGridSvg(const std::string& path, const FrameOutcome& o) {
    GridShape shape;
    if (!o.Delivered() || !Shape(o.grid, &shape) || shape.rows * shape.cols > KEL_WARP_GRID_CAPACITY) return false;
    const kel_grid_info& g = o.grid.grid_info_float;
    const kel_image_info& im = o.grid.image_info;
    // The picture spans the source and every grid point; displacements drawn magnified so that a pixel shows.
    double lo[2] = {0.0, 0.0};
    // The bounds start as the source rectangle and only grow, because grid points can lie outside
    // it, for example at a negative position caused by the grid offset.
    double hi[2] = {static_cast<double>(im.inputwidth), static_cast<double>(im.inputheight)};
    double maxShift = 0.0;
    for (int r = 0; r < shape.rows; ++r) {
        for (int c = 0; c < shape.cols; ++c) {
            double x = 0.0, y = 0.0;
            PointInWindow(g, r, c, &x, &y);
            // The window offset turns a position in the output window into one in the source,
            // which is the coordinate system of the drawing.
            x += o.grid.outOffsetX;
            y += o.grid.outOffsetY;
            lo[0] = std::min(lo[0], x);
            lo[1] = std::min(lo[1], y);
            hi[0] = std::max(hi[0], x);
            hi[1] = std::max(hi[1], y);
            const kel_grid_point& p = o.grid.grid[r * shape.cols + c];
            // Displacements that are not finite are left out, so that a single bad point cannot
            // spoil the magnification for the others.
            if (std::isfinite(p.x) && std::isfinite(p.y)) maxShift = std::max(maxShift, std::hypot(static_cast<double>(p.x), static_cast<double>(p.y)));
        }
    }
    const double spanX = hi[0] - lo[0];
    const double spanY = hi[1] - lo[1];
    // The negated form also rejects NaN spans; the scale below divides by spanX.
    if (!(spanX > 0.0 && spanY > 0.0)) return false;
    constexpr double kWidth = 1000.0, kMargin = 40.0;
    // Both axes use the scale of the width, which keeps the proportions. A span of 4600 pixels on
    // the 920 units between the margins gives 0.2 units per pixel.
    const double scale = (kWidth - 2 * kMargin) / spanX;
    // The extra 20 units make room for the caption and match the 20 that py adds.
    const double height = spanY * scale + 2 * kMargin + 20.0;
    // The shorter cell side limits the drawn shifts. A cell of 128 and a largest shift of 3 give
    // floor(102.4 / 3) = 34; a largest shift of 200 would give 0 and is raised to 1.
    const double cell = std::min(std::ldexp(1.0, g.cgrid_size_exp_h), std::ldexp(1.0, g.cgrid_size_exp_v));
    // Magnify so that the largest displacement draws as 0.8 of a cell (never shrink).
    const double magnify = maxShift > 0.0 ? std::max(1.0, std::floor(0.8 * cell / maxShift)) : 1.0;
    auto px = [&](double x) { return kMargin + (x - lo[0]) * scale; };
    auto py = [&](double y) { return kMargin + 20.0 + (y - lo[1]) * scale; };

    std::ofstream out(path);
    if (!out) return false;
    out << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << kWidth << "\" height=\"" << Fixed(height, 0)
        << "\" font-family=\"sans-serif\" font-size=\"12\">\n";
    out << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    out << "<text x=\"" << kMargin << "\" y=\"20\">frame " << o.index << " (call " << o.call << "): grid "
        << shape.cols << " x " << shape.rows << " points, displacements drawn x" << Exact(magnify)
        << " (largest " << Fixed(maxShift, 3) << " px); grey source " << im.inputwidth << " x " << im.inputheight
        << ", blue output window at " << o.grid.outOffsetX << "," << o.grid.outOffsetY << "</text>\n";
    out << "<rect x=\"" << Fixed(px(0), 2) << "\" y=\"" << Fixed(py(0), 2) << "\" width=\""
        << Fixed(im.inputwidth * scale, 2) << "\" height=\"" << Fixed(im.inputheight * scale, 2)
        << "\" fill=\"#eee\" stroke=\"#888\"/>\n";
    out << "<rect x=\"" << Fixed(px(o.grid.outOffsetX), 2) << "\" y=\"" << Fixed(py(o.grid.outOffsetY), 2)
        << "\" width=\"" << Fixed(im.outputwidth * scale, 2) << "\" height=\"" << Fixed(im.outputheight * scale, 2)
        << "\" fill=\"none\" stroke=\"#1f5fbf\" stroke-width=\"2\"/>\n";
    for (int r = 0; r < shape.rows; ++r) {
        for (int c = 0; c < shape.cols; ++c) {
            double x = 0.0, y = 0.0;
            PointInWindow(g, r, c, &x, &y);
            x += o.grid.outOffsetX;
            y += o.grid.outOffsetY;
            const kel_grid_point& p = o.grid.grid[r * shape.cols + c];
            out << "<circle cx=\"" << Fixed(px(x), 2) << "\" cy=\"" << Fixed(py(y), 2)
                << "\" r=\"2\" fill=\"#333\"/>";
            // Points that do not move, or whose displacement is not finite, show as a dot without
            // a line.
            if (std::isfinite(p.x) && std::isfinite(p.y) && (p.x != 0.0f || p.y != 0.0f)) {
                out << "<line x1=\"" << Fixed(px(x), 2) << "\" y1=\"" << Fixed(py(y), 2) << "\" x2=\""
                    << Fixed(px(x + magnify * p.x), 2) << "\" y2=\"" << Fixed(py(y + magnify * p.y), 2)
                    << "\" stroke=\"#c03020\" stroke-width=\"1.2\"/>";
            }
            out << '\n';
        }
    }
    out << "</svg>\n";
    // Flushing first brings out errors in writing buffered data, so that the returned state covers
    // the whole file.
    out.flush();
    return static_cast<bool>(out);
}

// ---- The run's figures --------------------------------------------------------------------------------------

namespace {
constexpr size_t kPendingFrames = 8;  // a grid comes at most this many calls after its frame
}  // namespace

// The flag is held twice: timing_ decides whether call times are collected, and the copy in the
// summary decides whether the writers print them.
RunRecorder::RunRecorder(bool timing, const CameraModel& model) : timing_(timing), gyroMotion_(model) {
    summary_.timing = timing;
}

void RunRecorder::AddFrame(const TraceFrame& f) {
    Entry e;
    e.index = f.index;
    // The position counts frames as fed, from 0 and without gaps. The trace's own index may
    // repeat, so it serves only to find the frame of a grid, while plot and camera logic use the
    // position.
    e.position = frames_++;
    const uint32_t key = CameraKey(f.cameraPosition, f.cameraIndex);
    size_t camera = 0;
    while (camera < cameraKeys_.size() && cameraKeys_[camera] != key) ++camera;
    // Cameras are numbered in order of first appearance. cameraKeys_, summary_.cameras and
    // cameraMeters_ must grow together, because the same number indexes all three.
    if (camera == cameraKeys_.size()) {
        cameraKeys_.push_back(key);
        CameraSummary s;
        s.position = f.cameraPosition;
        s.index = f.cameraIndex;
        summary_.cameras.push_back(s);
        cameraMeters_.emplace_back();
    }
    e.camera = camera;
    // The first frame has no predecessor and so is no change, whatever lastCamera_ holds.
    e.cameraChange = e.position > 0 && camera != lastCamera_;
    lastCamera_ = camera;
    ++summary_.cameras[camera].frames;
    e.match.hasStep = MeanMatchStep(f, &e.match.stepX, &e.match.stepY);
    // Each frame has to pass through here in order, even if its step is not available: GyroMotion
    // takes its samples from the frame and remembers its position for the next one.
    e.gyro.hasStep = gyroMotion_.Step(f, &e.gyro.stepX, &e.gyro.stepY);
    pending_.push_back(e);
    // With the limit of eight, the ninth frame pushes out the oldest. Once settled, a frame can no
    // longer receive a grid, since its sample has already gone into the meters.
    while (pending_.size() > kPendingFrames) {
        Settle(pending_.front());
        pending_.pop_front();
    }
}

void RunRecorder::AddOutcome(const FrameOutcome& o) {
    ++summary_.calls;
    // Times are collected before the result code is looked at, so failed calls count in the
    // percentiles too.
    if (timing_) times_.push_back(o.callMicros);
    if (o.code != RC_OK) {
        // Failures keep one entry per code, in the order in which the codes first occurred; the
        // writers print them in that order.
        auto it = std::find_if(summary_.failures.begin(), summary_.failures.end(),
                               [&](const CodeCount& c) { return c.code == o.code; });
        if (it == summary_.failures.end()) {
            summary_.failures.push_back(CodeCount{o.code, 1});
        } else {
            ++it->count;
        }
        return;
    }
    // A call that returned RC_OK without delivering a grid counts in calls only, neither as
    // delivered nor as a failure.
    if (!o.Delivered()) return;
    ++summary_.delivered;
    // This and the delivered total are counted before the frame is looked up. A grid whose index
    // matches no waiting frame is therefore in the totals but in no camera's figures.
    if (WindowInsidePads(o.grid)) ++summary_.insidePads;
    // The newest frame of that index: a trace that repeats an index means the latest.
    for (auto it = pending_.rbegin(); it != pending_.rend(); ++it) {
        if (it->index != o.index) continue;
        double x = 0.0, y = 0.0;
        if (GridCorrection(o.grid, &x, &y)) {
            // Both samples take the same correction and differ only in where their step comes
            // from. When GridCorrection fails, both stay undelivered, so no steadiness term uses
            // this frame, although the camera still counts the grid.
            it->match.delivered = it->gyro.delivered = true;
            it->match.corrX = it->gyro.corrX = x;
            it->match.corrY = it->gyro.corrY = y;
        }
        it->zeroGrid = ZeroGrid(o.grid);
        CameraSummary& c = summary_.cameras[it->camera];
        ++c.delivered;
        // Each grid matched to a frame falls into exactly one of the two groups, so per camera
        // zeroGrids and stabilised add up to delivered.
        if (it->zeroGrid) {
            ++c.zeroGrids;
        } else {
            ++c.stabilised;
        }
        return;
    }
}

// Must run once per frame and in frame order: the meters compare neighbouring samples and the raw
// paths are running sums.
void RunRecorder::Settle(const Entry& e) {
    match_.Add(e.match);
    gyro_.Add(e.gyro);
    CameraMeters& m = cameraMeters_[e.camera];
    // The overall meters see every frame, but a camera's meters see only its own. If a camera had
    // frames 0 to 2 and returns at 5, its last position 2 is not 4, so Break keeps frames 2 and 5
    // from being compared as neighbours.
    if (m.lastPosition != e.position - 1) {
        m.match.Break();
        m.gyro.Break();
    }
    m.lastPosition = e.position;
    m.match.Add(e.match);
    m.gyro.Add(e.gyro);

    // The path is the sum of the steps. A frame without a step adds nothing, so the curve stays
    // level there.
    if (e.match.hasStep) {
        anyMatchStep_ = true;
        rawMatch_[0] += e.match.stepX;
        rawMatch_[1] += e.match.stepY;
    }
    if (e.gyro.hasStep) {
        rawGyro_[0] += e.gyro.stepX;
        rawGyro_[1] += e.gyro.stepY;
    }
    // The cap bounds the memory and the number of marks in a long run; later changes are not
    // marked.
    if (e.cameraChange && plot_.cameraChanges.size() < kMaxCameraMarks) plot_.cameraChanges.push_back(e.position);
    PlotPoint p;
    p.frame = e.position;
    p.rawMatch[0] = rawMatch_[0];
    p.rawMatch[1] = rawMatch_[1];
    p.rawGyro[0] = rawGyro_[0];
    p.rawGyro[1] = rawGyro_[1];
    p.delivered = e.match.delivered;
    // AddOutcome gives the match and gyro samples the same correction, so either could supply it
    // for the plot.
    p.corr[0] = e.match.corrX;
    p.corr[1] = e.match.corrY;
    AddPlotPoint(p);
}

void RunRecorder::AddPlotPoint(const PlotPoint& p) {
    // Every plotStride_-th frame; when the plot is full, every other point goes and the stride doubles.
    if (p.frame % plotStride_ != 0) return;
    plot_.points.push_back(p);
    if (plot_.points.size() < kMaxPlotPoints) return;
    size_t kept = 0;
    // Compacting in place works because kept never passes i. At stride 1, points 0, 1, 2, 3 shrink
    // to 0 and 2; the stride then becomes 2 and further points fall on even frames, so the spacing
    // stays even from frame 0 on.
    for (size_t i = 0; i < plot_.points.size(); i += 2) plot_.points[kept++] = plot_.points[i];
    plot_.points.resize(kept);
    plotStride_ *= 2;
}

Summary RunRecorder::Finish() {
    // Frames still waiting are settled with whatever grid they have by now. Without this the last
    // frames of the run would be missing from the steadiness and the plot.
    while (!pending_.empty()) {
        Settle(pending_.front());
        pending_.pop_front();
    }
    // Percentile sorts its own copy, so times_ keeps its order. With timing on but no calls the
    // result is NaN as well, which the writers show as n/a.
    summary_.medianMicros = timing_ ? Percentile(times_, 50.0) : std::numeric_limits<double>::quiet_NaN();
    summary_.p99Micros = timing_ ? Percentile(times_, 99.0) : std::numeric_limits<double>::quiet_NaN();
    summary_.steadiness = match_.Result();
    summary_.gyroSteadiness = gyro_.Result();
    for (size_t i = 0; i < summary_.cameras.size(); ++i) {
        summary_.cameras[i].steadiness = cameraMeters_[i].match.Result();
        summary_.cameras[i].gyroSteadiness = cameraMeters_[i].gyro.Result();
    }
    plot_.frames = frames_;
    plot_.stride = plotStride_;
    // One match step in the whole run is enough to choose matches as the source of the plotted raw
    // path; gyro serves only when there was none.
    plot_.fromMatches = anyMatchStep_;
    return summary_;
}

Summary Summarise(const Trace& trace, const std::vector<FrameOutcome>& outcomes) {
    // The frames and outcomes in call order: the outcome of call n follows frame n.
    RunRecorder recorder;
    // The longer list sets the count, so surplus frames or outcomes are still fed. Within one turn
    // the frame goes first, because AddOutcome looks for it among the waiting frames.
    for (size_t i = 0; i < std::max(trace.frames.size(), outcomes.size()); ++i) {
        if (i < trace.frames.size()) recorder.AddFrame(trace.frames[i]);
        if (i < outcomes.size()) recorder.AddOutcome(outcomes[i]);
    }
    return recorder.Finish();
}

namespace {

void SteadinessLine(std::ostream& out, const Steadiness& st, const char* missing) {
    // With no terms there is no ratio to show, so the line gives the caller's reason instead.
    if (st.terms == 0) {
        out << "n/a, " << missing << '\n';
        return;
    }
    out << "x " << Fixed(st.RatioX(), 4) << ", y " << Fixed(st.RatioY(), 4) << ", both " << Fixed(st.Ratio(), 4)
        << " over " << st.terms << " frames\n";
}

}  // namespace

// Text for a person to read, with rounded figures and empty groups shown as none or n/a.
// WriteSummaryKeys gives the same results for programs.
void WriteSummary(std::ostream& out, const Summary& s) {
    out << "frames: " << s.calls << " replayed, " << s.delivered << " delivered\n";
    out << "result codes other than RC_OK:";
    if (s.failures.empty()) out << " none";
    for (size_t i = 0; i < s.failures.size(); ++i) {
        out << (i == 0 ? " " : ", ") << CodeText(s.failures[i].code) << " x" << s.failures[i].count;
    }
    out << '\n';
    if (s.timing) {
        out << "CalculateWarpInfo per frame: median " << Fixed(s.medianMicros, 1) << " us, 99th percentile "
            << Fixed(s.p99Micros, 1) << " us\n";
    }
    out << "steadiness (jitter energy, delivered / raw): ";
    SteadinessLine(out, s.steadiness, "no three consecutive delivered frames with matches");
    out << "gyro-based steadiness (jitter energy, delivered / raw): ";
    SteadinessLine(out, s.gyroSteadiness, "no three consecutive delivered frames with gyro samples");
    out << "window inside the pads: ";
    // This case has to come first: with nothing delivered both counts are 0, and the next test
    // would report yes on all 0 frames.
    if (s.delivered == 0) {
        out << "n/a, no frame delivered\n";
    } else if (s.insidePads == s.delivered) {
        out << "yes, on all " << s.delivered << " delivered frames\n";
    } else {
        out << "no, on " << s.insidePads << " of " << s.delivered << " delivered frames\n";
    }
    out << "warnings:";
    if (s.warnings.Total() == 0) out << " none";
    bool first = true;
    for (int k = 0; k < kWarningKinds; ++k) {
        // Kinds that did not occur are skipped, which is why the separator depends on first and
        // not on k being 0.
        if (s.warnings.frames[k] == 0) continue;
        out << (first ? " " : ", ") << WarningKey(static_cast<WarningKind>(k)) << " on " << s.warnings.frames[k]
            << " frames";
        first = false;
    }
    out << '\n';
    for (const CameraSummary& c : s.cameras) {
        out << "camera " << c.position << "/" << c.index << ": " << c.frames << " frames, " << c.delivered
            << " delivered, " << c.stabilised << " stabilised, " << c.zeroGrids << " zero grids by design; steadiness ";
        if (c.steadiness.terms == 0) {
            out << "n/a";
        } else {
            out << "x " << Fixed(c.steadiness.RatioX(), 4) << ", y " << Fixed(c.steadiness.RatioY(), 4);
        }
        out << "; gyro-based ";
        if (c.gyroSteadiness.terms == 0) {
            out << "n/a";
        } else {
            out << "x " << Fixed(c.gyroSteadiness.RatioX(), 4) << ", y " << Fixed(c.gyroSteadiness.RatioY(), 4);
        }
        out << '\n';
    }
}

namespace {

// Writes the same four keys in every case, with n/a as the ratios when there are no terms, so that
// a reader can count on finding them.
void SteadinessKeys(std::ostream& out, const std::string& prefix, const Steadiness& st) {
    const bool any = st.terms > 0;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    out << prefix << "_x=" << Exact(any ? st.RatioX() : nan) << '\n';
    out << prefix << "_y=" << Exact(any ? st.RatioY() : nan) << '\n';
    out << prefix << "_both=" << Exact(any ? st.Ratio() : nan) << '\n';
    out << prefix << "_frames=" << st.terms << '\n';
}

}  // namespace

// Ratios and times go through Exact, so reading them back gives the same value, unlike the rounded
// text of WriteSummary.
void WriteSummaryKeys(std::ostream& out, const Summary& s) {
    out << "frames_replayed=" << s.calls << '\n';
    out << "frames_delivered=" << s.delivered << '\n';
    int failed = 0;
    for (const CodeCount& c : s.failures) failed += c.count;
    out << "calls_failed=" << failed << '\n';
    for (const CodeCount& c : s.failures) out << "calls_" << CodeKey(c.code) << '=' << c.count << '\n';
    // Without timing these two keys are absent altogether instead of being n/a.
    if (s.timing) {
        out << "call_us_median=" << Exact(s.medianMicros) << '\n';
        out << "call_us_p99=" << Exact(s.p99Micros) << '\n';
    }
    SteadinessKeys(out, "steadiness", s.steadiness);
    SteadinessKeys(out, "gyro_steadiness", s.gyroSteadiness);
    out << "inside_pads=" << s.insidePads << '\n';
    out << "warnings=" << s.warnings.Total() << '\n';
    // Unlike the text summary, kinds with a count of 0 are written too, so the set of warning keys
    // is fixed.
    for (int k = 0; k < kWarningKinds; ++k) {
        out << "warnings_" << WarningKey(static_cast<WarningKind>(k)) << '=' << s.warnings.frames[k] << '\n';
    }
    out << "cameras=" << s.cameras.size() << '\n';
    for (size_t i = 0; i < s.cameras.size(); ++i) {
        const CameraSummary& c = s.cameras[i];
        // The number in the key is the order of first appearance in the run; the camera's own
        // position and index follow as values.
        const std::string p = "camera" + std::to_string(i);
        out << p << "_position=" << c.position << '\n';
        out << p << "_index=" << c.index << '\n';
        out << p << "_frames=" << c.frames << '\n';
        out << p << "_delivered=" << c.delivered << '\n';
        out << p << "_stabilised=" << c.stabilised << '\n';
        out << p << "_zero_grids=" << c.zeroGrids << '\n';
        SteadinessKeys(out, p + "_steadiness", c.steadiness);
        SteadinessKeys(out, p + "_gyro_steadiness", c.gyroSteadiness);
    }
}

// ---- Path plot ----------------------------------------------------------------------------------------------

namespace {

// A round step (1, 2 or 5 times a power of ten) that cuts span into about `target` parts.
double TickStep(double span, int target) {
    // An empty, negative, NaN or infinite span has no usable logarithm; a step of 1 still lets the
    // tick loops advance.
    if (!(span > 0.0) || !std::isfinite(span)) return 1.0;
    const double raw = span / target;
    const double mag = std::pow(10.0, std::floor(std::log10(raw)));
    const double norm = raw / mag;
    // The limits pick the round number near the wanted step. A span of 1300 in 6 parts gives raw
    // 216.7, mag 100 and norm 2.17, hence 200; a span of 47 gives norm 7.83, hence 10.
    return (norm < 1.5 ? 1.0 : norm < 3.0 ? 2.0 : norm < 7.0 ? 5.0 : 10.0) * mag;
}

std::string Label(double v, double step) {
    // Enough decimals for the step; no "-0".
    int decimals = step >= 1.0 ? 0 : static_cast<int>(std::ceil(-std::log10(step)));
    // Adding steps can leave a tiny remainder where 0 is meant, and ceil can yield a negative
    // zero. Both become plain 0. For the decimals, a step of 0.5 gives 1 and a step of 0.02 gives
    // 2.
    if (std::fabs(v) < step * 1e-6) v = 0.0;
    return Fixed(v, decimals);
}

}  // namespace

// Draws one panel per axis with the raw and the delivered path. The file is opened first, so even
// a plot without points gives a picture with axes and no curves.
bool WritePathSvg(const std::string& path, const PlotData& plot) {
    const std::vector<PlotPoint>& pts = plot.points;
    std::ofstream out(path);
    if (!out) return false;
    constexpr double kWidth = 960.0, kPanel = 280.0, kLeft = 80.0, kRight = 30.0, kTop = 50.0, kGap = 80.0;
    const double plotW = kWidth - kLeft - kRight;
    out << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << kWidth << "\" height=\""
        << Fixed(kTop + 2 * kPanel + kGap + 50.0, 0) << "\" font-family=\"sans-serif\" font-size=\"12\">\n";
    out << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    // At least 1, since px divides by it; a single frame is then drawn at the left edge.
    const double lastFrame = plot.frames > 1 ? static_cast<double>(plot.frames - 1) : 1.0;
    auto px = [&](double frame) { return kLeft + plotW * frame / lastFrame; };
    const char* names[2] = {"x", "y"};
    const char* source = plot.fromMatches ? "matches" : "gyro and OIS";
    for (int axis = 0; axis < 2; ++axis) {
        auto raw = [&](const PlotPoint& p) { return plot.fromMatches ? p.rawMatch[axis] : p.rawGyro[axis]; };
        // Starting from infinity and minus infinity lets the first point set both bounds.
        double lo = std::numeric_limits<double>::infinity();
        double hi = -lo;
        for (const PlotPoint& p : pts) {
            lo = std::min(lo, raw(p));
            hi = std::max(hi, raw(p));
            if (p.delivered) {
                lo = std::min(lo, raw(p) - p.corr[axis]);
                hi = std::max(hi, raw(p) - p.corr[axis]);
            }
        }
        // A flat path or no points would make py divide by zero or by a value that is not finite.
        // A constant 5 gets the range 4 to 6, and an empty plot gets -1 to 1.
        if (!(hi > lo)) {
            lo = std::isfinite(lo) ? lo - 1.0 : -1.0;
            hi = lo + 2.0;
        }
        // The panels start at 50 and 410, as each takes 280 plus a gap of 80.
        const double top = kTop + axis * (kPanel + kGap);
        // SVG y grows downwards, so hi maps to the top edge of the panel.
        auto py = [&](double v) { return top + kPanel * (hi - v) / (hi - lo); };
        out << "<text x=\"" << kLeft << "\" y=\"" << top - 10 << "\">" << names[axis]
            << " path (source pixels) against frame; grey raw (from " << source
            << "), blue delivered; red lines: camera changes"
            << (plot.stride > 1 ? "; every " + std::to_string(plot.stride) + "th frame" : std::string())
            << "</text>\n";
        out << "<rect x=\"" << kLeft << "\" y=\"" << top << "\" width=\"" << plotW << "\" height=\"" << kPanel
            << "\" fill=\"none\" stroke=\"#888\"/>\n";
        // Value axis.
        const double vStep = TickStep(hi - lo, 6);
        // Ticks start at the first multiple of the step not below lo; the small allowance saves a
        // last tick that rounding puts just past hi. A range of -3 to 17 has step 5 and ticks at
        // 0, 5, 10 and 15.
        for (double v = std::ceil(lo / vStep) * vStep; v <= hi + vStep * 1e-9; v += vStep) {
            out << "<line x1=\"" << kLeft - 5 << "\" y1=\"" << Fixed(py(v), 2) << "\" x2=\"" << kLeft + plotW
                << "\" y2=\"" << Fixed(py(v), 2) << "\" stroke=\"#ddd\"/>";
            out << "<text x=\"" << kLeft - 8 << "\" y=\"" << Fixed(py(v) + 4, 2) << "\" text-anchor=\"end\">"
                << Label(v, vStep) << "</text>\n";
        }
        // Frame axis.
        const double fStep = std::max(1.0, TickStep(lastFrame, 10));
        for (double f = 0.0; f <= lastFrame + 1e-9; f += fStep) {
            out << "<line x1=\"" << Fixed(px(f), 2) << "\" y1=\"" << top + kPanel << "\" x2=\"" << Fixed(px(f), 2)
                << "\" y2=\"" << top + kPanel + 5 << "\" stroke=\"#888\"/>";
            out << "<text x=\"" << Fixed(px(f), 2) << "\" y=\"" << top + kPanel + 18
                << "\" text-anchor=\"middle\">" << Label(f, fStep) << "</text>\n";
        }
        out << "<text x=\"" << kLeft + plotW / 2 << "\" y=\"" << top + kPanel + 34
            << "\" text-anchor=\"middle\">frame</text>\n";
        for (int64_t c : plot.cameraChanges) {
            out << "<line x1=\"" << Fixed(px(static_cast<double>(c)), 2) << "\" y1=\"" << top << "\" x2=\""
                << Fixed(px(static_cast<double>(c)), 2) << "\" y2=\"" << top + kPanel
                << "\" stroke=\"#d03030\" stroke-dasharray=\"4 3\"/>\n";
        }
        out << "<polyline fill=\"none\" stroke=\"#999\" stroke-width=\"1.5\" points=\"";
        // The raw path exists for each plotted frame, so one unbroken line is enough.
        for (const PlotPoint& p : pts) {
            out << Fixed(px(static_cast<double>(p.frame)), 2) << ',' << Fixed(py(raw(p)), 2) << ' ';
        }
        out << "\"/>\n";
        // Tells whether a blue polyline has been started but not closed. Each run of delivered
        // points gets a line of its own, so a stretch without grids shows as a gap instead of
        // being bridged.
        bool open = false;
        for (const PlotPoint& p : pts) {
            if (!p.delivered) {
                if (open) out << "\"/>\n";
                open = false;
                continue;
            }
            if (!open) out << "<polyline fill=\"none\" stroke=\"#1f5fbf\" stroke-width=\"1.5\" points=\"";
            open = true;
            // The delivered path is the raw path less the correction, the same sign that
            // SteadinessMeter uses for its delivered steps.
            out << Fixed(px(static_cast<double>(p.frame)), 2) << ',' << Fixed(py(raw(p) - p.corr[axis]), 2) << ' ';
        }
        // Closes the last run when the plot ends on a delivered point; otherwise the element would
        // stay open and the SVG would be malformed.
        if (open) out << "\"/>\n";
    }
    out << "</svg>\n";
    out.flush();
    return static_cast<bool>(out);
}

}  // namespace replay
