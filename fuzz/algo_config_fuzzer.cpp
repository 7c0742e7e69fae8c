// Fuzzes the algorithm configuration file: the bytes are the file StartAlgo reads, the PQ file is the sample.
#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzHost.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzhost::StartAndRun(fuzzhost::WriteInput("algo_config.xml", data, size), fuzzhost::SamplePqConfig());
    return 0;
}
