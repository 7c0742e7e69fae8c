// Output of a replay run: the per-frame CSV, the grid file and picture, the summary and the SVG plot of the paths.
#ifndef RUVOV3_TOOLS_REPLAY_REPORT_H
#define RUVOV3_TOOLS_REPLAY_REPORT_H

#include <cstddef>
#include <cstdint>
#include <deque>
#include <iosfwd>
#include <string>
#include <vector>

#include "tools/replay/Host.h"
#include "tools/replay/Metrics.h"
#include "tools/replay/Trace.h"
#include "tools/replay/Warnings.h"

namespace replay {

// timing: with the call_us column (left out so that two runs of one trace compare equal).
void WriteFrameCsvHeader(std::ostream& out, bool timing = true);
// One line per call; after a code other than RC_OK only the call, the frame handed in and the code. Numbers in
// their shortest form that reads back exactly.
void WriteFrameCsvRow(std::ostream& out, const FrameOutcome& outcome, bool timing = true);

// The grid file: one line per used grid point of each delivered grid, its position in the output window
// (the grid header's origin and cell size) and its displacement.
void WriteGridCsvHeader(std::ostream& out);
void WriteGridCsvRows(std::ostream& out, const FrameOutcome& outcome);
// Picture of one delivered grid: the source, the output window and each grid point with its displacement.
bool WriteGridSvg(const std::string& path, const FrameOutcome& outcome);

struct CodeCount {
    ResultCode code = RC_OK;
    int count = 0;
};

// One camera of the stream (by camera key, in order of first appearance).
struct CameraSummary {
    int32_t position = 0;
    int32_t index = 0;
    int frames = 0;      // calls with one of its frames
    int delivered = 0;   // delivered grids of its frames
    int stabilised = 0;  // delivered grids that move the image
    int zeroGrids = 0;   // delivered grids without a displacement and with the window centred
    Steadiness steadiness;
    Steadiness gyroSteadiness;
};

struct Summary {
    int calls = 0;
    int delivered = 0;
    std::vector<CodeCount> failures;  // codes other than RC_OK, in order of first appearance
    bool timing = true;               // the call-time figures below were measured
    double medianMicros = 0.0;        // over every call
    double p99Micros = 0.0;
    Steadiness steadiness;      // from the matches
    Steadiness gyroSteadiness;  // from gyro and OIS
    int insidePads = 0;         // delivered frames whose window stayed inside the pads
    WarningCounts warnings;
    std::vector<CameraSummary> cameras;
};

// One frame of the path plot: raw paths summed from the steps, and the delivered grid's correction.
struct PlotPoint {
    int64_t frame = 0;  // position in the trace, 0 for the first
    double rawMatch[2] = {0.0, 0.0};
    double rawGyro[2] = {0.0, 0.0};
    bool delivered = false;
    double corr[2] = {0.0, 0.0};
};

struct PlotData {
    std::vector<PlotPoint> points;       // in frame order, thinned to at most kMaxPlotPoints
    std::vector<int64_t> cameraChanges;  // frames whose camera differs from the frame before's
    int64_t frames = 0;
    int64_t stride = 1;       // the points are every stride-th frame
    bool fromMatches = true;  // the raw path is the matches' (else the gyro's, for a trace without matches)
};
constexpr size_t kMaxPlotPoints = 2000;
constexpr size_t kMaxCameraMarks = 200;

// The figures of a run, gathered frame by frame with a memory that does not grow with the run's length (the
// call times aside, 8 bytes a call, kept for their exact percentiles).
class RunRecorder {
  public:
    explicit RunRecorder(bool timing = true, const CameraModel& model = CameraModel());
    // A frame before its call.
    void AddFrame(const TraceFrame& frame);
    // What its call handed back; a grid belongs to the frame its result names.
    void AddOutcome(const FrameOutcome& outcome);
    void SetWarnings(const WarningCounts& warnings) { summary_.warnings = warnings; }
    // After the last frame.
    Summary Finish();
    const PlotData& Plot() const { return plot_; }

  private:
    struct Entry {
        int32_t index = 0;
        int64_t position = 0;
        size_t camera = 0;  // into summary_.cameras
        bool cameraChange = false;
        PathSample match;
        PathSample gyro;
        bool zeroGrid = false;
    };
    struct CameraMeters {
        SteadinessMeter match;
        SteadinessMeter gyro;
        int64_t lastPosition = -2;
    };
    void Settle(const Entry& e);
    void AddPlotPoint(const PlotPoint& p);

    bool timing_;
    GyroMotion gyroMotion_;
    Summary summary_;
    std::vector<double> times_;
    std::deque<Entry> pending_;  // frames whose grid may still come
    SteadinessMeter match_;
    SteadinessMeter gyro_;
    std::vector<CameraMeters> cameraMeters_;
    std::vector<uint32_t> cameraKeys_;
    int64_t frames_ = 0;
    size_t lastCamera_ = 0;
    double rawMatch_[2] = {0.0, 0.0};
    double rawGyro_[2] = {0.0, 0.0};
    bool anyMatchStep_ = false;
    int64_t plotStride_ = 1;
    PlotData plot_;
};

Summary Summarise(const Trace& trace, const std::vector<FrameOutcome>& outcomes);
void WriteSummary(std::ostream& out, const Summary& summary);
// The summary for scripts: one key=value a line, numbers in full precision, "n/a" for a figure without terms.
void WriteSummaryKeys(std::ostream& out, const Summary& summary);

// Raw and delivered paths per axis with axes, ticks, frame numbers and camera-change marks; false when the file
// cannot be written.
bool WritePathSvg(const std::string& path, const PlotData& plot);

}  // namespace replay

#endif
