// Stream constructor records for tests (the streams made from them are in EntryStream.h), and process probes: named threads, heap bytes in
// use.
#ifndef RUVOV3_TESTS_SUPPORT_STREAMPARAM_H
#define RUVOV3_TESTS_SUPPORT_STREAMPARAM_H

#include <cstddef>
#include <string>

#include "core/STBHeader.h"
#include "core/STBHeaderNewParam.h"

namespace ruvov3test {

// A record the constructor accepts: 4000 x 3000 in, 3840 x 2160 out, EIS on for normal and super-macro frames,
// look-ahead 0, the allocator and a caller handle set, everything else 0.
STBHeaderNewParamTag MakeStbParam(const zir_algo_mem_allocator_t* allocator);

// Threads of this process whose name (/proc/self/task/*/comm) is name, once a non-zero count has settled.
int CountThreadsNamed(const std::string& name);

// Bytes the C heap holds for the process (small blocks and mapped ones); 0 where the heap cannot tell.
size_t HeapBytesInUse();

}  // namespace ruvov3test

#endif
