// What the fuzz harnesses share: a quiet system log, temporary input files and the checks of a delivered frame.
#ifndef RUVOV3_FUZZ_FUZZHOST_H
#define RUVOV3_FUZZ_FUZZHOST_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "ruvov3.h"
#include "tools/replay/Trace.h"

namespace fuzzhost {

// Sends the engine's log lines nowhere (once per process): printing them would dominate every run.
void QuietLog();

// Writes bytes to a file of this process's temporary directory (removed at exit) and answers its path.
std::string WriteInput(const char* name, const uint8_t* data, size_t size);

// The sample configuration files of the source tree.
std::string SampleAlgoConfig();
std::string SamplePqConfig();

// The first frames of the replay program's built-in trace, made once.
const replay::Trace& TraceHead();

// Stops the process when an answered frame carries a non-finite grid displacement or corner: the host would
// warp its image with it.
void CheckResult(ResultCode code, const CalculateWarpInfoResult& result);
void CheckDelivered(const kel_warp_info& grid, int32_t cornersResult, const double (&corners)[4][2]);

// Starts a stream over the trace head with the given files and, when it starts, runs its frames.
void StartAndRun(const std::string& algoPath, const std::string& pqPath);

}  // namespace fuzzhost

#endif
