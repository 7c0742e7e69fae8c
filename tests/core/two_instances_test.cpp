// Two instances driven from two host threads at once, as a camera host runs two streams: each answers as it does
// alone. Under ThreadSanitizer this is also the check that the process-wide switches, log level and offline log
// file are safe to share.
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>
#include <vector>

#include "ruvov3.h"
#include "support/LogCapture.h"
#include "support/RecordBuilders.h"

namespace {

// Thread-safe host allocator: the recording fake serves one thread only.
void* HostMalloc(uint32_t size, const char*, zir_alloc_attr) { return std::malloc(size); }
void HostFree(void* block, const char*, int32_t) { std::free(block); }
zir_ibuf* HostIbuf(void*) { return nullptr; }
const zir_algo_mem_allocator_t kHostAllocator = {HostMalloc, HostFree, HostIbuf, nullptr};

struct Answers {
    ResultCode create = RC_Error;
    ResultCode start = RC_Error;
    ResultCode frame = RC_Error;
    ResultCode stop = RC_Error;
    ResultCode destroy = RC_Error;
    bool operator==(const Answers& o) const {
        return create == o.create && start == o.start && frame == o.frame && stop == o.stop && destroy == o.destroy;
    }
};

// One host's stream: create, start, a few frames, stop, destroy; the answers of the last round.
Answers RunHost(int rounds) {
    Answers answers;
    for (int round = 0; round < rounds; ++round) {
        VURAVACreateParam createParam = ruvov3test::MakeCreateParam(&kHostAllocator);
        VURAVACreateResult createResult;
        VURAVAHandle* handle = nullptr;
        answers.create = CreateAlgo(&handle, &createParam, sizeof(createParam), &createResult, sizeof(createResult));
        if (handle == nullptr) return answers;
        ruvov3test::StartRecord start;
        VURAVAStartResult startResult;
        answers.start = StartAlgo(handle, &start.param, sizeof(start.param), &startResult, sizeof(startResult));
        CalculateWarpInfoParam frame = ruvov3test::MakeWarpParam(0, 2);
        std::vector<CalculateWarpInfoResult> result(1);
        for (int i = 0; i < 3; ++i) {
            frame.warpInfoParam.index = i;
            answers.frame = CalculateWarpInfo(handle, &frame, sizeof(frame), result.data(), sizeof(result[0]));
        }
        answers.stop = StopAlgo(handle);
        answers.destroy = DestroyAlgo(handle);
    }
    return answers;
}

TEST(TwoInstancesTest, TwoHostThreadsEachGetTheAnswersOfALoneHost) {
    ruvov3test::LogCapture capture;  // keeps the lines off standard error
    const Answers alone = RunHost(1);
    ASSERT_EQ(alone.create, RC_OK);
    Answers first;
    Answers second;
    std::thread a([&first] { first = RunHost(20); });
    std::thread b([&second] { second = RunHost(20); });
    a.join();
    b.join();
    EXPECT_TRUE(first == alone);
    EXPECT_TRUE(second == alone);
    EXPECT_EQ(alone.destroy, RC_OK);
}

}  // namespace
