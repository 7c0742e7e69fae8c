// Streams the engine makes, for tests.
#include "support/EntryStream.h"

#include <gtest/gtest.h>

#include "core/STB.h"

namespace ruvov3test {

// The instance is given allocator.Record(), a pointer into this object, so allocator must stay
// alive until DestroyAlgo has run.
EntryStream::EntryStream(const EntryOptions& o) {
    VURAVACreateParam create = MakeCreateParam(allocator.Record());
    VURAVACreateResult createResult{};
    EXPECT_EQ(CreateAlgo(&handle, &create, sizeof(create), &createResult, sizeof(createResult)), RC_OK);
    if (o.telephoto) {
        // The record already holds the camera with index 2, so with both options set the order of
        // indexes is 2, 8, 1.
        start.cameras.push_back(MakeCamera(0, kEntryTeleIndex, 3, 3.0f));
        start.oisModules.push_back(MakeOisModule(0, kEntryTeleIndex, 5, 1234));
    }
    if (o.macro) start.cameras.push_back(MakeCamera(0, kEntryMacroIndex, 3, 1.0f));
    // Only negative values mean "keep", so 0 can be chosen as a real setting here and in the two
    // lines below.
    if (o.algoType >= 0) start.param.algoType = o.algoType;
    if (o.curCamIndex >= 0) start.param.curCamIndex = o.curCamIndex;
    if (o.warpInSubThread >= 0) start.param.eisAlgoConfig.isWarpInSubThread = static_cast<uint8_t>(o.warpInSubThread);
    // The push_backs may have moved the vectors' storage and changed their lengths, so the record
    // must be wired before Start reads it.
    start.Wire();
    Start();
}

EntryStream::~EntryStream() {
    // Stop comes before destroy, and both run before the members are destroyed, so the allocator
    // can still take back blocks.
    StopAlgo(handle);
    DestroyAlgo(handle);
}

void EntryStream::Start() {
    VURAVAStartResult startResult{};
    EXPECT_EQ(StartAlgo(handle, &start.param, sizeof(start.param), &startResult, sizeof(startResult)), RC_OK);
}

NewStream::NewStream(const zir_algo_mem_allocator_t* allocator)
    : param_(MakeStbParam(allocator)), stb_(stb_header_new(&param_, sizeof(param_))) {}

NewStream::~NewStream() {
    if (stb_ == nullptr) return;
    stb_header_stop(stb_);
    stb_header_destroy(stb_);
}

}  // namespace ruvov3test
