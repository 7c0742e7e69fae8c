// Output of a replay run: the per-frame CSV, the summary and the SVG plot of the paths.
#ifndef RUVOV3_TOOLS_REPLAY_REPORT_H
#define RUVOV3_TOOLS_REPLAY_REPORT_H

#include <iosfwd>
#include <string>
#include <vector>

#include "tools/replay/Host.h"
#include "tools/replay/Metrics.h"
#include "tools/replay/Trace.h"

namespace replay {

void WriteFrameCsvHeader(std::ostream& out);
// One line per call; after a code other than RC_OK only the call, the frame handed in and the code.
void WriteFrameCsvRow(std::ostream& out, const FrameOutcome& outcome);

struct CodeCount {
    ResultCode code = RC_OK;
    int count = 0;
};

struct Summary {
    int calls = 0;
    int delivered = 0;
    std::vector<CodeCount> failures;  // codes other than RC_OK, in order of first appearance
    double medianMicros = 0.0;        // over every call
    double p99Micros = 0.0;
    Steadiness steadiness;
    int insidePads = 0;  // delivered frames whose window stayed inside the pads
};

// Path of the run in trace order: raw steps from the trace's matches, corrections from the grid delivered for
// each frame (matched by the result's frame index).
std::vector<PathSample> BuildPath(const Trace& trace, const std::vector<FrameOutcome>& outcomes);
Summary Summarise(const Trace& trace, const std::vector<FrameOutcome>& outcomes);
void WriteSummary(std::ostream& out, const Summary& summary);

// Raw and delivered paths per axis (source pixels against frame); false when the file cannot be written.
bool WritePathSvg(const std::string& path, const std::vector<PathSample>& samples);

}  // namespace replay

#endif
