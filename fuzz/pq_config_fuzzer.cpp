// Fuzzes the PQ parameter file: the bytes are the file StartAlgo reads, the algorithm file is the sample.
#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzHost.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzhost::StartAndRun(fuzzhost::SampleAlgoConfig(), fuzzhost::WriteInput("param_pq.xml", data, size));
    return 0;
}
